/*
 * Collects the settings of one avs2avi encode and either runs it in a progress window or adds it
 * to the queue. currentLaunch reads the controls into one launch record. For a direct run
 * BitBtn2Click checks the input and passes the record through lanzar and ejecutaravs2avi to the
 * progress window, whose ended signal leads back to encodeEnded. The sound tracks belong to the
 * script in Edit3, so a new script should come in through setScript, which updates both. Other
 * windows are reached through forms_, which has to outlive this dialog.
 */
#include "ui/avs2avi_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVariant>

#include "lang/language.h"
#include "platform/numbers.h"
#include "platform/power_off.h"
#include "ui/dialogs.h"
#include "ui/encode_progress_window.h"
#include "ui/forms.h"
#include "ui/save_window.h"
#include "ui/widget_factory.h"
#include "ui/widget_text.h"
#include "ui/window_flow.h"
#include "ui/xvid_settings_dialog.h"

using namespace enc::ui;

// The progress window is made once, without a parent, and serves every encode started here; the
// unique_ptr owns it.
TForm5::TForm5(enc::Forms& forms, QWidget* parent)
    : QDialog(parent), forms_(forms), progress_(std::make_unique<enc::EncodeProgressWindow>()) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Configurar avs2avi"));
    buildLayout();
    setFixedSize(400, 392);
    // Modal without a loop of its own: it is shown, and the program's one event loop goes on.
    setWindowModality(Qt::ApplicationModal);

    auto on = [this](auto* sender, auto signal, void (TForm5::*handler)()) {
        enc::connectAsEvent(forms_, sender, signal, this, handler);
    };
    on(BitBtn2, &QPushButton::clicked, &TForm5::BitBtn2Click);
    on(BitBtn1, &QPushButton::clicked, &TForm5::BitBtn1Click);
    on(AnadirCola, &QPushButton::clicked, &TForm5::AnadirColaClick);
    // The queue window is looked up at the click, so it need not exist yet when this dialog is
    // built.
    connect(VerCola, &QPushButton::clicked, this, [this] { forms_.queueWindow->showQueue(); });
    on(Button1, &QPushButton::clicked, &TForm5::Button1Click);
    on(Button2, &QPushButton::clicked, &TForm5::Button2Click);
    on(Button3, &QPushButton::clicked, &TForm5::Button3Click);
    // A check box's handler also runs when the program checks it.
    on(CheckBox2, &QCheckBox::toggled, &TForm5::CheckBox2Click);
    on(CheckBox5, &QCheckBox::toggled, &TForm5::CheckBox5Click);
    connect(progress_.get(), &enc::EncodeProgressWindow::ended, this,
            [this] { forms_.main->runEvent([this] { encodeEnded(); }); });
    // Comes last because it sets the controls that buildLayout made.
    FormCreate();
}

// Defaulted here, where EncodeProgressWindow is a complete type, as its unique_ptr needs for
// deletion.
TForm5::~TForm5() = default;

