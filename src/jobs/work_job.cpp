/*
 * Runs a function on its own thread and brings its reports to the job's thread. The worker writes
 * progress and log lines into the Context under a mutex, and post() queues a deliver() call that
 * takes them and passes them to the Job. When the function returns or throws, run() queues
 * workEnded(), which joins the thread, takes the last reports and sets the outcome. Cancelling
 * goes the other way, through the atomic stop_ that the work polls.
 */
#include "jobs/work_job.h"

#include <QMetaObject>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <mutex>

namespace enc {

namespace {
// Progress reaches the owner at most this often; the log is delivered with it.
constexpr qint64 kDeliveryMs = 100;
}  // namespace

// The worker's side: what it reported, kept under a lock until the owner's thread takes it.
class WorkJob::Context : public WorkContext {
public:
    Context(WorkJob& job, int steps) : job_(job), steps_(steps) {
        // Both callbacks capture this, so the Context must stay at one address while the work uses
        // its control.
        control_.progress = [this](std::int64_t done, std::int64_t total) { report(done, total); };
        control_.cancelled = [this] { return job_.stop_.load(); };
        clock_.start();
        stepClock_.start();
    }
    const WorkControl& control() const override { return control_; }
    void beginStep(int index) override {
        {
            const std::lock_guard lock(mutex_);
            progress_.step = std::clamp(index, 0, std::max(steps_ - 1, 0));
            progress_.fraction = jobFraction(progress_.step, steps_, 0);
            progress_.fps = 0;
            progress_.secondsLeft.reset();
            stepClock_.restart();
        }
        // Called after the lock is released, since post() takes the same mutex and std::mutex
        // cannot be locked twice by one thread.
        post(true);
    }
    void log(const QString& line) override {
        {
            const std::lock_guard lock(mutex_);
            lines_ << line;
        }
        post(true);
    }
    // Taken by the owner's thread.
    JobProgress takeProgress(QStringList* lines) {
        const std::lock_guard lock(mutex_);
        lines->swap(lines_);
        lines_.clear();
        // Cleared under the same lock that empties the lines: whatever is reported after this asks
        // for a new delivery, so no line is stranded.
        posted_ = false;
        return progress_;
    }

private:
    void report(std::int64_t done, std::int64_t total) {
        {
            const std::lock_guard lock(mutex_);
            if (total <= 0) return;
            const double stepFraction = static_cast<double>(std::clamp<std::int64_t>(done, 0, total)) / total;
            progress_.fraction = jobFraction(progress_.step, steps_, stepFraction);
            const double seconds = stepClock_.elapsed() / 1000.0;
            // Too short a time gives wild figures, so speed and estimate wait for half a second.
            // The estimate scales the whole job's time: 30 s at fraction 0.25 leaves 30 * 0.75 /
            // 0.25 = 90 s.
            if (seconds > 0.5 && done > 0) {
                progress_.fps = done / seconds;
                const double wholeSeconds = clock_.elapsed() / 1000.0;
                const double left =
                    wholeSeconds * (1 - progress_.fraction) / std::max(progress_.fraction, 1e-9);
                // A tiny fraction gives a huge estimate; beyond a hundred years it is dropped and
                // the previous one stays.
                if (left < 100.0 * 365 * 24 * 3600)
                    progress_.secondsLeft = static_cast<long long>(left + 0.5);
            }
        }
        post(false);
    }
    // Asks the owner's thread to take what was reported, unless a delivery is on its way; progress
    // alone waits for the delivery interval.
    void post(bool now) {
        {
            const std::lock_guard lock(mutex_);
            if (posted_) return;
            // Skipped progress is not lost: it stays in progress_ for the next delivery or the
            // last one in workEnded().
            if (!now && lastPost_.isValid() && lastPost_.elapsed() < kDeliveryMs) return;
            posted_ = true;
            lastPost_.start();
        }
        QMetaObject::invokeMethod(
            &job_, [job = &job_] { job->deliver(); }, Qt::QueuedConnection);
    }

    WorkJob& job_;
    const int steps_;
    WorkControl control_;
    std::mutex mutex_;
    JobProgress progress_;
    QStringList lines_;
    bool posted_ = false;
    QElapsedTimer clock_;
    QElapsedTimer stepClock_;
    QElapsedTimer lastPost_;
};

// An empty step list becomes one unnamed step, so the job has a step to measure progress in.
WorkJob::WorkJob(QString title, QStringList steps, Work work, QObject* parent)
    : Job(std::move(title), steps.isEmpty() ? QStringList{QString()} : std::move(steps), parent),
      work_(std::move(work)) {}

WorkJob::~WorkJob() {
    stop_ = true;
    // The worker uses this object's members, so it must end before they are destroyed; destroying
    // a joinable std::thread would also terminate the program.
    if (thread_.joinable()) thread_.join();
}

void WorkJob::begin() {
    // Made before the thread, which uses it at once.
    context_ = std::make_unique<Context>(*this, static_cast<int>(steps().size()));
    thread_ = std::thread([this] { run(); });
}

void WorkJob::stopWork() { stop_ = true; }

void WorkJob::run() {
    QString reason;
    bool threw = false;
    // An exception that left the thread's function would terminate the program, so it is carried
    // over as a failure.
    try {
        reason = work_(*context_);
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
        threw = true;
    } catch (...) {
        reason = QStringLiteral("the work stopped on an unknown error");
        threw = true;
    }
    QMetaObject::invokeMethod(
        this, [this, reason, threw] { workEnded(reason, threw); }, Qt::QueuedConnection);
}

void WorkJob::deliver() {
    if (!context_) return;
    QStringList lines;
    const JobProgress p = context_->takeProgress(&lines);
    for (const QString& line : lines) appendLog(line);
    setProgress(p);
}

void WorkJob::workEnded(const QString& reason, bool threw) {
    if (thread_.joinable()) thread_.join();
    // Takes the remaining lines and progress first, so they precede the failure reason in the log
    // and the ended() signal.
    deliver();
    // An exception fails the job even after a cancel, whereas a reason returned after a cancel
    // counts as cancelled.
    if (threw || (!reason.isEmpty() && !stop_)) {
        if (!reason.isEmpty()) appendLog(reason);
        finish(JobState::Failed, reason.isEmpty() ? QStringLiteral("the work failed") : reason);
    } else if (stop_) {
        finish(JobState::Cancelled);
    } else {
        finish(JobState::Done);
    }
}

}  // namespace enc
