/*
 * Lets the user pick filters and an encoder and turns them into an Avisynth script to be saved,
 * edited, previewed, queued, encoded or handed to the optimizer. The widgets themselves hold the
 * choices: scriptChoices reads them, sourceValues adds the main window's values, and the lines
 * that come back from the builders land in `sent`. Saving goes through saveScript, whose answer,
 * the name written, feeds encodeSavedScript or the queue. The external encoders' paths are loaded
 * by FormShow and written back by FormClose, so between the two a newly located program lives only
 * in its edit field.
 */
#include "ui/save_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>

#include "lang/language.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "script/external_encoders.h"
#include "script/registry_snapshot.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/widget_factory.h"
#include "ui/widget_text.h"
#include "ui/window_flow.h"
#include "ui/xvid_settings_dialog.h"
#include "xvid/xvid_encode_settings.h"

using namespace enc::ui;

// The order of the calls matters: connectHandlers needs the widgets buildLayout makes, and
// FormCreate comes last because checking "Resize" there already fires the toggled connections.
TForm2::TForm2(enc::Forms& forms, QWidget* parent) : QDialog(parent), forms_(forms) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Guardar avs"));
    buildLayout();
    // The layout uses fixed coordinates and nothing reflows, so the size is fixed too: the group
    // boxes start at 8 and are 664 wide, which leaves the same 8 pixels at the right of 680.
    setFixedSize(680, 506);
    // Modal without a loop of its own: it is shown, and the program's one event loop goes on.
    setWindowModality(Qt::ApplicationModal);
    connectHandlers();
    FormCreate();
}

