#pragma once
#include <QDialog>
#include <memory>

#include "jobs/encode_queue.h"
#include "platform/process_runner.h"
#include "script/avs2avi_command.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace enc {
class EncodeProgressWindow;
class FileDialogSpec;
struct Forms;
}  // namespace enc

// "Configurar avs2avi": picks a script, an output AVI and the avs2avi options, then runs our
// avs2avi tool on them, optionally powering the computer off at the end.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(enc::Forms& forms, QWidget* parent = nullptr);
    ~TForm5() override;

    // --- controls -------------------------------------------------------------------
    QLabel* Label1;
    QLineEdit* Edit3;  // script (read-only)
    QPushButton* Button3;
    QLabel* Label2;
    QLineEdit* Edit2;  // output AVI (read-only)
    QPushButton* Button2;
    QCheckBox* CheckBox1;        // two passes
    QCheckBox* CheckBox4;        // quiet
    QCheckBox* CheckBox2;        // priority
    QComboBox* ComboBox1;        // priority list
    QCheckBox* CheckBox6;        // power off at the end
    QCheckBox* CheckBox5;        // codec-parameter file
    QGroupBox* GroupBox1;        // codec-parameter group
    QRadioButton* RadioButton2;  // save to the file
    QRadioButton* RadioButton1;  // load from the file
    QLineEdit* Edit1;            // codec-parameter file
    QPushButton* Button1;
    QPushButton* BitBtn2;  // OK: start
    QPushButton* BitBtn1;  // Cancel
    QPushButton* AnadirCola;  // adds the encode to the queue instead of starting it
    QPushButton* VerCola;     // shows the queue
    enc::FileDialogSpec* OpenDialog1;
    enc::FileDialogSpec* SaveDialog1;
    enc::FileDialogSpec* OpenDialog2;
    enc::FileDialogSpec* SaveDialog2;
    QLabel* ReplaceText;  // hidden: the question before an existing output file is replaced
    // The sound the encode adds, one line a track; the hidden formats it is written with.
    QLabel* SoundLine;
    QLabel* SoundNoneText;
    QLabel* SoundCopyFormat;
    QLabel* SoundMp3Format;

    // --- what other windows hand over ------------------------------------------------
    // A saved script to encode: into the script box, then the window is shown over the others.
    void openWithScript(const QString& script);
    // Shown from the menu: the script box keeps what it holds.
    void openWithCurrentScript();
    // Only into the script box: the script went to an external encoder, the window stays closed.
    // Whenever the script changes, the sound tracks become those the main window chose for it.
    void setScript(const QString& script);
    // The sound tracks the encode muxes into the finished AVI, in order (the film's chosen
    // tracks); none: a picture-only AVI. The window lists them before the encode starts.
    void setSoundTracks(const std::vector<enc::audio::SoundTrackRequest>& tracks);

    // --- operations -----------------------------------------------------------------
    // The options chosen in the window, as plain values.
    enc::Avs2AviLaunch currentLaunch() const;
    // The encode of SCRIPT into OUTPUT with this window's choices and the main window's planned
    // video size, as the queue takes it.
    enc::EncodeRequest queueRequest(const QString& script, const QString& output) const;
    // Starts our avs2avi tool for LAUNCH with the progress window showing; the event loop goes on
    // and encodeEnded() follows.
    void ejecutaravs2avi(const enc::Avs2AviLaunch& launch);
    // Powers the computer off and ends the program.
    void Apagar();
    // After an encode without power-off: the closing message, then back to the main and save windows.
    void cerrartodo();
    enc::EncodeProgressWindow* progressWindow() const { return progress_.get(); }

    // --- event handlers -------------------------------------------------------------
    void BitBtn2Click();
    void BitBtn1Click();
    void AnadirColaClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void CheckBox2Click();
    void CheckBox5Click();

signals:
    // An encode started here is over and its outcome has been shown.
    void encodeFinished();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void FormCreate();
    void FormClose();
    void closeWindow();
    // After the run: success, cancel or failure, each shown as such.
    void encodeEnded();
    // Hides the windows, reminds of the codec settings and starts the encode.
    void lanzar(const enc::Avs2AviLaunch& launch);
    void showMainAndSaveWindows();
    void endEncodeWindows();
    // What this window reads from the save window.
    QString saveWindowScriptName() const;
    // The main window's sound tracks for the script in the script box.
    void takeSoundTracksOfScript();
    void showSoundTracks();

    enc::Forms& forms_;
    std::unique_ptr<enc::EncodeProgressWindow> progress_;
    bool powerOffWhenDone_ = false;
    std::vector<enc::audio::SoundTrackRequest> soundTracks_;
};
