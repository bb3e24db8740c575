// The main window's own controls, at fixed places in a 674 x 510 client area.
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "ui/audio_track_choice.h"
#include "ui/help_links.h"
#include "ui/main_controls.h"
#include "ui/updown.h"
#include "ui/widget_factory.h"
#include "ui/widget_text.h"

using namespace enc::ui;

namespace {
const QStringList kAspectItems = {"1.33", "1.38", "1.43", "1.48", "1.54", "1.60", "1.66", "1.74", "1.81",
                                  "1.85", "1.90", "2.00", "2.10", "2.22", "2.35", "2.50", "2.66"};
const QStringList kFpsItems = {"23.976", "24", "25", "29.970", "30"};
const QStringList kMp3Items = {"56", "64", "80", "96", "112", "128", "160", "192", "224", "256", "320"};
// Goes with a starting index of -1, no selection, in the boxes that take it; the CD boxes start at
// -1 without it.
const QString kChoose = QStringLiteral("Elige un Valor");

// One audio track's three ways of giving its size.
struct AudioTabs {
    // Carries the new widgets from audioTabs to buildDataPage, which copies the pointers into the
    // members; the widgets themselves belong to their Qt parents.
    QTabWidget* tabs;
    QLineEdit* typed;
    QComboBox* mp3;
    QPushButton* fileButton;
    QLineEdit* fileSize;
};

// LABELS: the numbers of the tabs' five labels (Label19 is the web link, so the second track's
// "Kb/s" label is Label57).
AudioTabs audioTabs(QWidget* parent, const QString& tabsName, int firstSheet,
                    const std::array<int, 5>& labels, const QString& typedName, const QString& mp3Name,
                    const QString& buttonName, const QString& fileSizeName) {
    AudioTabs a{};
    // Below the DVD track list.
    a.tabs = tabs(parent, tabsName, 4, 32, 300, 90);
    // The three pages take consecutive numbers from firstSheet: 9 gives TabSheet9 to TabSheet11,
    // and 12 gives TabSheet12 to TabSheet14. A fourth page would run into TabSheet12 for the first
    // track and into TabSheet15, the last page of the results, for the second.
    QWidget* manual = page(a.tabs, QStringLiteral("TabSheet%1").arg(firstSheet), QStringLiteral("Manual"));
    // labels[0] and labels[1] are used on this page, labels[2] and labels[3] on the MP3 page and
    // labels[4] on the file page; for the first track that is Label11 to Label15 in order.
    label(manual, QStringLiteral("Label%1").arg(labels[0]), QStringLiteral("Tamaño"), 10, 24, 60);
    a.typed = edit(manual, typedName, 80, 22, 120);
    label(manual, QStringLiteral("Label%1").arg(labels[1]), QStringLiteral("Kb"), 206, 24, 30);
    QWidget* mp3 =
        page(a.tabs, QStringLiteral("TabSheet%1").arg(firstSheet + 1), QStringLiteral("Bitrate (MP3)"));
    label(mp3, QStringLiteral("Label%1").arg(labels[2]), QStringLiteral("Bitrate"), 10, 24, 60);
    a.mp3 = combo(mp3, mp3Name, kMp3Items, 80, 22, 120, -1, kChoose);
    label(mp3, QStringLiteral("Label%1").arg(labels[3]), QStringLiteral("Kb/s"), 206, 24, 40);
    QWidget* file =
        page(a.tabs, QStringLiteral("TabSheet%1").arg(firstSheet + 2), QStringLiteral("Archivo Existente"));
    a.fileButton = button(file, buttonName, QStringLiteral("Abrir Archivo"), 10, 20, 100);
    a.fileSize = edit(file, fileSizeName, 120, 22, 120, true);
    label(file, QStringLiteral("Label%1").arg(labels[4]), QStringLiteral("Kb"), 246, 24, 30);
    return a;
}
}  // namespace

