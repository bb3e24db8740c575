#pragma once
// The program's own small settings (the folders the file dialogs last showed, the maker's web
// address), kept in "settings.ini" beside the registry store, so a user finds both in
// $XDG_CONFIG_HOME/encuadrometro/ and a test that moves the store moves these too.
#include <QString>

namespace enc {

// Path of the settings file.
QString userSettingsPath();

// The folder the dialog named KEY showed last; empty when none was remembered or the folder is gone.
QString lastFolder(const QString& key);
// Remembers the folder of FILE for the dialog named KEY.
void rememberFolderOf(const QString& key, const QString& file);

// The maker's web address shown under "Realizado por:"; empty (the default) shows no link.
QString makerWebAddress();

}  // namespace enc
