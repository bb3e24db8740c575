#include "platform/user_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "platform/registry.h"

namespace enc {

namespace {
// QSettings writes through a temporary file and a rename, so the file is never left half written.
QSettings openSettings() { return QSettings(userSettingsPath(), QSettings::IniFormat); }

QString folderKey(const QString& key) { return QStringLiteral("LastFolders/") + key; }
}  // namespace

QString userSettingsPath() {
    return QFileInfo(Registry::defaultFilePath()).absolutePath() + QStringLiteral("/settings.ini");
}

QString lastFolder(const QString& key) {
    const QString folder = openSettings().value(folderKey(key)).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};
    return folder;
}

void rememberFolderOf(const QString& key, const QString& file) {
    if (key.isEmpty() || file.isEmpty()) return;
    const QString folder = QFileInfo(file).absolutePath();
    QDir().mkpath(QFileInfo(userSettingsPath()).absolutePath());
    QSettings settings = openSettings();
    settings.setValue(folderKey(key), folder);
}

QString makerWebAddress() {
    return openSettings().value(QStringLiteral("Program/WebAddress")).toString().trimmed();
}

}  // namespace enc