namespace enc {

void MainControls::buildFileBoxes(QWidget* central, QObject* dialogParent) {
    // The two text boxes are kept off the screen. A child hidden explicitly stays hidden when its
    // parent is shown; without hide() they would appear among the window's controls.
    lang = new QPlainTextEdit(central);
    lang->setObjectName(QStringLiteral("lang"));
    lang->hide();
    aviavs = new QPlainTextEdit(central);
    aviavs->setObjectName(QStringLiteral("aviavs"));
    aviavs->hide();
    OpenDialog = new enc::FileDialogSpec(QStringLiteral("OpenDialog"), dialogParent);
    OpenDialog2 = new enc::FileDialogSpec(QStringLiteral("OpenDialog2"), dialogParent);
}

// Places are relative to each widget's own parent, so moving a group takes its contents along. The
// page has a left column from x 4 to 334 and a right one from 340 to 666; on the left the groups
// end at y 178, 292 and 478, with the button between the last two. The order of creation counts
// too, as Qt follows it for the Tab key unless told otherwise.
void MainControls::buildDataPage(QWidget* p, QObject* labelClicks) {
    // Video
    framevideo =
        group(p, QStringLiteral("framevideo"), QStringLiteral("Caracteristicas del Video"), 4, 2, 330, 176);
    pest = tabs(framevideo, QStringLiteral("pest"), 6, 18, 318, 152);
    pest1 = page(pest, QStringLiteral("pest1"), QStringLiteral("Manual"));
    auto* duration = group(pest1, QStringLiteral("GroupBox1"), QStringLiteral("Duracion"), 4, 2, 302, 46);
    label(duration, QStringLiteral("Label1"), QStringLiteral("Horas"), 8, 20, 36);
    Edit1 = edit(duration, QStringLiteral("Edit1"), 46, 18, 40);
    label(duration, QStringLiteral("Label2"), QStringLiteral("Minutos"), 96, 20, 50);
    Edit2 = edit(duration, QStringLiteral("Edit2"), 148, 18, 40);
    label(duration, QStringLiteral("Label3"), QStringLiteral("Segundos"), 198, 20, 56);
    Edit3 = edit(duration, QStringLiteral("Edit3"), 256, 18, 40);
    // Two characters hold each part of a duration such as 1, 52 and 07. The limit is on length and
    // not on value, so 75 minutes can be typed as well.
    for (QLineEdit* e : {Edit1, Edit2, Edit3}) e->setMaxLength(2);
    label(pest1, QStringLiteral("Label4"), QStringLiteral("Relacion de Aspecto Real(AR)"), 8, 56, 180);
    ComboBox1 = combo(pest1, QStringLiteral("ComboBox1"), kAspectItems, 196, 54, 110, -1, kChoose);
    label(pest1, QStringLiteral("Label5"), QStringLiteral("Frames por segundo (FPS)"), 8, 86, 180);
    ComboBox2 = combo(pest1, QStringLiteral("ComboBox2"), kFpsItems, 196, 84, 110, -1, kChoose);

    pest2 = page(pest, QStringLiteral("pest2"), QStringLiteral("Archivo Existente (d2v)"));
    // The same layout as on the manual page with its own boxes: Edit4 to Edit6 stand exactly where
    // Edit1 to Edit3 do, so the duration does not jump when the page changes.
    auto* sourceDuration =
        group(pest2, QStringLiteral("GroupBox2"), QStringLiteral("Duracion"), 4, 2, 302, 46);
    label(sourceDuration, QStringLiteral("Label6"), QStringLiteral("Horas"), 8, 20, 36);
    Edit4 = edit(sourceDuration, QStringLiteral("Edit4"), 46, 18, 40, true);
    label(sourceDuration, QStringLiteral("Label7"), QStringLiteral("Minutos"), 96, 20, 50);
    Edit5 = edit(sourceDuration, QStringLiteral("Edit5"), 148, 18, 40, true);
    label(sourceDuration, QStringLiteral("Label8"), QStringLiteral("Segundos"), 198, 20, 56);
    Edit6 = edit(sourceDuration, QStringLiteral("Edit6"), 256, 18, 40, true);
    label(pest2, QStringLiteral("Label9"), QStringLiteral("AR"), 8, 56, 30);
    Edit7 = edit(pest2, QStringLiteral("Edit7"), 40, 54, 70, true);
    label(pest2, QStringLiteral("Label10"), QStringLiteral("FPS"), 8, 84, 30);
    Edit8 = edit(pest2, QStringLiteral("Edit8"), 40, 82, 70, true);
    Button1 = button(pest2, QStringLiteral("Button1"), QStringLiteral("Abrir"), 120, 66, 70, 30);
    auto* shape = group(pest2, QStringLiteral("GroupBox3"), QStringLiteral("AR Original"), 200, 50, 106, 70);
    RadioButton1 = radio(shape, QStringLiteral("RadioButton1"), QString(), 10, 20, 18);
    Label26 = label(shape, QStringLiteral("Label26"), QStringLiteral("4:3"), 30, 21, 40);
    RadioButton2 = radio(shape, QStringLiteral("RadioButton2"), QString(), 10, 44, 18);
    Label27 = label(shape, QStringLiteral("Label27"), QStringLiteral("16:9"), 30, 45, 40);
    // Both shape buttons share one parent, which makes them exclusive: checking this one keeps 4:3
    // off. 16:9 is therefore the choice until the user or other code changes it.
    RadioButton2->setChecked(true);
    // The radio buttons have no caption of their own; these labels are their texts. A click on a
    // label does not reach the button by itself, so the filter object is given the labels' events.
    // It has to exist before this call, and the labels do not own it.
    Label26->installEventFilter(labelClicks);
    Label27->installEventFilter(labelClicks);

    // Audio
    auto* audio =
        group(p, QStringLiteral("GroupBox4"), QStringLiteral("Caracteristicas del Audio"), 340, 2, 326, 176);
    PageControl3 = tabs(audio, QStringLiteral("PageControl3"), 6, 18, 314, 152);
    QWidget* audio1 = page(PageControl3, QStringLiteral("TabSheet7"), QStringLiteral("Audio 1"));
    QWidget* audio2 = page(PageControl3, QStringLiteral("TabSheet8"), QStringLiteral("Audio 2"));
    const AudioTabs a1 =
        audioTabs(audio1, QStringLiteral("Pestaud"), 9, {11, 12, 13, 14, 15}, QStringLiteral("Edit15"),
                  QStringLiteral("ComboBox3"), QStringLiteral("Button2"), QStringLiteral("Edit9"));
    const AudioTabs a2 =
        audioTabs(audio2, QStringLiteral("pestaud2"), 12, {16, 17, 18, 57, 20}, QStringLiteral("Edit27"),
                  QStringLiteral("ComboBox6"), QStringLiteral("Button12"), QStringLiteral("Edit28"));
    Pestaud = a1.tabs;
    Edit15 = a1.typed;
    // Only the first track starts with a typed size of 0; the second one's box is left empty.
    Edit15->setText(QStringLiteral("0"));
    ComboBox3 = a1.mp3;
    Button2 = a1.fileButton;
    Edit9 = a1.fileSize;
    pestaud2 = a2.tabs;
    Edit27 = a2.typed;
    ComboBox6 = a2.mp3;
    Button12 = a2.fileButton;
    Edit28 = a2.fileSize;
    // Comes after the tabs because it is handed Pestaud and Edit9, which must already point at the
    // first track's widgets.
    audioTrack1 =
        new AudioTrackChoice(audio1, QStringLiteral("Label58"), QStringLiteral("ComboBox10"), Pestaud, Edit9);
    audioTrack2 = new AudioTrackChoice(audio2, QStringLiteral("Label59"), QStringLiteral("ComboBox11"),
                                       pestaud2, Edit28);

    // Target size
    auto* target = group(p, QStringLiteral("GroupBox6"), QStringLiteral("Tamaño Final (Video + Audio)"), 4,
                         180, 330, 112);
    // The recording mode across the top, so its title has the group's width; the CD choice and
    // the size below it.
    auto* mode =
        group(target, QStringLiteral("GroupBox7"), QStringLiteral("Modo de Grabacion"), 8, 14, 314, 38);
    // Exclusive between themselves only, as their parent is the mode group and not the one with
    // the 4:3 and 16:9 buttons. Neither is checked here.
    RadioButton3 = radio(mode, QStringLiteral("RadioButton3"), QStringLiteral("Modo 1"), 10, 16, 100);
    RadioButton4 = radio(mode, QStringLiteral("RadioButton4"), QStringLiteral("Modo 2"), 160, 16, 100);
    label(target, QStringLiteral("Label21"), QStringLiteral("Tamaño del CD (Mb)"), 8, 58, 150);
    ComboBox5 = combo(target, QStringLiteral("ComboBox5"),
                      {"650 (74 min)", "700 (80 min)", "790 (90 min)", "870 (100 min)"}, 160, 56, 110, -1);
    // Lies exactly over ComboBox5 and starts hidden, so one of the two shows. The items pair up by
    // position: index 1 is 700 in one list and 795 in the other, both for 80 min, so the two lists
    // need the same order.
    ComboBox7 = combo(target, QStringLiteral("ComboBox7"),
                      {"738 (74 min)", "795 (80 min)", "896 (90 min)", "987 (100 min)"}, 160, 56, 110, -1);
    ComboBox7->hide();
    label(target, QStringLiteral("Label22"), QStringLiteral("Numero de CD`s"), 8, 86, 100);
    // The position is not the number of discs: index 3 reads 4, but index 4 reads 1/2, and the
    // last three entries are fractions of one. Code that uses the selection has to go by the
    // entry.
    ComboBox4 = combo(target, QStringLiteral("ComboBox4"), {"1", "2", "3", "4", "1/2", "1/3", "1/4"}, 110, 84,
                      56, -1);
    label(target, QStringLiteral("Label23"), QStringLiteral("Tamaño"), 172, 86, 48);
    Edit10 = edit(target, QStringLiteral("Edit10"), 222, 84, 76);
    label(target, QStringLiteral("Label24"), QStringLiteral("Kb"), 302, 86, 22);

    BitBtn1 = button(p, QStringLiteral("BitBtn1"), QStringLiteral("Calcular"), 4, 296, 330, 30);

    // Results
    auto* results = group(p, QStringLiteral("GroupBox8"), QStringLiteral("Valores de Codificacion Optimos"),
                          4, 330, 330, 148);
    PageControl2 = tabs(results, QStringLiteral("PageControl2"), 6, 18, 318, 124);
    // Five captions share 318 pixels: drawn tight and a point smaller, the fifth shows whole.
    QFont tight = PageControl2->tabBar()->font();
    // pointSize() is -1 for a font given in pixels, and setPointSize needs a positive value. The
    // floor covers that and very small fonts: 9 becomes 8, 6 stays 6, and -1 becomes 6.
    tight.setPointSize(std::max(6, tight.pointSize() - 1));
    PageControl2->tabBar()->setFont(tight);
    // Once the style sheet sets padding and border, the desktop style no longer draws the tabs as
    // usual, so the background is given as well. The palette() colours follow the widget's palette
    // instead of being fixed, and the selected tab takes the window's colour to join its page.
    PageControl2->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { padding: 3px 2px; border: 1px solid palette(mid); border-bottom: none;"
                       " background: palette(button); }"
                       "QTabBar::tab:selected { background: palette(window); }"));
    // The tabs appear in the order the pages are made, not by their numbers: TabSheet3, TabSheet4,
    // TabSheet2, TabSheet6 and TabSheet15 get indexes 0 to 4. A new page put between them shifts
    // the indexes after it.
    TabSheet3 = page(PageControl2, QStringLiteral("TabSheet3"), QStringLiteral("Resolucion"));
    label(TabSheet3, QStringLiteral("Label28"), QStringLiteral("Bitrate (Kbit/s)"), 8, 8, 160);
    Edit11 = edit(TabSheet3, QStringLiteral("Edit11"), 176, 6, 80, true);
    label(TabSheet3, QStringLiteral("Label29"), QStringLiteral("Ancho del Video (pixels)"), 8, 36, 160);
    Edit12 = edit(TabSheet3, QStringLiteral("Edit12"), 176, 34, 80, true);
    label(TabSheet3, QStringLiteral("Label30"), QStringLiteral("Alto del Video (pixels)"), 8, 64, 160);
    Edit13 = edit(TabSheet3, QStringLiteral("Edit13"), 176, 62, 80, true);
    // One pair of arrows stands beside the width and height boxes: their right edge is at 176 + 80
    // = 256, the arrows begin at 258, level with the top of the width box.
    flechares = arrows(TabSheet3, QStringLiteral("flechares"), true, 258, 34, 32, 1024, 32, 32, 18, 49);