// Positions are relative to the parent given first. GroupBox2 at 10, 42 inside GroupBox1 at 8, 8
// therefore starts at 18, 50 in the window, and moving a group takes its contents along.
void TForm2::buildLayout() {
    GroupBox1 =
        group(this, QStringLiteral("GroupBox1"), QStringLiteral("Filtros de Avisynth"), 8, 8, 664, 226);
    CheckBox6 = check(GroupBox1, QStringLiteral("CheckBox6"),
                      QStringLiteral("Usar filtros de limpieza de imagen"), 10, 20, 290);
    GroupBox2 =
        group(GroupBox1, QStringLiteral("GroupBox2"), QStringLiteral("Filtro de limpieza"), 10, 42, 300, 76);
    RadioButton21 =
        radio(GroupBox2, QStringLiteral("RadioButton21"), QStringLiteral("FluxSmooth"), 10, 20, 120);
    // In this and the other combo boxes the order of the items is part of the contract with the
    // script builder: scriptChoices passes the index and not the text, so "Agresivo" travels as 2.
    // Wording may change freely, but inserting or reordering items changes what a choice means.
    ComboBox1 =
        combo(GroupBox2, QStringLiteral("ComboBox1"), {"Suave", "Normal", "Agresivo"}, 135, 18, 155, 1);
    RadioButton23 =
        radio(GroupBox2, QStringLiteral("RadioButton23"), QStringLiteral("Convolution 3D"), 10, 46, 120);
    ComboBox2 =
        combo(GroupBox2, QStringLiteral("ComboBox2"),
              {"Videos Alta Calidad", "Videos Baja Calidad", "Anime Alta Calidad", "Anime Baja Calidad"}, 135,
              44, 155, 0);
    CheckBox3 = check(GroupBox1, QStringLiteral("CheckBox3"),
                      QStringLiteral("Usar Lumafilter (Control de la luminiscencia)"), 10, 126, 300);
    CheckBox5 = check(GroupBox1, QStringLiteral("CheckBox5"),
                      QStringLiteral("Usar Undot (Elimina \"efecto mosquito\")"), 10, 148, 300);
    CheckBox4 = check(GroupBox1, QStringLiteral("CheckBox4"),
                      QStringLiteral("Usar Unfilter (Desenfoca ligeramente la imagen)"), 10, 170, 300);
    CheckBox2 = check(GroupBox1, QStringLiteral("CheckBox2"),
                      QStringLiteral("Previsualizar Video durante la compresion"), 10, 196, 300);
    CheckBox7 = check(GroupBox1, QStringLiteral("CheckBox7"),
                      QStringLiteral("Usar filtros de Desentrelazado"), 320, 20, 290);
    ComboBox4 =
        combo(GroupBox1, QStringLiteral("ComboBox4"),
              {"Separate Fields", "Bob (Mayor detalle)", "ReduceBy2 (Suave)", "TomsMoComp (Adaptativo)"}, 340,
              42, 200, 0);
    CheckBox9 = check(GroupBox1, QStringLiteral("CheckBox9"), QStringLiteral("Resize"), 320, 74, 290);
    Label1 = label(GroupBox1, QStringLiteral("Label1"), QStringLiteral("Filtro de Reescalado"), 340, 96, 200);
    // Counted from 0, "Lanczos" is item 4 and "Simple" item 5; these numbers reach the script as
    // resizeFilter.
    ComboBox3 =
        combo(GroupBox1, QStringLiteral("ComboBox3"),
              {"Bilineal", "Bicubico Suave", "Bicubico Normal", "Bicubico Fuerte", "Lanczos", "Simple"}, 340,
              114, 200, 4);
    CheckBox8 =
        check(GroupBox1, QStringLiteral("CheckBox8"),
              QStringLiteral("Insertar subtitulos fijos en el video durante la compresion"), 316, 146, 346);
    Edit3 = edit(GroupBox1, QStringLiteral("Edit3"), 340, 170, 190, true);
    Button12 = button(GroupBox1, QStringLiteral("Button12"), QStringLiteral("Abrir"), 536, 168, 70);

    GroupBox3 = group(this, QStringLiteral("GroupBox3"), QStringLiteral("Encoder"), 8, 240, 664, 48);
    RadioButton17 =
        radio(GroupBox3, QStringLiteral("RadioButton17"),
              QStringLiteral("Avs2Avi (YV12) (Incluido en la instalacion de  Encuadrometro)"), 10, 20, 600);
    CheckBox1 = check(this, QStringLiteral("CheckBox1"),
                      QStringLiteral("Usar un encoder externo a la aplicacion"), 18, 294, 400);
    GroupBox4 = group(this, QStringLiteral("GroupBox4"), QStringLiteral("Encoder externo"), 8, 316, 664, 80);
    RadioButton15 = radio(GroupBox4, QStringLiteral("RadioButton15"),
                          QStringLiteral("Virtualdub MOD o Spanish Dub (YV12)"), 10, 20, 246);
    Edit1 = edit(GroupBox4, QStringLiteral("Edit1"), 260, 18, 309, true);
    Button5 = button(GroupBox4, QStringLiteral("Button5"), QStringLiteral("Localizar"), 576, 16, 80);
    RadioButton14 = radio(GroupBox4, QStringLiteral("RadioButton14"),
                          QStringLiteral("Virtualdub Clasico (YUV2)"), 10, 48, 246);
    Edit2 = edit(GroupBox4, QStringLiteral("Edit2"), 260, 46, 309, true);
    Button6 = button(GroupBox4, QStringLiteral("Button6"), QStringLiteral("Localizar"), 576, 44, 80);
    // The three encoder buttons are kept exclusive by their click handlers: the classic window
    // could leave all three unchecked, which an exclusive Qt group cannot.
    for (QRadioButton* r : {RadioButton17, RadioButton15, RadioButton14}) r->setAutoExclusive(false);

    Button1 = button(this, QStringLiteral("Button1"), QStringLiteral("Guardar"), 8, 404, 118);
    Button2 = button(this, QStringLiteral("Button2"), QStringLiteral("Guardar y comprimir"), 132, 404, 150);
    Button4 = button(this, QStringLiteral("Button4"), QStringLiteral("Editar avs"), 288, 404, 110);
    Button7 = button(this, QStringLiteral("Button7"), QStringLiteral("Preview avs"), 404, 404, 110);
    Button3 = button(this, QStringLiteral("Button3"), QStringLiteral("Cancelar"), 520, 404, 108);
    Button8 = button(this, QStringLiteral("Button8"), QStringLiteral("Ruv Evududuzo"), 8, 438, 118);
    Button10 = button(this, QStringLiteral("Button10"), QStringLiteral("New Ruv Evududuzo"), 132, 438, 150);
    Button9 =
        button(this, QStringLiteral("Button9"), QStringLiteral("Optimización por Avisynth"), 288, 438, 180);
    Button11 =
        button(this, QStringLiteral("Button11"), QStringLiteral("Test de compresibilidad"), 474, 438, 154);
    // The codec settings the encode will use, under "Guardar y comprimir".
    Button13 =
        button(this, QStringLiteral("Button13"), QStringLiteral("Configurar codec XviD"), 132, 472, 150);
    Button14 = button(this, QStringLiteral("Button14"), QStringLiteral("Añadir a la cola"), 288, 472, 180);

    SaveDialog = new enc::FileDialogSpec(QStringLiteral("SaveDialog"), this);
    opendialogvdm = new enc::FileDialogSpec(QStringLiteral("opendialogvdm"), this);
    OpenDialogvd = new enc::FileDialogSpec(QStringLiteral("OpenDialogvd"), this);
    subdialog = new enc::FileDialogSpec(QStringLiteral("subdialog"), this);
}

