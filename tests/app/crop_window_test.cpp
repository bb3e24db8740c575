// The crop dialog over a letterboxed film: automatic detection, the crop arrows, OK.
#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include "main_window_fixture.h"
#include "media/d2v_indexer.h"
#include "platform/numbers.h"
#include "source/source_info.h"
#include "ui/updown.h"
#include "ui/widget_text.h"
#include "ui/window_flow.h"

namespace enc::test {
namespace {

// A 2-second PAL film (50 frames, 720 x 576) whose picture fills rows 80 to 495 and columns 8
// to 711, black around it, and its project; made once for all tests here. The picture is grey so
// that no colour bleeds into the bars (MPEG-2 keeps colour at half resolution).
class CropWindow : public MainWindowTest {
protected:
    static void SetUpTestSuite() {
        films = new QTemporaryDir;
        const QString vob = films->filePath(QStringLiteral("film.vob"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",
                                                "error",
                                                "-y",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc=size=704x416:rate=25",
                                                "-vf",
                                                "pad=720:576:8:80:black,hue=s=0",
                                                "-frames:v",
                                                "50",
                                                "-c:v",
                                                "mpeg2video",
                                                "-g",
                                                "12",
                                                "-bf",
                                                "2",
                                                "-f",
                                                "vob",
                                                vob});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().constData();
        const auto result = media::writeD2vProject(films->filePath(QStringLiteral("BANDAS.D2V")), {vob});
        ASSERT_TRUE(result.project.has_value()) << qPrintable(result.error);
    }
    static void TearDownTestSuite() { delete films; }

    void SetUp() override {
        MainWindowTest::SetUp();
        dialog = forms->Form3;
        FileDialogAnswers answers({films->filePath(QStringLiteral("BANDAS.D2V"))});
        ui->pest->setCurrentIndex(1);
        QTest::mouseClick(ui->Button1, Qt::LeftButton);
        ASSERT_TRUE(film().sourceOpen);
        ASSERT_EQ(film().sourceWidth, 720);
        ASSERT_EQ(film().sourceHeight, 576);
    }

    void openDialog() { QTest::mouseClick(preview->Button8, Qt::LeftButton); }
    static void up(UpDown* arrows) { QTest::mouseClick(arrows->upButton(), Qt::LeftButton); }
    static void down(UpDown* arrows) { QTest::mouseClick(arrows->downButton(), Qt::LeftButton); }
    QStringList cropBoxes() const {
        return {dialog->Edit14->text(), dialog->Edit18->text(), dialog->Edit16->text(),
                dialog->Edit17->text()};
    }
    QStringList resultCropBoxes() const {
        return {ui->Edit14->text(), ui->Edit18->text(), ui->Edit16->text(), ui->Edit17->text()};
    }

    static QTemporaryDir* films;
    TForm3* dialog = nullptr;
};
QTemporaryDir* CropWindow::films = nullptr;

TEST_F(CropWindow, OpensBesideTheMainWindowWithTheDatosTabHidden) {
    openDialog();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(isTabPageVisible(ui->TabSheet1));
    // On screen, and beside the main window as far as the screen has room.
    const QRect area = f1->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(dialog->frameGeometry())) << "dialog off screen";
    const int roomBeside = area.width() - f1->frameGeometry().width();
    if (roomBeside >= dialog->frameGeometry().width()) {
        EXPECT_FALSE(dialog->frameGeometry().intersects(f1->frameGeometry()));
    }
    EXPECT_EQ(cropBoxes(), QStringList({"0", "0", "0", "0"}));
    EXPECT_EQ(dialog->UpDown1->maximum(), 286);
    EXPECT_EQ(dialog->UpDown3->maximum(), 286);
    EXPECT_EQ(dialog->UpDown2->maximum(), 358);
    EXPECT_EQ(dialog->UpDown4->maximum(), 358);
    // Escape and the window manager's close leave it open: only OK closes it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(CropWindow, AutocropFindsTheBarsAndShowsThemAsBands) {
    openDialog();
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    EXPECT_TRUE(messages.messages().empty());
    // Rows 80..495: top 80+1 -> 82, bottom 576-495 = 81, +1 -> 82; columns 8..711: left 8+1 ->
    // 10, right 720-711 = 9, +1 -> 10.
    EXPECT_EQ(film().cropTop, 82);
    EXPECT_EQ(film().cropBottom, 82);
    EXPECT_EQ(film().cropLeft, 10);
    EXPECT_EQ(film().cropRight, 10);
    EXPECT_EQ(cropBoxes(), QStringList({"82", "82", "10", "10"}));
    EXPECT_EQ(dialog->UpDown1->position(), 82);
    EXPECT_EQ(preview->TrackBar1->value(), film().frameCount / 4);
    EXPECT_EQ(preview->Label25->text(),
              QStringLiteral("Frame %1/%2").arg(film().frameCount / 4).arg(film().frameCount));
    EXPECT_TRUE(preview->cropOverlayShown());
    EXPECT_TRUE(f1->isEnabled());
    EXPECT_TRUE(dialog->isEnabled());
    // The result boxes change only with OK.
    EXPECT_EQ(resultCropBoxes(), QStringList({"0", "0", "0", "0"}));
    // The bands cover the bars: the preview's top rows are white.
    const QImage shown = preview->Image2->pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(200, 10), QColor(Qt::white));
    EXPECT_NE(shown.pixelColor(200, 180), QColor(Qt::white));
}

