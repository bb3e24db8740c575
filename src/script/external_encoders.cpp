#include "script/external_encoders.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/files.h"
#include "platform/paths.h"

namespace enc {

QString encodersFilePath() { return programFile(QStringLiteral("encoders.acl")); }

EncoderPaths readEncoderPaths() {
    bool ok = false;
    const QStringList lines = readTextLines(encodersFilePath(), &ok);
    EncoderPaths paths;
    if (!ok) return paths;
    paths.virtualDubMod = lines.value(0);
    paths.virtualDub = lines.value(1);
    return paths;
}

bool writeEncoderPaths(const EncoderPaths& paths, QString* error) {
    return writeLinesAtomically(encodersFilePath(), {paths.virtualDubMod, paths.virtualDub}, error);
}

QString virtualDubCommandLine(const QString& executable, const QString& script) {
    return QLatin1Char('"') + executable + QStringLiteral("\" \"") + script + QLatin1Char('"');
}

namespace {

// Wine shows the root folder as drive Z:.
QString wineWindowsPath(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return QStringLiteral("Z:") +
           QDir::toNativeSeparators(absolute).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

}  // namespace

DetachedCommand encoderCommand(const QString& executable, const QString& script, const QString& wine) {
    if (!wine.isEmpty() && executable.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return {wine, {executable, wineWindowsPath(script)}};
    return {executable, {script}};
}

QString wineOnPath() { return QStandardPaths::findExecutable(QStringLiteral("wine")); }

bool startDetached(const DetachedCommand& command, QString* error) {
    if (QProcess::startDetached(command.program, command.arguments)) return true;
    if (error) *error = QStringLiteral("Cannot start \"%1\".").arg(command.program);
    return false;
}

}  // namespace enc
