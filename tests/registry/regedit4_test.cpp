/*
 * Checks how registry keys are written as REGEDIT4 text and read back. A store kept in a temporary
 * file is filled, exported with ExportarClave and compared byte for byte, and hand-written or
 * exported text is imported into a store and its values examined. The snapshot tests join the two
 * directions: CopiaReg saves the codec's key to a file, then RestaurarReg replaces the key from
 * it, or ImportarClave merges it in, and both remove the file once they succeed. Value kinds that
 * an export does not keep are taken out before a round trip is compared.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/files.h"
#include "platform/regedit4.h"
#include "platform/registry.h"
#include "script/registry_snapshot.h"
#include "test_support.h"

namespace {
using enc::test::fileBytes;

using enc::Registry;
using enc::RegRoot;
using enc::RegValue;

const QString kKey = QStringLiteral("Software\\GNU\\XviD");
constexpr RegRoot kUser = RegRoot::CurrentUser;

// The last line gets its line break too, as the exported files have it.
QByteArray crlf(std::initializer_list<const char*> lines) {
    QByteArray out;
    for (const char* line : lines) out += QByteArray(line) + "\r\n";
    return out;
}

// The first 51 bytes are their own index and the rest are four times the index modulo 256, so byte
// 50 is 50 and byte 51 is 204. The change falls where the third exported line begins, after 26 and
// 25 bytes.
QByteArray bytesOf(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(i < 51 ? i : i * 4 % 256);
    return bytes;
}

// The key of the expected snapshot file: every kind of value, subkeys in creation order.
void fillSnapshotKey(Registry& reg) {
    // An empty name stands for the key's default value. The backslashes here and in the value name
    // further down make the export escape both data and names.
    reg.setValue(kUser, kKey, QString(), RegValue::fromString(QStringLiteral("C:\\dir\\f.txt")));
    reg.writeInt(kUser, kKey, QStringLiteral("mode"), 30);
    reg.writeInt(kUser, kKey, QStringLiteral("max_bframes"), -1);
    reg.writeString(kUser, kKey, QStringLiteral("stats"), QStringLiteral("say \"hi\" at C:\\x\\"));
    reg.setValue(kUser, kKey, QStringLiteral("C:\\dir\\f.txt"),
                 RegValue::fromExpandString(QStringLiteral("%HOME%\\a")));
    reg.setValue(kUser, kKey, QStringLiteral("list"), RegValue::fromMultiString({QStringLiteral("a")}));
    reg.setValue(kUser, kKey, QStringLiteral("none"), RegValue::fromRaw(0, "zz"));
    reg.setValue(kUser, kKey, QStringLiteral("empty"), RegValue::fromBinary({}));
    reg.setValue(kUser, kKey, QStringLiteral("b"), RegValue::fromBinary(bytesOf(60)));
    reg.writeInt(kUser, kKey + QStringLiteral("\\First"), QStringLiteral("x"), 0);
    reg.createKey(kUser, kKey + QStringLiteral("\\First\\Inner"));
    reg.setValue(kUser, kKey + QStringLiteral("\\Second"), QStringLiteral("y"), RegValue::fromBinary("\xAB"));
}

TEST(Regedit4Export, TheSmallExampleByteForByte) {
    QTemporaryDir dir;
    Registry reg(dir.filePath(QStringLiteral("r.reg")));
    reg.writeInt(kUser, kKey, QStringLiteral("mode"), 1);
    // The length is given because the last byte is zero; without it the array would end before
    // that byte.
    reg.setValue(kUser, kKey, QStringLiteral("b"), RegValue::fromBinary(QByteArray("\x0A\xFF\x00", 3)));
    const QString file = dir.filePath(QStringLiteral("out.xvs"));
    ASSERT_TRUE(enc::ExportarClave(reg, kUser, kKey, file));
    EXPECT_EQ(fileBytes(file), crlf({"REGEDIT4", "", "[HKEY_CURRENT_USER\\Software\\GNU\\XviD]",
                                     "\"mode\"=dword:00000001", "\"b\"=hex:0A,FF,00"}));
}

// The same key is exported with and without a closing backslash in its path, and both must give
// the stored file exactly. The second pass writes over the first one's output.
TEST(Regedit4Export, EveryValueKindAndSubkeysMatchTheExpectedFile) {
    QTemporaryDir dir;
    Registry reg(dir.filePath(QStringLiteral("r.reg")));
    fillSnapshotKey(reg);
    const QByteArray expected =
        fileBytes(QStringLiteral(ENC_SOURCE_DIR "/tests/registry/expected/xvid_snapshot.xvs"));
    ASSERT_FALSE(expected.isEmpty());
    for (const QString& path : {kKey, kKey + QStringLiteral("\\")}) {
        const QString file = dir.filePath(QStringLiteral("out.xvs"));
        ASSERT_TRUE(enc::ExportarClave(reg, kUser, path, file));
        EXPECT_EQ(fileBytes(file), expected) << "key path " << path.toStdString();
    }
}

// A line is broken after byte indexes 25, 50 and 75, so the first holds 26 bytes and the following
// ones 25: 60 bytes give 26, 25 and 9. The break comes only if another byte follows, so 26 bytes
// stay on one line and 27 give 26 and 1.
TEST(Regedit4Export, BinaryWrapsAfterBytes25And50And75) {
    QTemporaryDir dir;
    Registry reg(dir.filePath(QStringLiteral("r.reg")));
    const struct {
        int bytes;
        QList<int> perLine;
    } cases[] = {{0, {0}},       {1, {1}},          {26, {26}},        {27, {26, 1}},
                 {51, {26, 25}}, {52, {26, 25, 1}}, {60, {26, 25, 9}}, {77, {26, 25, 25, 1}}};
    for (const auto& c : cases) {
        // Clears the previous case, so the key holds this one value and the line count belongs to
        // it alone.
        reg.deleteKey(kUser, kKey);
        reg.setValue(kUser, kKey, QStringLiteral("b"), RegValue::fromBinary(QByteArray(c.bytes, '\x7F')));
        // Drops the header, the blank line and the section line.
        const QStringList lines = enc::exportKeyLines(reg, kUser, kKey).mid(3);
        ASSERT_EQ(lines.size(), c.perLine.size()) << c.bytes;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString body = lines[i];
            if (i == 0) body.remove(QStringLiteral("\"b\"=hex:"));
            const bool continues = i + 1 < lines.size();
            EXPECT_EQ(body.endsWith(QStringLiteral(",\\")), continues) << c.bytes << " line " << i;
            // Removes the comma and backslash that mark a continued line; otherwise that comma
            // would be counted as one more byte.
            if (continues) body.chop(2);
            // Bytes are one more than the commas between them, except that an empty value has
            // neither and counts as 0.
            EXPECT_EQ(body.isEmpty() ? 0 : body.count(QLatin1Char(',')) + 1, c.perLine[i])
                << c.bytes << " line " << i;
        }
    }
}

// Each backslash is also doubled in the C++ source, so the second case turns two backslashes into
// four.
TEST(Regedit4Export, DuplicarBarrasDoublesEveryBackslash) {
    EXPECT_EQ(enc::DuplicarBarras(QStringLiteral("C:\\dir\\f.txt")), QStringLiteral("C:\\\\dir\\\\f.txt"));
    EXPECT_EQ(enc::DuplicarBarras(QStringLiteral("\\\\")), QStringLiteral("\\\\\\\\"));
    EXPECT_EQ(enc::DuplicarBarras(QString()), QString());
}

// The parent folder does not exist. The export reports this by returning false and does not create
// the folder.
TEST(Regedit4Export, AFileThatCannotBeCreatedIsSkippedSilently) {
    QTemporaryDir dir;
    Registry reg(dir.filePath(QStringLiteral("r.reg")));
    reg.writeInt(kUser, kKey, QStringLiteral("mode"), 1);
    const QString file = dir.filePath(QStringLiteral("missing/folder/out.xvs"));
    EXPECT_FALSE(enc::ExportarClave(reg, kUser, kKey, file));
    EXPECT_FALSE(QFile::exists(file));
}

// Reads one file that mixes accepted irregularities with lines to be passed over, and checks that
// the latter do not stop the lines after them.
TEST(Regedit4Import, AHandWrittenFileWithContinuationsCommentsAndDeletions) {
    QTemporaryDir dir;
    Registry reg(dir.filePath(QStringLiteral("r.reg")));
    // The value sits in a subkey, to show that deleting Software\Old removes the whole branch.
    reg.writeInt(kUser, QStringLiteral("Software\\Old\\Child"), QStringLiteral("gone"), 1);
    reg.writeInt(kUser, kKey, QStringLiteral("stale"), 1);
    // The text mixes line endings, indents the header and writes a root in lower case. The value
    // after the deleted section and the one under the unknown root have no key to go to, so they
    // are dropped.
    const QByteArray text =
        "  REGEDIT4\r\n"
        "; a comment\n"
        "[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
        "\"ignored\"=dword:1\r\n"
        "[hkey_current_user\\Software\\GNU\\XviD]   \r\n"
        "\"mode\" = dword:2  ; two-pass\r\n"
        "\"stale\"=-\r\n"
        "@=\"default \\\"quoted\\\" \\\\ end\"\r\n"
        "\"lone\"=\"a \"b\" c\"\r\n"
        "\"qmatrix_intra\"=hex:08,11,12,\\\r\n"
        "  13,15,\\\r\n"
        "\r\n"
        "; between\r\n"
        "  17,19,1b\r\n"
        "\"exp\"=hex(2):25,48,4f,4d,45,25,00\r\n"
        "\"multi\"=hex(7):61,00,62,63,00,00\r\n"
        "\"neg\"=dword:FFFFFFFF\r\n"
        "\"latin\"=\"ni\xf1o\"\r\n"
        "garbage line\r\n"
        "\"bad\"=dword:123456789\r\n"
        "[HKEY_NOWHERE\\X]\r\n"
        "\"lost\"=dword:1\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Y]\r\n"
        "\"z\"=hex:1,2\r\n";
    const QString file = dir.filePath(QStringLiteral("in.reg"));
    ASSERT_TRUE(enc::writeFileAtomically(file, text));
    QString error;
    // Unreadable lines do not make the import fail in this default reading; the strict one is
    // tested separately.
    ASSERT_TRUE(enc::importRegedit4File(reg, file, &error)) << error.toStdString();

    EXPECT_FALSE(reg.keyExists(kUser, QStringLiteral("Software\\Old")));
    // Names come in the order they were created. "stale" is missing because its value was "-", and
    // "bad" because nine hexadecimal digits do not fit in 32 bits.
    EXPECT_EQ(reg.valueNames(kUser, kKey),
              (QStringList{"mode", "", "lone", "qmatrix_intra", "exp", "multi", "neg", "latin"}));
    // A single digit is enough for a dword, and the comment after it is ignored.
    EXPECT_EQ(reg.readInt(kUser, kKey, QStringLiteral("mode")), 2);
    EXPECT_EQ(reg.readString(kUser, kKey, QString()), QStringLiteral("default \"quoted\" \\ end"));
    // Quotes inside the text need no escape here: the value runs to the last quote on the line.
    EXPECT_EQ(reg.readString(kUser, kKey, QStringLiteral("lone")), QStringLiteral("a \"b\" c"));
    // The continuation carries on across a blank line and a comment: 3, 2 and 3 bytes make these
    // 8.
    EXPECT_EQ(reg.value(kUser, kKey, QStringLiteral("qmatrix_intra"))->bytes,
              QByteArray("\x08\x11\x12\x13\x15\x17\x19\x1b"));
    EXPECT_EQ(reg.value(kUser, kKey, QStringLiteral("exp"))->kind(), enc::RegType::ExpandString);
    // hex(2) holds the characters of %HOME% and a closing zero, which is not part of the text.
    EXPECT_EQ(reg.readString(kUser, kKey, QStringLiteral("exp")), QStringLiteral("%HOME%"));
    // In hex(7) a zero ends each string and one more ends the list: 61 00 is "a", 62 63 00 is
    // "bc", and the last 00 closes it.
    EXPECT_EQ(reg.value(kUser, kKey, QStringLiteral("multi"))->strings, (QStringList{"a", "bc"}));
    // A dword is read as a signed 32-bit number, so FFFFFFFF is -1.
    EXPECT_EQ(reg.readInt(kUser, kKey, QStringLiteral("neg")), -1);
    // The single byte F1 is read as ñ, so the file is not taken as UTF-8.
    EXPECT_EQ(reg.readString(kUser, kKey, QStringLiteral("latin")), QStringLiteral("niño"));
    EXPECT_EQ(reg.value(RegRoot::LocalMachine, QStringLiteral("Software\\Y"), QStringLiteral("z"))->bytes,
              QByteArray("\x01\x02"));
}

// Without the REGEDIT4 header nothing is parsed, not even a well-formed section, and there are no
// changes to apply.
TEST(Regedit4Import, TextThatIsNotRegedit4ChangesNothing) {
    for (const QByteArray& text : {QByteArray(), QByteArray("Windows Registry Editor Version 5.00\r\n"),
                                   QByteArray("[HKEY_CURRENT_USER\\A]\r\n")}) {
        const enc::Regedit4Parse parsed = enc::parseRegedit4(text);
        EXPECT_FALSE(parsed.ok);
        EXPECT_TRUE(parsed.changes.empty());
    }
    const enc::Regedit4Parse strict =
        enc::parseRegedit4("REGEDIT4\r\n\r\n[HKCU\\A]\r\nnonsense\r\n", enc::Regedit4Reading::Strict);
    EXPECT_FALSE(strict.ok);
    EXPECT_EQ(strict.errorLine, 4);
}

TEST(Regedit4Import, AnExportReadsBackToTheSameKey) {
    QTemporaryDir dir;
    Registry reg(dir.filePath(QStringLiteral("r.reg")));
    fillSnapshotKey(reg);
    reg.deleteValue(kUser, kKey, QStringLiteral("list"));  // these two types are not kept by an export
    reg.deleteValue(kUser, kKey, QStringLiteral("none"));
    // The expandable string gives way to a plain one with the same text, so the comparison covers
    // only kinds that come back unchanged.
    reg.setValue(kUser, kKey, QStringLiteral("C:\\dir\\f.txt"),
                 RegValue::fromString(QStringLiteral("%HOME%\\a")));
    const QString file = dir.filePath(QStringLiteral("out.xvs"));
    ASSERT_TRUE(enc::ExportarClave(reg, kUser, kKey, file));
    // An empty store, so whatever it holds afterwards came from the file.
    Registry other(dir.filePath(QStringLiteral("other.reg")));
    ASSERT_TRUE(enc::importRegedit4File(other, file));
    EXPECT_EQ(enc::storeFileText(other.top()), enc::storeFileText(reg.top()));
}

// ---- snapshot of the codec's key ----

class Snapshot : public ::testing::Test {
protected:
    // Gives the snapshot its place: the file appears here as temp.xvs. Being declared first, the
    // folder is destroyed last.
    enc::test::ScratchProgramFolder folder{false};
    QTemporaryDir dir;
    Registry reg{dir.filePath(QStringLiteral("r.reg"))};
};

// The key is changed in four ways after the snapshot: a value altered, one added, one deleted and
// a subkey created. Merging the file back would leave the added value and the subkey, so the
// restore has to replace the whole key.
TEST_F(Snapshot, RestoreGivesTheKeyBackExactlyAndDeletesTheSnapshot) {
    fillSnapshotKey(reg);
    reg.deleteValue(kUser, kKey, QStringLiteral("list"));
    reg.deleteValue(kUser, kKey, QStringLiteral("none"));
    reg.setValue(kUser, kKey, QStringLiteral("C:\\dir\\f.txt"),
                 RegValue::fromString(QStringLiteral("%HOME%\\a")));
    const QByteArray before = enc::storeFileText(reg.top());

    bool asked = false;
    // The key exists, so there is no notice to return and the callback is not called.
    EXPECT_TRUE(enc::CopiaReg(reg, [&](const QString&) { asked = true; }).isEmpty());
    EXPECT_FALSE(asked);
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("temp.xvs"))));

    reg.writeInt(kUser, kKey, QStringLiteral("mode"), 1);
    reg.writeInt(kUser, kKey, QStringLiteral("added"), 1);
    reg.deleteValue(kUser, kKey, QStringLiteral("b"));
    reg.writeInt(kUser, kKey + QStringLiteral("\\NewSub"), QStringLiteral("v"), 1);
    ASSERT_TRUE(enc::RestaurarReg(reg));
    EXPECT_EQ(enc::storeFileText(reg.top()), before);
    // Opens the store's file again with a new Registry, which sees what was written to disk and
    // not what the first one holds in memory.
    EXPECT_EQ(enc::storeFileText(Registry(reg.filePath()).top()), before) << "the restore is saved";
    EXPECT_FALSE(QFile::exists(enc::snapshotPath()));
}

TEST_F(Snapshot, AMissingKeyIsAnnouncedAndTheDialogMayWriteItBeforeTheExport) {
    QString told;
    // The callback runs before the key is exported, so a value it writes is already in the
    // snapshot.
    const QString notice = enc::CopiaReg(reg, [&](const QString& text) {
        told = text;
        reg.writeInt(kUser, kKey, QStringLiteral("mode"), 0);  // what the codec dialog does
    });
    EXPECT_EQ(notice,
              QStringLiteral("Parece ser que no tiene instalado el codec XviD 1.0 correctamente, o que su "
                             "configuración jamás ha sido abierta."));
    EXPECT_EQ(told, notice);
    EXPECT_EQ(enc::codecNotConfiguredCaption(), QStringLiteral("Info"));
    EXPECT_TRUE(fileBytes(enc::snapshotPath()).endsWith("\"mode\"=dword:00000000\r\n"));
}

// RestaurarReg replaces the key, so it must be sure of a readable snapshot before it deletes
// anything. Both a missing file and one that is not REGEDIT4 must leave the key as it was.
TEST_F(Snapshot, ARestoreWithoutSnapshotDeletesNothing) {
    reg.writeInt(kUser, kKey, QStringLiteral("mode"), 2);
    EXPECT_FALSE(enc::RestaurarReg(reg));
    EXPECT_FALSE(enc::ImportarClave(reg));
    EXPECT_EQ(reg.readInt(kUser, kKey, QStringLiteral("mode")), 2);

    ASSERT_TRUE(enc::writeFileAtomically(enc::snapshotPath(), "not a registry file"));
    EXPECT_FALSE(enc::RestaurarReg(reg));
    EXPECT_EQ(reg.readInt(kUser, kKey, QStringLiteral("mode")), 2);
}

TEST_F(Snapshot, ImportarClaveMergesAndRemovesTheFile) {
    // No callback is given, and the missing key still produces a snapshot file that can be
    // imported.
    enc::CopiaReg(reg);  // key missing: an empty section
    reg.writeInt(kUser, kKey, QStringLiteral("mode"), 2);
    ASSERT_TRUE(enc::ImportarClave(reg));
    EXPECT_EQ(reg.readInt(kUser, kKey, QStringLiteral("mode")), 2) << "an import adds, it does not delete";
    EXPECT_FALSE(QFile::exists(enc::snapshotPath()));
}

}  // namespace
