#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace enc {

namespace {

QString& overrideFolder() {
    static QString folder;
    return folder;
}

QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString executableFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

bool usableAsProgramFolder(const QString& folder) {
    const QFileInfo info(folder);
    return QFileInfo(folder + QStringLiteral("/languages")).isDir() && info.isWritable();
}

// Copies files that are not there yet; never overwrites what the user has.
void seedFrom(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QDir(from).relativeFilePath(source);
        if (QFileInfo::exists(target)) continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(source, target);
    }
}

QString installedResources() {
    const QString besideBinary = executableFolder() + QStringLiteral("/../share/encuadrometro");
    if (QFileInfo(besideBinary + QStringLiteral("/languages")).isDir()) return besideBinary;
    return QStringLiteral("/usr/share/encuadrometro");
}

}  // namespace

void setProgramFolder(const QString& folder) { overrideFolder() = folder; }

QString programFolder() {
    if (!overrideFolder().isEmpty()) return withSlash(overrideFolder());
    const QByteArray env = qgetenv("ENCUADROMETRO_HOME");
    if (!env.isEmpty()) return withSlash(QString::fromLocal8Bit(env));
    const QString exeFolder = executableFolder();
    if (usableAsProgramFolder(exeFolder)) return withSlash(exeFolder);

    QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = withSlash(dataHome + QStringLiteral("/encuadrometro"));
    static bool seeded = false;
    if (!seeded) {
        seeded = true;
        QDir().mkpath(folder);
        seedFrom(installedResources(), folder);
    }
    return folder;
}

QString programFile(const QString& name) { return programFolder() + name; }

QString existingPath(const QString& path) {
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    if (!info.exists()) return {};
    return info.canonicalFilePath();
}

}  // namespace enc
