#pragma once
// The snapshot of the XviD codec's settings: taken before a run overwrites them with its own
// values, given back afterwards. The snapshot is the REGEDIT4 export of the whole key, kept in
// the program folder as "temp.xvs".
#include <QString>
#include <functional>

#include "platform/registry.h"
#include "xvid/xvid_settings.h"

namespace enc {

// programFolder() + "temp.xvs".
QString snapshotPath();

// Told to the user when the codec's key does not exist yet (caption "Info").
QString codecNotConfiguredText();
QString codecNotConfiguredCaption();

// Takes the snapshot. When the key does not exist, KEYMISSING runs first with the notice text:
// the window shows it and opens the codec settings dialog, which writes the key. Answers the
// notice text (empty when the key existed); the snapshot is written in both cases unless the
// file cannot be created, which is silent.
QString CopiaReg(Registry& registry, const std::function<void(const QString& notice)>& keyMissing = {});

// Imports the snapshot synchronously, then deletes the file. False (nothing changed, file kept)
// when there is no snapshot or it is not REGEDIT4 text.
bool ImportarClave(Registry& registry);

// Gives the settings back: deletes the key with its subkeys and imports the snapshot. Without a
// readable snapshot nothing is deleted and the answer is false.
bool RestaurarReg(Registry& registry);

}  // namespace enc