    TabSheet4 = page(PageControl2, QStringLiteral("TabSheet4"), QStringLiteral("Crop"));
    label(TabSheet4, QStringLiteral("Label31"), QStringLiteral("Arriba"), 8, 10, 60);
    // The boxes for top, left, right and bottom are Edit14, Edit16, Edit17 and Edit18. Edit15 is
    // not among them: it is the first audio track's typed size.
    Edit14 = edit(TabSheet4, QStringLiteral("Edit14"), 70, 8, 50, true);
    label(TabSheet4, QStringLiteral("Label32"), QStringLiteral("Izquierda"), 8, 40, 60);
    Edit16 = edit(TabSheet4, QStringLiteral("Edit16"), 70, 38, 50, true);
    label(TabSheet4, QStringLiteral("Label33"), QStringLiteral("Derecha"), 140, 10, 60);
    Edit17 = edit(TabSheet4, QStringLiteral("Edit17"), 202, 8, 50, true);
    label(TabSheet4, QStringLiteral("Label34"), QStringLiteral("Abajo"), 140, 40, 60);
    Edit18 = edit(TabSheet4, QStringLiteral("Edit18"), 202, 38, 50, true);
    Button11 = button(TabSheet4, QStringLiteral("Button11"), QStringLiteral("Cambiar"), 100, 66, 90);

