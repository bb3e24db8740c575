// The queue window driven through its buttons: encodes added from the launcher run in order to
// their outcomes and the summary, a failed one tried again, the log shown, the power-off only
// after a queue that fully succeeded, a second window read-only, the resume offer at start.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "jobs/encode_queue.h"
#include "platform/power_off.h"
#include "platform/registry.h"
#include "ui/forms.h"
#include "ui/queue_window.h"
#include "ui_test_support.h"

namespace enc::test {
namespace {

// Ten frames finish almost at once; 1000000 last long enough for a test to act on the running
// encode.
QByteArray blankScript(int frames) {
    return QStringLiteral("BlankClip(length=%1, width=160, height=120, pixel_type=\"YV12\", fps=25)\r\n")
        .arg(frames)
        .toUtf8();
}

// Drives a real window over a queue folder of its own. The form's widgets are reached through the
// window, and clicks go through QTest, so a disabled button ignores them as it would for a user.
// Encodes advance only while the event loop turns, which is why the tests wait on signals and do
// not sleep.
class QueueWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("ENCUADROMETRO_AVS2AVI", QByteArray(ENC_BIN_DIR "/avs2avi"));
        // The power-off command is replaced by "true", which succeeds and does nothing, so the
        // machine running the tests stays on.
        qputenv("ENCUADROMETRO_POWEROFF", "true");
        // Ending the program is replaced by a counter, which is how the tests see whether a
        // power-off was reached. The handler captures the fixture, so TearDown has to clear it.
        setProgramEndHandler([this] { ++programEnds; });
        window = std::make_unique<QueueWindow>(nullptr, queueFolder());
    }
    void TearDown() override {
        // The window goes first, while the handler it may call is still in place.
        window.reset();
        setProgramEndHandler({});
        qunsetenv("ENCUADROMETRO_POWEROFF");
    }
    QString queueFolder() const { return dir.filePath(QStringLiteral("queue")); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Writes name.avs, queues it to become name.avi and shows the window, which the later clicks
    // need.
    void addEncode(const QString& name, const QByteArray& script) {
        ASSERT_TRUE(writeBytes(path(name + QStringLiteral(".avs")), script));
        EncodeRequest request;
        request.scriptPath = path(name + QStringLiteral(".avs"));
        request.outputPath = path(name + QStringLiteral(".avi"));
        request.plannedBytes = 2048;
        ASSERT_TRUE(window->addEncode(request, window.get()));
        window->showQueue();
    }
    // Starts the queue with its button and waits for the summary.
    bool runToTheEnd() {
        // The spy is made before the click, so it is already listening when the run starts. wait()
        // then turns the event loop and gives false if no summary comes within 60 seconds.
        QSignalSpy summary(window.get(), &QueueWindow::summaryShown);
        QTest::mouseClick(window->Iniciar, Qt::LeftButton);
        return summary.wait(60000);
    }
    QString stateShown(int row) const { return window->Lista->topLevelItem(row)->text(1); }
    // Selects with a mouse click in the middle of the row. visualItemRect() gives viewport
    // coordinates, so the click is sent to the viewport and not to the tree itself.
    void selectRow(int row) {
        QTreeWidgetItem* item = window->Lista->topLevelItem(row);
        const QRect place = window->Lista->visualItemRect(item);
        QTest::mouseClick(window->Lista->viewport(), Qt::LeftButton, {}, place.center());
    }

    QTemporaryDir dir;
    MessageRecorder messages;
    std::unique_ptr<QueueWindow> window;
    int programEnds = 0;
};

// The first run ends with one failure and the second, after a retry, with none. Power-off is
// ticked once before both, so the counter must stay at 0 and then reach 1.
TEST_F(QueueWindowTest, EncodesRunInOrderToTheSummaryAndAFailedOneIsTriedAgain) {
    addEncode(QStringLiteral("one"), blankScript(10));
    addEncode(QStringLiteral("bad"), "BlankClip(length=10)\r\nNoSuchFilter()\r\n");
    addEncode(QStringLiteral("three"), blankScript(10));
    ASSERT_EQ(window->Lista->topLevelItemCount(), 3);
    // States are compared with the form's own labels, which keeps the test independent of the
    // interface language.
    EXPECT_EQ(stateShown(0), window->StateWaiting->text());
    window->Apagar->setChecked(true);

    ASSERT_TRUE(runToTheEnd());
    EXPECT_EQ(stateShown(0), window->StateDone->text());
    EXPECT_EQ(stateShown(1), window->StateFailed->text());
    EXPECT_EQ(stateShown(2), window->StateDone->text());
    const QStringList summary = window->Resumen->toPlainText().split(QLatin1Char('\n'));
    // Each arg() fills the lowest placeholder left, so the counts go in as 2, 1 and 0. value(0)
    // gives an empty string if the summary has no line, while the index used below needs the size
    // check first.
    EXPECT_EQ(summary.value(0), window->SummaryFormat->text().arg(2).arg(1).arg(0));
    ASSERT_EQ(summary.size(), 3);
    EXPECT_TRUE(summary[1].startsWith(QStringLiteral("one.avi: "))) << summary[1].toStdString();
    EXPECT_EQ(programEnds, 0) << "no power-off after a failure";
    EXPECT_TRUE(messages.texts().isEmpty()) << "the queue runs on without a box";

    // The failed encode's log tells why; it is tried again once the script is mended.
    selectRow(1);
    ASSERT_TRUE(window->VerRegistro->isEnabled());
    QTest::mouseClick(window->VerRegistro, Qt::LeftButton);
    EXPECT_TRUE(window->Registro->isVisible());
    EXPECT_TRUE(window->RegistroTexto->toPlainText().contains(QStringLiteral("NoSuchFilter")));
    ASSERT_TRUE(window->Reintentar->isEnabled());
    ASSERT_TRUE(writeBytes(path(QStringLiteral("bad.avs")), blankScript(10)));
    QTest::mouseClick(window->Reintentar, Qt::LeftButton);
    // Trying again only puts the encode back to waiting; Iniciar still has to be clicked.
    EXPECT_EQ(stateShown(1), window->StateWaiting->text());
    ASSERT_TRUE(runToTheEnd());
    EXPECT_EQ(stateShown(1), window->StateDone->text());
    EXPECT_EQ(programEnds, 1) << "a queue that fully succeeded powers off when asked";
}

// Checks both the list on screen and the queue behind it, since a button has to change the two
// together.
TEST_F(QueueWindowTest, TheListIsReorderedAndCutWithItsButtons) {
    addEncode(QStringLiteral("a"), blankScript(10));
    addEncode(QStringLiteral("b"), blankScript(10));
    selectRow(1);
    // The last row has nowhere further down to go.
    EXPECT_FALSE(window->Bajar->isEnabled());
    QTest::mouseClick(window->Subir, Qt::LeftButton);
    EXPECT_TRUE(window->Lista->topLevelItem(0)->text(0).endsWith(QStringLiteral("b.avi")));
    EXPECT_TRUE(window->queue().encodes()[0].outputPath.endsWith(QStringLiteral("b.avi")));
    // No new click on a row: the selection followed b.avi when it moved up, so this removes b.avi
    // and leaves a.avi. Had the selection stayed on the second row, a.avi would be gone instead.
    QTest::mouseClick(window->Quitar, Qt::LeftButton);
    ASSERT_EQ(window->Lista->topLevelItemCount(), 1);
    EXPECT_TRUE(window->queue().encodes()[0].outputPath.endsWith(QStringLiteral("a.avi")));
}

// Cancelling must end in the cancelled state, not the failed one, and with the queue paused the
// second encode must stay waiting.
TEST_F(QueueWindowTest, TheRunningEncodeIsCancelledAsACancelAndTheWindowStaysResponsive) {
    addEncode(QStringLiteral("long"), blankScript(1000000));
    addEncode(QStringLiteral("next"), blankScript(10));
    QTest::mouseClick(window->Pausar, Qt::LeftButton);  // disabled while the queue is idle
    QSignalSpy started(&window->runner(), &QueueRunner::encodeStarted);
    QTest::mouseClick(window->Iniciar, Qt::LeftButton);
    ASSERT_TRUE(started.wait(20000));
    EXPECT_EQ(stateShown(0), window->StateRunning->text());
    // Progress comes while the event loop turns: the window is never blocked by the encode.
    QTRY_VERIFY_WITH_TIMEOUT(window->Estado->text().startsWith(QStringLiteral("long.avi: ")), 20000);
    QTest::mouseClick(window->Pausar, Qt::LeftButton);  // the running one goes on, no next starts
    ASSERT_TRUE(window->CancelarTrabajo->isEnabled());
    // Because of the pause, the runner stops once the cancelled encode has ended. Without it the
    // next encode would start, and row 1 would no longer be waiting.
    QSignalSpy stopped(&window->runner(), &QueueRunner::stopped);
    QTest::mouseClick(window->CancelarTrabajo, Qt::LeftButton);
    ASSERT_TRUE(stopped.wait(20000));
    EXPECT_EQ(stateShown(0), window->StateCancelled->text());
    EXPECT_EQ(stateShown(1), window->StateWaiting->text());
    EXPECT_TRUE(window->Iniciar->isEnabled());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("long.avi"))));
}