// Buttons and radio buttons are connected by clicked, which setChecked does not emit, so code that
// checks a radio button must call its handler itself. Check boxes are connected by toggled, which
// setChecked does emit, though only when the state really changes.
void TForm2::connectHandlers() {
    // Each handler runs as one event of the main window: an unexpected failure shows the general
    // error box and the program goes on.
    auto on = [this](auto* sender, auto signal, void (TForm2::*handler)()) {
        enc::connectAsEvent(forms_, sender, signal, this, handler);
    };
    on(Button1, &QPushButton::clicked, &TForm2::Button1Click);
    on(Button2, &QPushButton::clicked, &TForm2::Button2Click);
    on(Button3, &QPushButton::clicked, &TForm2::Button3Click);
    on(Button4, &QPushButton::clicked, &TForm2::Button4Click);
    on(Button5, &QPushButton::clicked, &TForm2::Button5Click);
    on(Button6, &QPushButton::clicked, &TForm2::Button6Click);
    on(Button7, &QPushButton::clicked, &TForm2::Button7Click);
    on(Button8, &QPushButton::clicked, &TForm2::Button8Click);
    on(Button9, &QPushButton::clicked, &TForm2::Button9Click);
    on(Button10, &QPushButton::clicked, &TForm2::Button10Click);
    on(Button11, &QPushButton::clicked, &TForm2::Button11Click);
    on(Button12, &QPushButton::clicked, &TForm2::Button12Click);
    // Connected directly and not through `on`, which accepts only member functions of this class
    // without arguments.
    connect(Button13, &QPushButton::clicked, this, [this] { enc::openXvidSettings(this); });
    on(Button14, &QPushButton::clicked, &TForm2::Button14Click);
    // A check box's handler runs for every change, by the user or by the program.
    on(CheckBox1, &QCheckBox::toggled, &TForm2::CheckBox1Click);
    on(CheckBox6, &QCheckBox::toggled, &TForm2::CheckBox6Click);
    // toggled carries the new state, which goes straight into setEnabled, so these pairs need no
    // handler of their own.
    connect(CheckBox7, &QCheckBox::toggled, ComboBox4, &QWidget::setEnabled);
    connect(CheckBox8, &QCheckBox::toggled, Button12, &QWidget::setEnabled);
    connect(CheckBox8, &QCheckBox::toggled, Edit3, &QWidget::setEnabled);
    connect(CheckBox9, &QCheckBox::toggled, ComboBox3, &QWidget::setEnabled);
    connect(CheckBox9, &QCheckBox::toggled, Label1, &QWidget::setEnabled);
    on(RadioButton14, &QRadioButton::clicked, &TForm2::RadioButton14Click);
    on(RadioButton15, &QRadioButton::clicked, &TForm2::RadioButton15Click);
    on(RadioButton17, &QRadioButton::clicked, &TForm2::RadioButton17Click);
    on(RadioButton21, &QRadioButton::clicked, &TForm2::RadioButton21Click);
    on(RadioButton23, &QRadioButton::clicked, &TForm2::RadioButton23Click);
}

