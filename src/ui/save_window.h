#pragma once
#include <QDialog>
#include <QStringList>

#include <optional>

#include "optimizer/optimizer_scripts.h"
#include "script/script_builder.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace enc {
class FileDialogSpec;
struct Forms;
}  // namespace enc

// "Guardar avs": the script's filters and the encoder, then save, save and encode, edit,
// preview, or go on to the optimizer, the motion-adaptive filters or the compressibility test.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(enc::Forms& forms, QWidget* parent = nullptr);

    // --- filters ------------------------------------------------------------------------
    QGroupBox* GroupBox1;         // filters
    QCheckBox* CheckBox6;         // cleaning filters
    QGroupBox* GroupBox2;         // the two denoisers exclude each other inside it
    QRadioButton* RadioButton21;  // FluxSmooth
    QComboBox* ComboBox1;         // FluxSmooth strength
    QRadioButton* RadioButton23;  // Convolution 3D
    QComboBox* ComboBox2;         // Convolution3D preset
    QCheckBox* CheckBox3;         // LumaFilter
    QCheckBox* CheckBox5;         // Undot
    QCheckBox* CheckBox4;         // UnFilter
    QCheckBox* CheckBox7;         // deinterlace
    QComboBox* ComboBox4;         // deinterlace method
    QCheckBox* CheckBox9;         // resize
    QComboBox* ComboBox3;         // resize filter
    QLabel* Label1;               // "Filtro de Reescalado"
    QCheckBox* CheckBox8;         // subtitles
    QLineEdit* Edit3;             // subtitle file (read-only)
    QPushButton* Button12;        // "Abrir": the subtitle dialog
    QCheckBox* CheckBox2;         // monitor while encoding
    // --- encoder ------------------------------------------------------------------------
    QGroupBox* GroupBox3;
    QRadioButton* RadioButton17;  // avs2avi
    QCheckBox* CheckBox1;         // use an external encoder
    QGroupBox* GroupBox4;
    QRadioButton* RadioButton15;  // VirtualDubMod or SpanishDub
    QLineEdit* Edit1;             // its executable (read-only)
    QPushButton* Button5;         // "Localizar"
    QRadioButton* RadioButton14;  // classic VirtualDub
    QLineEdit* Edit2;             // its executable (read-only)
    QPushButton* Button6;         // "Localizar"
    // --- actions ------------------------------------------------------------------------
    QPushButton *Button1, *Button2, *Button4, *Button7, *Button8, *Button10, *Button9, *Button11, *Button3;
    QPushButton* Button13;  // the XviD codec settings
    QPushButton* Button14;  // "Añadir a la cola": saves the script and queues its encode
    enc::FileDialogSpec* SaveDialog;
    enc::FileDialogSpec* opendialogvdm;
    enc::FileDialogSpec* OpenDialogvd;
    enc::FileDialogSpec* subdialog;

    // --- state --------------------------------------------------------------------------
    QStringList encoders;  // the lines of encoders.acl
    QStringList sent;      // the last script built
    bool previewMode = false;
    QString previewPath;

    // The window's choices and the main window's values, as the script builder reads them.
    enc::ScriptChoices scriptChoices() const;
    enc::ScriptSourceValues sourceValues() const;
    // Builds the script into `sent`. A failed build shows its error and answers false.
    bool crearscript();
    // The scripts the optimizer of MODE starts from (new mode's final one ends with PROFILE); the
    // main window keeps the crop they adjust, `sent` holds the last one. A failed build shows its
    // error and answers nothing.
    std::optional<enc::OptimizerStartScripts> optimizerScripts(enc::OptimizerMode mode,
                                                               const QStringList& profile = {});
    // Builds and writes the script under CHOSEN with the ".avs" rule. Answers the name written,
    // or empty when nothing was written (the failure has been shown).
    QString saveScript(const QString& chosen);

    // A saved script on its way to the encoder chosen here, from whichever window saved it: it
    // becomes the avs2avi launcher's script, then the launcher is shown or the chosen VirtualDub
    // starts on it (which shows this window and closes the script editor). A VirtualDub that is
    // missing is said over FROM (M15 / M16) and nothing starts.
    enum class EncoderStart { Launcher, External, Missing };
    EncoderStart encodeSavedScript(const QString& saved, QWidget* from);

    // Shows a warning when the codec's profile caps the rate below the planned bitrate.
    void warnWhenTheProfileCapsThePlan();

    // The snapshot of the codec settings and its restore (see registry_snapshot.h); when the
    // codec's key is missing the user is told and the codec settings dialog opens first.
    QString CopiaReg();
    bool RestaurarReg();

    // --- event handlers -----------------------------------------------------------------
    void FormShow();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button14Click();
    void CheckBox1Click();
    void CheckBox6Click();
    void RadioButton14Click();
    void RadioButton15Click();
    void RadioButton17Click();
    void RadioButton21Click();
    void RadioButton23Click();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void connectHandlers();
    void FormCreate();
    void setExternalEncoderEnabled(bool enabled);
    void keepOptimizerCrop(const enc::ScriptSourceValues& source);
    void continueNewOptimizer();

    enc::Forms& forms_;
    bool closing_ = false;
};
