#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/regedit4.h"
#include "platform/registry.h"
#include "test_support.h"

namespace {
using enc::test::fileBytes;

using enc::Registry;
using enc::RegRoot;
using enc::RegValue;

const QString kKey = QStringLiteral("Software\\GNU\\XviD");
constexpr RegRoot kUser = RegRoot::CurrentUser;

void fillEveryType(Registry& reg) {
    reg.setValue(kUser, kKey, QStringLiteral("mode"), RegValue::fromInt(2));
    reg.setValue(kUser, kKey, QStringLiteral("max_bframes"), RegValue::fromInt(-1));
    reg.setValue(kUser, kKey, QStringLiteral("stats"),
                 RegValue::fromString(QStringLiteral("C:\\enc\\\"a\"\nb ñ")));
    reg.setValue(kUser, kKey, QStringLiteral("path"),
                 RegValue::fromExpandString(QStringLiteral("%HOME%\\x")));
    reg.setValue(kUser, kKey, QStringLiteral("list"),
                 RegValue::fromMultiString({QStringLiteral("one"), QStringLiteral("two")}));
    reg.setValue(kUser, kKey, QStringLiteral("qmatrix_intra"), RegValue::fromBinary(QByteArray(64, '\x11')));
    reg.setValue(kUser, kKey, QStringLiteral("empty"), RegValue::fromBinary({}));
    reg.setValue(kUser, kKey, QStringLiteral("odd"), RegValue::fromRaw(11, QByteArray("\x01\x02", 2)));
    reg.setValue(kUser, kKey, QString(), RegValue::fromString(QStringLiteral("default")));
    reg.setValue(kUser, kKey + QStringLiteral("\\Sub\\Deeper"), QStringLiteral("n\\a\"me"),
                 RegValue::fromInt(7));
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
    EXPECT_EQ(reg.readString(kUser, QStringLiteral("software\\gnu\\xvid\\"), QStringLiteral("path")),
              QStringLiteral("%HOME%\\x"));
    EXPECT_FALSE(reg.readInt(kUser, kKey, QStringLiteral("stats")).has_value()) << "a string is no integer";
    EXPECT_FALSE(reg.readString(kUser, kKey, QStringLiteral("missing")).has_value());

    // Replacing a value keeps its place; a new one goes last.
    reg.writeInt(kUser, kKey, QStringLiteral("Mode"), 1);
    reg.writeInt(kUser, kKey, QStringLiteral("later"), 3);
    EXPECT_EQ(reg.valueNames(kUser, kKey).first(), QStringLiteral("mode"));
    EXPECT_EQ(reg.valueNames(kUser, kKey).last(), QStringLiteral("later"));
    EXPECT_EQ(reg.subkeyNames(kUser, QStringLiteral("Software")), (QStringList{"GNU", "Empty"}));
}

TEST(RegistryStore, DeletesKeysWithTheirSubkeysAndSingleValues) {
    QTemporaryDir dir;
    Registry reg(dir.filePath(QStringLiteral("registry.reg")));
    fillEveryType(reg);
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
    const QString file = dir.filePath(QStringLiteral("sub/registry.reg"));
    {
        Registry reg(file);
        fillEveryType(reg);
        EXPECT_TRUE(reg.saveError().isEmpty());
    }
    Registry again(file);
    EXPECT_TRUE(again.loadMessage().isEmpty()) << again.loadMessage().toStdString();
    Registry expected(dir.filePath(QStringLiteral("unused.reg")));
    fillEveryType(expected);
    EXPECT_EQ(enc::storeFileText(again.top()), enc::storeFileText(expected.top()));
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
        const Registry::Batch batch(reg);
        reg.writeInt(kUser, kKey, QStringLiteral("mode"), 1);
        EXPECT_FALSE(QFile::exists(file));
    }
    EXPECT_EQ(Registry(file).readInt(kUser, kKey, QStringLiteral("mode")), 1);
}

TEST(RegistryStore, ACorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.reg"));
    const QByteArray broken =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\GNU\\XviD]\r\n\"mode\"=dword:zz\r\n";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(broken);
    out.close();

    Registry reg(file);
    EXPECT_TRUE(reg.loadMessage().contains(QStringLiteral("line 4"))) << reg.loadMessage().toStdString();
    EXPECT_FALSE(reg.keyExists(kUser, kKey));
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("registry.reg.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(reg.loadMessage().contains(aside.first()));
    EXPECT_EQ(fileBytes(dir.filePath(aside.first())), broken);

    reg.writeInt(kUser, kKey, QStringLiteral("mode"), 1);
    EXPECT_EQ(Registry(file).readInt(kUser, kKey, QStringLiteral("mode")), 1);

    // A second bad file in the same second is kept beside the first.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("garbage");
    out.close();
    const Registry again(file);
    EXPECT_FALSE(again.loadMessage().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("registry.reg.corrupt-*")}).size(), 2);
}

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
