#include "optimizer/profiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/files.h"
#include "platform/paths.h"

namespace enc {

QStringList defaultProfile() {
    QFile file(QStringLiteral(":/Profiles/Default.enp"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return parseProfileText(file.readAll());
}

QStringList newProfileTemplate() {
    QStringList lines;
    for (int k = 0; k < kProfileLines; ++k)
        lines << QStringLiteral("C%1 = clip.filter(s).Resize(XRES,YRES)").arg(k);
    return lines;
}

QString profilesFolder() { return programFile(QStringLiteral("Profiles/")); }

bool seedProfilesFolder(QString* error) {
    const QString folder = profilesFolder();
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    const QString path = folder + kDefaultProfileName;
    if (QFileInfo::exists(path)) return true;
    return writeProfile(path, defaultProfile(), error);
}

QString withEnpExtension(const QString& fileName) {
    if (QFileInfo(fileName).suffix().toLower() == QLatin1String("enp")) return fileName;
    return fileName + QStringLiteral(".enp");
}

QStringList parseProfileText(const QByteArray& bytes) {
    QString text = decodeOutsideText(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

ProfileRead readProfile(const QString& path) {
    ProfileRead read;
    QByteArray bytes;
    if (!readRegularFile(path, kMaxProfileBytes, QStringLiteral("profile"), bytes, &read.error)) return read;
    read.lines = parseProfileText(bytes);
    return read;
}

bool writeProfile(const QString& path, const QStringList& lines, QString* error) {
    return writeLinesAtomically(path, lines, error);
}

QString profileProblem(const QStringList& text) {
    if (text.size() >= kProfileLines) return {};
    return QStringLiteral("The profile holds %1 lines; it needs %2, one for each of C0 to C9.")
        .arg(text.size())
        .arg(kProfileLines);
}

ProfileResolution applyProfileResolution(const QStringList& text, const QString& width,
                                         const QString& height) {
    ProfileResolution r;
    r.text = text;
    r.error = profileProblem(text);
    if (!r.ok()) return r;
    const QString size = width + QLatin1Char(',') + height;
    for (int k = 0; k < kProfileLines; ++k) r.text[k].replace(kProfilePlaceholder, size, Qt::CaseInsensitive);
    return r;
}

}  // namespace enc
