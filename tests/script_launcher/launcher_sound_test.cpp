// The launcher with sound tracks: they reach avs2avi as --audio options, and the progress window
// shows and logs the steps after the passes (each sound track, the mux) and a failure's reason.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "launcher_test_support.h"
#include "ui/encode_progress_window.h"
#include "ui/forms.h"
#include "ui_test_support.h"

namespace enc::test {
namespace {

class LauncherSound : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        forms = createForms();
        forms->Form1->show();
        f5 = forms->Form5;
        progress = f5->progressWindow();
        f5->Edit3->setText(QStringLiteral("/v/film.avs"));
        f5->Edit2->setText(QStringLiteral("/v/film.avi"));
        f5->setSoundTracks(
            {{"/v/film T80 2_0ch 192Kbps DELAY 190ms.ac3", audio::SoundHandling::Copy, 128, {}},
             {"/v/b.mpa", audio::SoundHandling::Mp3, 128, -40}});
    }
    void run(const QString& body) {
        writeScript(tool, QStringLiteral("printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n") + body);
        f5->show();
        QSignalSpy ended(f5, &TForm5::encodeFinished);
        QTest::mouseClick(f5->BitBtn2, Qt::LeftButton);
        ASSERT_TRUE(ended.count() > 0 || ended.wait(20000)) << "the encode did not end";
        QCoreApplication::processEvents();
    }
    QStringList toolArguments() const {
        return QString::fromLocal8Bit(fileBytes(tools.filePath(QStringLiteral("args.txt"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    ScratchProgramFolder folder;
    MessageRecorder messages;
    QTemporaryDir tools;
    const QString tool = tools.filePath(QStringLiteral("avs2avi"));
    const EnvironmentVariable useFakeTool{"ENCUADROMETRO_AVS2AVI", tool};
    std::unique_ptr<Forms> forms;
    TForm5* f5 = nullptr;
    EncodeProgressWindow* progress = nullptr;
};

TEST_F(LauncherSound, TheStepsAfterThePassesAreShownAndLogged) {
    QStringList titles;
    QObject::connect(progress, &EncodeProgressWindow::progressShown,
                     [&] { titles << progress->Label1->text() + " | " + progress->Label2->text(); });
    run(
        QStringLiteral("echo 'progress pass=1 passes=1 frame=50 frames=50 fps=50.00'\n"
                       "echo 'step name=audio track=1 tracks=2 percent=100'\n"
                       "echo 'sound track=1 delay_ms=190 AC3 2 ch 192 kbit/s 48000 Hz, copied'\n"
                       "echo 'step name=audio track=2 tracks=2 percent=30'\n"
                       "echo 'step name=mux percent=55'\n"
                       "exit 0"));
    EXPECT_EQ(toolArguments(), (QStringList{"/v/film.avs", "/v/film.avi", "-w", "-2", "--audio",
                                            "/v/film T80 2_0ch 192Kbps DELAY 190ms.ac3:copy", "--audio",
                                            "/v/b.mpa:mp3=128", "--audio-delay", "-40"}));
    EXPECT_EQ(titles, (QStringList{"Pasada 1 de 1 | Fotograma 50 de 50", "Sonido 1 de 2 | 100 % hecho",
                                   "Sonido 2 de 2 | 30 % hecho", "Uniendo imagen y sonido | 55 % hecho"}));
    const QString log = progress->Memo1->toPlainText();
    EXPECT_TRUE(
        log.contains("Sonido 1 de 2\nsound track=1 delay_ms=190 AC3 2 ch 192 kbit/s 48000 Hz, copied\n"
                     "Sonido 2 de 2\nUniendo imagen y sonido"))
        << qPrintable(log);
    EXPECT_EQ(progress->ProgressBar1->value(), 55);
}

TEST_F(LauncherSound, AFailedSoundStepNamesItsReason) {
    run(QStringLiteral(
        "echo 'step name=audio track=1 tracks=2 percent=0'\n"
        "echo 'avs2avi: /v/b.mpa is damaged: 300 KB of its 900 KB hold no MPEG-1 layer 2 frames' >&2\n"
        "exit 1"));
    EXPECT_TRUE(progress->isVisible()) << "the log stays up";
    EXPECT_EQ(progress->failureReason(),
              "avs2avi: /v/b.mpa is damaged: 300 KB of its 900 KB hold no MPEG-1 layer 2 frames");
    ASSERT_FALSE(messages.messages().empty());
    EXPECT_TRUE(messages.messages().back().text.contains("/v/b.mpa is damaged"));
    progress->hide();
}

}  // namespace
}  // namespace enc::test