// Both windows open the same folder while the first is still alive, so the second can show the
// queue but not change it.
TEST_F(QueueWindowTest, ASecondWindowSeesTheQueueReadOnly) {
    addEncode(QStringLiteral("a"), blankScript(10));
    QueueWindow other(nullptr, queueFolder());
    other.showQueue();
    EXPECT_EQ(other.Estado->text(), other.ReadOnlyText->text());
    ASSERT_EQ(other.Lista->topLevelItemCount(), 1);
    EXPECT_FALSE(other.Iniciar->isEnabled());
    EXPECT_FALSE(other.Quitar->isEnabled());
    EncodeRequest request;
    // The script exists, which leaves the read-only queue as the reason for the refusal.
    request.scriptPath = path(QStringLiteral("a.avs"));
    request.outputPath = path(QStringLiteral("x.avi"));
    EXPECT_FALSE(other.addEncode(request, &other));
    ASSERT_EQ(messages.texts().size(), 1);
    // Either language is accepted, with or without the accent.
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("read-only")) ||
                messages.texts()[0].contains(QStringLiteral("sólo lectura")) ||
                messages.texts()[0].contains(QStringLiteral("solo lectura")))
        << messages.texts()[0].toStdString();
}

// Recreates what a killed program leaves behind, without running an encoder: the state is written
// to the queue directly and the next window has to offer to resume it.
TEST_F(QueueWindowTest, AQueueLeftPartWayIsOfferedAtStart) {
    addEncode(QStringLiteral("a"), blankScript(10));
    ASSERT_TRUE(window->queue().record(0, JobState::Running, QString(), 0, nullptr));
    window.reset();  // the program ends as if killed: the encode stays "running" in the file
    {
        // The block closes this queue before the new window opens the folder; were it still open,
        // that window would be read-only.
        EncodeQueue killed(queueFolder());
        ASSERT_TRUE(killed.open(nullptr));
        // (opening already mended it; write the killed state back for the next start)
        ASSERT_TRUE(killed.record(0, JobState::Running, QString(), 0, nullptr));
    }
    window = std::make_unique<QueueWindow>(nullptr, queueFolder());
    int offers = 0;
    // Answers yes to the offer and counts the times it is asked. It captures a local variable, so
    // it is cleared again right after offerResume().
    setOfferAnswer([&](const QString&, const QString&) {
        ++offers;
        return true;
    });
    // Accepting the offer starts the queue with no click on Iniciar, so the spy has to be
    // listening beforehand.
    QSignalSpy summary(window.get(), &QueueWindow::summaryShown);
    window->offerResume();
    setOfferAnswer({});
    EXPECT_EQ(offers, 1);
    ASSERT_EQ(messages.texts().size(), 1);
    // One encode was interrupted, hence the 1.
    EXPECT_EQ(messages.texts()[0], window->ResumeQuestion->text().arg(1));
    ASSERT_TRUE(summary.wait(60000));
    EXPECT_EQ(stateShown(0), window->StateDone->text());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("a.avi"))));
}

}  // namespace
}  // namespace enc::test
