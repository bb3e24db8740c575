#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "lang/language_file.h"

class QObject;
class QWidget;

namespace enc {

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
