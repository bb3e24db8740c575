#pragma once
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "main_window_probe.h"
#include "ui/forms.h"
#include "ui_test_support.h"

namespace enc::test {

// The program's windows over a scratch program folder, the main window shown (so its first
// showing applies the language), every message recorded.
class MainWindowTest : public ::testing::Test, protected MainWindowProbe {
protected:
    void SetUp() override { start(); }

    void start() {
        forms = createForms();
        f1 = forms->Form1;
        attach(f1);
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
    void calculate() { QTest::mouseClick(ui->BitBtn1, Qt::LeftButton); }

    // The worked example's inputs: 1:30:00, 2.35, 25 fps, MP3 128, one 700 MB CD in mode 1.
    void typeWorkedExample() {
        type(ui->Edit1, QStringLiteral("1"));
        type(ui->Edit2, QStringLiteral("30"));
        type(ui->Edit3, QStringLiteral("0"));
        choose(ui->ComboBox1, 14);
        choose(ui->ComboBox2, 2);
        ui->Pestaud->setCurrentIndex(1);
        choose(ui->ComboBox3, 5);
        choose(ui->ComboBox4, 0);
    }

    QStringList messageTexts() const { return messages.texts(); }

    ScratchProgramFolder folder;
    MessageRecorder messages;
    std::unique_ptr<Forms> forms;
    TForm1* f1 = nullptr;
};

}  // namespace enc::test
