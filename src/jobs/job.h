#pragma once
// One kind of object for every long piece of work the program does: an encode run by avs2avi (and
// the steps that follow it), or work done inside the program (indexing, analysis, rendering). A
// job has a title and named steps, reports its progress, keeps a log, can be cancelled, and ends
// with one outcome: done, failed with a reason, or cancelled. Its work never runs on the thread
// that owns it, so a window that shows a job stays responsive; its signals come on that thread.
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace enc {

enum class JobState { Waiting, Running, Done, Failed, Cancelled };

// Where a job has got to.
struct JobProgress {
    int step = 0;                          // index into Job::steps()
    double fraction = 0;                   // of the whole job, 0 ... 1
    double fps = 0;                        // items (frames) a second in the current step; 0 while unknown
    std::optional<long long> secondsLeft;  // for the whole job, while it can be told

    bool operator==(const JobProgress& other) const = default;
};

// The fraction of a whole job of STEPS equal steps when step STEP is STEPFRACTION done.
double jobFraction(int step, int steps, double stepFraction);

class Job : public QObject {
    Q_OBJECT
public:
    Job(QString title, QStringList steps, QObject* parent = nullptr);
    ~Job() override;

    const QString& title() const { return title_; }
    const QStringList& steps() const { return steps_; }
    JobState state() const { return state_; }
    bool isRunning() const { return state_ == JobState::Running; }
    // True once the job has its outcome (done, failed or cancelled).
    bool hasEnded() const;
    const JobProgress& progress() const { return progress_; }
    // Every line the work reported, in order.
    const QStringList& log() const { return log_; }
    // Why the job failed (one or a few lines); empty unless state() is Failed.
    const QString& failureReason() const { return reason_; }

    // Starts the work and returns at once; ended() follows, also when the work cannot start.
    // Ignored unless the job is still waiting.
    void start();
    // Asks the work to stop; a job that was waiting ends cancelled at once, a running one when its
    // work has stopped (ended() follows). Ignored once the job has ended.
    void cancel();
    bool cancelRequested() const { return cancelRequested_; }

signals:
    void progressChanged();
    void logAppended(const QString& line);
    // The outcome is known: state() is Done, Failed or Cancelled.
    void ended();

protected:
    // Starts the work of a subclass; called once, from start().
    virtual void begin() = 0;
    // Passes a cancel on to running work.
    virtual void stopWork() = 0;

    void appendLog(const QString& line);
    void setProgress(const JobProgress& progress);
    // Records the outcome (once) and emits ended().
    void finish(JobState outcome, const QString& reason = QString());

private:
    QString title_;
    QStringList steps_;
    JobState state_ = JobState::Waiting;
    JobProgress progress_;
    QStringList log_;
    QString reason_;
    bool cancelRequested_ = false;
};

// "waiting", "running", "done", "failed", "cancelled": the states as files and the command line
// write them.
QString jobStateName(JobState state);
std::optional<JobState> jobStateFromName(const QString& name);

}  // namespace enc
