// encuadrometro-cli queue add SCRIPT.avs -o OUT.avi [--settings FILE] | list | run | remove N
// The encode queue without a window: the same file and the same jobs as the program's queue
// window. "add" takes a copy of the codec settings (the user's, or those of FILE) that the encode
// keeps; "run" encodes the waiting ones in order with progress on stderr and answers 0 when every
// encode of the queue has succeeded, 1 otherwise. An interrupted run (a signal, or a kill) leaves
// the encode it was on waiting, and the next run starts it again.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "commands.h"
#include "jobs/encode_queue.h"
#include "jobs/queue_runner.h"
#include "options.h"
#include "platform/registry.h"
#include "platform/stop_signals.h"
#include "platform/terminal_progress.h"
#include "script/avs2avi_command.h"

namespace {

using cli::BadOption;

const char* const kUsage =
    "usage: encuadrometro-cli queue add SCRIPT.avs -o OUT.avi [--settings FILE] | list | run | remove N";

int failure(const QString& why) {
    std::fprintf(stderr, "queue: %s\n", qPrintable(why));
    return 1;
}

// The queue, owned by this process; a queue another process holds is refused.
bool openOwned(enc::EncodeQueue& queue, bool needOwner) {
    QString error;
    if (!queue.open(&error)) {
        failure(error);
        return false;
    }
    if (needOwner && queue.isReadOnly()) {
        failure(
            QStringLiteral("the queue is in use by another instance of the program (%1); nothing is changed")
                .arg(queue.folder()));
        return false;
    }
    return true;
}

int runAdd(const QStringList& args) {
    QStringList words;
    for (const QString& a : args) words << (a == QLatin1String("-o") ? QStringLiteral("--output") : a);
    QStringList positional;
    const auto o =
        cli::parseOptions(words, {QStringLiteral("--output"), QStringLiteral("--settings")}, {}, &positional);
    if (positional.size() != 1) throw BadOption{QStringLiteral("SCRIPT"), QString::fromLatin1(kUsage)};
    enc::EncodeRequest request;
    request.scriptPath = positional.front();
    request.outputPath = cli::required(o, QStringLiteral("--output"));
    if (request.outputPath.isEmpty())
        throw BadOption{QStringLiteral("-o"), QStringLiteral("needs a file name")};
    request.outputPath = enc::withAviExtension(request.outputPath);
    request.settingsFile = o.value(QStringLiteral("--settings"));
    if (const QString why = enc::whyNotARegularFile(request.scriptPath); !why.isEmpty())
        throw BadOption{request.scriptPath, why};
    if (!request.settingsFile.isEmpty())
        if (const QString why = enc::whyNotARegularFile(request.settingsFile); !why.isEmpty())
            throw BadOption{QStringLiteral("--settings"), request.settingsFile + QStringLiteral(": ") + why};
    if (QFileInfo(request.outputPath).isDir())
        throw BadOption{QStringLiteral("-o"), request.outputPath + QStringLiteral(" is a folder")};

    enc::Registry& user = enc::Registry::user();
    if (request.settingsFile.isEmpty() && !user.loadMessage().isEmpty()) return failure(user.loadMessage());
    enc::EncodeQueue queue;
    if (!openOwned(queue, true)) return 1;
    QString error;
    const auto index = queue.add(request, user, &error);
    if (!index) return failure(error);
    std::printf("job=%d\n", *index + 1);
    return 0;
}

void printEncode(int index, const enc::QueuedEncode& e) {
    QString line = QStringLiteral("job=%1 state=%2 script=%3 output=%4")
                       .arg(index + 1)
                       .arg(enc::jobStateName(e.state), e.scriptPath, e.outputPath);
    if (e.state == enc::JobState::Done) line += QStringLiteral(" bytes=%1").arg(e.outputBytes);
    if (e.state == enc::JobState::Failed)
        line +=
            QStringLiteral(" reason=") + QString(e.reason).replace(QLatin1Char('\n'), QStringLiteral(" / "));
    std::printf("%s\n", qPrintable(line));
}

int runList(const QStringList& args) {
    cli::parseOptions(args, {}, {});
    enc::EncodeQueue queue;
    if (!openOwned(queue, false)) return 1;
    for (int i = 0; i < queue.size(); ++i) printEncode(i, queue.encodes()[i]);
    return 0;
}

int runRemove(const QStringList& args) {
    QStringList positional;
    cli::parseOptions(args, {}, {}, &positional);
    if (positional.size() != 1) throw BadOption{QStringLiteral("N"), QString::fromLatin1(kUsage)};
    const auto n = cli::wholeNumber(QStringLiteral("N"), positional.front(), 1, 1000000);
    enc::EncodeQueue queue;
    if (!openOwned(queue, true)) return 1;
    if (n > queue.size())
        throw BadOption{QStringLiteral("N"), QStringLiteral("the queue has %1 encodes").arg(queue.size())};
    QString error;
    if (!queue.remove(static_cast<int>(n - 1), &error)) return failure(error);
    return 0;
}

QString progressText(const enc::Job& job, int number, int count) {
    const enc::JobProgress& p = job.progress();
    QString text = QStringLiteral("job %1/%2 %3: %4%")
                       .arg(number)
                       .arg(count)
                       .arg(job.title())
                       .arg(static_cast<int>(p.fraction * 100));
    if (p.fps > 0) text += QStringLiteral(" %1 fps").arg(p.fps, 0, 'f', 1);
    if (p.secondsLeft)
        text += QStringLiteral(" %1 left").arg(enc::clockText(static_cast<double>(*p.secondsLeft)));
    return text;
}

int runRun(const QStringList& args) {
    cli::parseOptions(args, {}, {});
    enc::installStopSignals("queue: interrupted\n", 1);
    enc::EncodeQueue queue;
    if (!openOwned(queue, true)) return 1;
    if (queue.interruptedAtOpen() > 0)
        std::fprintf(stderr, "queue: %d interrupted encode(s) start again\n", queue.interruptedAtOpen());
    enc::QueueRunner runner(queue);
    enc::TerminalProgress terminal;
    enc::beginStoppableWork();
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &runner, [&] {
        if (enc::stopRequested()) {
            stopPoll.stop();
            runner.stopAndRequeue();
        }
    });
    stopPoll.start(100);
    const auto number = [&](const QString& id) { return queue.indexOf(id) + 1; };
    QObject::connect(&runner, &enc::QueueRunner::encodeStarted, &runner, [&](const QString& id) {
        enc::ProcessJob* job = runner.currentJob();
        std::fprintf(stderr, "job %d/%d %s: started\n", number(id), queue.size(), qPrintable(job->title()));
        QObject::connect(job, &enc::Job::progressChanged, job,
                         [&, job, id] { terminal.show(progressText(*job, number(id), queue.size())); });
    });
    QObject::connect(&runner, &enc::QueueRunner::encodeEnded, &runner, [&](const QString& id) {
        terminal.finish();
        const int i = queue.indexOf(id);
        if (i < 0) return;
        const enc::QueuedEncode& e = queue.encodes()[i];
        QString line = QStringLiteral("job %1/%2 %3: %4")
                           .arg(i + 1)
                           .arg(queue.size())
                           .arg(QFileInfo(e.outputPath).fileName(), enc::jobStateName(e.state));
        if (e.state == enc::JobState::Failed) line += QStringLiteral(": ") + e.reason;
        std::fprintf(stderr, "%s\n", qPrintable(line));
    });
    QObject::connect(&runner, &enc::QueueRunner::stopped, &runner, [] { QCoreApplication::exit(0); });
    runner.start();
    QCoreApplication::exec();
    if (!runner.error().isEmpty()) failure(runner.error());
    const enc::QueueSummary s = enc::summarizeQueue(queue.encodes());
    std::printf("done=%d failed=%d cancelled=%d waiting=%d\n", s.done, s.failed, s.cancelled, s.waiting);
    return s.allSucceeded() && runner.error().isEmpty() ? 0 : 1;
}

}  // namespace

namespace cli {

int runQueue(const QStringList& args) {
    try {
        if (args.isEmpty()) throw BadOption{QStringLiteral("queue"), QString::fromLatin1(kUsage)};
        const QString verb = args.front();
        const QStringList rest = args.mid(1);
        if (verb == QLatin1String("add")) return runAdd(rest);
        if (verb == QLatin1String("list")) return runList(rest);
        if (verb == QLatin1String("run")) return runRun(rest);
        if (verb == QLatin1String("remove")) return runRemove(rest);
        throw BadOption{verb, QStringLiteral("unknown; ") + QString::fromLatin1(kUsage)};
    } catch (const BadOption& bad) {
        return reportBadOption(bad);
    }
}

}  // namespace cli
