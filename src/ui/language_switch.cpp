/*
 * Applies a language to the translated windows and keeps the combo box selections across the
 * change. At the first showing the path runs from leerlenguaje to ponerlenguaje to set_combos; a
 * menu click first stores the selections with leer_combos, then takes the same two last steps.
 * Both runs share savedComboIndexes_, whose slots follow the order of savedCombos, and
 * languagePending_, which stays true until set_combos has run once. Closing the window writes the
 * last applied file name back to lang.acl.
 */
#include "ui/language_switch.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTranslator>
#include <memory>
#include <stdexcept>

#include "lang/language.h"
#include "platform/paths.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/main_window_access.h"
#include "ui/translate_form.h"
#include "ui/widget_text.h"

namespace enc {

namespace {
// "languages\\": the prefix of the language paths the window keeps.
const int kLanguagesPrefixLength = 10;
}  // namespace

// The twenty starting indexes are what set_combos selects at the first showing, before anything
// was read from the boxes. The first nine belong to the main window's boxes, the rest to the other
// windows in savedCombos order: slot 9 is Form5's box with -1, no selection, and slot 14 is
// Form8's ComboBox2 with 4.
LanguageSwitch::LanguageSwitch(Forms& forms, MainWindowAccess& main, QMenu* menu, QPlainTextEdit* buffer,
                               QList<QComboBox*> mainCombos)
    : QObject(main.mainWidget()),
      forms_(forms),
      main_(main),
      Idioma1(menu),
      lang(buffer),
      mainCombos_(std::move(mainCombos)),
      savedComboIndexes_{-1, -1, -1, -1, 1, 1, -1, 4, 3, -1, 0, 0, 0, 0, 4, 0, 1, 0, 4, -1} {}

void LanguageSwitch::FormShow() {
    // Only the first showing reads lang.acl and applies its language. The window is shown again
    // after every encode and dialog with the language still in force; reading and applying it
    // each time would say a missing lang.acl or language file again at every return.
    if (startupLanguageTried_) return;
    // Set before the reading, which can throw; set afterwards, a failed first try would be
    // repeated at the next showing.
    startupLanguageTried_ = true;
    const QString name = leerlenguaje();
    ponerlenguaje(languagePathFor(name));
    set_combos();
}

// A box's position here is its index into savedComboIndexes_. A box added or moved needs its
// starting value moved too, and the total must stay within the array's 20.
QList<QComboBox*> LanguageSwitch::savedCombos() const {
    return mainCombos_ +
           QList<QComboBox*>{forms_.Form5->ComboBox1,  forms_.Form13->ComboBox1, forms_.Form13->ComboBox2,
                             forms_.Form13->ComboBox3, forms_.Form8->ComboBox1,  forms_.Form8->ComboBox2,
                             forms_.Form8->ComboBox3,  forms_.Form2->ComboBox1,  forms_.Form2->ComboBox2,
                             forms_.Form2->ComboBox3,  forms_.Form2->ComboBox4};
}

void LanguageSwitch::FormCloseQuery() {
    lang->clear();
    lang->appendPlainText(languageFile_);
    QString error;
    if (!writeLanguageChoice(languageFile_, &error))
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(programFile(QStringLiteral("lang.acl")), error)
                                     .toStdString());
}

// ---------------------------------------------------------------------------------------------
// Combo selections around a language pass

void LanguageSwitch::leer_combos() {
    const auto combos = savedCombos();
    for (int i = 0; i < combos.size(); ++i)
        savedComboIndexes_[static_cast<size_t>(i)] = combos[i]->currentIndex();
}

void LanguageSwitch::set_combos() {
    const auto combos = savedCombos();
    for (int i = 0; i < combos.size(); ++i)
        combos[i]->setCurrentIndex(savedComboIndexes_[static_cast<size_t>(i)]);
    // Skipped on the very first pass. Later passes rewrite the visible text of each main box from
    // its selected item; a box at -1 has no item and is left alone.
    if (!languagePending_) {
        for (QComboBox* box : mainCombos_)
            if (box->currentIndex() >= 0) setComboText(box, box->itemText(box->currentIndex()));
    }
    languagePending_ = false;
}

