// The job type: a job of programs and a job of the program's own work, each ending done, failed
// with its reason, or cancelled, with its progress and log on the owner's thread.
#include <gtest/gtest.h>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <stdexcept>

#include "jobs/process_job.h"
#include "jobs/work_job.h"
#include "script/avs2avi_command.h"

namespace enc {
namespace {

constexpr int kWaitMs = 20000;

// Waits for JOB's outcome with the event loop running.
bool waitForEnd(Job& job) {
    if (job.hasEnded()) return true;
    QSignalSpy spy(&job, &Job::ended);
    return spy.wait(kWaitMs);
}

// The progress of avs2avi's machine lines, as an encode step reads them.
std::optional<StepProgress> frameProgress(const QString& line) {
    const auto p = parseAvs2AviProgressLine(line);
    if (!p || p->frames == 0) return std::nullopt;
    return StepProgress{static_cast<double>(p->frame) / p->frames, p->fps, secondsLeft(*p)};
}

// A stand-in program: the shell runs TEXT. Tests only; the program itself never uses a shell.
ProcessStep shellStep(const QString& title, const QString& text) {
    ProcessStep step;
    step.title = title;
    step.program = QStringLiteral("/bin/sh");
    step.arguments = {QStringLiteral("-c"), text};
    step.progressOf = frameProgress;
    return step;
}

TEST(ProcessJob, RunsItsStepsInOrderWithProgressAndLog) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("second"));
    ProcessJob job(QStringLiteral("film.avi"),
                   {shellStep(QStringLiteral("encode"),
                              QStringLiteral("echo 'progress pass=1 passes=1 frame=5 frames=10 fps=12.5'; "
                                             "sleep 0.2; echo 'a line of its own'")),
                    shellStep(QStringLiteral("mux"), QStringLiteral("touch '%1'").arg(marker))});
    QList<JobProgress> seen;
    QObject::connect(&job, &Job::progressChanged, [&] { seen << job.progress(); });
    EXPECT_EQ(job.steps(), (QStringList{QStringLiteral("encode"), QStringLiteral("mux")}));
    job.start();
    EXPECT_EQ(job.state(), JobState::Running);
    ASSERT_TRUE(waitForEnd(job));
    EXPECT_EQ(job.state(), JobState::Done);
    EXPECT_TRUE(job.failureReason().isEmpty());
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_TRUE(job.log().contains(QStringLiteral("a line of its own")));
    // Half of the first of two steps is a quarter of the job.
    const auto quarter =
        std::find_if(seen.begin(), seen.end(), [](const JobProgress& p) { return p.fps > 0; });
    ASSERT_NE(quarter, seen.end());
    EXPECT_DOUBLE_EQ(quarter->fraction, 0.25);
    EXPECT_DOUBLE_EQ(quarter->fps, 12.5);
    ASSERT_TRUE(quarter->secondsLeft.has_value());
    EXPECT_EQ(job.progress().fraction, 1.0);
}

TEST(ProcessJob, AFailedStepEndsTheJobWithTheProgramsReason) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("second"));
    ProcessJob job(QStringLiteral("film.avi"),
                   {shellStep(QStringLiteral("encode"),
                              QStringLiteral("echo banner >&2; echo 'Script error: there is no function "
                                             "Blur2' >&2; echo '(film.avs, line 3)' >&2; exit 1")),
                    shellStep(QStringLiteral("mux"), QStringLiteral("touch '%1'").arg(marker))});
    job.start();
    ASSERT_TRUE(waitForEnd(job));
    EXPECT_EQ(job.state(), JobState::Failed);
    EXPECT_EQ(job.failureReason(),
              QStringLiteral("encode: Script error: there is no function Blur2\n(film.avs, line 3)"));
    EXPECT_FALSE(QFile::exists(marker)) << "no step runs after a failed one";
}

TEST(ProcessJob, AProgramThatCannotStartOrDiesIsAFailure) {
    ProcessStep missing;
    missing.title = QStringLiteral("encode");
    missing.program = QStringLiteral("/nonexistent/avs2avi");
    ProcessJob notStarted(QStringLiteral("a"), {missing});
    notStarted.start();
    ASSERT_TRUE(waitForEnd(notStarted));
    EXPECT_EQ(notStarted.state(), JobState::Failed);
    EXPECT_FALSE(notStarted.failureReason().isEmpty());

    ProcessJob silent(QStringLiteral("b"), {shellStep(QStringLiteral("encode"), QStringLiteral("exit 7"))});
    silent.start();
    ASSERT_TRUE(waitForEnd(silent));
    EXPECT_EQ(silent.failureReason(), QStringLiteral("exit status 7"));

    ProcessJob killed(QStringLiteral("c"),
                      {shellStep(QStringLiteral("encode"), QStringLiteral("kill -9 $$"))});
    killed.start();
    ASSERT_TRUE(waitForEnd(killed));
    EXPECT_EQ(killed.state(), JobState::Failed) << "a program killed from outside is no cancel";
}

