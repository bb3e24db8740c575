#include "platform/power_off.h"

#include <QCoreApplication>
#include <QProcess>

namespace enc {

namespace {

// The command is handed to the system and returns at once; a stuck one must not keep the
// program alive for long.
constexpr int kPowerOffWaitMs = 15000;

std::function<void()>& programEndHandler() {
    static std::function<void()> handler;
    return handler;
}

}  // namespace

QStringList powerOffCommand() {
    const QString setting = QString::fromLocal8Bit(qgetenv("ENCUADROMETRO_POWEROFF"));
    if (!setting.trimmed().isEmpty()) {
        const QStringList words = QProcess::splitCommand(setting);
        if (!words.isEmpty()) return words;
    }
    return {QStringLiteral("systemctl"), QStringLiteral("poweroff")};
}

bool requestPowerOff() {
    QStringList command = powerOffCommand();
    const QString program = command.takeFirst();
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, command, QIODevice::ReadOnly);
    if (!process.waitForStarted()) return false;
    if (!process.waitForFinished(kPowerOffWaitMs)) return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void endProgramNow() {
    if (programEndHandler()) {
        programEndHandler()();
        return;
    }
    QCoreApplication::exit(0);
}

void setProgramEndHandler(std::function<void()> handler) { programEndHandler() = std::move(handler); }

}  // namespace enc
