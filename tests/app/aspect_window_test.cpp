// Tuning the plan through the main window's real controls: the advanced aspect data, the size
// arrows, the modulo lists, the error colour, the crop dialog's mirrors and the compressibility
// estimate.
#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "main_window_fixture.h"
#include "platform/numbers.h"
#include "source/preview_geometry.h"
#include "ui/updown.h"

namespace enc::test {
namespace {

class AspectWindow : public MainWindowTest {
protected:
    // A PAL 16:9 DVD film of 720 x 576 with 72 lines cropped at top and bottom, open on the
    // source tab; its aspect ratio box says 2.35 so the worked plan gives 608 x 256.
    void openWideFilm() {
        film().sourceOpen = true;
        film().sourceIsD2v = true;
        film().sourceWidth = 720;
        film().sourceHeight = 576;
        film().sourceFps = 25;
        film().sourceSeconds = 5399.6;
        film().cropTop = 72;
        film().cropBottom = 72;
        ui->Edit7->setText(formatReal(2.35));
        ui->pest->setCurrentIndex(1);
    }
    void planOnWideFilm() {
        typeWorkedExample();
        openWideFilm();
        calculate();
        ASSERT_TRUE(messages.messages().empty()) << qPrintable(messageTexts().join('\n'));
        ASSERT_EQ(ui->Edit12->text(), "608");
        ASSERT_EQ(ui->Edit13->text(), "256");
    }
    // The preview shows the film at the output shape of WIDTH x HEIGHT.
    void expectPreviewAt(int width, int height) const {
        const PreviewBox box = resultPreviewBox(2.35, width, height);
        EXPECT_EQ(preview->Image2->geometry(), QRect(box.left, box.top, box.width, box.height))
            << width << "x" << height;
    }
    static void up(UpDown* arrows) { QTest::mouseClick(arrows->upButton(), Qt::LeftButton); }
    static void down(UpDown* arrows) { QTest::mouseClick(arrows->downButton(), Qt::LeftButton); }