// Sets the starting state once, from the constructor. Showing the window again does not come
// through here, so the filters and the encoder chosen earlier stay as the user left them.
void TForm2::FormCreate() {
    CheckBox9->setChecked(true);
    for (QCheckBox* box :
         {CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8, CheckBox2, CheckBox1})
        box->setChecked(false);
    RadioButton17->setChecked(true);
    RadioButton21->setChecked(true);
    // Disabled by hand because unchecking a box that is already unchecked emits no toggled, so the
    // handlers that would disable these widgets cannot be relied on at the start.
    for (QWidget* w : std::initializer_list<QWidget*>{RadioButton15, RadioButton14, RadioButton21,
                                                      RadioButton23, ComboBox1, ComboBox2, ComboBox4, Button5,
                                                      Button6, Button12, Edit1, Edit2, Edit3})
        w->setEnabled(false);
    // Matches "Resize" being checked above; like the list before it, this does not depend on a
    // signal having fired.
    ComboBox3->setEnabled(true);
    Label1->setEnabled(true);
    previewMode = false;
    SaveDialog->setTitle(QStringLiteral("Guardar como avs"));
    SaveDialog->setFilter(QStringLiteral("Scripts de Avisynth (*.avs)|*.avs"));
    opendialogvdm->setFilter(
        QStringLiteral("Ejecutable de VirtualDubMod o SpanishDub|virtualdubmod.exe; spanishdub.exe"));
    OpenDialogvd->setFilter(QStringLiteral("Ejecutable de VitualDub (Virtualdub.exe)|virtualdub.exe"));
    subdialog->setFilter(QStringLiteral("Archivos de subtitulos compatibles (*.srt, *.ssa)| *.srt; *.ssa"));
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimized window
    // is restored. Running FormShow then would move the window back to the centre and replace a
    // path just located with the stored one.
    if (!event->spontaneous()) FormShow();
}

void TForm2::FormShow() {
    if (const QScreen* s = screen()) {
        const QRect area = s->geometry();
        // The screen's own origin is added so that the window centres on the screen it is on. On a
        // second screen that starts at x = 1920 and is 1920 wide, a frame 680 wide goes to 1920 +
        // (1920 - 680) / 2 = 2540.
        move(area.x() + (area.width() - frameGeometry().width()) / 2,
             area.y() + (area.height() - frameGeometry().height()) / 2);
    }
    const enc::EncoderPaths paths = enc::readEncoderPaths();
    // The order is fixed, VirtualDubMod first and classic VirtualDub second; FormClose fills and
    // reads the list by the same positions.
    encoders = {paths.virtualDubMod, paths.virtualDub};
    Edit1->setText(paths.virtualDubMod);
    Edit2->setText(paths.virtualDub);
    // A script opened as the source cannot be previewed through another script.
    const QString sourceName = forms_.main->sourcePath();
    // The suffix is put in lower case first, so "film.AVS" disables the preview as well.
    Button7->setEnabled(QFileInfo(sourceName).suffix().toLower() != QLatin1String("avs"));
}

// For a visible dialog QDialog::closeEvent calls reject, which is overridden here. The flag tells
// reject that a close is already under way, so that it hides the window instead of calling close
// again. FormClose runs first, while the window is still visible.
void TForm2::closeEvent(QCloseEvent* event) {
    closing_ = true;
    FormClose();
    QDialog::closeEvent(event);
    closing_ = false;
}

// Escape takes two passes through here: the first calls close, closeEvent stores the paths and
// sets closing_, and the base class then calls reject again, which falls through to
// QDialog::reject. A window that is not visible goes straight to the base class and stores
// nothing.
void TForm2::reject() {
    // Escape closes the window the way its close box does, so the encoder paths are kept.
    if (!closing_ && isVisible()) {
        close();
        return;
    }
    QDialog::reject();
}

