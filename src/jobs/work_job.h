#pragma once
// A job whose work is a function of the program's own (indexing a film, analysing statistics,
// rendering frames), run on a thread of its own. The work reports progress and asks whether to
// stop through a WorkControl, and may write log lines; what it reports reaches the job's owner
// through its event loop, at most a few times a second.
#include <QElapsedTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "jobs/job.h"
#include "platform/work_control.h"

namespace enc {

// What the work sees of its job.
class WorkContext {
public:
    virtual ~WorkContext() = default;
    // Progress of the current step as (items done, items in all), and the question whether to stop.
    virtual const WorkControl& control() const = 0;
    // Moves on to step INDEX of the job's steps (the first is current at the start).
    virtual void beginStep(int index) = 0;
    virtual void log(const QString& line) = 0;
    bool cancelRequested() const { return control().cancelRequested(); }
};

// The work: returns why it failed, empty when it succeeded. A work that returns after a cancel was
// asked ends the job cancelled; one that throws ends it failed with the exception's text.
using Work = std::function<QString(WorkContext& context)>;

class WorkJob : public Job {
    Q_OBJECT
public:
    WorkJob(QString title, QStringList steps, Work work, QObject* parent = nullptr);
    // A running work is asked to stop and waited for.
    ~WorkJob() override;

protected:
    void begin() override;
    void stopWork() override;

private:
    class Context;
    void run();
    // On the owner's thread: shows what the worker reported since the last delivery.
    void deliver();
    void workEnded(const QString& reason, bool threw);

    Work work_;
    std::unique_ptr<Context> context_;
    std::atomic_bool stop_{false};
    std::thread thread_;
};

}  // namespace enc
