#include "tool_run.h"

#include <QProcess>

#include "test_support.h"

namespace enc::test {

ToolRun runTool(const QString& tool, const QStringList& args, const ToolRunOptions& options) {
    QProcess process;
    if (!options.environment.isEmpty()) process.setProcessEnvironment(options.environment);
    if (!options.workingDirectory.isEmpty()) process.setWorkingDirectory(options.workingDirectory);
    process.start(binary(tool), args);
    if (!process.waitForStarted()) return {-1, {}, QStringLiteral("did not start")};
    if (options.terminateAfterMs >= 0) {
        process.waitForReadyRead(options.terminateAfterMs);
        process.terminate();
    }
    if (!process.waitForFinished(options.timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, QStringLiteral("still running after %1 s").arg(options.timeoutMs / 1000)};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace enc::test
