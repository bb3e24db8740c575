#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>

#include "platform/process_runner.h"
#include "script/avs2avi_command.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace enc {

// The small window shown while avs2avi encodes (the program's other windows are hidden
// meanwhile): pass, "frame n of N", speed, time left, and a button that cancels the encode.
// Its texts come from the language file's section progressSection.
class EncodeProgressWindow : public QDialog {
    Q_OBJECT
public:
    static inline const QString progressSection = QStringLiteral("Avs2aviProgress");

    explicit EncodeProgressWindow(QWidget* parent = nullptr);

    // Translates and shows the window, runs our avs2avi tool (avs2aviProgram()) with ARGUMENTS and
    // follows its progress until it ends or is cancelled, then hides the window. COMMANDLINE is
    // the classic text of the same run, shown and logged. The event loop keeps running.
    ProcessOutcome runAvs2Avi(const QStringList& arguments, const QString& commandLine);
    // The same without waiting: shows the window, starts the run and returns; runFinished()
    // follows when it has ended (the window hidden again).
    void startAvs2Avi(const QStringList& arguments, const QString& commandLine);

    // Asks the running encode to end (the Cancel button, Escape, closing the window).
    void cancelRun();
    bool isRunning() const;

    // Shows one progress report.
    void showProgress(const Avs2AviProgress& progress);

    QLabel* Label1;  // pass
    QLabel* Label2;  // frame n of N
    QLabel* Label3;  // speed
    QLabel* Label4;  // time left
    QLabel* Label5;  // the command line
    QProgressBar* ProgressBar1;
    QPushButton* Cancelar;
    // Hidden labels holding the translatable wording of the lines above (%1, %2 stand for the
    // numbers).
    QLabel* PassFormat;
    QLabel* FrameFormat;
    QLabel* SpeedFormat;
    QLabel* TimeFormat;
    QLabel* StartingText;

signals:
    // A progress report was shown.
    void progressShown();
    // A run started by startAvs2Avi has ended.
    void runFinished(const enc::ProcessOutcome& outcome);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showStarting(const QString& commandLine);
    // Translates, fills and shows the window; answers the program to run.
    QString prepareRun(const QStringList& arguments, const QString& commandLine);
    void logOutcome(const ProcessOutcome& outcome);
    bool waitingForSignal_ = false;

    ProcessRunner runner_;
};

}  // namespace enc
