// Opening a DVD film (a VOB, or a DVD folder's title set) straight from the main window: it is
// indexed in the background, then opens like a project; every way out of the progress window
// leaves the main window answering and no project behind.
#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>

#include "../app/main_window_fixture.h"
#include "generated_film.h"
#include "lang/language_file.h"
#include "source/d2v_frame_source.h"
#include "ui/audio_track_choice.h"
#include "ui/translate_form.h"
#include "ui/widget_text.h"

namespace enc::test {
namespace {

// A 2-second PAL film, a long one (the short one fifty times over, so a cancel always comes in
// time) and the frame count of the short one's project written by encuadrometro-d2v.
class OpenDvd : public MainWindowTest {
protected:
    static void SetUpTestSuite() {
        films = new QTemporaryDir;
        const QString vob = films->filePath("film.vob");
        GeneratedFilm generated;
        generated.frames = 50;
        generated.bFrames = 2;
        QString ffmpegError;
        ASSERT_TRUE(generated.make(vob, &ffmpegError)) << qPrintable(ffmpegError);
        const QByteArray bytes = readBytes(vob);
        ASSERT_TRUE(writeBytes(films->filePath("long.vob"), bytes.repeated(50)));

        QProcess tool;
        tool.start(binary("encuadrometro-d2v"), {films->filePath("tool.d2v"), vob});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
        QString error;
        const auto project = D2vFrameSource::open(films->filePath("tool.d2v"), error);
        ASSERT_TRUE(project) << qPrintable(error);
        toolFrames = project->frameCount();
    }
    static void TearDownTestSuite() { delete films; }

    void SetUp() override {
        qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
        MainWindowTest::SetUp();
        ui->pest->setCurrentIndex(1);
    }
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }

    QString copyFilm(const QString& name, const QString& as) const {
        const QString path = folder.filePath(as);
        EXPECT_TRUE(QFile::copy(films->filePath(name), path));
        return path;
    }
    // Every project and part file left in the film's folder and in the cache.
    QStringList projectsLeft() const {
        QStringList left;
        for (const QString& dir : {folder.path(), cache.path() + "/encuadrometro"})
            for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
                if (!name.endsWith(".vob", Qt::CaseInsensitive)) left << name;
        return left;
    }
    static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }
    void expectMainWindowAnswers() {
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isEnabled());
        EXPECT_FALSE(indexWindow()->isVisible());
        // The open button still asks for a film.
        FileDialogAnswers answers({QString()});
        QTest::mouseClick(ui->Button1, Qt::LeftButton);
        EXPECT_EQ(answers.asked(), 1);
    }

    static QTemporaryDir* films;
    static int toolFrames;
    QTemporaryDir folder, cache;
};
QTemporaryDir* OpenDvd::films = nullptr;
int OpenDvd::toolFrames = 0;

TEST_F(OpenDvd, AVobOpensWithTheFrameCountOfTheIndexingTool) {
    const QString vob = copyFilm("film.vob", "film.vob");
    QSignalSpy indexed(indexWindow(), &FilmIndexWindow::indexed);
    {
        FileDialogAnswers answers({vob});
        QTest::mouseClick(ui->Button1, Qt::LeftButton);
    }
    EXPECT_TRUE(indexWindow()->isVisible());
    EXPECT_TRUE(window->isEnabled()) << "the main window answers while the film is indexed";
    ASSERT_TRUE(waitFor([&] { return film().sourceOpen; })) << qPrintable(messageTexts().join('\n'));
    EXPECT_EQ(indexed.count(), 1);
    EXPECT_TRUE(messages.messages().empty()) << qPrintable(messageTexts().join('\n'));
    EXPECT_FALSE(indexWindow()->isVisible());
    EXPECT_TRUE(film().sourceIsD2v);
    EXPECT_EQ(film().frameCount, toolFrames);
    EXPECT_EQ(film().sourceWidth, 720);
    // The project beside the film stands for it from now on: the scripts name it.
    EXPECT_EQ(ui->OpenDialog->fileName(), folder.filePath("film.d2v"));
    EXPECT_EQ(projectsLeft(), QStringList{"film.d2v"});

    // Closed and opened again: the current project is used as it is.
    QTest::mouseClick(ui->Button1, Qt::LeftButton);
    ASSERT_FALSE(film().sourceOpen);
    {
        FileDialogAnswers answers({vob});
        QTest::mouseClick(ui->Button1, Qt::LeftButton);
    }
    ASSERT_TRUE(waitFor([&] { return film().sourceOpen; }));
    EXPECT_EQ(film().frameCount, toolFrames);
}

