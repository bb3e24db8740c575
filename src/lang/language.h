#pragma once
// The language in force: the current language file, message lookup and the translation pass
// over a window's controls.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "lang/language_file.h"

class QObject;
class QWidget;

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

// --- Translation pass ------------------------------------------------------------------------

// Components of WINDOW the pass looks at, in order: named descendants in creation order (QObject
// children, depth first; Qt's own "qt_" objects are passed through, and other windows parented
// to WINDOW are left out, except menus), then named actions that are attached to those widgets
// (menus, menu bars) but parented elsewhere.
QList<QObject*> translatableComponents(QWidget* window);

enum class TranslationKeyKind {
    WindowCaption,  // W.Caption
    Caption,        // W.C.Caption
    Hint,           // W.C.Hint
    MemoLine,       // W.C.lines[i]
    ComboItem,      // W.C.items[i]
    ComboText,      // W.C.text
    Filter,         // W.C.Filter (FileDialogSpec)
};
struct TranslationKey {
    QString key;  // full key, e.g. "Form1.ComboBox2.items[1]"
    TranslationKeyKind kind;
    QObject* component;  // the window for WindowCaption
    int index;           // line or item index, otherwise -1
};

// Every key the pass looks up for WINDOW, in the order it looks them up. W (the key prefix) is
// SECTION. Hint keys are listed for every component that can show a hint.
std::vector<TranslationKey> translationKeys(QWidget* window, const QString& section);
QStringList translatableKeys(QWidget* window, const QString& section);

// Applies section SECTION of FILE to WINDOW:
//  - W.Caption, W.C.Caption, W.C.Hint, W.C.items[i], W.C.text and W.C.Filter replace the text
//    only when the file gives a non-empty value;
//  - W.C.lines[i] replaces line i whenever the key is present, even empty (a value of literally
//    "fsdef" counts as missing);
//  - only existing memo lines and combo items are replaced; replacing an item clears the box's
//    selection (callers save and restore selections around the pass).
void translateForm(QWidget* window, const LanguageFile& file, const QString& section);
// The same with SECTION = the window's objectName ("Form1" ...).
void translateForm(QWidget* window, const LanguageFile& file);

}  // namespace enc