// A failed write of the paths is shown but does not stop the close; the main window comes back in
// either case.
void TForm2::FormClose() {
    encoders = {Edit1->text(), Edit2->text()};
    QString error;
    if (!enc::writeEncoderPaths({encoders.value(0), encoders.value(1)}, &error))
        enc::showMessage(enc::MessageKind::Error, error, QString(), this);
    QWidget* main = forms_.main->mainWidget();
    // Clears only the minimized bit, so a main window that was maximized before it was minimized
    // comes back maximized.
    main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
    main->show();
}

// ---------------------------------------------------------------------------------------------
// Enabling rules

void TForm2::setExternalEncoderEnabled(bool enabled) {
    // Changes only whether the widgets can be used. Which encoder is checked is left to the
    // callers, which have to set both to keep them in step.
    for (QWidget* w :
         std::initializer_list<QWidget*>{RadioButton15, RadioButton14, Button5, Button6, Edit1, Edit2})
        w->setEnabled(enabled);
}

// Checking the box moves the choice to VirtualDubMod, and unchecking it moves it back to avs2avi.
// The box can also be unchecked by RadioButton17Click; the call back into that handler ends there,
// because the box is already unchecked by then.
void TForm2::CheckBox1Click() {
    if (CheckBox1->isChecked()) {
        setExternalEncoderEnabled(true);
        RadioButton17->setChecked(false);
        RadioButton15->setChecked(true);
        RadioButton15Click();  // checking a radio button by program runs its click handler
    } else {
        setExternalEncoderEnabled(false);
        RadioButton17->setChecked(true);
        RadioButton17Click();
        RadioButton14->setChecked(false);
        RadioButton15->setChecked(false);
    }
}

// Automatic exclusion is off for the three encoder buttons, so each handler checks its own button
// and clears the other two. The setChecked calls do not emit clicked, so the handlers do not set
// each other off.
void TForm2::RadioButton15Click() {
    RadioButton15->setChecked(true);  // a click never unchecks it
    RadioButton14->setChecked(false);
    if (RadioButton17->isChecked()) RadioButton17->setChecked(false);
}

// This button also matters to the script: scriptChoices passes it as classicVirtualDub, so a
// script saved before the choice was changed still carries the earlier answer.
void TForm2::RadioButton14Click() {
    RadioButton14->setChecked(true);
    RadioButton15->setChecked(false);
    if (RadioButton17->isChecked()) RadioButton17->setChecked(false);
}

// With an external encoder chosen, a click here unchecks CheckBox1, whose handler disables the
// external group and calls this method again. That second call finds the box unchecked and stops,
// so the two handlers cannot loop.
void TForm2::RadioButton17Click() {
    RadioButton17->setChecked(true);
    RadioButton14->setChecked(false);
    RadioButton15->setChecked(false);
    if (CheckBox1->isChecked()) CheckBox1->setChecked(false);  // its handler disables the external choice
}

// A strength list is usable only when the cleaning filters are on and its own denoiser is chosen.
// With Convolution 3D chosen, switching the filters on enables ComboBox2 alone; switching them off
// disables both lists but keeps the chosen denoiser for the next time.
void TForm2::CheckBox6Click() {
    const bool on = CheckBox6->isChecked();
    RadioButton21->setEnabled(on);
    RadioButton23->setEnabled(on);
    ComboBox1->setEnabled(on && RadioButton21->isChecked());
    ComboBox2->setEnabled(on && RadioButton23->isChecked());
}

// CheckBox6 need not be tested here: while it is off both denoiser buttons are disabled and cannot
// be clicked.
void TForm2::RadioButton21Click() {
    ComboBox1->setEnabled(true);
    ComboBox2->setEnabled(false);
}

