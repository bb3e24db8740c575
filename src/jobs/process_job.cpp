/*
 * Runs a list of programs through one ProcessRunner, one at a time. startStep() launches a
 * program, readLine() turns its standard output into progress or log lines, and stepEnded() either
 * starts the next step or finishes the job. The member current_ ties the runner's signals to their
 * step, so it is set before the runner starts.
 */
#include "jobs/process_job.h"

namespace enc {

QStringList stepTitles(const QList<ProcessStep>& steps) {
    QStringList titles;
    for (const ProcessStep& step : steps) titles << step.title;
    return titles;
}

// The checks go from the least to the most that is known: a program that never started has no exit
// status, and a crash is named before its error text is searched. The exit status is the last
// resort.
QString processFailureReason(const ProcessOutcome& outcome) {
    if (!outcome.started) return outcome.errorText;
    if (outcome.crashed) return QStringLiteral("the program ended abnormally (killed or crashed)");
    const QString reason = failureReasonOf(outcome.errorText);
    if (!reason.isEmpty()) return reason;
    return QStringLiteral("exit status %1").arg(outcome.exitCode);
}

// The base class is initialised first, so stepTitles() reads the list before it is moved into
// steps_.
ProcessJob::ProcessJob(QString title, QList<ProcessStep> steps, QObject* parent)
    : Job(std::move(title), stepTitles(steps), parent), steps_(std::move(steps)) {
    connect(&runner_, &ProcessRunner::lineRead, this, &ProcessJob::readLine);
    connect(&runner_, &ProcessRunner::errorLineRead, this, [this](const QString& line) {
        const ProcessStep& step = steps_[current_];
        if (!step.logsErrorLine || step.logsErrorLine(line)) appendLog(line);
    });
    connect(&runner_, &ProcessRunner::finished, this, &ProcessJob::stepEnded);
}

ProcessJob::~ProcessJob() = default;

void ProcessJob::begin() {
    if (steps_.isEmpty()) {
        finish(JobState::Done);
        return;
    }
    startStep(0);
}

void ProcessJob::stopWork() { runner_.cancel(); }

void ProcessJob::startStep(int index) {
    current_ = index;
    const ProcessStep& step = steps_[index];
    JobProgress p;
    p.step = index;
    // The fraction covers the whole job: step 1 of 3 begins at 1/3. The speed and time left of the
    // previous step are dropped with the fresh JobProgress.
    p.fraction = jobFraction(index, static_cast<int>(steps_.size()), 0);
    setProgress(p);
    appendLog(step.program + QLatin1Char(' ') + step.arguments.join(QLatin1Char(' ')));
    runner_.start(step.program, step.arguments);
}

void ProcessJob::readLine(const QString& line) {
    const ProcessStep& step = steps_[current_];
    const auto stepProgress = step.progressOf ? step.progressOf(line) : std::nullopt;
    if (!stepProgress) {
        appendLog(line);
        return;
    }
    JobProgress p;
    p.step = current_;
    p.fraction = jobFraction(current_, static_cast<int>(steps_.size()), stepProgress->fraction);
    p.fps = stepProgress->fps;
    // The steps after this one are not timed yet; the estimate is this step's (the encode is by
    // far the longest).
    p.secondsLeft = stepProgress->secondsLeft;
    setProgress(p);
}

void ProcessJob::stepEnded() {
    const ProcessOutcome& outcome = runner_.outcome();
    // cancelRequested() also catches a program that completed although a cancel was asked; without
    // it the next step would start.
    if (outcome.cancelled || cancelRequested()) {
        finish(JobState::Cancelled);
        return;
    }
    if (!outcome.succeeded()) {
        const QString reason = stepFailureReason();
        appendLog(reason);
        finish(JobState::Failed, reason);
        return;
    }
    if (current_ + 1 < steps_.size()) {
        startStep(current_ + 1);
        return;
    }
    finish(JobState::Done);
}

QString ProcessJob::stepFailureReason() const {
    const QString reason = processFailureReason(runner_.outcome());
    // With several steps the title tells which program failed; a single step needs no prefix.
    if (steps_.size() <= 1) return reason;
    return steps_[current_].title + QStringLiteral(": ") + reason;
}

}  // namespace enc
