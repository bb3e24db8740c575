#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <array>

class QAction;
class QComboBox;
class QMenu;
class QPlainTextEdit;

namespace enc {
class MainWindowAccess;
struct Forms;

// The main window's language: the "Idioma" menu, lang.acl, and the language pass over the
// windows, keeping the combo box selections across it.
class LanguageSwitch : public QObject {
    Q_OBJECT
public:
    // MAIN_COMBOS: the main window's nine combo boxes whose selections survive a switch, in
    // saved order.
    LanguageSwitch(Forms& forms, MainWindowAccess& main, QMenu* menu, QPlainTextEdit* buffer,
                   QList<QComboBox*> mainCombos);

    // The main window is shown: the first time, the language lang.acl names; afterwards nothing
    // (the language in force stays, the menu changes it).
    void FormShow();
    // The main window closes: the language chosen goes to lang.acl.
    void FormCloseQuery();
    // Reads lang.acl, rebuilds the menu with the choice ticked; returns the file name.
    QString leerlenguaje();

    bool languagePending() const { return languagePending_; }
    QString languageFile() const { return languageFile_; }
    QString languagePath() const { return languagePath_; }

signals:
    // A language file was applied to every window.
    void translated();

private:
    void leer_combos();
    void set_combos();
    void ponerlenguaje(const QString& path);
    void rebuildLanguageMenu();
    void clickmenu(QAction* item);
    QList<QComboBox*> savedCombos() const;

    Forms& forms_;
    MainWindowAccess& main_;
    QMenu* Idioma1;
    QPlainTextEdit* lang;  // line buffer for lang.acl
    QList<QComboBox*> mainCombos_;
    bool languagePending_ = true;
    bool startupLanguageTried_ = false;  // the first showing has read lang.acl, or tried to
    QString languageFile_;
    QString languagePath_;
    std::array<int, 20> savedComboIndexes_{};
    QList<QAction*> languageItems_;
};

}  // namespace enc