TEST_F(CropWindow, CropArrowsStepByTwoWithinTheirMaxima) {
    openDialog();
    up(dialog->UpDown4);
    EXPECT_EQ(dialog->Edit17->text(), "2");
    EXPECT_EQ(film().cropRight, 2);
    EXPECT_TRUE(preview->cropOverlayShown());
    const QImage shown = preview->Image2->pixmap().toImage();
    // The drawing surface is wider than the box; the box shows its left part.
    EXPECT_EQ(shown.pixelColor(preview->Image2->width() - 1, 100), QColor(Qt::white))
        << "2 source pixels, 1 preview pixel";
    EXPECT_NE(shown.pixelColor(preview->Image2->width() - 3, 100), QColor(Qt::white));
    down(dialog->UpDown4);
    down(dialog->UpDown4);
    EXPECT_EQ(dialog->Edit17->text(), "0");
    EXPECT_EQ(film().cropRight, 0);

    dialog->UpDown1->setPosition(284);
    up(dialog->UpDown1);
    up(dialog->UpDown1);
    EXPECT_EQ(dialog->Edit14->text(), "286");
    EXPECT_EQ(film().cropTop, 286);
    dialog->UpDown2->setPosition(356);
    up(dialog->UpDown2);
    up(dialog->UpDown2);
    EXPECT_EQ(dialog->Edit16->text(), "358");
    up(dialog->UpDown3);
    EXPECT_EQ(film().cropBottom, 2);
    EXPECT_TRUE(messages.messages().empty());

    // Opened again, the dialog keeps the crop because the bands are showing.
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    openDialog();
    EXPECT_EQ(cropBoxes(), QStringList({"286", "2", "358", "0"}));
}

TEST_F(CropWindow, OkWritesTheCropAndRecomputesAspectAndPlan) {
    choose(ui->ComboBox4, 0);
    calculate();
    ASSERT_TRUE(planComputed());
    const QString heightBefore = ui->Edit13->text();
    EXPECT_EQ(ui->Edit7->text(), formatReal(1.81));
    openDialog();
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    EXPECT_EQ(cropBoxes(), QStringList({"82", "82", "10", "10"}));
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(isTabPageVisible(ui->TabSheet1));
    EXPECT_EQ(resultCropBoxes(), QStringList({"82", "82", "10", "10"}));
    // 16:9 over 576 - 164 = 412 lines: 1024 / 412 = 2.49 -> 2.50 in the table.
    EXPECT_EQ(ui->Edit7->text(), formatReal(2.5));
    EXPECT_TRUE(planComputed());
    EXPECT_NE(ui->Edit13->text(), heightBefore) << "the wider picture is planned lower";
    EXPECT_TRUE(messages.messages().empty());

    // With a plan, every crop click recalculates it and the preview shows the output shape.
    openDialog();
    EXPECT_EQ(cropBoxes(), QStringList({"82", "82", "10", "10"}));
    const QString widthBefore = ui->Edit12->text();
    up(dialog->UpDown1);
    EXPECT_EQ(film().cropTop, 84);
    EXPECT_EQ(ui->Edit14->text(), "84") << "the plan writes the result crop boxes";
    EXPECT_EQ(ui->Edit12->text(), widthBefore);
}

TEST_F(CropWindow, TheArErrorGroupDrivesTheMainWindowsAdvancedControls) {
    choose(ui->ComboBox4, 0);
    calculate();
    ASSERT_TRUE(planComputed());
    openDialog();
    // "Calcular" set the width step to 32 and the height step to 16.
    const int width = dialog->UpDown5->position() - 32;
    ASSERT_GE(width, dialog->UpDown5->minimum());
    down(dialog->UpDown5);
    EXPECT_EQ(advanced->UpDown1->position(), width);
    EXPECT_EQ(dialog->Edit33->text(), QString::number(width));
    const int height = dialog->UpDown6->position() - 16;
    ASSERT_GE(height, dialog->UpDown6->minimum());
    down(dialog->UpDown6);
    EXPECT_EQ(advanced->UpDown2->position(), height);
    EXPECT_EQ(dialog->Edit34->text(), QString::number(height));
    choose(dialog->ComboBox8, 1);
    EXPECT_EQ(advanced->ComboBox8->currentIndex(), 1);
    choose(dialog->ComboBox9, 0);
    EXPECT_EQ(advanced->ComboBox9->currentIndex(), 0);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(CropWindow, OkOnAnAviSourceTakesTheCroppedPixelShape) {
    // The frame-shape choice does not matter for an AVI source: the cropped picture decides.
    film().sourceIsD2v = false;
    openDialog();
    dialog->UpDown1->setPosition(70);
    up(dialog->UpDown1);
    dialog->UpDown3->setPosition(70);
    up(dialog->UpDown3);
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    film().sourceIsD2v = true;  // so the film closes as what it is
    EXPECT_EQ(ui->Edit7->text(), formatReal(croppedAspectRatio(720, 576, 0, 0, 72, 72)));
}

TEST(ToolWindowPlace, BesideItsOwnerWhereTheScreenHasRoom) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize dialog(250, 362);
    struct Case {
        const char* what;
        QRect owner;
        QPoint expected;
    };
    const Case cases[] = {
        {"room on the right", QRect(100, 50, 674, 510), QPoint(774, 50)},
        {"room only on the left", QRect(600, 50, 674, 510), QPoint(350, 50)},
        {"no room: the wider side, on screen", QRect(50, 50, 1100, 510), QPoint(1030, 50)},
        {"no room, more on the left", QRect(70, 50, 1200, 510), QPoint(0, 50)},
        {"owner low on the screen: lifted", QRect(100, 900, 674, 510), QPoint(774, 662)},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::besidePosition(c.owner, dialog, screen), c.expected) << c.what;
}

}  // namespace
}  // namespace enc::test