void TForm5::buildLayout() {
    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("Archivo de avisynth (avs)"), 12, 10, 300);
    Edit3 = edit(this, QStringLiteral("Edit3"), 12, 28, 336, true);
    Button3 = button(this, QStringLiteral("Button3"), QStringLiteral("..."), 354, 27, 32, 23);
    Label2 = label(this, QStringLiteral("Label2"), QStringLiteral("Archivo final (avi)"), 12, 56, 300);
    Edit2 = edit(this, QStringLiteral("Edit2"), 12, 74, 336, true);
    Button2 = button(this, QStringLiteral("Button2"), QStringLiteral("..."), 354, 73, 32, 23);
    CheckBox1 =
        check(this, QStringLiteral("CheckBox1"), QStringLiteral("Comprimir a dos pasadas"), 12, 106, 260);
    CheckBox4 =
        check(this, QStringLiteral("CheckBox4"), QStringLiteral("Modo silencioso (rapido)"), 12, 128, 260);
    CheckBox2 = check(this, QStringLiteral("CheckBox2"), QStringLiteral("Prioridad"), 12, 152, 110);
    // Pick-only: a typed priority would add nothing to the command line anyway.
    ComboBox1 = combo(this, QStringLiteral("ComboBox1"), {"Baja", "Normal", "Media", "Alta"}, 130, 150, 140,
                      -1, QStringLiteral("Elige un valor"));
    CheckBox6 =
        check(this, QStringLiteral("CheckBox6"), QStringLiteral("Apagar PC al terminar"), 12, 176, 260);
    CheckBox5 = check(this, QStringLiteral("CheckBox5"), QStringLiteral("Cargar/Guardar opciones en archivo"),
                      12, 202, 300);
    GroupBox1 = group(this, QStringLiteral("GroupBox1"), QString(), 12, 222, 376, 86);
    RadioButton2 = radio(GroupBox1, QStringLiteral("RadioButton2"),
                         QStringLiteral("Guardar parametros del codec en un archivo"), 10, 10, 350);
    RadioButton1 = radio(GroupBox1, QStringLiteral("RadioButton1"),
                         QStringLiteral("Cargar parametros del codec desde un archivo"), 10, 32, 350);
    Edit1 = edit(GroupBox1, QStringLiteral("Edit1"), 10, 56, 318);
    Button1 = button(GroupBox1, QStringLiteral("Button1"), QStringLiteral("..."), 334, 55, 32, 23);
    // One line a track; a long name is cut in its middle, the whole of it in the hint. Unnamed:
    // the translation pass leaves it alone, its lines come from the formats below.
    SoundLine = label(this, QString(), QString(), 12, 314, 376, 36);
    SoundLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // These texts sit in hidden, named widgets so that the translation pass can reach them;
    // showSoundTracks reads them from there each time it runs.
    SoundNoneText = hiddenText(this, QStringLiteral("SoundNoneText"),
                               QStringLiteral("Sonido: ninguno, el AVI tendrá solo imagen"));
    SoundCopyFormat =
        hiddenText(this, QStringLiteral("SoundCopyFormat"), QStringLiteral("Audio %1: %2 (copiado)"));
    SoundMp3Format = hiddenText(this, QStringLiteral("SoundMp3Format"),
                                QStringLiteral("Audio %1: %2 (a MP3 de %3 kbit/s)"));
    BitBtn2 = button(this, QStringLiteral("BitBtn2"), QStringLiteral("Aceptar"), 214, 358, 84);
    BitBtn1 = button(this, QStringLiteral("BitBtn1"), QStringLiteral("Cancelar"), 304, 358, 84);
    BitBtn2->setDefault(true);
    VerCola = button(this, QStringLiteral("VerCola"), QStringLiteral("Ver cola"), 12, 316, 72);
    AnadirCola = button(this, QStringLiteral("AnadirCola"), QStringLiteral("Añadir a la cola"), 88, 316, 122);

    // The first pair of dialogs picks the script and the AVI, the second pair the codec parameter
    // file.
    OpenDialog1 = new enc::FileDialogSpec(QStringLiteral("OpenDialog1"), this);
    SaveDialog1 = new enc::FileDialogSpec(QStringLiteral("SaveDialog1"), this);
    OpenDialog2 = new enc::FileDialogSpec(QStringLiteral("OpenDialog2"), this);
    SaveDialog2 = new enc::FileDialogSpec(QStringLiteral("SaveDialog2"), this);
    ReplaceText = hiddenText(this, QStringLiteral("ReplaceText"),
                             QStringLiteral("El archivo %1 ya existe. ¿Desea reemplazarlo?"));
}

void TForm5::FormCreate() {
    OpenDialog1->setTitle(QStringLiteral("Abrir avs"));
    OpenDialog1->setFilter(QStringLiteral("Scripts de Avisynth (*.avs)|*.avs"));
    SaveDialog1->setTitle(QStringLiteral("Guardar avi"));
    SaveDialog1->setFilter(QStringLiteral("Archivos de Video AVI (*.avi)|*.avi"));
    ComboBox1->setEnabled(false);
    RadioButton1->setChecked(true);
    CheckBox1->setChecked(true);
    CheckBox2->setChecked(false);
    CheckBox4->setChecked(false);
    CheckBox5->setChecked(false);
    // Disabled by hand, since unchecking a box that is already unchecked raises no toggled signal
    // and CheckBox5Click does not run.
    for (QWidget* w : std::initializer_list<QWidget*>{GroupBox1, RadioButton1, RadioButton2, Edit1, Button1})
        w->setEnabled(false);
    // Written directly rather than through setScript, so the main window is not asked for tracks
    // during construction. soundTracks_ is still empty here, and SoundLine shows the text for no
    // sound.
    Edit3->setText(saveWindowScriptName());
    showSoundTracks();
}

// ---------------------------------------------------------------------------------------------
// What this window reads from other windows