    // The error box here and in the crop dialog: value, colour, bold.
    void expectError(double error, const QColor& colour) const {
        EXPECT_EQ(advanced->Edit31->text(), formatReal(error));
        EXPECT_EQ(forms->Form3->Edit31->text(), formatReal(error));
        for (const QLineEdit* box : {advanced->Edit31, forms->Form3->Edit31}) {
            EXPECT_EQ(box->palette().color(QPalette::Text), colour) << error;
            EXPECT_TRUE(box->font().bold());
        }
    }
    void expectSize(const char* width, const char* height) const {
        EXPECT_EQ(ui->Edit12->text(), width);
        EXPECT_EQ(ui->Edit13->text(), height);
        EXPECT_EQ(advanced->Edit33->text(), width);
        EXPECT_EQ(advanced->Edit34->text(), height);
        EXPECT_EQ(forms->Form3->Edit33->text(), width);
        EXPECT_EQ(forms->Form3->Edit34->text(), height);
        EXPECT_EQ(ui->Edit39->text(), width);
        EXPECT_EQ(ui->Edit40->text(), height);
    }
};

const QColor kGreen(Qt::darkGreen);
const QColor kRed(Qt::red);

TEST_F(AspectWindow, PlanOnTheSourceTabFillsTheAdvancedData) {
    planOnWideFilm();
    EXPECT_FALSE(advanced->isHidden());
    EXPECT_TRUE(forms->Form3->GroupBox2->isEnabled());
    EXPECT_EQ(advanced->Edit29->text(), "1.777 (16:9)");
    EXPECT_EQ(advanced->Edit35->text(), formatReal(1.459));
    EXPECT_EQ(advanced->Edit36->text(), formatReal(2.432));
    EXPECT_EQ(advanced->Edit30->text(), formatReal(2.37));
    EXPECT_EQ(advanced->Edit32->text(), formatReal(2.375));
    EXPECT_EQ(advanced->Edit37->text(), "414720    (720 x 576)");
    EXPECT_EQ(advanced->Edit38->text(), "311040    (720 x 432)");
    expectSize("608", "256");
    EXPECT_EQ(advanced->UpDown1->position(), 608);
    EXPECT_EQ(advanced->UpDown2->position(), 256);
    EXPECT_EQ(forms->Form3->UpDown5->position(), 608);
    EXPECT_EQ(forms->Form3->UpDown6->position(), 256);
    expectError(2.344, kGreen);
    EXPECT_FALSE(advanced->advancedSizeHeld());
    expectPreviewAt(608, 256);
}

TEST_F(AspectWindow, ResultWidthArrowsStepTheHeightByOneModulo) {
    planOnWideFilm();
    up(ui->flechares);
    expectSize("640", "272");
    EXPECT_EQ(advanced->Edit32->text(), formatReal(2.353));
    expectError(3.248, kRed);
    EXPECT_EQ(advanced->UpDown1->position(), 640);
    EXPECT_EQ(ui->UpDown3->position(), 640);
    EXPECT_EQ(forms->Form3->UpDown5->position(), 640);
    EXPECT_TRUE(advanced->advancedSizeHeld());
    expectPreviewAt(640, 272);
    down(ui->flechares);
    expectSize("608", "256");
    expectError(2.344, kGreen);
    EXPECT_EQ(ui->flechares->position(), 608);
}

TEST_F(AspectWindow, AdvancedArrowsSetTheResultSize) {
    planOnWideFilm();
    up(advanced->UpDown1);
    expectSize("640", "256");
    EXPECT_EQ(advanced->Edit32->text(), formatReal(2.5));
    expectError(-2.796, kGreen);  // the worked example: a little wider than the film
    EXPECT_EQ(ui->flechares->position(), 640);
    EXPECT_EQ(forms->Form3->UpDown5->position(), 640);
    EXPECT_TRUE(advanced->advancedSizeHeld());
    up(advanced->UpDown1);
    expectSize("672", "256");
    expectError(-7.936, kRed);
    down(advanced->UpDown2);  // step 16
    expectSize("672", "240");
    expectPreviewAt(672, 240);
    EXPECT_EQ(forms->Form3->UpDown6->position(), 240);
    expectError(-15.132, kRed);
}

TEST_F(AspectWindow, ErrorOfExactlyNothingIsBlack) {
    planOnWideFilm();
    choose(advanced->ComboBox9, 0);  // height modulo 2
    for (int i = 0; i < 3; ++i) down(advanced->UpDown2);
    expectSize("608", "250");  // 608 / 250 = 2.432, the film's own shape
    expectError(0, QColor(Qt::black));
    EXPECT_EQ(advanced->Edit31->text(), "0");
}

TEST_F(AspectWindow, ModuloListsSetTheSteps) {
    planOnWideFilm();
    choose(advanced->ComboBox8, 2);  // "8"
    for (const UpDown* arrows : {advanced->UpDown1, forms->Form3->UpDown5, ui->flechares, ui->UpDown3})
        EXPECT_EQ(arrows->increment(), 8);
    EXPECT_EQ(forms->Form3->ComboBox8->currentIndex(), 2);
    EXPECT_TRUE(advanced->advancedSizeHeld());
    choose(advanced->ComboBox9, 1);  // "4"
    EXPECT_EQ(advanced->UpDown2->increment(), 4);
    EXPECT_EQ(forms->Form3->UpDown6->increment(), 4);
    EXPECT_EQ(forms->Form3->ComboBox9->currentIndex(), 1);
    up(advanced->UpDown1);
    down(advanced->UpDown2);
    expectSize("616", "252");
    up(ui->flechares);  // width by 8, height by 4
    expectSize("624", "256");

    // "Calcular" puts both lists and all advanced steps back.
    calculate();
    EXPECT_EQ(advanced->ComboBox8->currentText(), "32");
    EXPECT_EQ(forms->Form3->ComboBox9->currentText(), "16");
    EXPECT_EQ(forms->Form3->UpDown5->increment(), 32);
    EXPECT_EQ(advanced->UpDown2->increment(), 16);
    EXPECT_FALSE(advanced->advancedSizeHeld());
    expectSize("608", "256");
}

TEST_F(AspectWindow, ModuloListWithNothingChosenFallsBackToItsDefault) {
    planOnWideFilm();
    advanced->UpDown1->setIncrement(4);
    advanced->UpDown2->setIncrement(4);
    advanced->ComboBox8->setCurrentIndex(-1);
    advanced->ComboBox9->setCurrentIndex(-1);
    emit advanced->ComboBox8->activated(-1);
    emit advanced->ComboBox9->activated(-1);
    EXPECT_EQ(advanced->ComboBox8->currentText(), "32");
    EXPECT_EQ(advanced->ComboBox9->currentText(), "16");
    EXPECT_EQ(advanced->UpDown1->increment(), 32);
    EXPECT_EQ(advanced->UpDown2->increment(), 16);
    EXPECT_EQ(forms->Form3->ComboBox8->currentText(), "32");
}

TEST_F(AspectWindow, FrameShapeKeepsTheSizeTheUserSet) {
    planOnWideFilm();
    up(advanced->UpDown1);
    up(advanced->UpDown1);
    QTest::mouseClick(ui->RadioButton1, Qt::LeftButton);  // 4:3
    EXPECT_EQ(ui->Edit7->text(), formatReal(1.81));       // 768 / 432 = 1.78
    EXPECT_EQ(advanced->Edit29->text(), "1.333 (4:3)");
    EXPECT_EQ(advanced->Edit35->text(), formatReal(1.094));
    EXPECT_EQ(advanced->Edit36->text(), formatReal(1.823));
    EXPECT_EQ(advanced->Edit30->text(), formatReal(1.778));
    expectSize("672", "256");
    expectError(-43.993, kRed);
    // The plan itself is not recomputed.
    EXPECT_EQ(ui->Edit11->text(), "953");
}

TEST_F(AspectWindow, NtscFilmShowsItsPixelShape) {
    typeWorkedExample();
    openWideFilm();
    film().sourceFps = 29.97;
    ui->RadioButton1->setChecked(true);
    calculate();
    EXPECT_EQ(advanced->Edit35->text(), formatReal(0.911));
    EXPECT_EQ(advanced->Edit36->text(), formatReal(1.518));  // 0.911 x 720 / 432
}

TEST_F(AspectWindow, WithoutASourceTheArrowsStepOnlyTheResult) {
    typeWorkedExample();
    calculate();
    up(ui->flechares);
    EXPECT_EQ(ui->Edit12->text(), "640");
    EXPECT_EQ(ui->Edit13->text(), "272");
    EXPECT_EQ(ui->Edit39->text(), "640");
    EXPECT_EQ(ui->Edit40->text(), "272");
    EXPECT_TRUE(advanced->Edit33->text().isEmpty());
    EXPECT_TRUE(advanced->isHidden());
    EXPECT_TRUE(messages.messages().empty());

    // The frame-shape buttons change nothing but their own check mark.
    QTest::mouseClick(ui->RadioButton1, Qt::LeftButton);
    EXPECT_TRUE(ui->RadioButton1->isChecked());
    EXPECT_TRUE(ui->Edit7->text().isEmpty());
    EXPECT_TRUE(advanced->Edit29->text().isEmpty());
}

TEST_F(AspectWindow, NoPlanNoArrows) {
    ui->Edit12->setText(QStringLiteral("608"));
    ui->Edit13->setText(QStringLiteral("256"));
    up(ui->UpDown3);
    EXPECT_EQ(ui->Edit12->text(), "608");
    EXPECT_EQ(ui->Edit13->text(), "256");
    EXPECT_FALSE(ui->flechares->isEnabled());
}

TEST_F(AspectWindow, ResultBoxesFeedTheCompressibilityTab) {
    ui->Edit12->setText(QStringLiteral("640"));
    ui->Edit13->setText(QStringLiteral("272"));
    EXPECT_EQ(ui->Edit39->text(), "640");
    EXPECT_EQ(ui->Edit40->text(), "272");
    EXPECT_EQ(ui->flechares->position(), 640);
    ui->Edit12->setText(QStringLiteral("x"));
    ui->Edit13->setText(QStringLiteral("288"));
    EXPECT_EQ(ui->flechares->position(), 640) << "a width that is no integer leaves the arrows alone";
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(AspectWindow, EstimateFollowsTheResolutionAndTheTarget) {
    planOnWideFilm();
    up(ui->flechares);  // 640 x 272
    TForm15* test = forms->Form15;
    test->testDone = true;
    test->testPrediction = 500000000;
    test->testWidth = 640;
    test->testHeight = 272;
    // Typing a target recomputes the video size and the estimate without "Calcular".
    ui->Edit10->setText(QStringLiteral("784375"));
    EXPECT_EQ(ui->Edit19->text(), "700000");
    EXPECT_EQ(ui->Edit21->text(), "784375");
    EXPECT_EQ(ui->Edit41->text(), formatReal(143.36));
    EXPECT_EQ(test->Edit2->text(), ui->Edit41->text());

    // The tab's arrows step the width by 32 and the height by one modulo.
    up(ui->UpDown3);
    EXPECT_EQ(ui->Edit12->text(), "672");
    EXPECT_EQ(ui->Edit13->text(), "288");
    EXPECT_EQ(ui->Edit41->text(), formatReal(128.95));
    EXPECT_EQ(ui->UpDown3->position(), 672);
    EXPECT_EQ(ui->flechares->position(), 672);

    // A reset on the way (empty boxes) leaves the estimate alone instead of failing.
    ui->Edit19->clear();
    ui->Edit12->setText(QStringLiteral("640"));
    EXPECT_EQ(ui->Edit41->text(), formatReal(128.95));
    EXPECT_TRUE(messages.messages().empty());

    // Once the film is closed, size changes no longer touch the estimate.
    QTest::mouseClick(ui->Button1, Qt::LeftButton);
    EXPECT_FALSE(film().sourceOpen);
    EXPECT_TRUE(ui->Edit41->text().isEmpty());
    ui->Edit19->setText(QStringLiteral("700000"));
    ui->Edit13->setText(QStringLiteral("272"));
    EXPECT_TRUE(ui->Edit41->text().isEmpty());
}

TEST_F(AspectWindow, ResetDisablesTheCropDialogsErrorGroup) {
    planOnWideFilm();
    ASSERT_FALSE(forms->Form3->Edit31->text().isEmpty());
    ui->restval->trigger();
    EXPECT_FALSE(forms->Form3->GroupBox2->isEnabled());
    EXPECT_TRUE(forms->Form3->Edit31->text().isEmpty());
    EXPECT_TRUE(forms->Form3->Edit33->text().isEmpty());
    EXPECT_TRUE(advanced->isHidden());
    // Showing the window again applies the hidden state to the crop dialog as well.
    advanced->setAdvancedHidden(true);
    advanced->estadoavanzado();
    EXPECT_FALSE(forms->Form3->GroupBox2->isEnabled());
}

}  // namespace
}  // namespace enc::test
