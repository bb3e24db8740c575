#include "optimizer/run_codec_settings.h"

#include <QDir>

#include "platform/paths.h"
#include "xvid/xvid_settings.h"

namespace enc {

namespace {

void copyKey(const RegKey& from, Registry& to, const QString& path) {
    to.createKey(RegRoot::CurrentUser, path);
    for (const QString& name : from.valueNames())
        to.setValue(RegRoot::CurrentUser, path, name, *from.value(name));
    for (const QString& name : from.subkeyNames())
        copyKey(*from.subkey(name), to, path + QLatin1Char('\\') + name);
}

}  // namespace

void copyCodecSettings(const Registry& user, Registry& to) {
    const Registry::Batch batch(to);
    if (const RegKey* key = user.key(RegRoot::CurrentUser, kXvidKeyPath)) copyKey(*key, to, kXvidKeyPath);
    if (const auto generation = user.value(RegRoot::CurrentUser, kOwnKeyPath, kGenerationValueName))
        to.setValue(RegRoot::CurrentUser, kOwnKeyPath, kGenerationValueName, *generation);
    // Written even when the user's store holds nothing, so our avs2avi always finds the file.
    to.createKey(RegRoot::CurrentUser, kOwnKeyPath);
}

RunCodecSettings::RunCodecSettings(const Registry& user)
    : folder_(QDir::tempPath() + QStringLiteral("/encuadrometro-codec-XXXXXX")) {
    const QString path = folder_.isValid() ? folder_.filePath(QStringLiteral("codec.reg"))
                                           : QStringLiteral("/nonexistent/codec.reg");
    settings_ = std::make_unique<Registry>(path);
    if (!folder_.isValid()) {
        error_ = QStringLiteral("no private copy of the codec settings can be made: %1")
                     .arg(folder_.errorString());
        return;
    }
    copyCodecSettings(user, *settings_);
    if (!settings_->saveError().isEmpty())
        error_ = QStringLiteral("the private copy of the codec settings cannot be written: %1")
                     .arg(settings_->saveError());
}

QStringList RunCodecSettings::avs2aviArguments() const { return {QStringLiteral("-l"), filePath()}; }

bool WorkFilesLock::lock(const QString& kind, QString* error) {
    const QString path = programFile(kind + QStringLiteral(".lock"));
    if (lock_.tryLock(path, error)) return true;
    if (error && lock_.busy())
        *error = QStringLiteral("another run is using the work files %1.* in %2; wait for it to end")
                     .arg(kind, QDir::toNativeSeparators(programFolder()));
    return false;
}

}  // namespace enc