TEST_F(OpenDvd, EveryWayOutOfTheProgressWindowLeavesNoProjectAndTheMainWindowAnswering) {
    const QString vob = copyFilm("long.vob", "long.vob");
    const struct {
        const char* way;
        std::function<void(FilmIndexWindow*)> leave;
    } ways[] = {
        {"Cancel", [](FilmIndexWindow* w) { QTest::mouseClick(w->Cancelar, Qt::LeftButton); }},
        {"Escape", [](FilmIndexWindow* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"close button", [](FilmIndexWindow* w) { w->close(); }},
    };
    for (const auto& way : ways) {
        QSignalSpy cancelled(indexWindow(), &FilmIndexWindow::cancelled);
        {
            FileDialogAnswers answers({vob});
            QTest::mouseClick(ui->Button1, Qt::LeftButton);
        }
        ASSERT_TRUE(indexWindow()->isRunning()) << way.way;
        way.leave(indexWindow());
        ASSERT_TRUE(waitFor([&] { return !indexWindow()->isRunning(); })) << way.way;
        EXPECT_EQ(cancelled.count(), 1) << way.way;
        EXPECT_FALSE(film().sourceOpen) << way.way;
        EXPECT_TRUE(projectsLeft().isEmpty()) << way.way << qPrintable(projectsLeft().join(' '));
        EXPECT_TRUE(messages.messages().empty()) << way.way << qPrintable(messageTexts().join('\n'));
        expectMainWindowAnswers();
    }
}

TEST_F(OpenDvd, AFilmThatCannotBeIndexedSaysWhy) {
    const QString bad = folder.filePath("broken.vob");
    ASSERT_TRUE(writeBytes(bad, QByteArray(8192, 'x')));
    {
        FileDialogAnswers answers({bad});
        QTest::mouseClick(ui->Button1, Qt::LeftButton);
    }
    ASSERT_TRUE(waitFor([&] { return !indexWindow()->isRunning(); }));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(messages.messages()[0].text.startsWith(indexWindow()->FailedMessage->text()));
    EXPECT_TRUE(messages.messages()[0].text.contains("not an MPEG-2"))
        << qPrintable(messageTexts().join('\n'));
    EXPECT_FALSE(film().sourceOpen);
    EXPECT_TRUE(projectsLeft().isEmpty());
    messages.clear();
    expectMainWindowAnswers();
}

TEST_F(OpenDvd, ADvdFolderOpensItsMainTitleSetInOrder) {
    // The film split into two parts of a title set, with a smaller title set beside it.
    QDir disc(folder.path());
    ASSERT_TRUE(disc.mkdir("VIDEO_TS"));
    ASSERT_TRUE(disc.cd("VIDEO_TS"));
    const QByteArray bytes = readBytes(films->filePath("film.vob"));
    const qsizetype half = bytes.size() / 2 / 2048 * 2048;
    ASSERT_TRUE(writeBytes(disc.filePath("VTS_01_0.VOB"), bytes));  // menus: left out
    ASSERT_TRUE(writeBytes(disc.filePath("VTS_01_1.VOB"), bytes.left(half)));
    ASSERT_TRUE(writeBytes(disc.filePath("VTS_01_2.VOB"), bytes.mid(half)));
    ASSERT_TRUE(writeBytes(disc.filePath("VTS_02_1.VOB"), bytes.left(half)));

    FileDialogAnswers answers({folder.path()});
    ui->AbrirVideoTs->trigger();
    EXPECT_EQ(answers.asked(), 1);
    ASSERT_TRUE(waitFor([&] { return film().sourceOpen; })) << qPrintable(messageTexts().join('\n'));
    EXPECT_EQ(film().frameCount, toolFrames);
    EXPECT_EQ(ui->OpenDialog->fileName(), disc.filePath("VTS_01.d2v"));
    EXPECT_EQ(ui->pest->currentIndex(), 1);

    // Another folder while a film is open: the new one replaces it; one without title sets says so.
    QTemporaryDir empty;
    FileDialogAnswers again({empty.path()});
    ui->AbrirVideoTs->trigger();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.messages()[0].text.contains("no DVD title set"));
    EXPECT_TRUE(film().sourceOpen) << "a folder that holds no film leaves the open one alone";

    // The disc's folder named on the command line opens the same title set, its project used again.
    window->openFilm(folder.path());
    ASSERT_TRUE(waitFor([&] { return film().sourceOpen; })) << qPrintable(messageTexts().join('\n'));
    EXPECT_EQ(ui->OpenDialog->fileName(), disc.filePath("VTS_01.d2v"));
    EXPECT_EQ(film().frameCount, toolFrames);
}