    TabSheet2 = page(PageControl2, QStringLiteral("TabSheet2"), QStringLiteral("Tamaño"));
    label(TabSheet2, QStringLiteral("Label35"), QStringLiteral("Tamaño esperado del Video (Kb)"), 8, 8, 200);
    Edit19 = edit(TabSheet2, QStringLiteral("Edit19"), 210, 6, 94, true);
    label(TabSheet2, QStringLiteral("Label36"), QStringLiteral("Tamaño esperado del Audio (Kb)"), 8, 36, 200);
    Edit20 = edit(TabSheet2, QStringLiteral("Edit20"), 210, 34, 94, true);
    label(TabSheet2, QStringLiteral("Label37"), QStringLiteral("Tamaño Final (Video + Audio) (Kb)"), 8, 64,
          200);
    Edit21 = edit(TabSheet2, QStringLiteral("Edit21"), 210, 62, 94, true);

    TabSheet6 = page(PageControl2, QStringLiteral("TabSheet6"), QStringLiteral("Creditos"));
    // One row for each end of the film, so the titles have the page's width.
    auto* startCredits =
        group(TabSheet6, QStringLiteral("GroupBox9"), QStringLiteral("Al inicio del video"), 4, 2, 302, 46);
    // Both rows use the same columns, so the first and last frames line up: Edit23 and Edit24 for
    // the start of the film, Edit25 and Edit26 for its end.
    label(startCredits, QStringLiteral("Label38"), QStringLiteral("Comienzo"), 8, 20, 70);
    Edit23 = edit(startCredits, QStringLiteral("Edit23"), 80, 18, 70, true);
    label(startCredits, QStringLiteral("Label39"), QStringLiteral("Fin"), 160, 20, 50);
    Edit24 = edit(startCredits, QStringLiteral("Edit24"), 212, 18, 70, true);
    auto* endCredits =
        group(TabSheet6, QStringLiteral("GroupBox10"), QStringLiteral("Al final del video"), 4, 50, 302, 46);
    label(endCredits, QStringLiteral("Label40"), QStringLiteral("Comienzo"), 8, 20, 70);
    Edit25 = edit(endCredits, QStringLiteral("Edit25"), 80, 18, 70, true);
    label(endCredits, QStringLiteral("Label41"), QStringLiteral("Fin"), 160, 20, 50);
    Edit26 = edit(endCredits, QStringLiteral("Edit26"), 212, 18, 70, true);

