// The encode plan driven through the main window's real controls.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include "lang/language.h"
#include "main_window_fixture.h"
#include "platform/numbers.h"
#include "ui/updown.h"

namespace enc::test {
namespace {

class PlanWindow : public MainWindowTest {};

TEST_F(PlanWindow, WorkedExampleGivesThePlannedValues) {
    typeWorkedExample();
    EXPECT_EQ(f1->Edit10->text(), "716800");
    calculate();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(f1->Edit11->text(), "953");
    EXPECT_EQ(f1->Edit12->text(), "608");
    EXPECT_EQ(f1->Edit13->text(), "256");
    EXPECT_EQ(f1->Edit19->text(), "628329");
    EXPECT_EQ(f1->Edit20->text(), "84375");
    EXPECT_EQ(f1->Edit21->text(), "716800");
    EXPECT_EQ(f1->Edit14->text(), "0");
    EXPECT_TRUE(f1->planComputed);
    EXPECT_TRUE(f1->flechares->isEnabled());
    EXPECT_EQ(f1->flechares->position(), 608);
    // The manual tab never enables saving a script.
    EXPECT_FALSE(f1->Guardarcomoavs->isEnabled());
}

TEST_F(PlanWindow, WithoutAudioNoOverheadIsReserved) {
    typeWorkedExample();
    f1->Pestaud->setCurrentIndex(0);
    type(f1->Edit15, QStringLiteral("0"));
    calculate();
    EXPECT_EQ(f1->Edit11->text(), "1087");
    EXPECT_EQ(f1->Edit19->text(), "716800");
}

TEST_F(PlanWindow, CdChoiceWritesTheTargetSize) {
    EXPECT_EQ(f1->Edit10->text(), "0");
    choose(f1->ComboBox5, 0);
    EXPECT_EQ(f1->Edit10->text(), "0") << "no number of CDs chosen";
    const struct {
        int size;
        int cds;
        const char* target;
    } cases[] = {{1, 5, "238933"}, {0, 5, "221867"}, {3, 1, "1781760"}, {1, 4, "358400"}, {1, 0, "716800"}};
    for (const auto& c : cases) {
        choose(f1->ComboBox5, c.size);
        choose(f1->ComboBox4, c.cds);
        EXPECT_EQ(f1->Edit10->text(), c.target) << c.size << " " << c.cds;
    }
    choose(f1->ComboBox5, 1);
    QTest::mouseClick(f1->RadioButton4, Qt::LeftButton);
    EXPECT_TRUE(f1->ComboBox5->isHidden());
    EXPECT_FALSE(f1->ComboBox7->isHidden());
    EXPECT_EQ(f1->ComboBox7->currentText(), "795 (80 min)");
    EXPECT_EQ(f1->Edit10->text(), "814080");
    QTest::mouseClick(f1->RadioButton3, Qt::LeftButton);
    EXPECT_EQ(f1->ComboBox5->currentText(), "700 (80 min)");
    EXPECT_EQ(f1->Edit10->text(), "716800");
}

TEST_F(PlanWindow, SizeBoxesTakeOnlyDigits) {
    type(f1->Edit10, QStringLiteral("12a3,4"));
    EXPECT_EQ(f1->Edit10->text(), "1234");
    type(f1->Edit15, QStringLiteral("-5x6"));
    EXPECT_EQ(f1->Edit15->text(), "56");
    QTest::keyClick(f1->Edit15, Qt::Key_Backspace);
    EXPECT_EQ(f1->Edit15->text(), "5");
    type(f1->Edit27, QStringLiteral("7x"));  // audio 2 has no filter
    EXPECT_EQ(f1->Edit27->text(), "7x");
}

TEST_F(PlanWindow, AudioFileSizeIsShownInWholeKilobytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("track.mp3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1048575, '\0'));
    file.close();
    {
        FileDialogAnswers answers({path});
        QTest::mouseClick(f1->Button2, Qt::LeftButton);
    }
    EXPECT_EQ(f1->Edit9->text(), "1023");
    FileDialogAnswers cancel({QString()});
    QTest::mouseClick(f1->Button12, Qt::LeftButton);
    EXPECT_EQ(f1->Edit28->text(), "") << "cancelling changes nothing";
}

TEST_F(PlanWindow, InputErrorsShowTheirMessageAndResetTheirInputs) {
    typeWorkedExample();
    calculate();
    ASSERT_EQ(f1->Edit11->text(), "953");

    type(f1->Edit2, QStringLiteral("x"));
    calculate();
    EXPECT_EQ(messageTexts(), QStringList{messageText("M19")});
    for (QLineEdit* e : {f1->Edit1, f1->Edit2, f1->Edit3, f1->Edit11, f1->Edit12, f1->Edit13, f1->Edit19,
                         f1->Edit20, f1->Edit21})
        EXPECT_TRUE(e->text().isEmpty()) << qPrintable(e->objectName());
    EXPECT_EQ(f1->ComboBox1->currentIndex(), 14) << "other inputs stay as typed";
    EXPECT_FALSE(f1->planComputed);
    EXPECT_FALSE(f1->flechares->isEnabled());
}

TEST_F(PlanWindow, EachBadInputHasItsMessageAndReset) {
    const QString m03 = messageText("M03");
    ASSERT_FALSE(m03.isEmpty());
    struct Case {
        const char* name;
        std::function<void(TForm1*)> spoil;
        const char* message;
        std::function<void(TForm1*)> check;
    };
    const Case cases[] = {
        {"no aspect", [](TForm1* f) { f->ComboBox1->setCurrentIndex(-1); }, "M20",
         [&](TForm1* f) {
             EXPECT_EQ(f->ComboBox1->currentIndex(), -1);
             EXPECT_EQ(f->ComboBox1->placeholderText(), m03);
             EXPECT_EQ(f->ComboBox2->placeholderText(), m03);
         }},
        {"no mp3 rate", [](TForm1* f) { f->ComboBox3->setCurrentIndex(-1); }, "M21",
         [&](TForm1* f) {
             EXPECT_EQ(f->ComboBox3->placeholderText(), m03);
             EXPECT_EQ(f->PageControl3->currentIndex(), 0);
         }},
        {"typed audio not a number",
         [](TForm1* f) {
             f->Pestaud->setCurrentIndex(0);
             f->Edit15->setText(QStringLiteral(""));
         },
         "M21", [](TForm1* f) { EXPECT_TRUE(f->Edit15->text().isEmpty()); }},
        {"file audio not a number", [](TForm1* f) { f->Pestaud->setCurrentIndex(2); }, "M21",
         [](TForm1* f) { EXPECT_TRUE(f->Edit9->text().isEmpty()); }},
        {"target zero", [](TForm1* f) { f->Edit10->setText(QStringLiteral("0")); }, "M22",
         [&](TForm1* f) {
             EXPECT_TRUE(f->Edit10->text().isEmpty());
             EXPECT_EQ(f->ComboBox4->placeholderText(), m03);
         }},
        {"target empty", [](TForm1* f) { f->Edit10->setText(QString()); }, "M22",
         [](TForm1* f) { EXPECT_EQ(f->ComboBox4->currentIndex(), -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typeWorkedExample();
        c.spoil(f1);
        messages.clear();
        calculate();
        EXPECT_EQ(messageTexts(), QStringList{messageText(QString::fromLatin1(c.message))});
        EXPECT_TRUE(f1->Edit11->text().isEmpty());
        EXPECT_FALSE(f1->planComputed);
        c.check(f1);
    }
}

TEST_F(PlanWindow, SourceTabWithoutSourceSaysSoAndKeepsInputs) {
    typeWorkedExample();
    calculate();
    f1->pest->setCurrentIndex(1);
    calculate();
    EXPECT_EQ(messageTexts(), QStringList{messageText("M04")});
    EXPECT_TRUE(f1->Edit11->text().isEmpty()) << "results were cleared before the message";
    EXPECT_EQ(f1->Edit1->text(), "1");
    EXPECT_EQ(f1->Edit10->text(), "716800");
}

TEST_F(PlanWindow, SourceTabUsesTheOpenSourceInTheUsersNumberFormat) {
    typeWorkedExample();
    f1->sourceOpen = true;
    f1->sourceSeconds = 5399.6;  // rounded to whole seconds
    f1->sourceFps = 25;
    f1->Edit7->setText(formatReal(2.35));  // "2,35" under a comma locale
    f1->pest->setCurrentIndex(1);
    calculate();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(f1->Edit11->text(), "953");
    EXPECT_EQ(f1->Edit12->text(), "608");
    EXPECT_EQ(f1->Edit13->text(), "256");
    EXPECT_TRUE(f1->Guardarcomoavs->isEnabled());
    EXPECT_FALSE(f1->advancedHidden);
    EXPECT_FALSE(f1->GroupBox17->isHidden());
    EXPECT_TRUE(f1->GroupBox5->isHidden());
}

TEST_F(PlanWindow, TargetSmallerThanAudioStopsWithoutAWord) {
    typeWorkedExample();
    f1->Edit10->setText(QStringLiteral("80000"));
    calculate();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(f1->Edit11->text().isEmpty());
    EXPECT_FALSE(f1->planComputed);
}

TEST_F(PlanWindow, CalcularPutsTheModulosBack) {
    f1->ComboBox8->setCurrentIndex(2);
    f1->UpDown1->setIncrement(8);
    typeWorkedExample();
    calculate();
    EXPECT_EQ(f1->ComboBox8->currentText(), "32");
    EXPECT_EQ(f1->ComboBox9->currentText(), "16");
    EXPECT_EQ(f1->UpDown1->increment(), 32);
    EXPECT_EQ(f1->UpDown2->increment(), 16);
    EXPECT_EQ(forms->Form3->ComboBox8->currentText(), "32");
}

}  // namespace
}  // namespace enc::test