QString TForm5::saveWindowScriptName() const {
    // The launcher is created after the save window, whose script dialog it reads.
    return forms_.Form2 ? forms_.Form2->SaveDialog->fileName() : QString();
}

void TForm5::openWithScript(const QString& script) {
    setScript(script);
    enc::ui::showRaised(this);
}

// Passing the same script again looks up its sound tracks afresh, so a choice changed in the main
// window meanwhile is taken over.
void TForm5::openWithCurrentScript() { openWithScript(Edit3->text()); }

void TForm5::setScript(const QString& script) {
    Edit3->setText(script);
    takeSoundTracksOfScript();
}

void TForm5::takeSoundTracksOfScript() { setSoundTracks(forms_.main->soundTracksFor(Edit3->text())); }

void TForm5::setSoundTracks(const std::vector<enc::audio::SoundTrackRequest>& tracks) {
    soundTracks_ = tracks;
    showSoundTracks();
}

// Rebuilds the whole label from soundTracks_ and the current texts, so it can be called at any
// time, after a change of tracks or of language alike.
void TForm5::showSoundTracks() {
    QStringList lines;
    QStringList paths;
    const QFontMetrics metrics(SoundLine->font());
    for (size_t i = 0; i < soundTracks_.size(); ++i) {
        const enc::audio::SoundTrackRequest& track = soundTracks_[i];
        const QString number = QString::number(i + 1);
        const bool mp3 = track.handling == enc::audio::SoundHandling::Mp3;
        // One pass over the format, so a name holding "%3" stays as it is.
        const auto line = [&](const QString& name) {
            return mp3 ? SoundMp3Format->text().arg(number, name, QString::number(track.mp3Kbps))
                       : SoundCopyFormat->text().arg(number, name);
        };
        // The room for the name is what the line leaves when its name is empty: if the fixed words
        // take 120 of 376 pixels, the name is cut to 256.
        const int room = SoundLine->width() - metrics.horizontalAdvance(line(QString()));
        lines << line(metrics.elidedText(QFileInfo(track.path).fileName(), Qt::ElideMiddle, room));
        paths << track.path;
    }
    if (lines.isEmpty()) lines << SoundNoneText->text();
    SoundLine->setText(lines.join(QLatin1Char('\n')));
    SoundLine->setToolTip(paths.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void TForm5::showEvent(QShowEvent* event) {
    // On a 1920 x 1080 primary screen the 400 x 392 dialog goes to 760, 344.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
    showSoundTracks();  // in the language now in force
    QDialog::showEvent(event);
}

void TForm5::keyPressEvent(QKeyEvent* event) {
    // Escape presses the Cancel button, with all it does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BitBtn1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Accepting, rejecting and closing a visible dialog all end here, so FormClose runs for each of
// them. The dialog is hidden first, and the other windows come up after it.
void TForm5::done(int result) {
    QDialog::done(result);
    FormClose();
}

// QDialog turns a close into a reject only while it is visible. After lanzar has hidden the
// dialog, close() would not reach done(), so FormClose is called directly; either way it runs
// once.
void TForm5::closeWindow() {
    if (isVisible())
        close();  // through done(), which runs FormClose
    else
        FormClose();
}

void TForm5::FormClose() {
    QWidget* main = forms_.main->mainWidget();
    // Only the minimised and maximised bits are cleared, so the main window returns at its normal
    // size and other state bits stay.
    main->setWindowState(main->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    main->show();
    // The save window comes back only while a film is open.
    if (forms_.main->sourceOpen()) {
        forms_.Form2->show();
        forms_.Form2->activateWindow();
        forms_.Form2->raise();
    }
}

// ---------------------------------------------------------------------------------------------
// Handlers

void TForm5::CheckBox2Click() { ComboBox1->setEnabled(CheckBox2->isChecked()); }

void TForm5::CheckBox5Click() {
    const bool on = CheckBox5->isChecked();
    // Edit1 is not in this list: it stays disabled from FormCreate on and gets its text from
    // Button1Click.
    for (QWidget* w : std::initializer_list<QWidget*>{GroupBox1, RadioButton1, RadioButton2, Button1})
        w->setEnabled(on);
}

// Saving parameters needs a name for a file that may not exist, loading needs an existing one,
// hence the two dialogs. Cancelling either leaves Edit1 as it was.
void TForm5::Button1Click() {
    enc::FileDialogSpec* dialog = RadioButton2->isChecked() ? SaveDialog2 : OpenDialog2;
    const bool chosen = RadioButton2->isChecked() ? dialog->execSave(this) : dialog->execOpen(this);
    if (chosen) Edit1->setText(dialog->fileName());
}

void TForm5::Button2Click() {
    if (!SaveDialog1->execSave(this)) return;
    // The completed name goes back into the dialog too, so the dialog and Edit2 hold the same one.
    SaveDialog1->setFileName(enc::withAviExtension(SaveDialog1->fileName()));
    Edit2->setText(SaveDialog1->fileName());
}

// Goes through setScript so that the sound tracks change with the script.
void TForm5::Button3Click() {
    if (OpenDialog1->execOpen(this)) setScript(OpenDialog1->fileName());
}

// Also the last step of adding to the queue. Form6 returns only if its editor counts as shown; the
// main window comes back through closeWindow.
void TForm5::BitBtn1Click() {
    if (forms_.main->sourceOpen()) forms_.Form2->show();
    if (forms_.Form6->isEditorShown()) forms_.Form6->show();
    closeWindow();
}

// Takes the controls as they are at the call and checks nothing; the callers test for empty names
// first.
enc::Avs2AviLaunch TForm5::currentLaunch() const {
    enc::Avs2AviLaunch launch;
    launch.scriptPath = Edit3->text();
    launch.outputPath = Edit2->text();
    launch.twoPass = CheckBox1->isChecked();
    launch.quiet = CheckBox4->isChecked();
    // The list's position is passed as it stands, -1 when nothing has been picked, and the order
    // of ComboBox1's entries therefore matters.
    launch.priority = enc::launcherPriority(CheckBox2->isChecked(), ComboBox1->currentIndex());
    // With CheckBox5 off, a name left in Edit1 is ignored and the launch keeps its default file
    // use.
    if (CheckBox5->isChecked()) {
        launch.parameterFileUse =
            RadioButton2->isChecked() ? enc::ParameterFileUse::Save : enc::ParameterFileUse::Load;
        launch.parameterFile = Edit1->text();
    }
    launch.audio = soundTracks_;
    return launch;
}

// Script and output come from the arguments, the remaining options from the controls. Edit3 and
// Edit2 therefore play no part in the names of the queued encode.
enc::EncodeRequest TForm5::queueRequest(const QString& script, const QString& output) const {
    const enc::Avs2AviLaunch launch = currentLaunch();
    enc::EncodeRequest request;
    request.scriptPath = script;
    request.outputPath = output;
    request.twoPass = launch.twoPass;
    request.priority = launch.priority;
    // "-l FILE": the encode takes a copy of that file; otherwise of the user's settings ("-s"
    // would only save those).
    if (launch.parameterFileUse == enc::ParameterFileUse::Load) request.settingsFile = launch.parameterFile;
    // The main window's size is in KB, so 1000 becomes 1024000 bytes. An empty, unreadable or
    // negative text gives 0.
    const double plannedKb = enc::parseReal(forms_.main->videoSizeText()).value_or(0);
    request.plannedBytes = plannedKb > 0 ? static_cast<qint64>(plannedKb * 1024) : 0;
    // The tracks the main window has chosen for the film this script reads, fixed now.
    request.audio = forms_.main->soundTracksFor(script);
    return request;
}

void TForm5::AnadirColaClick() {
    // Script and AVI are always required, the parameter file only while CheckBox5 is on. The
    // dialog stays open after the message so the gap can be filled.
    if (Edit3->text().isEmpty() || Edit2->text().isEmpty() ||
        (CheckBox5->isChecked() && Edit1->text().isEmpty())) {
        enc::showMessage(enc::MessageKind::Information, enc::messageText(QStringLiteral("M11")), QString(),
                         this);
        return;
    }
    // If the queue does not take the encode, the dialog stays open with its settings.
    if (!forms_.queueWindow->addEncode(queueRequest(Edit3->text(), Edit2->text()), this)) return;
    // Closing comes first because it brings the main window and perhaps the save window up; the
    // queue is then shown after them.
    BitBtn1Click();
    forms_.queueWindow->showQueue();
}

void TForm5::BitBtn2Click() {
    // There is a single progress window, so a press during a running encode does nothing.
    if (progress_->isRunning()) return;
    if (Edit3->text().isEmpty() || Edit2->text().isEmpty() ||
        (CheckBox5->isChecked() && Edit1->text().isEmpty())) {
        enc::showMessage(enc::MessageKind::Information, enc::messageText(QStringLiteral("M11")), QString(),
                         this);
        return;
    }
    // Read before the question is asked and captured by value, so the answer applies to these
    // settings even if the controls have changed since.
    const enc::Avs2AviLaunch launch = currentLaunch();
    // The name stays from the last encode: an AVI there is the user's, replaced only when asked.
    if (QFileInfo::exists(launch.outputPath)) {
        enc::askQuestion(enc::MessageKind::Warning, ReplaceText->text().arg(launch.outputPath), this,
                         [this, launch](bool replace) {
                             // The inner lambda only borrows launch from the outer one, so this
                             // relies on runEvent calling it before it returns.
                             if (replace) forms_.main->runEvent([this, &launch] { lanzar(launch); });
                         });
        return;
    }
    lanzar(launch);
}

void TForm5::lanzar(const enc::Avs2AviLaunch& launch) {
    // Fixed at the start: encodeEnded uses this value, whatever the check box says by then.
    powerOffWhenDone_ = CheckBox6->isChecked();

    forms_.Form6->close();
    forms_.Form7->show();
    // The progress window takes the place of the main and the save window; on every way out of
    // it they come back.
    hide();
    enc::ui::handOver(progress_.get(), {forms_.main->mainWidget(), forms_.Form2});
    // The encode starts from this callback and not before. launch is captured by value because
    // lanzar may have returned by the time it runs.
    enc::confirmCodecSettings(progress_.get(), [this, launch] {
        forms_.main->runEvent([this, &launch] { ejecutaravs2avi(launch); });
    });
}

void TForm5::ejecutaravs2avi(const enc::Avs2AviLaunch& launch) {
    progress_->startAvs2Avi(enc::launcherArguments(launch), enc::launcherCommandLine(launch));
}

// Sorts the end of an encode into success, cancel and failure, then emits encodeFinished for
// whoever waits on it. Only success can lead to Apagar.
void TForm5::encodeEnded() {
    const enc::ProcessOutcome& outcome = progress_->outcome();
    if (outcome.succeeded()) {
        showMainAndSaveWindows();
        if (powerOffWhenDone_)
            Apagar();
        else
            cerrartodo();
    } else if (outcome.cancelled) {
        // A cancel is no finished encode: it says so, and never powers the computer off.
        showMainAndSaveWindows();
        // The message belongs to the progress window, so it is shown before endEncodeWindows puts
        // the other windows in front.
        enc::showMessage(enc::MessageKind::Information, progress_->CancelledText->text(), QString(),
                         progress_.get());
        endEncodeWindows();
    } else {
        // The progress window stays with the tool's log; the main and save windows come back when
        // it is closed.
        enc::showMessage(
            enc::MessageKind::Error,
            progress_->FailedMessage->text() + QStringLiteral("\n\n") + progress_->failureReason(), QString(),
            progress_.get());
        // Only Form7 goes away here; endEncodeWindows is not called, so the log stays in view.
        forms_.Form7->hide();
    }
    emit encodeFinished();
}

// The save window is shown after the main window has been raised and activated, but is not itself
// raised; endEncodeWindows does that later.
void TForm5::showMainAndSaveWindows() {
    QWidget* main = forms_.main->mainWidget();
    main->show();
    main->raise();
    main->activateWindow();
    forms_.Form2->show();
}

void TForm5::endEncodeWindows() {
    forms_.Form7->hide();
    forms_.Form7->close();
    forms_.main->mainWidget()->show();
    forms_.Form2->show();
    forms_.Form2->activateWindow();
    forms_.Form2->raise();
    // lanzar has hidden this dialog, so closeWindow normally goes straight to FormClose, which
    // also brings a minimised main window back to normal size.
    closeWindow();
}

void TForm5::Apagar() {
    // The request has to go out first, since the next call ends the program.
    enc::requestPowerOff();
    enc::endProgramNow();
}

void TForm5::cerrartodo() {
    // What avs2avi said of the result (a file off its planned size, a capping profile) is read here
    // too: the progress window that logged it is gone by now.
    QString text = enc::messageText(QStringLiteral("M12"));
    // Notices follow the M12 text after a blank line, one to a line; without any, the text stays
    // as it is.
    if (const QStringList& notices = progress_->notices(); !notices.isEmpty())
        text += QStringLiteral("\n\n") + notices.join(QLatin1Char('\n'));
    // Over the main window, which is back by now: a box of its own could open behind it.
    enc::showMessage(enc::MessageKind::Box, text, QStringLiteral("OK"), forms_.main->mainWidget());
    endEncodeWindows();
}