    TabSheet15 = page(PageControl2, QStringLiteral("TabSheet15"), QStringLiteral("Compresibilidad"));
    // Two groups side by side share the page: 4 + 176 = 180, then 184 + 124 = 308, which has to
    // stay within the 318 pixels of the tabs.
    auto* current =
        group(TabSheet15, QStringLiteral("GroupBox11"), QStringLiteral("Resolución Actual"), 4, 4, 176, 84);
    label(current, QStringLiteral("Label42"), QStringLiteral("Ancho del video"), 8, 24, 90);
    Edit39 = edit(current, QStringLiteral("Edit39"), 100, 22, 50, true);
    label(current, QStringLiteral("Label43"), QStringLiteral("Alto del video"), 8, 54, 90);
    Edit40 = edit(current, QStringLiteral("Edit40"), 100, 52, 50, true);
    UpDown3 = arrows(current, QStringLiteral("UpDown3"), true, 152, 22, 480, 704, 32, 480, 18, 51);
    auto* compress =
        group(TabSheet15, QStringLiteral("GroupBox12"), QStringLiteral("Compresibilidad"), 184, 4, 124, 84);
    Edit41 = edit(compress, QStringLiteral("Edit41"), 10, 34, 70, true);
    label(compress, QStringLiteral("Label44"), QStringLiteral("%"), 86, 36, 16);

