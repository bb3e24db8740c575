#pragma once
#include <QDialog>

class QComboBox;

// "Guardar avs": filters and encoder for the script.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QComboBox* ComboBox1;  // FluxSmooth strength
    QComboBox* ComboBox2;  // Convolution3D preset
    QComboBox* ComboBox3;  // resize filter
    QComboBox* ComboBox4;  // deinterlace method
};
