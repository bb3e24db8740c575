/*
 * Takes encodes from the queue one by one and runs each as a ProcessJob. runNext() records the
 * encode as running and starts its job; jobEnded() records the outcome and schedules runNext()
 * again through the event loop. The flag started_ says whether another encode may follow, while
 * job_ says whether one is on, so a pause leaves the current job alone. A failure to record a
 * state ends the run through fail().
 */
#include "jobs/queue_runner.h"

#include <QFileInfo>
#include <QTimer>

#include "script/avs2avi_command.h"

namespace enc {

std::optional<StepProgress> avs2aviStepProgress(const QString& line) {
    const auto p = parseAvs2AviProgressLine(line);
    if (!p) return std::nullopt;
    StepProgress s;
    // Progress spans all passes: with 2 passes of 1000 frames, frame 500 of pass 2 gives (1000 +
    // 500) / 2000 = 0.75. A pass or pass count below 1 is treated as the first or single pass.
    const long long total = static_cast<long long>(p->frames) * std::max(p->passes, 1);
    const long long done = static_cast<long long>(p->frames) * std::max(p->pass - 1, 0) + p->frame;
    s.fraction = total > 0 ? static_cast<double>(std::min(done, total)) / static_cast<double>(total) : 0;
    s.fps = p->fps;
    s.secondsLeft = secondsLeft(*p);
    return s;
}

ProcessStep avs2aviEncodeStep(const QueuedEncode& e, const QString& settingsPath) {
    Avs2AviLaunch launch;
    launch.scriptPath = e.scriptPath;
    launch.outputPath = e.outputPath;
    launch.twoPass = e.twoPass;
    launch.quiet = true;  // the job reads the machine progress lines; the human ones are not needed
    launch.priority = e.priority;
    launch.audio = e.audio;
    launch.parameterFileUse = ParameterFileUse::Load;
    launch.parameterFile = settingsPath;
    ProcessStep step;
    step.title = QStringLiteral("avs2avi");
    step.program = avs2aviProgram();
    step.arguments = launcherArguments(launch);
    step.progressOf = avs2aviStepProgress;
    // Its notices join the log as they come; the rest of its error output gives the reason once.
    step.logsErrorLine = isAvs2AviNotice;
    return step;
}

// A running encode counts as waiting, since it has no outcome yet; allSucceeded() is therefore
// false while one is on.
QueueSummary summarizeQueue(const QList<QueuedEncode>& encodes) {
    QueueSummary s;
    for (const QueuedEncode& e : encodes) {
        switch (e.state) {
        case JobState::Done:
            ++s.done;
            s.sizes << QueueSummary::Size{e.outputPath, e.outputBytes, e.plannedBytes};
            break;
        case JobState::Failed: ++s.failed; break;
        case JobState::Cancelled: ++s.cancelled; break;
        case JobState::Waiting:
        case JobState::Running: ++s.waiting; break;
        }
    }
    return s;
}

QueueRunner::QueueRunner(EncodeQueue& queue, QObject* parent) : QObject(parent), queue_(queue) {}

QueueRunner::~QueueRunner() {
    // The program is ending with an encode on: it waits again for the next start.
    if (job_ && job_->isRunning()) {
        // Disconnected first, so that no late ended() reaches jobEnded() while this object is
        // being destroyed.
        job_->disconnect(this);
        const int index = queue_.indexOf(currentId_);
        if (index >= 0) queue_.record(index, JobState::Waiting, QString(), 0, nullptr);
    }
}

void QueueRunner::start() {
    if (started_ || queue_.isReadOnly() || !queue_.isOpen()) return;
    started_ = true;
    requeue_ = false;
    error_.clear();
    // When a job is still on after a pause, nothing is scheduled: jobEnded() sees started_ set
    // again and carries on.
    if (!job_) QTimer::singleShot(0, this, &QueueRunner::runNext);
}

void QueueRunner::pause() {
    if (!started_) return;
    started_ = false;
    // With a job on, stopped() comes from jobEnded() instead.
    if (!job_) emit stopped();
}

void QueueRunner::cancelCurrent() {
    if (job_) job_->cancel();
}

void QueueRunner::stopAndRequeue() {
    started_ = false;
    if (!job_) {
        emit stopped();
        return;
    }
    // Set before cancel(), because the job may end inside that call and jobEnded() reads the flag.
    requeue_ = true;
    job_->cancel();
}

void QueueRunner::runNext() {
    // Several calls may have been scheduled, by start(), pause() and start() in quick succession;
    // the ones that find a job on do nothing.
    if (!started_ || job_) return;
    const int index = queue_.nextWaiting();
    if (index < 0) {
        started_ = false;
        emit stopped();
        emit finished(summarizeQueue(queue_.encodes()));
        return;
    }
    // A copy, so it stays valid while the queue is updated and the slots of queueChanged() run.
    const QueuedEncode e = queue_.encodes()[index];
    QString error;
    // Recorded before the encode starts: a kill from here on finds it running and restarts it.
    if (!queue_.record(index, JobState::Running, QString(), 0, &error)) return fail(error);
    emit queueChanged();
    currentId_ = e.id;
    job_ = std::make_unique<ProcessJob>(QFileInfo(e.outputPath).fileName(),
                                        QList<ProcessStep>{avs2aviEncodeStep(e, queue_.settingsPath(e))});
    connect(job_.get(), &Job::ended, this, &QueueRunner::jobEnded);
    emit encodeStarted(e.id);
    // Kept last: a job that ends at once has already gone through jobEnded(), which empties job_.
    job_->start();
}

void QueueRunner::jobEnded() {
    // Deleted later: this runs inside the job's own signal.
    ProcessJob* job = job_.release();
    job->deleteLater();
    const QString id = currentId_;
    currentId_.clear();
    // Looked up by id again, as the encode's position may have changed while it ran.
    const int index = queue_.indexOf(id);
    QString error;
    if (index >= 0) {
        const QueuedEncode& e = queue_.encodes()[index];
        const JobState state = requeue_ ? JobState::Waiting : job->state();
        const qint64 bytes = state == JobState::Done ? QFileInfo(e.outputPath).size() : 0;
        // A log that cannot be written does not stop the run, unlike a state that cannot be
        // recorded below.
        queue_.saveLog(index, job->log(), nullptr);
        if (!queue_.record(index, state, job->failureReason(), bytes, &error)) {
            emit encodeEnded(id);
            return fail(error);
        }
    }
    emit queueChanged();
    emit encodeEnded(id);
    if (requeue_) {
        requeue_ = false;
        emit stopped();
        return;
    }
    if (!started_) {
        emit stopped();
        return;
    }
    // Going through the event loop keeps a long queue from nesting one call inside another, and
    // lets the ended job be deleted.
    QTimer::singleShot(0, this, &QueueRunner::runNext);
}

void QueueRunner::fail(const QString& error) {
    error_ = error;
    // Cleared before stopped() is emitted, so a slot sees the run as ended and may call start()
    // again.
    started_ = false;
    emit stopped();
}

}  // namespace enc
