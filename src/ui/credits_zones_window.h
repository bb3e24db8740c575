#pragma once
#include <QDialog>

#include "xvid/xvid_settings.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace enc {
struct Forms;
}

// "Credits (Only XviD 1.0)": how the XviD codec treats the credits zones; OK writes the zones
// the credits marks give into the codec's settings. It does not block the main window.
class TForm19 : public QDialog {
    Q_OBJECT
public:
    explicit TForm19(enc::Forms& forms, QWidget* parent = nullptr);

    QGroupBox* GroupBox1;        // "Rate Control"
    QRadioButton* RadioButton3;  // "Weight"
    QLineEdit* Edit1;            // weight, 0.01 … 2
    QRadioButton* RadioButton1;  // "Quantizer"
    QLineEdit* Edit2;            // quantizer, 1 … 31
    QGroupBox* GroupBox2;        // "Options"
    QCheckBox* CheckBox1;        // "Force Keyframe"
    QCheckBox* CheckBox3;        // "Greyscale"
    QCheckBox* CheckBox2;        // "Chroma Optimizer"
    QLabel* Label1;
    QLineEdit* Edit3;      // BVOP sensitivity
    QPushButton* BitBtn1;  // OK
    QPushButton* BitBtn2;  // Cancel

    // The zone kinds of the last write, one letter a zone ("P" normal, "C" credits); emptied
    // when the write is over.
    QStringList zonas;

    // The options as the boxes hold them; a box that holds no number ends the event with the
    // conversion error.
    enc::CreditsZoneOptions options() const;

    void BitBtn1Click();
    void BitBtn2Click();
    void RadioButton3Click();
    void RadioButton1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();

    enc::Forms& forms_;
};
