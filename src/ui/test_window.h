#pragma once
#include <QDialog>
#include <cstdint>

class QLineEdit;

// "Test de Compresibilidad": encodes a sample at a fixed quantizer.
class TForm15 : public QDialog {
    Q_OBJECT
public:
    explicit TForm15(QWidget* parent = nullptr);

    QLineEdit* Edit2;  // result, percent
    bool testDone = false;
    std::int64_t testPrediction = 0;  // predicted whole-film size, bytes
    int testWidth = 0;
    int testHeight = 0;

    // The main window's reset: result "0", no test done.
    void resetTest();
};