    // Lower right corner: the credits box and the advanced data box share one place.
    GroupBox5 = group(p, QStringLiteral("GroupBox5"), QStringLiteral("Realizado por:"), 340, 180, 326, 298);
    // QLabel recognises the tags and shows the text as rich text, where the entity in the last
    // line becomes an arrow. Word wrap breaks lines that are longer than the width of 306.
    auto* maker =
        label(GroupBox5, QStringLiteral("Label45"),
              QStringLiteral(
                  "<p align=center><b>Encuadrometro</b><br>para Linux</p>"
                  "<p align=center>Planificador de codificaciones<br>DVD / AVI &rarr; MPEG-4 (XviD)</p>"),
              10, 24, 306, 200);
    maker->setAlignment(Qt::AlignCenter);
    maker->setWordWrap(true);
    enc::addWebLink(GroupBox5, QStringLiteral("Label19"), 10, 250, 306, 20);
}

void MainControls::buildMenus(QMainWindow* window) {
    auto action = [window](QMenu* menu, const QString& name, const QString& text,
                           const QKeySequence& key = {}) {
        // An empty key goes to the call without a shortcut, so items with and without a key share
        // one helper.
        return key.isEmpty() ? menuItem(window, menu, name, text) : menuItem(window, menu, name, text, key);
    };
    auto separator = [window](QMenu* menu, const QString& name) { menuSeparator(window, menu, name); };
    auto menu = [window](const QString& name, const QString& title) {
        // The window is the menu's parent because addMenu, on a menu bar or on another menu, does
        // not take ownership; without a parent nothing would delete the menu.
        auto* m = new QMenu(title, window);
        m->setObjectName(name);
        return m;
    };
    Arch = menu(QStringLiteral("Arch"), QStringLiteral("Archivo"));
    Guardarcomoavs =
        action(Arch, QStringLiteral("Guardarcomoavs"), QStringLiteral("Guardar como avs"), Qt::Key_F2);
    separator(Arch, QStringLiteral("N1"));
    Avs2avi1 = action(Arch, QStringLiteral("Avs2avi1"), QStringLiteral("Avs2avi"), Qt::Key_F3);
    Cola1 = action(Arch, QStringLiteral("Cola1"), QStringLiteral("Cola de codificación"));
    CodecXvid1 = action(Arch, QStringLiteral("CodecXvid1"), QStringLiteral("Configurar codec XviD"));
    AbrirVideoTs = action(Arch, QStringLiteral("AbrirVideoTs"), QStringLiteral("Abrir carpeta VIDEO_TS..."));
    Salir = action(Arch, QStringLiteral("Salir"), QStringLiteral("Salir"));
    Edicion1 = menu(QStringLiteral("Edicion1"), QStringLiteral("Edicion"));
    restval = action(Edicion1, QStringLiteral("restval"), QStringLiteral("Restablecer Valores"));
    // Left empty here: the language switch fills this menu with one checkable item per language
    // file and rebuilds it each time lang.acl is read.
    Idioma1 = menu(QStringLiteral("Idioma1"), QStringLiteral("Idioma"));
    Edicion1->addMenu(Idioma1);
    Ayuda1 = menu(QStringLiteral("Ayuda1"), QStringLiteral("Ayuda"));
    Manual1 = action(Ayuda1, QStringLiteral("Manual1"), QStringLiteral("Manual"), Qt::Key_F1);
    Acercade1 = action(Ayuda1, QStringLiteral("Acercade1"), QStringLiteral("Acerca de..."));
    // The bar shows the menus in this order. Idioma1 is not added, as it already hangs under
    // Edicion1.
    window->menuBar()->addMenu(Arch);
    window->menuBar()->addMenu(Edicion1);
    window->menuBar()->addMenu(Ayuda1);
}

}  // namespace enc
