#pragma once
// Runs one of our command-line tools from the build's bin folder as a user would, and keeps what it
// said: exit status (-1 when it crashed, was killed or hung), standard output and error.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <utility>

namespace enc::test {

struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

struct ToolRunOptions {
    ToolRunOptions(QProcessEnvironment env = {}, QString folder = {}, int terminateAfter = -1,
                   int timeout = 300000)
        : environment(std::move(env)),
          workingDirectory(std::move(folder)),
          terminateAfterMs(terminateAfter),
          timeoutMs(timeout) {}
    QProcessEnvironment environment;  // empty: the test's own
    QString workingDirectory;         // empty: the test's own
    int terminateAfterMs;             // >= 0: SIGTERM once the tool has written something or this long passed
    int timeoutMs;                    // then the tool is killed and the run says so in err
};

ToolRun runTool(const QString& tool, const QStringList& args, const ToolRunOptions& options = {});

}  // namespace enc::test
