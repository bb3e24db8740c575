/*
 * Builds the main window and turns its text boxes into an encoding plan. Widget signals and window
 * events mostly run through runEvent, which ends a handler when an input error is thrown.
 * BitBtn1Click leads to calcular, which gathers length, shape, frame rate, audio and target size,
 * has computePlan work out the result and writes it back into the boxes. film_ holds the open film
 * and its crop, and planComputed_ says whether the results on show belong to a finished plan.
 * restvalue withdraws those results, and error and excep call it before they throw. The last part
 * serves the other windows, which read the plan, move the crop and open films through this class.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QUrl>
#include <stdexcept>

#include "lang/language.h"
#include "plan/plan.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/rounding.h"
#include "ui/audio_track_choice.h"
#include "ui/credits_marking.h"
#include "ui/dialogs.h"
#include "ui/event_helpers.h"
#include "ui/film_loader.h"
#include "ui/forms.h"
#include "ui/help_links.h"
#include "ui/language_switch.h"
#include "ui/translate_form.h"
#include "ui/updown.h"
#include "ui/widget_factory.h"
#include "ui/widget_text.h"
#include "ui/window_flow.h"
#include "ui/xvid_settings_dialog.h"
#include "xvid/xvid_settings.h"

namespace {

// Signals are blocked so that going back to the first page during a reset does not run pestChange
// for the pest tabs.
void showFirstTab(QTabWidget* tabs) {
    const QSignalBlocker block(tabs);
    tabs->setCurrentIndex(0);
}

}  // namespace

// The order matters: connectHandlers and FormCreate use widgets that buildLayout creates, and the
// size can be fixed only once the layout has given it. FormCreate runs with the handlers already
// connected, so the texts it sets can trigger them; Edit10Change returns at once there because no
// film is open.
TForm1::TForm1(enc::Forms& forms) : forms_(forms) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Encuadrometro 0.9.4"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    buildLayout();
    adjustSize();
    setFixedSize(size());
    connectHandlers();
    FormCreate();
}

// Builds from the inside out. The advanced panel is given pointers to controls of the data page,
// and the language switch takes Idioma1, lang and two lists of the advanced panel, so each must
// exist before the object that receives it. Moved earlier, these calls would pass null pointers.
void TForm1::buildLayout() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    central->setFixedSize(674, 510);
    setCentralWidget(central);
    PageControl1 = enc::ui::tabs(central, QStringLiteral("PageControl1"), 0, 0, 674, 510);
    TabSheet1 = enc::ui::page(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("Datos"));
    preview_ = new enc::PreviewPage(film_, *this);
    PageControl1->addTab(preview_, QStringLiteral("Preview"));
    buildDataPage(TabSheet1, this);
    // The advanced data box shares its place with the credits box.
    advanced_ = new enc::AdvancedSizePanel(
        TabSheet1,
        {Edit12, Edit13, flechares, UpDown3, Edit19, Edit39, Edit40, Edit41, RadioButton1, GroupBox5}, film_,
        forms_, *this);
    buildFileBoxes(central, this);
    buildMenus(this);
    loader_ = std::make_unique<enc::FilmLoader>(static_cast<enc::MainControls&>(*this), film_, *preview_,
                                                forms_, this);
    languages_ = new enc::LanguageSwitch(forms_, *this, Idioma1, lang,
                                         {ComboBox1, ComboBox2, ComboBox3, ComboBox6, ComboBox7, ComboBox5,
                                          ComboBox4, advanced_->ComboBox8, advanced_->ComboBox9});
    // While a film is open, the button's caption and the frame number are texts set at run time,
    // so they are put back after a translation. With no film open the translated form stands as it
    // is.
    connect(languages_, &enc::LanguageSwitch::translated, this, [this] {
        if (!film_.sourceOpen) return;
        Button1->setText(enc::messageText(QStringLiteral("M01")));
        preview_->showFrameNumber();
    });
}

void TForm1::connectHandlers() {
    // Connects a signal to a method without parameters. The lambda drops whatever the signal
    // carries, such as a tab index or checked state, and sends the call through runEvent so that
    // no error thrown as a SilentAbort or std::exception reaches Qt's event loop.
    auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { runEvent([this, handler] { (this->*handler)(); }); });
    };
    on(BitBtn1, &QPushButton::clicked, &TForm1::BitBtn1Click);
    BitBtn1->setDefault(true);
    on(pest, &QTabWidget::currentChanged, &TForm1::pestChange);
    // activated fires for a choice by the user, not for setCurrentIndex. The code can therefore
    // set these lists without recalculating the target, and has to call ComboBox4Change itself
    // where it wants that.
    for (QComboBox* box : {ComboBox4, ComboBox5, ComboBox7})
        on(box, &QComboBox::activated, &TForm1::ComboBox4Change);
    // clicked is not emitted by setChecked, which is why checkRadio calls the two click methods
    // directly.
    on(RadioButton3, &QRadioButton::clicked, &TForm1::RadioButton3Click);
    on(RadioButton4, &QRadioButton::clicked, &TForm1::RadioButton4Click);
    // textChanged also fires when the program sets the text, so ComboBox4Change and the resets
    // reach Edit10Change too.
    on(Edit10, &QLineEdit::textChanged, &TForm1::Edit10Change);
    on(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    on(RadioButton1, &QRadioButton::clicked, &TForm1::RadioButton1Click);
    on(RadioButton2, &QRadioButton::clicked, &TForm1::RadioButton2Click);
    // The same wrapping as above, for handlers that need an argument or more than one call.
    auto onDo = [this](auto* sender, auto signal, std::function<void()> handler) {
        connect(sender, signal, this, [this, handler] { runEvent(handler); });
    };
    onDo(Button2, &QPushButton::clicked, [this] { chooseAudioFile(Edit9); });
    onDo(Button12, &QPushButton::clicked, [this] { chooseAudioFile(Edit28); });
    on(Guardarcomoavs, &QAction::triggered, &TForm1::GuardarcomoavsClick);
    onDo(Avs2avi1, &QAction::triggered, [this] { forms_.Form5->openWithCurrentScript(); });
    onDo(Cola1, &QAction::triggered, [this] { forms_.queueWindow->showQueue(); });
    onDo(CodecXvid1, &QAction::triggered, [this] { enc::openXvidSettings(this); });
    onDo(restval, &QAction::triggered, [this] { restvalue(5); });
    on(Manual1, &QAction::triggered, &TForm1::Manual1Click);
    onDo(Acercade1, &QAction::triggered, [this] { forms_.Form4->open(); });
    // The credits zone window sits beside the main window without blocking it.
    onDo(preview_->ConfigXviD1, &QAction::triggered, [this] {
        forms_.Form19->show();
        forms_.Form19->raise();
    });
    // The marking code gets runEvent as a function, so its handlers end on errors in the same way
    // as the ones connected here.
    enc::connectCreditsMarking(
        {{preview_->Marcarinicio1, preview_->Marcarfin1, preview_->Marcarinicio2, preview_->Marcarfin2},
         {Edit23, Edit24, Edit25, Edit26},
         preview_->TrackBar1,
         this},
        [this](const std::function<void()>& handler) { runEvent(handler); });
    connect(Salir, &QAction::triggered, this, &QWidget::close);
    on(preview_->Button7, &QPushButton::clicked, &TForm1::Button7Click);
    // Enter in "Ir a Frame" goes to the frame.
    connect(preview_->Edit22, &QLineEdit::returnPressed, preview_->Button7, &QPushButton::click);
    on(preview_->Button8, &QPushButton::clicked, &TForm1::Button8Click);
    // The cropping button on the results side first brings up the existing-film page, then does
    // the same as the preview's own button.
    onDo(Button11, &QPushButton::clicked, [this] {
        pest->setCurrentIndex(1);
        Button8Click();
    });
    // Only the target and the typed audio size are limited to digits. eventFilter also serves the
    // two shape labels, for which buildDataPage was given this window.
    Edit10->installEventFilter(this);
    Edit15->installEventFilter(this);
    connectFilmOpening();
}

// Runs one event's work and stops its errors here. Calls can nest: when a handler sets Edit10, the
// change handler runs in a runEvent of its own, so an error in it ends only that inner handler and
// the outer one goes on after setText.
void TForm1::runEvent(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const enc::SilentAbort&) {
        // The error was reported already; the event just ends here.
    } catch (const std::exception& e) {
        enc::showMessage(enc::MessageKind::BoxError, QString::fromStdString(e.what()),
                         QStringLiteral("Encuadrometro"), this);
    }
}

// ---------------------------------------------------------------------------------------------
// Creation, showing, closing

void TForm1::FormCreate() {
    enc::setTabPageVisible(TabSheet15, false);
    Guardarcomoavs->setEnabled(false);
    film_.sourceOpen = false;
    // Both lists are set before RadioButton3 is checked, because its click method copies the
    // position of ComboBox7 into ComboBox5.
    ComboBox5->setCurrentIndex(1);
    ComboBox7->setCurrentIndex(1);
    flechares->setEnabled(false);
    enc::setTabPageVisible(preview_, false);
    enc::setTabPageVisible(TabSheet4, false);
    planComputed_ = false;
    // The filter is a chain of name and pattern pairs parted by bars, with semicolons between the
    // patterns of one pair. The first pair gathers the patterns of all the others, so a new film
    // type has to be added there as well as in a pair of its own.
    OpenDialog->setFilter(QStringLiteral(
        "Películas (*.d2v *.avi *.avs *.vob *.mpg *.m2v)|*.d2v;*.avi;*.avs;*.vob;*.mpg;*.m2v|"
        "Archivos de Dvd2avi (*.d2v)|*.d2v|Vídeo AVI (*.avi)|*.avi|Scripts de Avisynth (*.avs)|*.avs|"
        "Vídeo de DVD (*.vob)|*.vob|Vídeo MPEG-2 (*.mpg)|*.mpg|Vídeo MPEG-2 elemental (*.m2v)|*.m2v"));
    OpenDialog2->setFilter(QStringLiteral(
        "Archivos de Audio|*.mp3;*.wav;*.ogg;*.wma;*.ac3;*.aac;*.mp4;*.mpa;*.mp2;*.pcm|Mpeg Layer 3 "
        "(*.mp3)|*.mp3|"
        "Microsoft Wave Format (*.wav)|*.wav|Ogg Vorbis (*.ogg)|*.ogg|Windows Media Audio (*.wma)|*.wma|"
        "Compresion Digital de Audio (*.ac3)|*.ac3|Pista de Audio elemental MPEG (*.mpa)|*.mpa|"
        "Mpeg Layer 2 (*.mp2)|*.mp2|Audio sin compresión (*.pcm)|*.pcm"));
    checkRadio(RadioButton3);
    for (QLineEdit* e : {Edit23, Edit24, Edit25, Edit26}) e->setText(QStringLiteral("0"));
    advanced_->setAdvancedHidden(true);
    ComboBox5->setCurrentIndex(1);
}

// Qt also sends show events when the window system restores a minimized window. Those are
// spontaneous and skipped, so the window is not centred again under the user's hands.
void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) runEvent([this] { FormShow(); });
}

void TForm1::FormShow() {
    advanced_->estadoavanzado();
    // Centres by the outer frame, title bar included. The screen's own origin is added for
    // desktops with several screens: on a screen 1920 wide that starts at x 1920, a frame 680 wide
    // goes to 1920 + (1920 - 680) / 2 = 2540.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - frameGeometry().width()) / 2,
             area.y() + (area.height() - frameGeometry().height()) / 2);
    }
    languages_->FormShow();
}

// The language switch's closing work runs inside runEvent, so an error there is reported but
// cannot keep the window open. closed() is emitted after the event is accepted.
void TForm1::closeEvent(QCloseEvent* event) {
    runEvent([this] { languages_->FormCloseQuery(); });
    event->accept();
    emit closed();
}

// ---------------------------------------------------------------------------------------------
// Reset and errors

void TForm1::checkRadio(QRadioButton* button) {
    // Checking a radio button by program runs its click handler, as a user click would.
    if (button->isChecked()) return;
    button->setChecked(true);
    if (button == RadioButton3) RadioButton3Click();
    if (button == RadioButton4) RadioButton4Click();
}

// Clears the inputs a number stands for, then in every case the plan's results. 1 is the typed
// length, 2 the shape and frame rate, 3 the first audio track, 4 the target, 5 the whole form and
// 7 the frame number. 6 has no case of its own and clears the results alone. Numbers 1 to 4 also
// pick the message in error, so the two must be kept in step.
void TForm1::restvalue(int reset) {
    const QString m03 = enc::messageText(QStringLiteral("M03"));
    // A list too narrow for the placeholder (the number of CDs) shows nothing rather than a piece.
    const auto nothingChosen = [&m03](QComboBox* box) {
        enc::setComboText(box, enc::comboTextFits(box, m03) ? m03 : QString());
    };
    switch (reset) {
    case 1:
        for (QLineEdit* e : {Edit1, Edit2, Edit3}) e->clear();
        break;
    case 2:
        nothingChosen(ComboBox1);
        nothingChosen(ComboBox2);
        break;
    case 3:
        Edit9->clear();
        Edit15->clear();
        audioTrack1->list->setCurrentIndex(-1);
        nothingChosen(ComboBox3);
        // Brings the first audio track's page forward, since the audio errors raised in
        // audioKbFromInputs concern that track.
        enc::showTabPage(PageControl3->widget(0));
        break;
    case 4:
        Edit10->clear();
        nothingChosen(ComboBox4);
        break;
    case 5: {
        // Edit10 comes before Edit19, Edit20 and Edit21 on purpose of order: with a film open and
        // a compressibility test done, emptying it runs Edit10Change, which reads Edit20 and
        // writes Edit19 and Edit21. Those are emptied afterwards.
        for (QLineEdit* e : {Edit1,  Edit2,  Edit3,  Edit4,  Edit5,  Edit6,  Edit7,  Edit8,  Edit9,
                             Edit10, Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17, Edit18,
                             Edit19, Edit20, Edit21, Edit23, Edit24, Edit25, Edit26, Edit27, Edit28})
            e->clear();
        for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox6}) nothingChosen(box);
        ComboBox5->setCurrentIndex(1);
        ComboBox7->setCurrentIndex(1);
        if (film_.sourceOpen) loader_->closeSource();
        enc::setTabPageVisible(preview_, false);
        enc::setTabPageVisible(TabSheet4, false);
        for (QTabWidget* t : {pest, PageControl1, PageControl3, Pestaud, pestaud2, PageControl2})
            showFirstTab(t);
        // A plain setChecked is enough here because no shape has to be applied once the film is
        // closed. RadioButton3 goes through checkRadio instead, as its click method also swaps the
        // two size lists.
        RadioButton2->setChecked(true);
        checkRadio(RadioButton3);
        forms_.Form3->disableAspectErrorGroup();
        // The advanced box and the credits box share one place, so hiding one goes with showing
        // the other.
        advanced_->hide();
        GroupBox5->show();
        for (QLineEdit* e : {Edit39, Edit40, Edit41}) e->clear();
        enc::setTabPageVisible(TabSheet15, false);
        forms_.Form15->resetTest();
        break;
    }
    case 7: preview_->Edit22->clear(); break;
    default: break;
    }
    // Reached from every case, so even a mistyped frame number (7) withdraws the plan.
    for (QLineEdit* e : {Edit11, Edit12, Edit13, Edit19, Edit20, Edit21}) e->clear();
    Guardarcomoavs->setEnabled(false);
    planComputed_ = false;
}

// Never returns. Callers rely on this: they test an optional, call error or excep, and read the
// value on the next line without another check. Numbers outside 1 to 4 reset without a message, as
// Button7Click does with 7.
void TForm1::error(int reset) {
    // The null entry fills index 0 so that the reset number is the index: error(2) shows M20.
    static const char* const messages[] = {nullptr, "M19", "M20", "M21", "M22"};
    if (reset >= 1 && reset <= 4)
        enc::showMessage(enc::MessageKind::Information,
                         enc::messageText(QString::fromLatin1(messages[reset])), QString(), this);
    restvalue(reset);
    throw enc::SilentAbort();
}

// Like error, but also disables the width arrows, which stay off until calcular completes a plan.
void TForm1::excep(int reset) {
    Guardarcomoavs->setEnabled(false);
    flechares->setEnabled(false);
    error(reset);
}

// ---------------------------------------------------------------------------------------------
// The plan

void TForm1::BitBtn1Click() {
    // recalculateIfPlanned calls calcular alone and so leaves these two presets out.
    advanced_->presetModulos();
    forms_.Form3->presetModulos();
    calcular();
}

// Returns the KB of both audio tracks together. On each track page 0 holds a typed size, page 2
// the size of a chosen file, and otherwise the size follows from the MP3 list position and the
// film's length. The first track is required and a bad value ends the calculation; the second is
// optional. With 40000 typed for the first and a file of 10000 for the second the result is 50000.
double TForm1::audioKbFromInputs(std::int64_t seconds) {
    double audio = 0;
    switch (Pestaud->currentIndex()) {
    case 0: {
        const auto typed = enc::parseInteger(Edit15->text());
        if (!typed || *typed > enc::kLargestPlanInteger) excep(3);
        audio = static_cast<double>(*typed);
        break;
    }
    case 2: {
        const auto fromFile = enc::parseInteger(Edit9->text());
        if (!fromFile || *fromFile > enc::kLargestPlanInteger) error(3);
        audio = static_cast<double>(*fromFile);
        break;
    }
    default:
        if (ComboBox3->currentIndex() < 0) error(3);
        audio = enc::mp3AudioKb(ComboBox3->currentIndex(), seconds);
        break;
    }
    switch (pestaud2->currentIndex()) {
    case 0:
        // A second size that is empty or unreadable adds nothing and raises no error, since a film
        // may have one track.
        if (const auto typed = enc::parseInteger(Edit27->text())) audio += static_cast<double>(*typed);
        break;
    case 2:
        if (const auto fromFile = enc::parseInteger(Edit28->text())) audio += static_cast<double>(*fromFile);
        break;
    default:
        if (ComboBox6->currentIndex() >= 0) audio += enc::mp3AudioKb(ComboBox6->currentIndex(), seconds);
        break;
    }
    return audio;
}

// Reads the inputs, computes the plan and fills in the results. It leaves by exception on bad
// input, so callers outside runEvent must expect a SilentAbort or a conversion error.
void TForm1::calcular() {
    // Page 0 takes length, shape and frame rate from the user; the other page takes them from the
    // open film.
    const bool sourceTab = pest->currentIndex() != 0;
    Guardarcomoavs->setEnabled(sourceTab && film_.sourceOpen);
    // Number 6 clears old results and planComputed_ but leaves the inputs alone.
    if (!film_.sourceOpen) restvalue(6);

    enc::PlanInputs in;
    if (!sourceTab) {
        const auto hours = enc::parseInteger(Edit1->text());
        const auto minutes = enc::parseInteger(Edit2->text());
        const auto seconds = enc::parseInteger(Edit3->text());
        // All three boxes need a number, a zero included. 1, 35 and 20 give 3600 + 2100 + 20 =
        // 5720 seconds.
        if (!hours || !minutes || !seconds) excep(1);
        in.seconds = *hours * 3600 + *minutes * 60 + *seconds;  // two digits a box: no overflow
        // A list with nothing chosen has index -1, which must not reach the tables below. The
        // tables are read by list position, so their order has to match the order of the entries.
        if (ComboBox1->currentIndex() < 0 || ComboBox2->currentIndex() < 0) error(2);
        in.aspect = enc::kAspectTable[static_cast<size_t>(ComboBox1->currentIndex())];
        in.fps = enc::kFpsTable[static_cast<size_t>(ComboBox2->currentIndex())];
    } else {
        // Thrown directly and not through error: restvalue(6) has already cleared the results, and
        // M04 is not among the messages error knows.
        if (!film_.sourceOpen) {
            enc::showMessage(enc::MessageKind::Information, enc::messageText(QStringLiteral("M04")),
                             QString(), this);
            throw enc::SilentAbort();
        }
        in.seconds = enc::roundHalfEven(film_.sourceSeconds);
        in.aspect = enc::realOrThrow(Edit7->text());
        in.fps = film_.sourceFps;
    }
    // Comes after the length is known, because an MP3 track's size depends on it.
    in.audioKb = audioKbFromInputs(in.seconds);
    const auto target = enc::parseInteger(Edit10->text());
    // The sizes are 32-bit counts of KB: a larger target is no size at all.
    if (!target || *target > enc::kLargestPlanInteger) excep(4);
    if (*target == 0) error(4);
    in.targetKb = *target;

    const auto plan = enc::computePlan(in);
    if (!plan) return;  // audio and overhead use up the target: nothing more to say

    Edit11->setText(enc::formatInteger(plan->bitrateKbps));
    Edit12->setText(enc::formatInteger(plan->width));
    flechares->setPosition(plan->width);
    UpDown3->setPosition(plan->width);
    Edit13->setText(enc::formatInteger(plan->height));
    Edit14->setText(enc::formatInteger(film_.cropTop));
    Edit16->setText(enc::formatInteger(film_.cropLeft));
    Edit17->setText(enc::formatInteger(film_.cropRight));
    Edit18->setText(enc::formatInteger(film_.cropBottom));
    Edit19->setText(enc::formatInteger(plan->videoKb));
    Edit20->setText(enc::formatInteger(plan->audioKb));
    Edit21->setText(Edit10->text());
    // From here on pestChange, Button8Click, frameShapeChosen and recalculateIfPlanned treat the
    // plan as standing.
    planComputed_ = true;
    flechares->setEnabled(true);
    preview_->PaintVideores();
    // The advanced sizes are offered only for an opened film, not for a plan from typed values.
    if (sourceTab && film_.sourceOpen) {
        advanced_->setAdvancedHidden(false);
        advanced_->estadoavanzado();
        advanced_->fijaravanzado();
    }
}

// ---------------------------------------------------------------------------------------------
// Target size and audio inputs

bool TForm1::compressibilityTestDone() const { return forms_.Form15->testDone; }

// Works out the target size from the number of CDs and the CD size and puts it in Edit10. Which
// size list counts is read from which one is hidden. isHidden is used because it tells what hide()
// set even before the window is shown, when isVisible would be false for both lists.
void TForm1::ComboBox4Change() {
    const bool mode2 = !ComboBox7->isHidden();
    const int sizeIndex = mode2 ? ComboBox7->currentIndex() : ComboBox5->currentIndex();
    Edit10->setText(
        enc::formatInteger(enc::targetFromCds(mode2 ? 2 : 1, sizeIndex, ComboBox4->currentIndex())));
    if (film_.sourceOpen && compressibilityTestDone()) keepSizesInStep();
}

// Video size is target less audio: a target of 716800 and audio of 100000 give 616800 KB. Edit20
// must hold a number, which calcular puts there.
void TForm1::keepSizesInStep() {
    // Once a compressibility test is done, the video size follows the target at once.
    Edit19->setText(
        enc::formatInteger(enc::integerOrThrow(Edit10->text()) - enc::integerOrThrow(Edit20->text())));
    Edit21->setText(Edit10->text());
    advanced_->calcular_compresibilidad();
}

// Carries the chosen position over from the other list, then swaps the lists. ComboBox4Change has
// to come last, since it reads the mode from which list is hidden.
void TForm1::RadioButton3Click() {
    ComboBox5->setCurrentIndex(ComboBox7->currentIndex());
    ComboBox5->show();
    ComboBox7->hide();
    ComboBox4Change();
}

void TForm1::RadioButton4Click() {
    ComboBox7->setCurrentIndex(ComboBox5->currentIndex());
    ComboBox7->show();
    ComboBox5->hide();
    ComboBox4Change();
}

// An emptied box becomes 0 so that keepSizesInStep has a number to read. That setText fires
// textChanged and runs this method once more, inside the first call.
void TForm1::Edit10Change() {
    if (!film_.sourceOpen || !compressibilityTestDone()) return;
    if (Edit10->text().isEmpty()) Edit10->setText(QStringLiteral("0"));
    keepSizesInStep();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Enter on the data page presses "Calcular" (the boxes pass Return on to the window).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // click() is used so that the work goes through the button's connection and its runEvent. With
    // another page in front or the button disabled, the key goes on to the base class.
    if (enter && PageControl1->currentIndex() == 0 && BitBtn1->isEnabled()) {
        BitBtn1->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Returning true swallows an event; anything not handled here goes on to the base class.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == Edit10 || watched == Edit15) && event->type() == QEvent::KeyPress) {
        // Only digits may be typed; other printable characters are dropped. Keys that type
        // nothing printable (Tab, Return, Delete, Backspace, the arrows) and shortcuts (Ctrl+A)
        // keep their work.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // A typed 7 passes and a typed x is dropped, while Tab passes because its text is not
        // printable. Ctrl+V counts as a shortcut, so pasted text arrives unfiltered and calcular
        // still has to parse and check it.
        if (!text.isEmpty() && !shortcut) {
            const QChar c = text.at(0);
            if (c.isPrint() && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'))) return true;
        }
    }
    if ((watched == Label26 || watched == Label27) && event->type() == QEvent::MouseButtonRelease) {
        // The labels act as their buttons: check it and do what its click does.
        QRadioButton* button = watched == Label26 ? RadioButton1 : RadioButton2;
        // setChecked emits no clicked signal, so the click method is called here, inside runEvent
        // to keep errors from leaving the event filter.
        button->setChecked(true);
        runEvent([this, button] { button == RadioButton1 ? RadioButton1Click() : RadioButton2Click(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Puts the chosen file's size in KB into the given box, where audioKbFromInputs reads it.
// Cancelling the dialog leaves the box as it was.
void TForm1::chooseAudioFile(QLineEdit* sizeBox) {
    if (!OpenDialog2->execOpen(this)) return;
    const QFileInfo info(OpenDialog2->fileName());
    sizeBox->setText(enc::formatInteger(enc::fileSizeKb(info.size())));
}

// ---------------------------------------------------------------------------------------------
// Menus and tabs

void TForm1::pestChange() {
    // Saving the script needs the film page in front, an open film and a finished plan.
    Guardarcomoavs->setEnabled(pest->currentIndex() == 1 && film_.sourceOpen && planComputed_);
}

void TForm1::GuardarcomoavsClick() {
    enc::meterfilesize(enc::Registry::user(), Edit19->text());
    enc::ui::showRaised(forms_.Form2);
}

void TForm1::Manual1Click() { enc::openManual(this); }

// ---------------------------------------------------------------------------------------------
// The preview page's buttons that act on the plan

void TForm1::Button7Click() {
    const auto n = enc::parseInteger(preview_->Edit22->text());
    // Text that is no number clears the box without a message and ends the event, so n is set from
    // here on.
    if (!n) error(7);
    // Numbers outside the range are ignored: with 1000 frames, 998 is shown and 999 is not. The
    // upper bound also keeps the cast to int in range.
    if (*n >= 0 && *n < film_.frameCount - 1) {
        preview_->TrackBar1->setValue(static_cast<int>(*n));
        preview_->repaintPreview();
    }
}

// Copies the crop from film_ into its four boxes. It must follow any change to film_, as in
// applyCrop.
void TForm1::actcrop() {
    Edit14->setText(enc::formatInteger(film_.cropTop));
    Edit16->setText(enc::formatInteger(film_.cropLeft));
    Edit17->setText(enc::formatInteger(film_.cropRight));
    Edit18->setText(enc::formatInteger(film_.cropBottom));
}

// Opens the crop dialog with limits taken from the film. The old crop is offered again when a plan
// stands or the crop overlay is showing; otherwise all four sides start at 0.
void TForm1::Button8Click() {
    TForm3* dialog = forms_.Form3;
    const bool keep = planComputed_ || preview_->cropOverlayShown();
    // Each side may take half the picture less 2, so opposite sides together leave at least 4
    // lines. A height of 576 gives 0 to 286, and 576 - 2 * 286 = 4.
    dialog->UpDown1->setRange(0, film_.sourceHeight / 2 - 2);
    dialog->UpDown3->setRange(0, film_.sourceHeight / 2 - 2);
    dialog->UpDown2->setRange(0, film_.sourceWidth / 2 - 2);
    dialog->UpDown4->setRange(0, film_.sourceWidth / 2 - 2);
    dialog->UpDown1->setPosition(keep ? film_.cropTop : 0);
    dialog->UpDown2->setPosition(keep ? film_.cropLeft : 0);
    dialog->UpDown3->setPosition(keep ? film_.cropBottom : 0);
    dialog->UpDown4->setPosition(keep ? film_.cropRight : 0);
    // The data page stays hidden while the dialog is up; showDataPage is the call that brings it
    // back.
    enc::setTabPageVisible(TabSheet1, false);
    dialog->show();
}

// ---------------------------------------------------------------------------------------------
// What the other windows ask

QString TForm1::sourcePath() const { return OpenDialog->fileName(); }

// These two hand out the text on show, which is empty after a reset.
QString TForm1::bitrateText() const { return Edit11->text(); }
QString TForm1::videoSizeText() const { return Edit19->text(); }

// The page for this result is hidden at the start and hidden again by a full reset, so it is made
// available before the value is set.
void TForm1::showCompressibilityResult(const QString& result) {
    enc::setTabPageVisible(TabSheet15, true);
    Edit41->setText(result);
}

void TForm1::showResultsPage(bool compressibility) {
    enc::showTabPage(compressibility ? TabSheet15 : TabSheet3);
}

// Sizes and credit frames are handed over as the text in the boxes, unparsed and possibly empty,
// while the crop comes as numbers from film_.
enc::ScriptSourceValues TForm1::scriptSource() const {
    enc::ScriptSourceValues s;
    s.sourcePath = OpenDialog->fileName();
    s.sourceIsD2v = film_.sourceIsD2v;
    s.width = Edit12->text();
    s.height = Edit13->text();
    s.cropLeft = film_.cropLeft;
    s.cropTop = film_.cropTop;
    s.cropRight = film_.cropRight;
    s.cropBottom = film_.cropBottom;
    s.startCreditsFirst = Edit23->text();
    s.startCreditsLast = Edit24->text();
    s.endCreditsFirst = Edit25->text();
    s.endCreditsLast = Edit26->text();
    return s;
}

// The values are filled by position as top, bottom, left, right, the order of the crop type's
// fields. PaintVideocrop takes left, right, top, bottom instead, so the two must not be mixed up.
enc::CropEdges TForm1::crop() const {
    return {film_.cropTop, film_.cropBottom, film_.cropLeft, film_.cropRight};
}

// Changes film_ alone. The boxes and the film's shape follow only through applyCrop.
void TForm1::setCrop(const enc::CropEdges& crop) {
    film_.cropTop = crop.top;
    film_.cropBottom = crop.bottom;
    film_.cropLeft = crop.left;
    film_.cropRight = crop.right;
}

// Draws a crop under trial without storing it in film_ here.
void TForm1::previewCrop(const enc::CropEdges& crop) {
    preview_->PaintVideocrop(crop.left, crop.right, crop.top, crop.bottom);
}

// The search is run by the preview page, and its result is read back from film_.
enc::CropEdges TForm1::autoCrop() {
    preview_->DoAutoCrop();
    return crop();
}

// film_ is set first because actcrop reads it. The shape is then worked out again for the new
// crop, but the plan is not; recalculateIfPlanned is there for that.
void TForm1::applyCrop(const enc::CropEdges& crop) {
    setCrop(crop);
    actcrop();
    if (film_.sourceIsD2v)
        loader_->cambiaraspect(RadioButton1->isChecked() ? 1 : 2);
    else
        loader_->poneraspectavi();
}

// Without a standing plan nothing happens, so half-filled inputs raise no messages. There is no
// runEvent here, so an input error goes on to the caller.
void TForm1::recalculateIfPlanned() {
    if (planComputed_) calcular();
}

void TForm1::showFrame(int n) { preview_->TrackBar1->setValue(n); }

void TForm1::showDataPage() { enc::setTabPageVisible(TabSheet1, true); }

// Throws when a box holds no number. The aspect is written first, so after an exception the caller
// may find only some of its values set.
void TForm1::plannedPicture(double& aspect, int& width, int& height) const {
    aspect = enc::realOrThrow(Edit7->text());
    width = static_cast<int>(enc::integerOrThrow(Edit12->text()));
    height = static_cast<int>(enc::integerOrThrow(Edit13->text()));
}

// ---------------------------------------------------------------------------------------------
// The film

void TForm1::Button1Click() {
    // Clicks are ignored while an index is being made. Otherwise the one button closes an open
    // film or asks for a new one.
    if (indexRunning()) return;
    if (film_.sourceOpen) {
        closeFromButton();
        return;
    }
    if (!OpenDialog->execOpen(this)) return;
    openChosenFile(OpenDialog->fileName());
}

// Opens a film by path with no dialog. It wraps itself in runEvent because its callers need not be
// event handlers of this window.
void TForm1::openFilm(const QString& path) {
    runEvent([&] {
        // The open button lives on the existing-file page: show the film where the user finds it.
        pest->setCurrentIndex(1);
        // The old film is closed first, while its path is still the one recorded in the dialog.
        if (film_.sourceOpen) closeFromButton();
        // Recorded as the open dialog's choice would be: the scripts name the film by it.
        const QString film = QFileInfo(path).absoluteFilePath();
        OpenDialog->setFileName(film);
        openChosenFile(film);
    });
}

// Closes the film but keeps what the user typed, unlike restvalue(5). Besides the plan flag, only
// the crop boxes are emptied.
void TForm1::closeFromButton() {
    loader_->closeSource();
    planComputed_ = false;
    preview_->TrackBar1->setMaximum(633);
    enc::setTabPageVisible(preview_, false);
    enc::setTabPageVisible(TabSheet4, false);
    for (QLineEdit* e : {Edit14, Edit16, Edit17, Edit18}) e->clear();
    Guardarcomoavs->setEnabled(false);
}

// Applies shape 1 or 2 to the open film. Only a D2V source is given the number; for others the
// shape is worked out by poneraspectavi without it.
void TForm1::frameShapeChosen(int kind) {
    if (!film_.sourceOpen) return;
    if (film_.sourceIsD2v)
        loader_->cambiaraspect(kind);
    else
        loader_->poneraspectavi();
    // A standing plan has its advanced sizes fitted again, without a full run of calcular.
    if (planComputed_) advanced_->fijaravanzado();
}

void TForm1::RadioButton1Click() { frameShapeChosen(1); }
void TForm1::RadioButton2Click() { frameShapeChosen(2); }
