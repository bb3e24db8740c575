#pragma once
// Window tests drive the main window through its controls; this reads (and, to fake an open film,
// writes) the state behind them. The main window names it as its one friend.
#include "ui/film_index_window.h"
#include "ui/language_switch.h"
#include "ui/main_window.h"

namespace enc::test {

struct MainWindowProbe {
    TForm1* window = nullptr;
    MainControls* ui = nullptr;  // the "Datos" page, the menus, the file dialogs
    PreviewPage* preview = nullptr;
    AdvancedSizePanel* advanced = nullptr;

    void attach(TForm1* w) {
        window = w;
        ui = w;
        preview = w->preview_;
        advanced = w->advanced_;
    }
    OpenFilm& film() const { return window->film_; }
    bool& planComputed() const { return window->planComputed_; }
    bool languagePending() const { return window->languages_->languagePending(); }
    QString languageFile() const { return window->languages_->languageFile(); }
    QString languagePath() const { return window->languages_->languagePath(); }
    QString encoderCommandLine() const { return window->encoderCommandLine_; }
    FilmIndexWindow* indexWindow() const { return window->indexWindow_; }
    // The save menu's handler, also while the menu item is disabled.
    void GuardarcomoavsClick() const { window->GuardarcomoavsClick(); }
    // Reads lang.acl again and rebuilds the language menu.
    QString leerlenguaje() const { return window->languages_->leerlenguaje(); }
};

}  // namespace enc::test
