// The sound tracks chosen in the main window go with the film's script to the avs2avi launcher,
// which lists them before the encode and passes them to avs2avi; a script of another film, or no
// choice, adds no sound.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "../app/main_window_fixture.h"
#include "../script_launcher/launcher_test_support.h"
#include "generated_film.h"
#include "ui/audio_track_choice.h"

namespace enc::test {
namespace {

class FilmSoundLauncher : public MainWindowTest {
protected:
    // A 2-second PAL film with an AC3 and an MP2 track starting 0.2 s after the picture.
    static void SetUpTestSuite() {
        films = new QTemporaryDir;
        ASSERT_TRUE(runFfmpeg({"-f",
                               "lavfi",
                               "-i",
                               "testsrc2=size=352x288:rate=25:duration=2",
                               "-itsoffset",
                               "0.2",
                               "-f",
                               "lavfi",
                               "-i",
                               "sine=r=48000:d=2",
                               "-map",
                               "0:v",
                               "-map",
                               "1:a",
                               "-map",
                               "1:a",
                               "-c:v",
                               "mpeg2video",
                               "-c:a:0",
                               "ac3",
                               "-b:a:0",
                               "192k",
                               "-c:a:1",
                               "mp2",
                               "-b:a:1",
                               "128k",
                               "-f",
                               "dvd",
                               films->filePath(QStringLiteral("film.vob"))}));
    }
    static void TearDownTestSuite() { delete films; }

    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        MainWindowTest::SetUp();
        writeScript(tool, QStringLiteral("printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\nexit 0"));
    }