TEST(OpenDvdLanguageFiles, TheProgressWindowHasItsKeysInBothLanguages) {
    ScratchProgramFolder folder;
    FilmIndexWindow window;
    for (const char* name : {"Spanish.ini", "English.ini"}) {
        const auto file =
            LanguageFile::load(folder.file(QStringLiteral("languages/") + QString::fromLatin1(name)));
        ASSERT_TRUE(file.has_value()) << name;
        for (const auto& key : translationKeys(&window, FilmIndexWindow::section)) {
            const QString builtIn =
                key.kind == TranslationKeyKind::WindowCaption ? window.windowTitle() : caption(key.component);
            if (key.kind == TranslationKeyKind::Hint || builtIn.isEmpty()) continue;
            const QString value = file->value(FilmIndexWindow::section, key.key);
            EXPECT_FALSE(value.isEmpty()) << name << ": " << qPrintable(key.key);
            if (QLatin1String(name) == QLatin1String("Spanish.ini")) {
                EXPECT_EQ(value, builtIn) << qPrintable(key.key);
            }
        }
    }
}

// A DVD film's sound tracks, demuxed while it is indexed, are offered for Audio 1 and Audio 2;
// a chosen track sizes the plan by its file, or by the MP3 rate when it is to be encoded.
TEST_F(OpenDvd, TheFilmsSoundTracksAreOfferedForTheAudioSizes) {
    const QString vob = folder.filePath("film.vob");
    ASSERT_TRUE(runFfmpeg({"-f",         "lavfi",
                           "-i",         "testsrc2=size=352x288:rate=25:duration=4",
                           "-itsoffset", "0.2",
                           "-f",         "lavfi",
                           "-i",         "sine=r=48000:d=4",
                           "-map",       "0:v",
                           "-map",       "1:a",
                           "-map",       "1:a",
                           "-c:v",       "mpeg2video",
                           "-c:a:0",     "ac3",
                           "-b:a:0",     "192k",
                           "-c:a:1",     "mp2",
                           "-b:a:1",     "128k",
                           "-f",         "dvd",
                           vob}));
    EXPECT_FALSE(ui->audioTrack1->list->isEnabled()) << "no film, no tracks";
    {
        FileDialogAnswers answers({vob});
        QTest::mouseClick(ui->Button1, Qt::LeftButton);
    }
    ASSERT_TRUE(waitFor([&] { return film().sourceOpen; })) << qPrintable(messageTexts().join('\n'));
    for (const AudioTrackChoice* choice : {ui->audioTrack1, ui->audioTrack2}) {
        ASSERT_EQ(choice->list->count(), 2);
        EXPECT_TRUE(choice->list->isEnabled());
        EXPECT_EQ(choice->list->currentIndex(), -1) << "nothing is chosen for the user";
        EXPECT_EQ(choice->list->itemText(0), "1: AC3 1.0 192 kbps");
        EXPECT_EQ(choice->list->itemText(1), "2: MP2 1.0 128 kbps");
    }
    QStringList tracks = QDir(folder.path()).entryList({"film T*"}, QDir::Files);
    ASSERT_EQ(tracks.size(), 2);
    const auto kb = [&](int i) {
        return QString::number(QFileInfo(folder.filePath(tracks[i])).size() / 1024);
    };

    // Audio 1 the AC3 track as it is, Audio 2 the MP2 track.
    choose(ui->audioTrack1->list, 0);
    EXPECT_EQ(ui->Pestaud->currentIndex(), 2) << "the typed-size tab gives way to the file's";
    EXPECT_EQ(ui->Edit9->text(), kb(0));
    choose(ui->audioTrack2->list, 1);
    EXPECT_EQ(ui->Edit28->text(), kb(1));
    ASSERT_TRUE(ui->audioTrack1->chosen());
    EXPECT_TRUE(ui->audioTrack1->chosen()->path.endsWith(".ac3"));
    EXPECT_FALSE(ui->audioTrack1->encodedAsMp3());
    choose(ui->ComboBox4, 0);
    calculate();
    EXPECT_EQ(ui->Edit20->text(), QString::number(kb(0).toInt() + kb(1).toInt()));

    // The AC3 track encoded as MP3 at 128 kbit/s: the plan counts the rate over the film's 4 s.
    ui->Pestaud->setCurrentIndex(1);
    choose(ui->ComboBox3, 5);
    choose(ui->audioTrack1->list, 0);
    EXPECT_EQ(ui->Pestaud->currentIndex(), 1) << "the MP3 tab stays";
    EXPECT_TRUE(ui->audioTrack1->encodedAsMp3());
    calculate();
    // 62.5 KB of MP3 and the MP2 file, rounded half to even as the plan rounds.
    EXPECT_EQ(ui->Edit20->text(), QString::number(std::nearbyint(16.0 * 4 * 1000 / 1024 + kb(1).toInt())));

    QTest::mouseClick(ui->Button1, Qt::LeftButton);
    ASSERT_FALSE(film().sourceOpen);
    EXPECT_EQ(ui->audioTrack1->list->count(), 0);
    EXPECT_FALSE(ui->audioTrack2->list->isEnabled());
}

}  // namespace
}  // namespace enc::test
