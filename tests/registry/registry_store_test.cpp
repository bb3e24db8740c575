/*
 * Exercises the file-backed registry store through its public calls. Values go in through
 * setValue, writeInt or createKey and are then checked in memory or by opening another Registry on
 * the same path, which shows what really reached the disk. Each test that touches a file makes its
 * own temporary folder, so only the process environment, changed by the last test, is shared.
 * fillEveryType supplies common contents for the tests on order, deletion and round trips; the
 * later ones cover batches, unreadable files and several writers of one file.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/regedit4.h"
#include "platform/registry.h"
#include "test_support.h"

#include <unistd.h>

namespace {
using enc::test::fileBytes;

using enc::Registry;
using enc::RegRoot;
using enc::RegValue;

// Three levels deep, so the first value written here also brings Software and GNU into being; the
// subkey and delete tests rely on those parents.
const QString kKey = QStringLiteral("Software\\GNU\\XviD");
constexpr RegRoot kUser = RegRoot::CurrentUser;

// The order of these calls is part of the contract: one test lists the names in this order, and
// the round-trip test fills two stores and compares their text. Adding or moving a line means
// changing the expected list as well.
void fillEveryType(Registry& reg) {
    reg.setValue(kUser, kKey, QStringLiteral("mode"), RegValue::fromInt(2));
    reg.setValue(kUser, kKey, QStringLiteral("max_bframes"), RegValue::fromInt(-1));
    // A backslash, quotes, a line break and a non-ASCII letter in one text: each could end or
    // alter a quoted line in the file if it were written as it stands.
    reg.setValue(kUser, kKey, QStringLiteral("stats"),
                 RegValue::fromString(QStringLiteral("C:\\enc\\\"a\"\nb ñ")));
    reg.setValue(kUser, kKey, QStringLiteral("path"),
                 RegValue::fromExpandString(QStringLiteral("%HOME%\\x")));
    reg.setValue(kUser, kKey, QStringLiteral("list"),
                 RegValue::fromMultiString({QStringLiteral("one"), QStringLiteral("two")}));
    reg.setValue(kUser, kKey, QStringLiteral("qmatrix_intra"), RegValue::fromBinary(QByteArray(64, '\x11')));
    // Data of zero length still makes a value, so its name has to show up in the list.
    reg.setValue(kUser, kKey, QStringLiteral("empty"), RegValue::fromBinary({}));
    // The type is given as a bare number, and the round trip expects 11 back, so the store must
    // keep the number rather than turn it into another kind.
    reg.setValue(kUser, kKey, QStringLiteral("odd"), RegValue::fromRaw(11, QByteArray("\x01\x02", 2)));
    reg.setValue(kUser, kKey, QString(), RegValue::fromString(QStringLiteral("default")));
    // The value name holds a backslash and quotes too, so names need the same care as text when
    // saved.
    reg.setValue(kUser, kKey + QStringLiteral("\\Sub\\Deeper"), QStringLiteral("n\\a\"me"),
                 RegValue::fromInt(7));
    // A key without values must survive saving and loading as well.
    reg.createKey(kUser, QStringLiteral("Software\\Empty"));
    reg.setValue(RegRoot::LocalMachine, QStringLiteral("Software\\X"), QStringLiteral("v"),
                 RegValue::fromInt(1));
}

TEST(RegistryStore, KeepsTypesAndCreationOrderAndMatchesNamesWithoutCase) {
    QTemporaryDir dir;
    Registry reg(dir.filePath(QStringLiteral("registry.reg")));
    fillEveryType(reg);
    EXPECT_EQ(reg.valueNames(kUser, kKey), (QStringList{"mode", "max_bframes", "stats", "path", "list",
                                                        "qmatrix_intra", "empty", "odd", ""}));
    EXPECT_EQ(reg.readInt(kUser, kKey, QStringLiteral("MAX_BFRAMES")), -1);
    // Key paths ignore case like value names do, and the trailing backslash does not count as one
    // more, empty level.
    EXPECT_EQ(reg.readString(kUser, QStringLiteral("software\\gnu\\xvid\\"), QStringLiteral("path")),
              QStringLiteral("%HOME%\\x"));
    // Both reads give an empty optional and not 0 or an empty text, so a caller can tell a wrong
    // type or a missing value from a stored one.
    EXPECT_FALSE(reg.readInt(kUser, kKey, QStringLiteral("stats")).has_value()) << "a string is no integer";
    EXPECT_FALSE(reg.readString(kUser, kKey, QStringLiteral("missing")).has_value());

    // Replacing a value keeps its place; a new one goes last.
    reg.writeInt(kUser, kKey, QStringLiteral("Mode"), 1);
    reg.writeInt(kUser, kKey, QStringLiteral("later"), 3);
    // The first spelling stays as well: "Mode" was written, yet the list still says "mode".
    EXPECT_EQ(reg.valueNames(kUser, kKey).first(), QStringLiteral("mode"));
    EXPECT_EQ(reg.valueNames(kUser, kKey).last(), QStringLiteral("later"));
    // Only direct children are listed, in creation order. GNU comes first because the first
    // setValue made it on the way to XviD.
    EXPECT_EQ(reg.subkeyNames(kUser, QStringLiteral("Software")), (QStringList{"GNU", "Empty"}));
}

TEST(RegistryStore, DeletesKeysWithTheirSubkeysAndSingleValues) {
    QTemporaryDir dir;
    Registry reg(dir.filePath(QStringLiteral("registry.reg")));
    fillEveryType(reg);
    // The result says whether something was removed: the first call matches "stats" without case,
    // the second finds nothing left.
    EXPECT_TRUE(reg.deleteValue(kUser, kKey, QStringLiteral("STATS")));
    EXPECT_FALSE(reg.deleteValue(kUser, kKey, QStringLiteral("stats")));
    EXPECT_TRUE(reg.deleteKey(kUser, kKey));
    EXPECT_FALSE(reg.keyExists(kUser, kKey + QStringLiteral("\\Sub\\Deeper")));
    EXPECT_TRUE(reg.keyExists(kUser, QStringLiteral("Software\\GNU")));
    EXPECT_FALSE(reg.deleteKey(kUser, kKey));
    EXPECT_FALSE(reg.deleteKey(kUser, QString())) << "a root is never deleted";
}

TEST(RegistryStore, EveryChangeIsSavedAndReadsBackExactly) {
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the first save has to create it.
    const QString file = dir.filePath(QStringLiteral("sub/registry.reg"));
    {
        Registry reg(file);
        fillEveryType(reg);
        EXPECT_TRUE(reg.saveError().isEmpty());
    }
    Registry again(file);
    EXPECT_TRUE(again.loadMessage().isEmpty()) << again.loadMessage().toStdString();
    // A second store filled in the same way is the reference. It has its own file, so the two
    // cannot mix their contents.
    Registry expected(dir.filePath(QStringLiteral("unused.reg")));
    fillEveryType(expected);
    EXPECT_EQ(enc::storeFileText(again.top()), enc::storeFileText(expected.top()));
    // Values are also checked one by one, because a type or text lost alike in both stores would
    // leave the two file texts equal.
    EXPECT_EQ(again.value(kUser, kKey, QStringLiteral("stats"))->text, QStringLiteral("C:\\enc\\\"a\"\nb ñ"));
    EXPECT_EQ(again.value(kUser, kKey, QStringLiteral("path"))->kind(), enc::RegType::ExpandString);
    EXPECT_EQ(again.value(kUser, kKey, QStringLiteral("list"))->strings, (QStringList{"one", "two"}));
    EXPECT_EQ(again.value(kUser, kKey, QStringLiteral("odd"))->type, 11u);
    EXPECT_EQ(again.value(kUser, kKey, QStringLiteral("qmatrix_intra"))->bytes, QByteArray(64, '\x11'));
    EXPECT_TRUE(again.keyExists(kUser, QStringLiteral("Software\\Empty")));
    EXPECT_EQ(again.readInt(RegRoot::LocalMachine, QStringLiteral("Software\\X"), QStringLiteral("v")), 1);
    EXPECT_TRUE(fileBytes(file).startsWith("REGEDIT4\r\n"));
}

TEST(RegistryStore, ABatchSavesOnceAtItsEnd) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.reg"));
    Registry reg(file);
    {
        // While the batch lives, writes stay in memory; its destructor saves at the closing brace.
        // It needs a name, since an unnamed temporary would be destroyed before the write below.
        const Registry::Batch batch(reg);
        reg.writeInt(kUser, kKey, QStringLiteral("mode"), 1);
        EXPECT_FALSE(QFile::exists(file));
    }
    EXPECT_EQ(Registry(file).readInt(kUser, kKey, QStringLiteral("mode")), 1);
}

TEST(RegistryStore, AnUnreadableFileIsLeftByteForByteAndNeverSaved) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.reg"));
    // One text has a good header and key but a number that is not hexadecimal; the other has no
    // header at all.
    for (const QByteArray& broken :
         {QByteArray("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\GNU\\XviD]\r\n\"mode\"=dword:zz\r\n"),
          QByteArray("garbage")}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(broken);
        out.close();

        Registry reg(file);
        EXPECT_TRUE(reg.loadMessage().contains(file)) << reg.loadMessage().toStdString();
        // Loading is all or nothing: the key line before the bad value is well formed, yet the key
        // is not there.
        EXPECT_FALSE(reg.keyExists(kUser, kKey));
        // Saving now would replace the whole damaged file with this single value, so the save must
        // be refused and reported through saveError.
        reg.writeInt(kUser, kKey, QStringLiteral("mode"), 1);
        EXPECT_FALSE(reg.saveError().isEmpty());
        EXPECT_EQ(fileBytes(file), broken);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"registry.reg"})
            << "nothing set aside, no lock taken";
    }
    EXPECT_TRUE(Registry(file).loadMessage().contains(QStringLiteral("line 1"))) << "the line is named";

    // A folder of that name is no store either; nothing is created in it.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("registry.reg")));
    Registry folder(file);
    EXPECT_TRUE(folder.loadMessage().contains(QStringLiteral("folder")))
        << folder.loadMessage().toStdString();
    folder.writeInt(kUser, kKey, QStringLiteral("mode"), 1);
    EXPECT_TRUE(QDir(file).isEmpty());
}

// A save has to apply its own changes to what the file holds at that moment. Writing out the whole
// memory instead would undo whatever the other holder saved since loading.
TEST(RegistryStore, TwoHoldersOfOneFileKeepEachOthersChanges) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.reg"));
    Registry first(file);
    first.writeInt(kUser, kKey, QStringLiteral("mode"), 1);
    first.writeInt(kUser, kKey, QStringLiteral("gone"), 1);
    first.writeInt(kUser, kKey + QStringLiteral("\\Old"), QStringLiteral("v"), 1);
    Registry second(file);  // loads now; neither sees what the other does from here on

    first.writeInt(kUser, kKey, QStringLiteral("desired_size"), 700);
    second.writeInt(kUser, kKey, QStringLiteral("max_bframes"), 2);
    // Deletions must travel as changes too: first loaded nothing since and may still hold "gone",
    // yet its next save must not bring it back.
    second.deleteValue(kUser, kKey, QStringLiteral("gone"));
    {
        const Registry::Batch batch(first);
        first.writeInt(kUser, kKey, QStringLiteral("mode"), 2);
        first.deleteKey(kUser, kKey + QStringLiteral("\\Old"));
    }
    second.writeInt(kUser, kKey, QStringLiteral("quant_type"), 1);
    EXPECT_EQ(second.readInt(kUser, kKey, QStringLiteral("mode")), 2) << "a save brings the others' changes";

    const Registry after(file);
    EXPECT_EQ(after.readInt(kUser, kKey, QStringLiteral("mode")), 2);
    EXPECT_EQ(after.readInt(kUser, kKey, QStringLiteral("desired_size")), 700);
    EXPECT_EQ(after.readInt(kUser, kKey, QStringLiteral("max_bframes")), 2);
    EXPECT_EQ(after.readInt(kUser, kKey, QStringLiteral("quant_type")), 1);
    EXPECT_FALSE(after.value(kUser, kKey, QStringLiteral("gone")).has_value());
    EXPECT_FALSE(after.keyExists(kUser, kKey + QStringLiteral("\\Old")));
}

// Each process makes 40 separate saves, so their read, merge and write steps can overlap. If one
// could slip between the steps of the other, fewer than 80 names would be left.
TEST(RegistryStore, TwoProcessesSavingAtOnceLoseNoUpdate) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.reg"));
    const int count = 40;
    const auto writeValues = [&](const char* prefix) {
        Registry reg(file);
        for (int i = 0; i < count; ++i)
            reg.writeInt(kUser, kKey, QString::fromLatin1(prefix) + QString::number(i), i);
        return reg.saveError().isEmpty();
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips destructors and exit handlers, so the child neither deletes the temporary folder
    // the parent still uses nor goes on to run further tests.
    if (child == 0) ::_exit(writeValues("child") ? 0 : 1);
    const bool parentSaved = writeValues("parent");
    int status = -1;
    // Waiting comes before the file is read, because only then are all of the child's saves
    // finished.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(parentSaved);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const Registry after(file);
    EXPECT_EQ(after.valueNames(kUser, kKey).size(), 2 * count);
    EXPECT_EQ(after.readInt(kUser, kKey, QStringLiteral("child39")), 39);
    EXPECT_EQ(after.readInt(kUser, kKey, QStringLiteral("parent39")), 39);
}

// Each variable is cleared before the next case so that it cannot answer for it. The first holds a
// complete file path, while XDG_CONFIG_HOME is a folder to which the program's own folder and file
// name are added.
TEST(RegistryStore, TheUserStoreFollowsTheEnvironment) {
    qputenv("ENCUADROMETRO_REGISTRY", "/tmp/x/r.reg");
    EXPECT_EQ(Registry::defaultFilePath(), QStringLiteral("/tmp/x/r.reg"));
    qunsetenv("ENCUADROMETRO_REGISTRY");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(Registry::defaultFilePath(), QStringLiteral("/tmp/cfg/encuadrometro/registry.reg"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(Registry::defaultFilePath().endsWith(QStringLiteral("/.config/encuadrometro/registry.reg")));
}

}  // namespace
