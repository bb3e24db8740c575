#pragma once
#include <QDialog>

#include "xvid/xvid_settings.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace enc {
struct Forms;
}

// "Atencion!": which XviD generation is installed, asked before the optimizer's first pass and
// the compressibility test. The answer is kept for the program's life.
class TForm17 : public QDialog {
    Q_OBJECT
public:
    // The run waiting for the answer.
    enum Run { OptimizerRun = 0, TestRun = 1 };

    explicit TForm17(enc::Forms& forms, QWidget* parent = nullptr);

    QLabel* Label1;
    QGroupBox* GroupBox1;
    QRadioButton* RadioButton1;  // Dev-Api-3
    QRadioButton* RadioButton2;  // Dev-Api-4
    QPushButton* BitBtn1;        // OK
    QPushButton* BitBtn2;        // Cancel

    int waitingRun = OptimizerRun;

    // Hides the optimizer or test window and asks; the answer comes back through the signals.
    void ask(int run);
    // The answer: Dev-Api-3 when RadioButton1 is checked, Dev-Api-4 otherwise.
    enc::XvidGeneration generation() const;

    void BitBtn1Click();
    void BitBtn2Click();

signals:
    // OK: the waiting run's window is shown again and the run goes on.
    void confirmed(int run);
    // Cancel or close: the waiting run's window is shown again, nothing runs.
    void declined(int run);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    QWidget* waitingWindow() const;

    enc::Forms& forms_;
    bool answered_ = false;
};
