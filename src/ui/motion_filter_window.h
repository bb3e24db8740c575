#pragma once
#include <QDialog>
#include <QStringList>
#include <array>

#include "script/motion_script.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace enc {
class FileDialogSpec;
class UpDown;
struct Forms;
}  // namespace enc

// "Optimizacion por Avisynth": separate filters for slow, medium and fast scenes, chosen frame
// by frame by the shipped qmf.avs.
class TForm13 : public QDialog {
    Q_OBJECT
public:
    explicit TForm13(enc::Forms& forms, QWidget* parent = nullptr);

    QGroupBox* GroupBox4;                                      // the frame around the three groups
    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3;              // slow, medium, fast
    QCheckBox *CheckBox1, *CheckBox4, *CheckBox7;              // "Filtros Denoise"
    QRadioButton *RadioButton1, *RadioButton4, *RadioButton6;  // Fluxsmooth
    QRadioButton *RadioButton2, *RadioButton3, *RadioButton5;  // Convolution3D
    QLineEdit *Edit7, *Edit1, *Edit9;                          // Temporal
    enc::UpDown *UpDown7, *UpDown1, *UpDown9;
    QLineEdit *Edit8, *Edit2, *Edit10;  // Espacial
    enc::UpDown *UpDown8, *UpDown2, *UpDown10;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3;  // Convolution3D preset
    QCheckBox *CheckBox2, *CheckBox5, *CheckBox8;  // "Unfilter"
    QLineEdit *Edit3, *Edit5, *Edit11;             // HSharp
    enc::UpDown *UpDown3, *UpDown5, *UpDown11;
    QLineEdit *Edit4, *Edit6, *Edit12;  // VSharp
    enc::UpDown *UpDown4, *UpDown6, *UpDown12;
    QCheckBox *CheckBox3, *CheckBox6, *CheckBox9;  // "Usar undot"
    QPushButton *Button3, *Button1, *Button2, *Button7;
    enc::FileDialogSpec* SaveDialog;

    QStringList sent;  // the script lines

    enc::MotionFilterGroups groups() const;
    // Builds the script into `sent`; a failed build shows its error and answers false.
    bool crearavs();

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button7Click();

public slots:
    void reject() override;

private:
    // The controls of one group, in the table's order.
    struct Group {
        QCheckBox* denoise;
        QRadioButton* flux;
        QRadioButton* convolution;
        QLineEdit* temporal;
        enc::UpDown* temporalArrows;
        QLineEdit* spatial;
        enc::UpDown* spatialArrows;
        QComboBox* preset;
        QCheckBox* unfilter;
        QLineEdit* hSharp;
        enc::UpDown* hSharpArrows;
        QLineEdit* vSharp;
        enc::UpDown* vSharpArrows;
        QCheckBox* undot;
    };
    Group buildGroup(QGroupBox* box, const QStringList& names);
    void connectGroup(const Group& g);
    void applyEnabling(const Group& g);
    void defaults();
    void centre();
    QString saveBuilt();

    enc::Forms& forms_;
    std::array<Group, 3> groups_{};
};
