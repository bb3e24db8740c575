#pragma once
#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
namespace enc {
class UpDown;
}

// "Crop": crop edges by hand and tune the output size with its aspect error.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    enc::UpDown *UpDown1, *UpDown2, *UpDown3, *UpDown4;  // top, left, bottom, right crop
    QLineEdit *Edit14, *Edit16, *Edit17, *Edit18;
    QPushButton* Button1;  // "Autocrop"
    QGroupBox* GroupBox2;  // "AR Error"
    QLineEdit *Edit33, *Edit34, *Edit31;
    enc::UpDown *UpDown5, *UpDown6;
    QComboBox *ComboBox8, *ComboBox9;
    QPushButton* BitBtn1;

    // The main window's reset: the "AR Error" group disabled and its boxes emptied.
    void disableAspectErrorGroup();
    // "Calcular" puts the modulo lists back to 32 and 16 and the arrows' steps with them.
    void presetModulos();
};
