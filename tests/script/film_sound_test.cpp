// The main window's sound choice as avs2avi's tracks, and which scripts are the film's own.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "script/film_sound.h"
#include "script/script_builder.h"

namespace enc {
namespace {

using audio::SoundHandling;

TEST(FilmSound, TheBoxesChoicesBecomeTracksInTheirOrder) {
    struct Case {
        const char* what;
        std::vector<SoundBoxChoice> boxes;
        std::vector<std::pair<QString, int>> expected;  // path, MP3 kbit/s (0: copied)
    };
    const std::vector<Case> cases = {
        {"nothing chosen", {{}, {}}, {}},
        {"copied and encoded, rate 128 at position 5",
         {{"/f/a.ac3", false, 3}, {"/f/b.mpa", true, 5}},
         {{"/f/a.ac3", 0}, {"/f/b.mpa", 128}}},
        {"only Audio 2", {{}, {"/f/b.mpa", false, -1}}, {{"/f/b.mpa", 0}}},
        {"the same track twice, as the user chose",
         {{"/f/a.ac3", true, 0}, {"/f/a.ac3", true, 10}},
         {{"/f/a.ac3", 56}, {"/f/a.ac3", 320}}},
        {"MP3 tab without a rate: no sound, as the plan counts it",
         {{"/f/a.ac3", true, -1}, {"/f/b.mpa", false, 2}},
         {{"/f/b.mpa", 0}}},
        {"a rate position past the list", {{"/f/a.ac3", true, 11}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto tracks = soundTracksOf(c.boxes);
        ASSERT_EQ(tracks.size(), c.expected.size());
        for (size_t i = 0; i < tracks.size(); ++i) {
            EXPECT_EQ(tracks[i].path, c.expected[i].first);
            const int kbps = c.expected[i].second;
            EXPECT_EQ(tracks[i].handling, kbps ? SoundHandling::Mp3 : SoundHandling::Copy);
            if (kbps) {
                EXPECT_EQ(tracks[i].mp3Kbps, kbps);
            }
            EXPECT_FALSE(tracks[i].delayMs) << "the delay stays the one in the file's name";
        }
    }
}

class ScriptOfTheFilm : public ::testing::Test {
protected:
    ScriptOfTheFilm() {
        QDir(dir.path()).mkdir(QStringLiteral("x"));
        for (const QString& name :
             {QStringLiteral("film.d2v"), QStringLiteral("other.d2v"), QStringLiteral("film.avi"),
              QStringLiteral("Film.d2v"), QStringLiteral("say \"hi\".d2v")}) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    QString path(const QString& name) const { return QFileInfo(dir.filePath(name)).canonicalFilePath(); }
    QStringList builtFor(const QString& name, bool d2v) const {
        ScriptSourceValues source;
        source.sourcePath = dir.filePath(name);
        source.sourceIsD2v = d2v;
        source.width = QStringLiteral("640");
        source.height = QStringLiteral("272");
        bool previewMode = false;
        return crearscript(ScriptChoices{}, source, previewMode, QStringLiteral("P/")).lines;
    }
    QTemporaryDir dir;
};

TEST_F(ScriptOfTheFilm, TheBuildersScriptsReadTheirFilmOnly) {
    EXPECT_TRUE(scriptReadsFilm(builtFor("film.d2v", true), dir.filePath("film.d2v")));
    EXPECT_TRUE(scriptReadsFilm(builtFor("film.avi", false), dir.filePath("film.avi")));
    EXPECT_TRUE(scriptReadsFilm(builtFor("say \"hi\".d2v", true), dir.filePath("say \"hi\".d2v")));
    // The film named another way: through "..", or as the path it is.
    EXPECT_TRUE(scriptReadsFilm(builtFor("film.d2v", true), dir.filePath("x/../film.d2v")));
    EXPECT_FALSE(scriptReadsFilm(builtFor("other.d2v", true), dir.filePath("film.d2v")));
    EXPECT_FALSE(scriptReadsFilm(builtFor("Film.d2v", true), dir.filePath("film.d2v")))
        << "names differing in case are other files";
    EXPECT_FALSE(scriptReadsFilm(builtFor("film.d2v", true), dir.filePath("gone.d2v")))
        << "a film that is not there has no script";
    EXPECT_FALSE(scriptReadsFilm({}, dir.filePath("film.d2v")));
}

TEST_F(ScriptOfTheFilm, OnlyASourceCallOnTheFilmCounts) {
    const QString film = scriptString(path("film.d2v"));
    const struct {
        QString line;
        bool reads;
    } cases[] = {
        {"  MPEG2SOURCE ( " + film + ")", true},
        {"clip = AviSource(" + film + ", false)", true},
        {"# Mpeg2Source(" + film + ")", false},
        {"MyMpeg2Source(" + film + ")", false},
        {"Import(" + film + ")", false},
        {"Mpeg2Source(" + scriptString(path("film.d2v") + ".bak") + ")", false},
        {"Mpeg2Source(\"other\") + Mpeg2Source(" + film + ")", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            scriptReadsFilm({QStringLiteral("LoadPlugin(\"P/x.dll\")"), c.line}, dir.filePath("film.d2v")),
            c.reads)
            << qPrintable(c.line);
}

}  // namespace
}  // namespace enc