// ---------------------------------------------------------------------------------------------
// Languages

namespace {

// The language a language file speaks, from its name ("Spanish.ini" speaks Spanish).
QString languageCodeOf(const QString& fileBaseName) {
    for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
        const auto language = static_cast<QLocale::Language>(l);
        if (QLocale::languageToString(language).compare(fileBaseName, Qt::CaseInsensitive) == 0)
            return QLocale::languageToCode(language);
    }
    return {};
}

// Qt's own dialogs and standard buttons speak the language in use: its translations, when the
// system has them for that language, replace the ones installed before.
void useQtTranslations(const QString& languageFileBaseName) {
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QString code = languageCodeOf(languageFileBaseName);
    if (code.isEmpty()) return;
    auto translator = std::make_unique<QTranslator>();
    // "qt_xx" is the whole of Qt for that language (for some, a catalogue of the module files).
    if (!translator->load(QLocale(code), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    // installTranslator does not take ownership: the pointer kept here lets the next call remove
    // and delete this one. Had loading failed, the unique_ptr would have freed it.
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
}

}  // namespace

void LanguageSwitch::ponerlenguaje(const QString& path) {
    auto file = openLanguageFile(path);
    if (!file) {
        showMessage(MessageKind::Box, messageText(QStringLiteral("M10")), QStringLiteral("Error"),
                    main_.mainWidget());
        clearCurrentLanguageFile();
        return;
    }
    setCurrentLanguageFile(std::move(*file));
    useQtTranslations(QFileInfo(path.mid(kLanguagesPrefixLength)).completeBaseName());
    for (QWidget* window : forms_.translatedWindows()) translateForm(window, *currentLanguageFile());
    languageFile_ = path.mid(kLanguagesPrefixLength);
    emit translated();
}

void LanguageSwitch::rebuildLanguageMenu() {
    for (QAction* item : languageItems_) {
        Idioma1->removeAction(item);
        delete item;
    }
    languageItems_.clear();
    for (const QString& name : languageFileNames()) {
        auto* item = new QAction(languageMenuCaption(name), this);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this,
                [this, item] { main_.runEvent([this, item] { clickmenu(item); }); });
        Idioma1->addAction(item);
        languageItems_ << item;
    }
}

QString LanguageSwitch::leerlenguaje() {
    rebuildLanguageMenu();
    lang->clear();
    const auto name = readLanguageChoice();
    if (!name)
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". No such file or directory")
                                     .arg(programFile(QStringLiteral("lang.acl")))
                                     .toStdString());
    lang->appendPlainText(*name);
    languagePath_ = languagePathFor(*name);
    const QString tick = languageCaptionForChoice(*name);
    for (QAction* item : languageItems_) item->setChecked(withoutAccelerators(item->text()) == tick);
    return *name;
}

void LanguageSwitch::clickmenu(QAction* item) {
    for (QAction* other : languageItems_) other->setChecked(false);
    // A click toggles a checkable action, so choosing the language already ticked would untick it
    // without this.
    item->setChecked(true);
    languagePath_ = languagePathFor(languageFileNameFromCaption(item->text()));
    // Still pending here means the startup pass did not get as far as set_combos; the starting
    // indexes are then used, not what the boxes hold.
    if (!languagePending_) leer_combos();
    ponerlenguaje(languagePath_);
    set_combos();
    const auto combos = savedCombos();
    // The main window's boxes once more, after all twenty: a selection handler run by set_combos
    // may have changed one of them.
    for (int i = 0; i < 9; ++i) combos[i]->setCurrentIndex(savedComboIndexes_[static_cast<size_t>(i)]);
}

}  // namespace enc
