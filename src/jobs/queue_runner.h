#pragma once
// Runs the waiting encodes of a queue one at a time, in order, each as a job whose first step is
// avs2avi with the encode's own copy of the codec settings. Every change of state is written to
// the queue file before the next step, so a run killed at any point resumes with the encode it
// was on. avs2avi writes its output under a temporary name and renames it when the encode is
// complete, so a failed, cancelled or killed encode leaves no partial output.
#include <QObject>
#include <memory>

#include "jobs/encode_queue.h"
#include "jobs/process_job.h"

namespace enc {

// The job step that encodes E with avs2avi (progress from its "progress ..." lines).
ProcessStep avs2aviEncodeStep(const QueuedEncode& e, const QString& settingsPath);
// The step's progress in one stdout line of avs2avi.
std::optional<StepProgress> avs2aviStepProgress(const QString& line);

// What the queue came to: how many encodes ended which way, and each finished size against its plan.
struct QueueSummary {
    int done = 0;
    int failed = 0;
    int cancelled = 0;
    int waiting = 0;
    struct Size {
        QString output;
        qint64 bytes = 0;
        qint64 plannedBytes = 0;  // 0: no plan
    };
    QList<Size> sizes;  // of the encodes done
    bool allSucceeded() const { return failed == 0 && cancelled == 0 && waiting == 0; }
};
QueueSummary summarizeQueue(const QList<QueuedEncode>& encodes);

class QueueRunner : public QObject {
    Q_OBJECT
public:
    explicit QueueRunner(EncodeQueue& queue, QObject* parent = nullptr);
    ~QueueRunner() override;

    // Runs the waiting encodes until none is left or pause() is asked. Ignored on a read-only queue.
    void start();
    // No further encode starts; the running one goes on to its end.
    void pause();
    // The running encode ends cancelled; the queue goes on with the next unless paused.
    void cancelCurrent();
    // The running encode is stopped and waits again, to restart from its beginning (the program
    // is closing, or the command line was interrupted); stopped() follows.
    void stopAndRequeue();

    bool isStarted() const { return started_; }
    // The running encode's job and its id; null and empty between encodes.
    ProcessJob* currentJob() const { return job_.get(); }
    QString currentId() const { return currentId_; }
    // The last failure to write the queue file, which stops the run.
    const QString& error() const { return error_; }

signals:
    void encodeStarted(const QString& id);
    void encodeEnded(const QString& id);
    // The queue file changed (a state, an output size).
    void queueChanged();
    // Nothing is left to run (or the run was paused or stopped between encodes).
    void stopped();
    // Every waiting encode has been run.
    void finished(const QueueSummary& summary);

private:
    void runNext();
    void jobEnded();
    void fail(const QString& error);

    EncodeQueue& queue_;
    std::unique_ptr<ProcessJob> job_;
    QString currentId_;
    bool started_ = false;
    bool requeue_ = false;
    QString error_;
};

}  // namespace enc
