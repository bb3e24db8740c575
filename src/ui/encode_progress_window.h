#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/process_runner.h"
#include "script/avs2avi_command.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace enc {

// The small window shown while avs2avi encodes (the program's other windows are hidden
// meanwhile): pass, "frame n of N", speed, time left, the tool's log, and a button that cancels
// the encode. The tool's notices join the log as they come. When the encode fails the window stays
// up with the log and the button closes it.
// Its texts come from the language file's section progressSection.
class EncodeProgressWindow : public QDialog {
    Q_OBJECT
public:
    static inline const QString progressSection = QStringLiteral("Avs2aviProgress");

    explicit EncodeProgressWindow(QWidget* parent = nullptr);

    // Translates and shows the window and starts our avs2avi tool (avs2aviProgram()) with
    // ARGUMENTS; returns at once. ended() follows when the run is over: the window is hidden then
    // unless the run failed. COMMANDLINE is the classic text of the same run, shown and logged.
    void startAvs2Avi(const QStringList& arguments, const QString& commandLine);
    const ProcessOutcome& outcome() const { return runner_.outcome(); }
    // What the tool said about its failure (failureReasonOf its error text), or why it did not start.
    QString failureReason() const;
    // The tool's notices of the last run, in order ("avs2avi: the file is N KB, ...", a profile
    // that caps the planned bitrate): the user reads them with the closing message.
    const QStringList& notices() const { return notices_; }

    // Asks the running encode to end (the Cancel button, Escape, closing the window).
    void cancelRun();
    bool isRunning() const;

    // Shows one progress report.
    void showProgress(const Avs2AviProgress& progress);
    // Shows a step after the passes (a sound track made ready, the mux); a new step joins the log.
    void showStep(const Avs2AviStep& step);

    QLabel* Label1;  // pass
    QLabel* Label2;  // frame n of N
    QLabel* Label3;  // speed
    QLabel* Label4;  // time left
    QLabel* Label5;  // the command line
    QProgressBar* ProgressBar1;
    QPlainTextEdit* Memo1;  // the tool's log
    QPushButton* Cancelar;
    // Hidden labels holding the translatable wording of the lines above (%1, %2 stand for the
    // numbers).
    QLabel* PassFormat;
    QLabel* FrameFormat;
    QLabel* SpeedFormat;
    QLabel* TimeFormat;
    QLabel* StartingText;
    QLabel* FailedText;
    QLabel* CloseText;
    QLabel* CancelledText;  // the message after a cancelled encode
    QLabel* FailedMessage;  // the first line of the message after a failed encode
    QLabel* SoundFormat;    // the step that makes sound track %1 of %2 ready
    QLabel* MuxText;        // the step that joins the pictures and the sound
    QLabel* PercentFormat;  // %1: the part of the step done

signals:
    // A progress report was shown.
    void progressShown();
    // The run is over (finished, failed, cancelled or never started); see outcome().
    void ended();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showStarting(const QString& commandLine);
    void runEnded();
    void log(const QString& line);

    ProcessRunner runner_;
    QString cancelCaption_;
    QStringList notices_;
    std::optional<Avs2AviStep> lastStep_;
};

}  // namespace enc