void TForm2::RadioButton23Click() {
    ComboBox2->setEnabled(true);
    ComboBox1->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// The script

enc::ScriptChoices TForm2::scriptChoices() const {
    // Each switch is passed beside its details, and a detail is passed even when its switch is
    // off. With "Resize" unchecked, resizeFilter still holds the list's index, so a reader of this
    // structure has to look at the switch first.
    enc::ScriptChoices c;
    c.cleaningFilters = CheckBox6->isChecked();
    // Anything other than a checked Convolution 3D counts as FluxSmooth; whether a denoiser is
    // wanted at all is said by cleaningFilters.
    c.denoiser = RadioButton23->isChecked() ? enc::Denoiser::Convolution3D : enc::Denoiser::FluxSmooth;
    c.fluxSmoothStrength = ComboBox1->currentIndex();
    c.convolutionPreset = ComboBox2->currentIndex();
    c.lumaFilter = CheckBox3->isChecked();
    c.undot = CheckBox5->isChecked();
    c.unfilter = CheckBox4->isChecked();
    c.deinterlace = CheckBox7->isChecked();
    c.deinterlaceMethod = ComboBox4->currentIndex();
    c.resize = CheckBox9->isChecked();
    c.resizeFilter = ComboBox3->currentIndex();
    c.subtitles = CheckBox8->isChecked();
    c.subtitlePath = Edit3->text();
    c.subtitleDialogFile = subdialog->fileName();
    c.monitor = CheckBox2->isChecked();
    c.classicVirtualDub = RadioButton14->isChecked();
    return c;
}

// Fetched from the main window at each call and answered by value, so a caller may change its copy
// without touching the main window.
enc::ScriptSourceValues TForm2::sourceValues() const { return forms_.main->scriptSource(); }

bool TForm2::crearscript() {
    // The enc:: prefix is needed: without it the name would find this method, which takes no
    // arguments, and not the builder.
    const enc::ScriptBuild built = enc::crearscript(scriptChoices(), sourceValues(), previewMode);
    // Stored before the result is tested, so after a failed build `sent` holds what that build
    // returned and no longer the previous script.
    sent = built.lines;
    if (built.ok()) return true;
    enc::showMessage(enc::MessageKind::Error, built.error, QString(), this);
    return false;
}

// The script is built before the file is touched, so a failed build leaves an existing file alone.
// Callers have to go on with the name answered here and not with the dialog's, since the extension
// rule may have changed it.
QString TForm2::saveScript(const QString& chosen) {
    if (!crearscript()) return {};
    const QString name = enc::withAvsExtension(chosen);
    QString error;
    if (!enc::writeLinesAtomically(name, sent, &error)) {
        enc::showMessage(enc::MessageKind::Error, error, QString(), this);
        return {};
    }
    return name;
}

TForm2::EncoderStart TForm2::encodeSavedScript(const QString& saved, QWidget* from) {
    // Tests the two external buttons and not RadioButton17, so with all three unchecked the encode
    // still has somewhere to go, the avs2avi launcher.
    if (!RadioButton15->isChecked() && !RadioButton14->isChecked()) {
        // The warning does not decide anything: the launcher is opened on the script whether or
        // not the profile caps the bitrate.
        warnWhenTheProfileCapsThePlan();
        forms_.Form5->openWithScript(saved);
        return EncoderStart::Launcher;
    }
    // Done before the program is looked for, so the launcher holds this script even when the
    // answer is Missing.
    forms_.Form5->setScript(saved);
    const bool mod = RadioButton15->isChecked();
    // The path comes from the edit field, so a program located since the window was shown counts
    // before FormClose has stored it.
    if (enc::existingPath((mod ? Edit1 : Edit2)->text()).isEmpty()) {
        enc::showMessage(enc::MessageKind::Information,
                         enc::messageText(mod ? QStringLiteral("M15") : QStringLiteral("M16")), QString(),
                         from);
        return EncoderStart::Missing;
    }
    if (mod)
        forms_.main->abrirvdmod(saved);
    else
        forms_.main->abrirvd(saved);
    return EncoderStart::External;
}

// ---------------------------------------------------------------------------------------------
// Buttons

void TForm2::Button1Click() {
    if (!SaveDialog->execSave(this)) return;
    if (saveScript(SaveDialog->fileName()).isEmpty()) return;
    show();
}

// The window is shown again when the dialog is cancelled or the external program is missing, so
// that the user can choose again. After a failed save the method just returns, as saveScript has
// already shown the error.
void TForm2::Button2Click() {
    if (!SaveDialog->execSave(this)) {
        show();
        return;
    }
    const QString saved = saveScript(SaveDialog->fileName());
    if (saved.isEmpty()) return;
    if (encodeSavedScript(saved, this) == EncoderStart::Missing) show();
}

// The script is saved as for "Guardar y comprimir"; its encode goes into the queue, into an AVI of
// the script's name, with the launcher's choices.
void TForm2::Button14Click() {
    if (!SaveDialog->execSave(this)) return;
    const QString saved = saveScript(SaveDialog->fileName());
    if (saved.isEmpty()) return;
    const QFileInfo script(saved);
    // completeBaseName drops only the last extension: "D:/video/film.part1.avs" gives
    // "D:/video/film.part1.avi", where baseName would give "film.avi" and two parts of one film
    // would share an output.
    const QString output =
        script.path() + QLatin1Char('/') + script.completeBaseName() + QStringLiteral(".avi");
    // The launcher gets the script before it is asked for the request, so the request is made with
    // this script already set.
    forms_.Form5->setScript(saved);
    // addEncode shows its own failure over this window, so nothing more is said here and the queue
    // is opened only for an encode that was added.
    if (forms_.queueWindow->addEncode(forms_.Form5->queueRequest(saved, output), this))
        forms_.queueWindow->showQueue();
}

// A profile whose VBV maximum is below the planned bitrate makes the file smaller than planned:
// said before the encode starts.
void TForm2::warnWhenTheProfileCapsThePlan() {
    enc::Registry& store = enc::Registry::user();
    const enc::XvidEncodeSettings settings = enc::readEncodeSettings(store, enc::readXvidGeneration(store));
    // The main window's planned video bitrate, kbit/s.
    const double plannedKbps = enc::parseReal(forms_.main->bitrateText()).value_or(0);
    // The plan is in kbit/s and the cap in bit/s, hence the factor of 1000 here and the division
    // in the message. A plan of 1500.4 is compared as 1500400; against a cap of 1200000 the
    // message says 1200 and 1500. An answer of 0 means there is no cap to warn about.
    const int cap = enc::profileCapBelow(settings, plannedKbps * 1000);
    if (cap == 0) return;
    const QString text =
        enc::messageText(
            QStringLiteral("XvidProfileCap"),
            QStringLiteral("El perfil \"%1\" del codec XviD limita el bitrate a %2 kbit/s, por debajo "
                           "de los %3 kbit/s planeados: el archivo saldrá más pequeño de lo previsto. "
                           "Elija el perfil \"(unrestricted)\" para alcanzar el tamaño."))
            .arg(settings.profileName)
            .arg(cap / 1000)
            .arg(qRound(plannedKbps));
    enc::showMessage(enc::MessageKind::Warning, text, QString(), this);
}

// Closing goes through closeEvent, so "Cancelar" also stores the encoder paths and brings the main
// window back; it does not undo the choices made here.
void TForm2::Button3Click() {
    forms_.Form7->close();
    close();
}

void TForm2::Button4Click() {
    if (!crearscript()) return;
    // The editor receives the lines themselves; no file has been written at this point.
    forms_.Form6->editScript(sent, true);
    // hide sends no close event, so FormClose does not run: the paths are not stored and the main
    // window is not brought up.
    hide();
}

void TForm2::Button5Click() {
    // A cancelled dialog keeps the earlier path. A new one stays in the field until FormClose
    // stores it.
    if (opendialogvdm->execOpen(this)) Edit1->setText(opendialogvdm->fileName());
}

void TForm2::Button6Click() {
    if (OpenDialogvd->execOpen(this)) Edit2->setText(OpenDialogvd->fileName());
}

// Two things can fail, building the script and writing the preview file, and each has its own
// error text. previewPath changes only after both have succeeded, so a failure leaves the earlier
// path in place and Form8 is not started.
void TForm2::Button7Click() {
    const enc::PreviewScript preview = enc::makePreviewScript(scriptChoices(), sourceValues(), previewMode);
    sent = preview.build.lines;
    if (!preview.build.ok()) {
        enc::showMessage(enc::MessageKind::Error, preview.build.error, QString(), this);
        return;
    }
    if (!preview.writeError.isEmpty()) {
        enc::showMessage(enc::MessageKind::Error, preview.writeError, QString(), this);
        return;
    }
    previewPath = preview.previewPath;
    forms_.Form8->creo();
}

std::optional<enc::OptimizerStartScripts> TForm2::optimizerScripts(enc::OptimizerMode mode,
                                                                   const QStringList& profile) {
    // A copy that the optimizer's builder adjusts in place; its crop is read back from it two
    // lines below, so it cannot be a temporary passed straight into the call.
    enc::ScriptSourceValues source = sourceValues();
    enc::OptimizerStartScripts scripts = enc::optimizerStartScripts(mode, scriptChoices(), source, profile);
    // Comes before the result is tested, so the main window takes over the crop in `source` even
    // when the build fails.
    keepOptimizerCrop(source);
    // The final script is kept only in new mode and only if there is one. Classic mode keeps the
    // base script, and so does a new-mode build that failed before it reached the final one.
    sent = mode == enc::OptimizerMode::New && !scripts.final.isEmpty() ? scripts.final : scripts.base;
    if (scripts.ok()) return scripts;
    enc::showMessage(enc::MessageKind::Error, scripts.error, QString(), this);
    return std::nullopt;
}

// The edges are passed by position, top, bottom, left, right. All four are plain integers, so
// swapping two would compile without complaint and crop the wrong sides.
void TForm2::keepOptimizerCrop(const enc::ScriptSourceValues& source) {
    // The optimizer variants' crop adjustment stays in the main window's crop for later scripts.
    forms_.main->setCrop(enc::CropEdges{static_cast<int>(source.cropTop), static_cast<int>(source.cropBottom),
                                        static_cast<int>(source.cropLeft),
                                        static_cast<int>(source.cropRight)});
}

void TForm2::Button8Click() {
    // No profile is given: the parameter defaults to an empty list, and classic mode goes on with
    // the base script alone.
    const auto scripts = optimizerScripts(enc::OptimizerMode::Classic);
    if (!scripts) return;
    forms_.Form10->abrirClasico(TForm10::Opener::SaveWindow, scripts->base);
}

void TForm2::Button10Click() {
    // The profiles window comes first; its OK goes on here, closing it leaves this window as it was.
    forms_.Form18->abrir([this] { forms_.main->runEvent([this] { continueNewOptimizer(); }); });
}

// Runs after the OK in the profiles window. The scripts are built only now, from the profile lines
// applied there and from this window's choices as they stand at that moment, not as they were when
// the button was clicked.
void TForm2::continueNewOptimizer() {
    const auto scripts = optimizerScripts(enc::OptimizerMode::New, forms_.Form18->appliedLines());
    if (!scripts) return;
    forms_.Form10->abrirNuevo(TForm10::Opener::SaveWindow, scripts->base, scripts->final);
}

void TForm2::Button9Click() { passTo(forms_.Form13, {this}); }

void TForm2::Button11Click() { forms_.Form15->openFrom(TForm15::Opener::SaveWindow); }

void TForm2::Button12Click() {
    // Edit3 is read-only, so this is how the user sets the subtitle path; cancelling keeps the
    // earlier one.
    if (subdialog->execOpen(this)) Edit3->setText(subdialog->fileName());
}

// ---------------------------------------------------------------------------------------------
// Codec settings snapshot

QString TForm2::CopiaReg() {
    // The function of the same name in enc does the work and calls back here when the user has to
    // be told that the codec is not configured: first the notice, then the codec settings dialog,
    // both over this window.
    return enc::CopiaReg(enc::Registry::user(), [this](const QString& notice) {
        enc::showMessage(enc::MessageKind::Information, notice, enc::codecNotConfiguredCaption(), this);
        enc::configureXvid(this);
    });
}

// Works on the same user registry as CopiaReg. It is not given the text CopiaReg answered, so the
// restore does not depend on the caller having kept it.
bool TForm2::RestaurarReg() { return enc::RestaurarReg(enc::Registry::user()); }
