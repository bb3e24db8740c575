#pragma once
// The language in force: the current language file and message lookup.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "lang/language_file.h"

namespace enc {

// --- Opening and the current file ----------------------------------------------------------

// Full name of a language file given relative to the program folder. The Windows form
// "languages\\Spanish.ini" is accepted: backslashes become '/'.
QString languageFileFullPath(const QString& relativePath);
// Opens the language file at RELATIVEPATH (see above) if it exists; nullopt otherwise.
std::optional<LanguageFile> openLanguageFile(const QString& relativePath);

// The language file in force, or null when there is none (at start and after a failed switch).
// Setting one replaces and releases the previous one.
const LanguageFile* currentLanguageFile();
void setCurrentLanguageFile(LanguageFile file);
void clearCurrentLanguageFile();

// --- Language menu and the remembered choice (plain helpers for the main window) ----------

// Folder, relative to the program folder, that holds the language files.
inline constexpr QLatin1String languagesFolder("languages");
// Names of the files in the languages folder ending in ".ini" (lower case, as the menu opens
// them again by that name), in the order the file system lists them.
QStringList languageFileNames();
// "languages\" + FILENAME: the relative path the main window keeps and opens.
QString languagePathFor(const QString& fileName);
// Menu caption of a language file: "Español" for exactly "Spanish.ini", otherwise the file name
// without its last four characters (the extension).
QString languageMenuCaption(const QString& fileName);
// Caption of the menu item to tick for the remembered file name: the name without its last four
// characters, or "Español" when that stem is "Spanish".
QString languageCaptionForChoice(const QString& fileName);
// The file name a menu caption stands for: accelerator markers removed, "Español" read as
// "Spanish", then ".ini" appended.
QString languageFileNameFromCaption(const QString& caption);
// A caption without its accelerator markers: "&&" stays as one '&', other '&' are dropped.
QString withoutAccelerators(const QString& caption);

// The remembered language: the first line of "lang.acl" in the program folder; nullopt when the
// file is missing or unreadable.
std::optional<QString> readLanguageChoice();
// Writes FILENAME followed by CR LF as the whole of "lang.acl" (atomically).
bool writeLanguageChoice(const QString& fileName, QString* error = nullptr);

// --- Messages -------------------------------------------------------------------------------

// Section of the language file that holds the messages.
inline constexpr QLatin1String messageSection("Misc");
// Marker that stands for a line break in a message.
inline constexpr QLatin1String lineBreakMarker("*|*");

// The text of message KEY (e.g. "M04") from section Misc of the current language file, with
// each "*|*" turned into CR LF (see expandLineBreakMarkers). With no file in force, DEFAULTTEXT;
// with a file in force but no such key, an empty text.
QString messageText(const QString& key, const QString& defaultText = QString());

// The line-break rule of messages, on a raw value:
//  - no marker: the value unchanged;
//  - otherwise the pieces before each marker are joined by CR LF, except that empty pieces at
//    the very start are dropped, and the last piece (after the last marker) is always preceded
//    by one CR LF.
// So "a*|*b" gives "a\r\nb", "a*|**|*b" gives "a\r\n\r\nb", "*|*word" gives "\r\nword" and
// "*|*a*|*b" gives "a\r\nb".
QString expandLineBreakMarkers(const QString& value);

}  // namespace enc
