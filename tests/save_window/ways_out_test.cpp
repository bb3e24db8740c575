// Every way out of the save window and of the windows its buttons open leaves a window on screen
// that takes input.
#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

#include "save_window_fixture.h"
#include "ui/encode_progress_window.h"
#include "ui/xvid_settings_dialog.h"

namespace enc::test {
namespace {

class WaysOut : public SaveWindowTest {
protected:
    // Some window of the program is visible, enabled and not kept from input by a modal one.
    static bool aWindowAnswers() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal) return modal->isVisible() && modal->isEnabled();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isEnabled() && !w->isMinimized()) return true;
        return false;
    }
    QList<QWidget*> visibleWindows() const {
        QList<QWidget*> shown;
        for (QWidget* w : forms->all())
            if (w->isVisible()) shown.append(w);
        if (forms->Form5->progressWindow()->isVisible()) shown.append(forms->Form5->progressWindow());
        return shown;
    }
    void pressAndCheck(QPushButton* button) {
        FileDialogAnswers answers({out(QStringLiteral("film"))});
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(aWindowAnswers()) << "after " << qPrintable(button->objectName());
    }
};

TEST_F(WaysOut, EveryButtonOfTheSaveWindowAndEveryWayOutOfWhatItOpensLeavesAWindow) {
    openWorkedExample();
    const QList<QPushButton*> buttons = f2->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        for (const char* way : {"escape", "close"}) {
            SCOPED_TRACE(button->objectName().toStdString() + " then " + way);
            for (QWidget* w : visibleWindows()) w->hide();
            QCoreApplication::processEvents();
            f1->show();
            f2->show();
            if (!button->isEnabled() || !button->isVisibleTo(f2)) continue;
            pressAndCheck(button);
            // Leave every window that came up, by Escape or its close button, newest first.
            for (int round = 0; round < 6; ++round) {
                // A window that deletes itself when closed is followed safely.
                QPointer<QWidget> top = QApplication::activeModalWidget();
                if (!top) {
                    for (QWidget* w : visibleWindows())
                        if (w != f1 && w != f2) top = w;
                }
                if (!top) break;
                if (std::string(way) == "escape")
                    QTest::keyClick(top, Qt::Key_Escape);
                else
                    top->close();
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                EXPECT_TRUE(aWindowAnswers()) << "after leaving a window";
                if (top && top->isVisible()) top->hide();  // a window that will not go is not a dead end
            }
        }
    }
}

TEST_F(WaysOut, TheCodecSettingsOpenFromTheFileMenuAndBesideSaveAndEncode) {
    auto openSettings = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<XvidSettingsDialog*>(w); dialog && dialog->isVisible())
                return dialog;
        return static_cast<XvidSettingsDialog*>(nullptr);
    };
    QTest::mouseClick(f2->Button13, Qt::LeftButton);
    XvidSettingsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(openSettings(), nullptr);
    EXPECT_TRUE(f2->isVisible());

    f2->close();
    ui->CodecXvid1->trigger();
    ASSERT_NE(openSettings(), nullptr);
    EXPECT_TRUE(ui->Arch->actions().contains(ui->CodecXvid1));
}

}  // namespace
}  // namespace enc::test
