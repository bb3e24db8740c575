/*
 * Drives the life of a job that its subclasses fill in. start() takes it from Waiting to Running
 * and calls begin(); the subclass then reports through appendLog() and setProgress() and closes
 * with finish(), after which the state no longer changes. Nothing is locked here, so work on
 * another thread has to hand its reports over to the owner's thread first.
 */
#include "jobs/job.h"

#include <algorithm>
#include <array>

namespace enc {

namespace {

struct StateName {
    JobState state;
    const char* name;
};
constexpr std::array<StateName, 5> kStateNames = {{{JobState::Waiting, "waiting"},
                                                   {JobState::Running, "running"},
                                                   {JobState::Done, "done"},
                                                   {JobState::Failed, "failed"},
                                                   {JobState::Cancelled, "cancelled"}}};

}  // namespace

// Step 1 of 4 half done gives (1 + 0.5) / 4 = 0.375. A step beyond the last counts as the last,
// and zero steps give 0 rather than a division by zero.
double jobFraction(int step, int steps, double stepFraction) {
    if (steps <= 0) return 0;
    const double within = std::clamp(stepFraction, 0.0, 1.0);
    return std::clamp((std::clamp(step, 0, steps - 1) + within) / steps, 0.0, 1.0);
}

Job::Job(QString title, QStringList steps, QObject* parent)
    : QObject(parent), title_(std::move(title)), steps_(std::move(steps)) {}

Job::~Job() = default;

bool Job::hasEnded() const {
    return state_ == JobState::Done || state_ == JobState::Failed || state_ == JobState::Cancelled;
}

void Job::start() {
    if (state_ != JobState::Waiting) return;
    // Set before begin(), which may call finish() at once; set afterwards, Running would overwrite
    // that outcome.
    state_ = JobState::Running;
    begin();
}

void Job::cancel() {
    if (hasEnded() || cancelRequested_) return;
    cancelRequested_ = true;
    if (state_ == JobState::Waiting) {
        finish(JobState::Cancelled);
        return;
    }
    stopWork();
}

void Job::appendLog(const QString& line) {
    log_ << line;
    emit logAppended(line);
}

void Job::setProgress(const JobProgress& progress) {
    if (progress == progress_) return;
    progress_ = progress;
    emit progressChanged();
}

void Job::finish(JobState outcome, const QString& reason) {
    // The first outcome wins, so ended() is emitted once however many endings are reported.
    if (hasEnded()) return;
    state_ = outcome;
    reason_ = outcome == JobState::Failed ? reason : QString();
    if (outcome == JobState::Done) {
        JobProgress whole = progress_;
        // A job without steps would give index -1 here, hence the floor of 0.
        whole.step = std::max(0, static_cast<int>(steps_.size()) - 1);
        whole.fraction = 1;
        whole.secondsLeft = 0;
        setProgress(whole);
    }
    emit ended();
}

QString jobStateName(JobState state) {
    for (const StateName& s : kStateNames)
        if (s.state == state) return QString::fromLatin1(s.name);
    return {};
}

std::optional<JobState> jobStateFromName(const QString& name) {
    for (const StateName& s : kStateNames)
        if (name == QLatin1String(s.name)) return s.state;
    return std::nullopt;
}

}  // namespace enc
