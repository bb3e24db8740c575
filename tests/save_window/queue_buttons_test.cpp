// "Añadir a la cola" in the save window and the avs2avi launcher: the encode goes into the queue
// (shown) with its own copy of the codec settings, instead of starting.
#include <gtest/gtest.h>
#include <QTreeWidget>

#include "lang/language.h"
#include "platform/registry.h"
#include "save_window_fixture.h"
#include "ui/encode_progress_window.h"
#include "xvid/xvid_settings.h"

namespace enc::test {
namespace {

class QueueButtons : public SaveWindowTest {};

TEST_F(QueueButtons, TheSaveWindowSavesTheScriptAndQueuesItsEncode) {
    openWorkedExample();
    Registry::user().setValue(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("max_key_interval"),
                              RegValue::fromDword(123));
    FileDialogAnswers answers({out(QStringLiteral("film"))});
    click(f2->Button14);
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("film.avs"))));
    EXPECT_FALSE(forms->Form5->isVisible()) << "nothing starts";
    EXPECT_FALSE(forms->Form5->progressWindow()->isRunning());
    QueueWindow* queue = forms->queueWindow;
    EXPECT_TRUE(queue->isVisible());
    // Over the save window, which keeps the others from input, the queue does the same to be usable.
    EXPECT_EQ(QApplication::activeModalWidget(), queue);
    ASSERT_EQ(queue->queue().size(), 1);
    const QueuedEncode& e = queue->queue().encodes()[0];
    EXPECT_EQ(e.scriptPath, out(QStringLiteral("film.avs")));
    EXPECT_EQ(e.outputPath, out(QStringLiteral("film.avi")));
    EXPECT_TRUE(e.twoPass) << "the launcher's choice";
    EXPECT_EQ(queue->Lista->topLevelItemCount(), 1);
    const Registry copy(queue->queue().settingsPath(e));
    EXPECT_EQ(copy.value(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("max_key_interval"))->dword,
              123u);
    queue->hide();
    EXPECT_EQ(queue->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), f2);
}

TEST_F(QueueButtons, TheLauncherQueuesWithItsChoicesAndClosesWithoutStarting) {
    const QString script = out(QStringLiteral("film.avs"));
    ASSERT_TRUE(writeBytes(script, "BlankClip()\r\n"));
    TForm5* f5 = forms->Form5;
    f5->show();
    f5->Edit3->setText(script);
    f5->Edit2->clear();
    QTest::mouseClick(f5->AnadirCola, Qt::LeftButton);
    EXPECT_EQ(messageTexts(), QStringList{messageText(QStringLiteral("M11"))}) << "the output is required";
    EXPECT_EQ(forms->queueWindow->queue().size(), 0);

    f5->Edit2->setText(out(QStringLiteral("final.avi")));
    click(f5->CheckBox1);  // one pass
    QTest::mouseClick(f5->AnadirCola, Qt::LeftButton);
    EXPECT_FALSE(f5->isVisible());
    EXPECT_FALSE(f5->progressWindow()->isRunning());
    ASSERT_EQ(forms->queueWindow->queue().size(), 1);
    EXPECT_FALSE(forms->queueWindow->queue().encodes()[0].twoPass);
    EXPECT_EQ(forms->queueWindow->queue().encodes()[0].outputPath, out(QStringLiteral("final.avi")));
    EXPECT_TRUE(forms->queueWindow->isVisible());
    forms->queueWindow->hide();
}

}  // namespace
}  // namespace enc::test
