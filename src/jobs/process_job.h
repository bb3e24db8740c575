#pragma once
// A job whose steps are programs run one after another (avs2avi, then the audio and mux steps),
// each started with an argument list. A step that fails ends the job failed with the reason the
// program gave; a cancel stops the running program and the steps after it never start.
#include <QList>
#include <functional>

#include "jobs/job.h"
#include "platform/process_runner.h"

namespace enc {

// Where a step has got to, read from one line of its program's standard output.
struct StepProgress {
    double fraction = 0;  // of the step, 0 ... 1
    double fps = 0;
    std::optional<long long> secondsLeft;  // of the step
};

struct ProcessStep {
    QString title;
    QString program;
    QStringList arguments;
    // The progress a stdout line reports, or nullopt for a line that goes to the log. Empty: every
    // line goes to the log.
    std::function<std::optional<StepProgress>(const QString& line)> progressOf;
    // Which stderr lines join the log as they come (the rest is kept for the failure reason).
    // Empty: every stderr line.
    std::function<bool(const QString& line)> logsErrorLine;
};

class ProcessJob : public Job {
    Q_OBJECT
public:
    ProcessJob(QString title, QList<ProcessStep> steps, QObject* parent = nullptr);
    ~ProcessJob() override;

    // How the last step that ran ended.
    const ProcessOutcome& lastOutcome() const { return runner_.outcome(); }

protected:
    void begin() override;
    void stopWork() override;

private:
    void startStep(int index);
    void stepEnded();
    void readLine(const QString& line);
    // Why the step's program failed, as it said it, or its exit status.
    QString stepFailureReason() const;

    QList<ProcessStep> steps_;
    ProcessRunner runner_;
    int current_ = 0;
};

// The failure reason of a tool's outcome: what failureReasonOf finds in its error output, why it
// did not start, or its exit status.
QString processFailureReason(const ProcessOutcome& outcome);

// Step titles of STEPS, for the Job.
QStringList stepTitles(const QList<ProcessStep>& steps);

}  // namespace enc