    void openFilm() {
        {
            FileDialogAnswers answers({films->filePath(QStringLiteral("film.vob"))});
            QTest::mouseClick(ui->Button1, Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return film().sourceOpen; }, 60000))
            << qPrintable(messageTexts().join('\n'));
        ASSERT_EQ(ui->audioTrack1->list->count(), 2);
    }
    // Audio 1 the AC3 track as it is, Audio 2 the MP2 track encoded to MP3 at 128 kbit/s.
    void chooseTracks() {
        choose(ui->audioTrack1->list, 0);
        ui->pestaud2->setCurrentIndex(1);
        choose(ui->ComboBox6, 5);
        choose(ui->audioTrack2->list, 1);
    }
    void plan() {
        choose(ui->ComboBox4, 0);
        calculate();
        ASSERT_TRUE(ui->Guardarcomoavs->isEnabled()) << qPrintable(messageTexts().join('|'));
    }
    // F2 and "Guardar y comprimir" into NAME.avs: the launcher opens on it.
    void saveAndEncode(const QString& name) {
        TForm2* f2 = forms->Form2;
        if (!f2->isVisible()) ui->Guardarcomoavs->trigger();
        ASSERT_TRUE(f2->isVisible());
        {
            FileDialogAnswers answers({work.filePath(name)});
            QTest::mouseClick(f2->Button2, Qt::LeftButton);
        }
        ASSERT_TRUE(forms->Form5->isVisible()) << qPrintable(messageTexts().join('|'));
        ASSERT_EQ(forms->Form5->Edit3->text(), work.filePath(name + ".avs"));
    }
    // "Aceptar" towards NAME.avi: the arguments the tool was run with.
    QStringList runLauncher(const QString& name) {
        TForm5* f5 = forms->Form5;
        f5->Edit2->setText(work.filePath(name + ".avi"));
        f5->CheckBox1->setChecked(false);
        QSignalSpy ended(f5, &TForm5::encodeFinished);
        QTest::mouseClick(f5->BitBtn2, Qt::LeftButton);
        EXPECT_TRUE(ended.count() > 0 || ended.wait(20000)) << "the encode did not end";
        QCoreApplication::processEvents();
        return QString::fromLocal8Bit(fileBytes(tools.filePath(QStringLiteral("args.txt"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList soundLines() const { return forms->Form5->SoundLine->text().split(QLatin1Char('\n')); }

    static QTemporaryDir* films;
    QTemporaryDir work, tools;
    const QString tool = tools.filePath(QStringLiteral("avs2avi"));
    const EnvironmentVariable useFakeTool{"ENCUADROMETRO_AVS2AVI", tool};
    const QTemporaryDir registryDir;
    const EnvironmentVariable privateRegistry{"ENCUADROMETRO_REGISTRY",
                                              registryDir.filePath(QStringLiteral("registry.reg"))};
};
QTemporaryDir* FilmSoundLauncher::films = nullptr;

TEST_F(FilmSoundLauncher, TheChosenTracksReachAvs2aviAndNoChoiceAddsNone) {
    openFilm();
    chooseTracks();
    plan();
    const QString ac3 = ui->audioTrack1->chosen()->path;
    const QString mp2 = ui->audioTrack2->chosen()->path;
    ASSERT_TRUE(ac3.endsWith(".ac3") && mp2.endsWith(".mpa")) << qPrintable(ac3 + " " + mp2);

    saveAndEncode(QStringLiteral("with"));
    // Listed before "Aceptar", one line a track, in the order of the boxes.
    const QStringList lines = soundLines();
    ASSERT_EQ(lines.size(), 2) << qPrintable(lines.join('|'));
    EXPECT_TRUE(lines[0].startsWith("Audio 1: ") && lines[0].endsWith("(copiado)")) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].startsWith("Audio 2: ") && lines[1].endsWith("(a MP3 de 128 kbit/s)"))
        << qPrintable(lines[1]);
    EXPECT_EQ(forms->Form5->SoundLine->toolTip(), ac3 + "\n" + mp2);
    const QStringList args = runLauncher(QStringLiteral("with"));
    EXPECT_EQ(args.mid(2), (QStringList{"-w", "--audio", ac3 + ":copy", "--audio", mp2 + ":mp3=128"}))
        << qPrintable(args.join(' '));

    // Nothing chosen: the same road makes a picture-only AVI, and the launcher says so.
    ASSERT_TRUE(forms->Form2->isVisible());
    ui->audioTrack1->list->setCurrentIndex(-1);
    ui->audioTrack2->list->setCurrentIndex(-1);
    saveAndEncode(QStringLiteral("without"));
    EXPECT_EQ(soundLines(), QStringList{forms->Form5->SoundNoneText->text()});
    EXPECT_EQ(runLauncher(QStringLiteral("without")).mid(2), QStringList{"-w"});
}

TEST_F(FilmSoundLauncher, AScriptOfAnotherFilmGetsNoTracks) {
    openFilm();
    chooseTracks();
    plan();
    saveAndEncode(QStringLiteral("film"));
    TForm5* f5 = forms->Form5;
    ASSERT_EQ(f5->currentLaunch().audio.size(), 2u);

    // Another film's script picked with "...": no sound; the film's own again: its tracks.
    const QString other = work.filePath(QStringLiteral("other.avs"));
    QFile(work.filePath(QStringLiteral("other.d2v"))).open(QIODevice::WriteOnly);
    QFile script(other);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("Mpeg2Source(\"" + work.filePath(QStringLiteral("other.d2v")).toUtf8() + "\")\r\n");
    script.close();
    {
        FileDialogAnswers answers({other});
        QTest::mouseClick(f5->Button3, Qt::LeftButton);
    }
    EXPECT_EQ(f5->Edit3->text(), other);
    EXPECT_TRUE(f5->currentLaunch().audio.empty());
    EXPECT_EQ(soundLines(), QStringList{f5->SoundNoneText->text()});
    {
        FileDialogAnswers answers({work.filePath(QStringLiteral("film.avs"))});
        QTest::mouseClick(f5->Button3, Qt::LeftButton);
    }
    EXPECT_EQ(f5->currentLaunch().audio.size(), 2u);

    // From the menu (F3) the launcher takes the tracks chosen now: Audio 2 given up meanwhile.
    QTest::mouseClick(f5->BitBtn1, Qt::LeftButton);
    QTest::mouseClick(forms->Form2->Button3, Qt::LeftButton);
    ASSERT_FALSE(f5->isVisible());
    ui->audioTrack2->list->setCurrentIndex(-1);
    ui->Avs2avi1->trigger();
    ASSERT_TRUE(f5->isVisible());
    ASSERT_EQ(f5->currentLaunch().audio.size(), 1u);
    EXPECT_EQ(f5->currentLaunch().audio[0].handling, audio::SoundHandling::Copy);
    QTest::mouseClick(f5->BitBtn1, Qt::LeftButton);

    // The film closed: its tracks go with it.
    QTest::mouseClick(ui->Button1, Qt::LeftButton);
    ASSERT_FALSE(film().sourceOpen);
    ui->Avs2avi1->trigger();
    EXPECT_TRUE(f5->currentLaunch().audio.empty());
    QTest::mouseClick(f5->BitBtn1, Qt::LeftButton);
}

}  // namespace
}  // namespace enc::test
