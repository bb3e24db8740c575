// The translation pass: applies a window's section of a language file to its controls, found
// by objectName.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QWidget>

#include "lang/language.h"
#include "ui/translate_form.h"
#include "ui/widget_text.h"

namespace enc {

namespace {

// Memo lines use this default to tell a missing key from an empty value.
const QString missingLine = QStringLiteral("fsdef");

bool isOwnNamed(const QObject* object) {
    const QString name = object->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// Another window parented to this one (a dialog, a combo box's popup) is not one of its
// components; menus are, as they hold the window's menu items.
bool isSeparateWindow(const QObject* object) {
    if (!object->isWidgetType() || qobject_cast<const QMenu*>(object)) return false;
    return static_cast<const QWidget*>(object)->isWindow();
}

void collectDescendants(QObject* parent, QList<QObject*>& out, QSet<QObject*>& seen) {
    for (QObject* child : parent->children()) {
        if (isSeparateWindow(child)) continue;
        if (isOwnNamed(child) && !seen.contains(child)) {
            seen.insert(child);
            out << child;
        }
        collectDescendants(child, out, seen);
    }
}

void addKey(std::vector<TranslationKey>& keys, const QString& key, TranslationKeyKind kind,
            QObject* component, int index = -1) {
    keys.push_back({key, kind, component, index});
}

void addComponentKeys(std::vector<TranslationKey>& keys, const QString& section, QObject* component) {
    const QString prefix = section + QLatin1Char('.') + component->objectName() + QLatin1Char('.');
    if (hasCaption(component))
        addKey(keys, prefix + QLatin1String("Caption"), TranslationKeyKind::Caption, component);
    if (hasHint(component)) addKey(keys, prefix + QLatin1String("Hint"), TranslationKeyKind::Hint, component);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(component)) {
        const int lines = memoLineCount(memo);
        for (int i = 0; i < lines; ++i)
            addKey(keys, prefix + QStringLiteral("lines[%1]").arg(i), TranslationKeyKind::MemoLine, component,
                   i);
    }
    if (auto* box = qobject_cast<QComboBox*>(component)) {
        for (int i = 0; i < box->count(); ++i)
            addKey(keys, prefix + QStringLiteral("items[%1]").arg(i), TranslationKeyKind::ComboItem,
                   component, i);
        addKey(keys, prefix + QLatin1String("text"), TranslationKeyKind::ComboText, component);
    }
    if (qobject_cast<FileDialogSpec*>(component))
        addKey(keys, prefix + QLatin1String("Filter"), TranslationKeyKind::Filter, component);
}

void applyKey(const TranslationKey& key, const LanguageFile& file, const QString& section) {
    if (key.kind == TranslationKeyKind::MemoLine) {
        const QString line = file.value(section, key.key, missingLine);
        if (line != missingLine) setMemoLine(static_cast<QPlainTextEdit*>(key.component), key.index, line);
        return;
    }
    const QString text = file.value(section, key.key);
    if (text.isEmpty()) return;
    switch (key.kind) {
    case TranslationKeyKind::WindowCaption: static_cast<QWidget*>(key.component)->setWindowTitle(text); break;
    case TranslationKeyKind::Caption: setCaption(key.component, text); break;
    case TranslationKeyKind::Hint: setHint(key.component, text); break;
    case TranslationKeyKind::ComboItem:
        setComboItem(static_cast<QComboBox*>(key.component), key.index, text);
        break;
    case TranslationKeyKind::ComboText: setComboText(static_cast<QComboBox*>(key.component), text); break;
    case TranslationKeyKind::Filter: static_cast<FileDialogSpec*>(key.component)->setFilter(text); break;
    case TranslationKeyKind::MemoLine: break;
    }
}

}  // namespace

QList<QObject*> translatableComponents(QWidget* window) {
    QList<QObject*> components;
    if (!window) return components;
    QSet<QObject*> seen;
    collectDescendants(window, components, seen);
    // Actions shown in the window's menus but parented elsewhere still belong to it.
    QList<QWidget*> widgets{window};
    for (QObject* component : std::as_const(components))
        if (component->isWidgetType()) widgets << static_cast<QWidget*>(component);
    for (QWidget* widget : std::as_const(widgets))
        for (QAction* action : widget->actions())
            if (isOwnNamed(action) && !seen.contains(action)) {
                seen.insert(action);
                components << action;
            }
    return components;
}

std::vector<TranslationKey> translationKeys(QWidget* window, const QString& section) {
    std::vector<TranslationKey> keys;
    if (!window) return keys;
    addKey(keys, section + QLatin1String(".Caption"), TranslationKeyKind::WindowCaption, window);
    for (QObject* component : translatableComponents(window)) addComponentKeys(keys, section, component);
    return keys;
}

QStringList translatableKeys(QWidget* window, const QString& section) {
    QStringList names;
    for (const TranslationKey& key : translationKeys(window, section)) names << key.key;
    return names;
}

void translateForm(QWidget* window, const LanguageFile& file, const QString& section) {
    // The keys are listed before anything changes, so the pass sees the lines and items the
    // window had when it started.
    for (const TranslationKey& key : translationKeys(window, section)) applyKey(key, file, section);
}

void translateForm(QWidget* window, const LanguageFile& file) {
    if (window) translateForm(window, file, window->objectName());
}

}  // namespace enc
