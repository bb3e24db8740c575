#pragma once
#include <QDialog>

class QComboBox;

// "Configurar avs2avi": the launcher of our encoder.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    QComboBox* ComboBox1;  // priority
};
