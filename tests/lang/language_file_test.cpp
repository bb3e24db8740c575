#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "lang/language.h"
#include "lang/language_file.h"
#include "test_support.h"

namespace {

using enc::LanguageFile;

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(LanguageFile, ReadsIniLinesWithTheWindowsRules) {
    const LanguageFile file = LanguageFile::fromBytes(
        "Orphan=before any section\r\n"
        "[Form1]\r\n"
        "Form1.Caption=Encuadrometro 0.9.4\r\n"
        "  Form1.Label1.Caption  = spaced value \r\n"
        "; Form1.Label2.Caption=commented out\r\n"
        "   ;also a comment=x\r\n"
        "a line without equals\r\n"
        "=value without a key\r\n"
        "Form1.ComboBox1.items[3]=a=b\r\n"
        "Form1.Memo1.lines[0]=\r\n"
        "[Broken section\r\n"
        "[ Misc ] trailing words\r\n"
        "M01=Cerrar\r\n"
        "m01=second copy\r\n"
        "M02=no final line break");
    EXPECT_EQ(file.sectionNames(), QStringList({"Form1", "Misc"}));
    EXPECT_EQ(file.value("FORM1", "form1.caption"), "Encuadrometro 0.9.4");
    // The key is trimmed, the value kept as written (only the CR of CR LF goes).
    EXPECT_EQ(file.value("Form1", "Form1.Label1.Caption"), " spaced value ");
    EXPECT_FALSE(file.hasKey("Form1", "Form1.Label2.Caption"));
    EXPECT_EQ(file.value("Form1", "Form1.ComboBox1.ITEMS[3]"), "a=b");
    EXPECT_TRUE(file.hasKey("form1", "Form1.Memo1.lines[0]"));
    EXPECT_EQ(file.value("Form1", "Form1.Memo1.lines[0]", "fsdef"), "");
    EXPECT_EQ(file.value("Form1", "Form1.Memo1.lines[1]", "fsdef"), "fsdef");
    EXPECT_EQ(file.keyNames("Form1"), QStringList({"Form1.Caption", "Form1.Label1.Caption",
                                                   "Form1.ComboBox1.items[3]", "Form1.Memo1.lines[0]"}));
    // A repeated key keeps its first value.
    EXPECT_EQ(file.value("misc", "M01"), "Cerrar");
    EXPECT_EQ(file.value("Misc", "M02"), "no final line break");
    EXPECT_FALSE(file.hasKey("Misc", "Orphan"));
    EXPECT_EQ(file.value("Nowhere", "M01", "default"), "default");
}

TEST(LanguageFile, ARepeatedSectionReplacesTheEarlierOne) {
    const LanguageFile file =
        LanguageFile::fromBytes("[Misc]\nM01=first\nM02=only in first\n[MISC]\nM01=last\n");
    EXPECT_EQ(file.value("Misc", "M01"), "last");
    EXPECT_FALSE(file.hasKey("Misc", "M02"));
    EXPECT_EQ(file.sectionNames().size(), 1);
}

TEST(LanguageFile, DecodesUtf8WithOrWithoutBomAndFallsBackToWindows1252) {
    const LanguageFile bom = LanguageFile::fromBytes("\xEF\xBB\xBF[Misc]\r\nM01=A\xC3\xB1o \xE2\x82\xAC\r\n");
    EXPECT_EQ(bom.value("Misc", "M01"), s("Año €"));
    const LanguageFile ansi = LanguageFile::fromBytes("[Misc]\r\nM01=A\xF1o \x80 \xBFs\xED?\r\n");
    EXPECT_EQ(ansi.value("Misc", "M01"), s("Año € ¿sí?"));
}

TEST(LanguageFile, LoadsOnlyExistingRegularFiles) {
    enc::test::ScratchProgramFolder folder(false);
    EXPECT_FALSE(LanguageFile::load(folder.file("missing.ini")).has_value());
    EXPECT_FALSE(LanguageFile::load(folder.path()).has_value());

    QDir().mkpath(folder.file("languages"));
    QFile out(folder.file("languages/Spanish.ini"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[Misc]\r\nM04=Abra primero un archivo\r\n");
    out.close();
    const auto loaded = LanguageFile::load(folder.file("languages/Spanish.ini"));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->value("Misc", "M04"), "Abra primero un archivo");

    // The Windows form of the relative path works too.
    EXPECT_EQ(enc::languageFileFullPath("languages\\Spanish.ini"), folder.file("languages/Spanish.ini"));
    ASSERT_TRUE(enc::openLanguageFile("languages\\Spanish.ini").has_value());
    EXPECT_FALSE(enc::openLanguageFile("languages\\English.ini").has_value());
}

TEST(Messages, LineBreakMarkersFollowTheClassicRule) {
    const struct {
        const char* value;
        const char* text;
    } cases[] = {
        {"", ""},
        {"no marker", "no marker"},
        {"a*|*b", "a\r\nb"},
        {"one*|*two*|*three", "one\r\ntwo\r\nthree"},
        {"*|*word", "\r\nword"},
        {"word*|*", "word\r\n"},
        {"a*|**|*b", "a\r\n\r\nb"},  // an empty piece after a non-empty one: an empty line
        {"*|**|*b", "\r\nb"},        // empty pieces at the start are dropped
        {"*|*a*|*b", "a\r\nb"},
        {"*|*", "\r\n"},
        {"a*|*|*b", "a\r\n|*b"},
    };
    for (const auto& c : cases) EXPECT_EQ(enc::expandLineBreakMarkers(c.value), QString(c.text)) << c.value;
}

TEST(Messages, ComeFromMiscOfTheCurrentFile) {
    enc::clearCurrentLanguageFile();
    EXPECT_EQ(enc::currentLanguageFile(), nullptr);
    EXPECT_EQ(enc::messageText("M04"), "");
    EXPECT_EQ(enc::messageText("M04", "default"), "default");

    enc::setCurrentLanguageFile(
        LanguageFile::fromBytes("[misc]\nm04=Abra*|*un archivo\nM06=x\n[Form1]\nM07=y\n"));
    ASSERT_NE(enc::currentLanguageFile(), nullptr);
    EXPECT_EQ(enc::messageText("M04"), "Abra\r\nun archivo");
    EXPECT_EQ(enc::messageText("M06"), "x");
    EXPECT_EQ(enc::messageText("M07", "default"), "");  // other sections do not hold messages

    enc::setCurrentLanguageFile(LanguageFile::fromBytes("[Misc]\nM06=replaced\n"));
    EXPECT_EQ(enc::messageText("M06"), "replaced");
    EXPECT_EQ(enc::messageText("M04"), "");
    enc::clearCurrentLanguageFile();
    EXPECT_EQ(enc::messageText("M06"), "");
}

}  // namespace

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

TEST(LanguageMenu, ListsIniFilesAndNamesTheirItems) {
    enc::test::ScratchProgramFolder folder(false);
    EXPECT_TRUE(enc::languageFileNames().isEmpty());
    for (const char* name : {"Spanish.ini", "English.ini", "readme.txt", "Catala.INI"})
        writeFile(folder.file(QStringLiteral("languages/") + name), "[Misc]\n");
    QStringList names = enc::languageFileNames();
    names.sort();
    EXPECT_EQ(names, QStringList({"English.ini", "Spanish.ini"}));

    const struct {
        const char* file;
        const char* caption;
        const char* tick;
    } cases[] = {
        {"Spanish.ini", "Español", "Español"},
        {"spanish.ini", "spanish", "spanish"},
        {"English.ini", "English", "English"},
        {"Spanish.cfg", "Spanish", "Español"},
        {"ab", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(enc::languageMenuCaption(QString::fromUtf8(c.file)), QString::fromUtf8(c.caption))
            << c.file;
        EXPECT_EQ(enc::languageCaptionForChoice(QString::fromUtf8(c.file)), QString::fromUtf8(c.tick))
            << c.file;
    }
    EXPECT_EQ(enc::languageFileNameFromCaption(QString::fromUtf8("&Español")), "Spanish.ini");
    EXPECT_EQ(enc::languageFileNameFromCaption("Eng&lish"), "English.ini");
    EXPECT_EQ(enc::withoutAccelerators("Rock && &Roll&"), "Rock & Roll");
    EXPECT_EQ(enc::languagePathFor("English.ini"), "languages\\English.ini");
}

TEST(LanguageMenu, RemembersTheChoiceInLangAcl) {
    enc::test::ScratchProgramFolder folder(false);
    EXPECT_FALSE(enc::readLanguageChoice().has_value());
    ASSERT_TRUE(enc::writeLanguageChoice("English.ini"));
    QFile acl(folder.file("lang.acl"));
    ASSERT_TRUE(acl.open(QIODevice::ReadOnly));
    EXPECT_EQ(acl.readAll(), QByteArray("English.ini\r\n"));
    EXPECT_EQ(enc::readLanguageChoice(), QString("English.ini"));
    writeFile(folder.file("lang.acl"), "Spanish.ini\r\nextra line\r\n");
    EXPECT_EQ(enc::readLanguageChoice(), QString("Spanish.ini"));
}

}  // namespace