TEST(ProcessJob, ACancelStopsTheProgramAndTheStepsAfterIt) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("second"));
    ProcessJob job(QStringLiteral("film.avi"),
                   {shellStep(QStringLiteral("encode"), QStringLiteral("exec sleep 60")),
                    shellStep(QStringLiteral("mux"), QStringLiteral("touch '%1'").arg(marker))});
    job.start();
    QThread::msleep(100);
    job.cancel();
    ASSERT_TRUE(waitForEnd(job));
    EXPECT_EQ(job.state(), JobState::Cancelled);
    EXPECT_TRUE(job.failureReason().isEmpty());
    EXPECT_FALSE(QFile::exists(marker));

    ProcessJob waiting(QStringLiteral("w"), {shellStep(QStringLiteral("encode"), QStringLiteral("true"))});
    QSignalSpy ended(&waiting, &Job::ended);
    waiting.cancel();
    EXPECT_EQ(waiting.state(), JobState::Cancelled);
    EXPECT_EQ(ended.count(), 1);
    waiting.start();  // ignored once ended
    EXPECT_EQ(waiting.state(), JobState::Cancelled);
}

TEST(WorkJob, RunsOffTheOwnersThreadAndReportsOnIt) {
    std::atomic<Qt::HANDLE> workThread{nullptr};
    WorkJob job(QStringLiteral("index"), {QStringLiteral("read"), QStringLiteral("write")},
                [&](WorkContext& context) {
                    workThread = QThread::currentThreadId();
                    context.log(QStringLiteral("reading"));
                    for (int i = 0; i <= 10; ++i) context.control().report(i, 10);
                    context.beginStep(1);
                    context.control().report(5, 10);
                    QThread::msleep(150);
                    return QString();
                });
    QList<Qt::HANDLE> signalThreads;
    QList<JobProgress> seen;
    QObject::connect(&job, &Job::progressChanged, [&] {
        signalThreads << QThread::currentThreadId();
        seen << job.progress();
    });
    job.start();
    ASSERT_TRUE(waitForEnd(job));
    EXPECT_EQ(job.state(), JobState::Done);
    EXPECT_NE(workThread.load(), QThread::currentThreadId());
    for (const Qt::HANDLE t : signalThreads) EXPECT_EQ(t, QThread::currentThreadId());
    EXPECT_EQ(job.log(), QStringList{QStringLiteral("reading")});
    const bool sawSecondStep = std::any_of(
        seen.begin(), seen.end(), [](const JobProgress& p) { return p.step == 1 && p.fraction == 0.75; });
    EXPECT_TRUE(sawSecondStep);
}

TEST(WorkJob, AReasonOrAnExceptionIsAFailure) {
    WorkJob reason(QStringLiteral("a"), {},
                   [](WorkContext&) { return QStringLiteral("the film is damaged"); });
    reason.start();
    ASSERT_TRUE(waitForEnd(reason));
    EXPECT_EQ(reason.state(), JobState::Failed);
    EXPECT_EQ(reason.failureReason(), QStringLiteral("the film is damaged"));

    WorkJob thrown(QStringLiteral("b"), {},
                   [](WorkContext&) -> QString { throw std::runtime_error("out of memory"); });
    thrown.start();
    ASSERT_TRUE(waitForEnd(thrown));
    EXPECT_EQ(thrown.state(), JobState::Failed);
    EXPECT_EQ(thrown.failureReason(), QStringLiteral("out of memory"));
}

TEST(WorkJob, ACancelReachesTheWorkThroughItsControl) {
    std::atomic_bool started{false};
    WorkJob job(QStringLiteral("analysis"), {}, [&](WorkContext& context) {
        started = true;
        while (!context.cancelRequested()) QThread::msleep(5);
        return QStringLiteral("stopped half way");  // what a cancelled work says is no failure
    });
    job.start();
    while (!started) QThread::msleep(5);
    job.cancel();
    ASSERT_TRUE(waitForEnd(job));
    EXPECT_EQ(job.state(), JobState::Cancelled);
    EXPECT_TRUE(job.failureReason().isEmpty());
}

TEST(WorkJob, AJobDestroyedWhileRunningStopsItsWork) {
    std::atomic_bool stopped{false};
    {
        WorkJob job(QStringLiteral("render"), {}, [&](WorkContext& context) {
            while (!context.cancelRequested()) QThread::msleep(5);
            stopped = true;
            return QString();
        });
        job.start();
        QThread::msleep(20);
    }
    EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace enc
