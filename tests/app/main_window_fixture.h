#pragma once
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "ui/forms.h"
#include "ui_test_support.h"

namespace enc::test {

// The program's windows over a scratch program folder, the main window shown (so its first
// showing applies the language), every message recorded.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    void start() {
        forms = createForms();
        f1 = forms->Form1;
        f1->show();
    }

    // What a user picking item INDEX from the list does.
    static void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    static void type(QLineEdit* box, const QString& text) {
        box->clear();
        QTest::keyClicks(box, text);
    }
    void calculate() { QTest::mouseClick(f1->BitBtn1, Qt::LeftButton); }

    // The worked example's inputs: 1:30:00, 2.35, 25 fps, MP3 128, one 700 MB CD in mode 1.
    void typeWorkedExample() {
        type(f1->Edit1, QStringLiteral("1"));
        type(f1->Edit2, QStringLiteral("30"));
        type(f1->Edit3, QStringLiteral("0"));
        choose(f1->ComboBox1, 14);
        choose(f1->ComboBox2, 2);
        f1->Pestaud->setCurrentIndex(1);
        choose(f1->ComboBox3, 5);
        choose(f1->ComboBox4, 0);
    }

    QStringList messageTexts() const {
        QStringList texts;
        for (const auto& m : messages.messages()) texts << m.text;
        return texts;
    }

    ScratchProgramFolder folder;
    MessageRecorder messages;
    std::unique_ptr<Forms> forms;
    TForm1* f1 = nullptr;
};

}  // namespace enc::test
