#pragma once
#include <QDialog>

class QComboBox;

// Filter preview: try filters on the source frame by frame.
class TForm8 : public QDialog {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr);

    QComboBox* ComboBox1;  // Convolution3D preset
    QComboBox* ComboBox2;  // resize filter
    QComboBox* ComboBox3;  // deinterlace method
};
