#pragma once
#include <QList>
#include <memory>

#include "ui/about_box.h"
#include "ui/avs2avi_window.h"
#include "ui/compressibility_gauge_window.h"
#include "ui/compressibility_test_window.h"
#include "ui/credits_zones_window.h"
#include "ui/crop_dialog.h"
#include "ui/filter_preview.h"
#include "ui/info_window.h"
#include "ui/log_gauge_window.h"
#include "ui/log_progress_window.h"
#include "ui/main_window.h"
#include "ui/motion_filter_window.h"
#include "ui/optimizer_window.h"
#include "ui/plain_preview.h"
#include "ui/profiles_editor.h"
#include "ui/queue_window.h"
#include "ui/save_window.h"
#include "ui/script_editor.h"
#include "ui/stats_progress_window.h"
#include "ui/version_question.h"

namespace enc {

// The program's nineteen windows, created at start in this order (the main window first) and
// kept until the end. Windows reach each other through this object; the main window only
// through its narrow interface.
struct Forms {
    TForm1* Form1 = nullptr;
    // The main window as the other windows see it.
    MainWindowAccess* main = nullptr;
    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;
    TForm4* Form4 = nullptr;
    TForm5* Form5 = nullptr;
    TForm6* Form6 = nullptr;
    TForm7* Form7 = nullptr;
    TForm8* Form8 = nullptr;
    TForm9* Form9 = nullptr;
    TForm10* Form10 = nullptr;
    TForm11* Form11 = nullptr;
    TForm12* Form12 = nullptr;
    TForm13* Form13 = nullptr;
    TForm14* Form14 = nullptr;
    TForm15* Form15 = nullptr;
    TForm16* Form16 = nullptr;
    TForm17* Form17 = nullptr;
    TForm18* Form18 = nullptr;
    TForm19* Form19 = nullptr;
    // The encode queue's window (from the "Archivo" menu and the avs2avi launcher).
    QueueWindow* queueWindow = nullptr;

    Forms() = default;
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;
    ~Forms();

    // All nineteen, in creation order.
    QList<QWidget*> all() const;
    // The windows a language pass translates: Form1 ... Form18 (the credits zone options window
    // keeps its own texts).
    QList<QWidget*> translatedWindows() const;
};

// Creates the windows in order. Each window's creation runs as it is created.
std::unique_ptr<Forms> createForms();

// Connects SIGNAL of SENDER to WINDOW's HANDLER, run as one event of the main window (looked up when
// the signal comes, so windows made before the main window's interface is set may connect too).
template <typename Sender, typename Signal, typename Window>
void connectAsEvent(Forms& forms, Sender* sender, Signal signal, Window* window, void (Window::*handler)()) {
    QObject::connect(sender, signal, window, [&forms, window, handler] {
        forms.main->runEvent([window, handler] { (window->*handler)(); });
    });
}

}  // namespace enc
