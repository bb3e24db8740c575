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
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/rounding.h"
#include "ui/dialogs.h"
#include "ui/event_helpers.h"
#include "ui/forms.h"
#include "ui/translate_form.h"
#include "ui/updown.h"
#include "ui/widget_text.h"
#include "xvid/xvid_settings.h"

namespace {

// "languages\\": the prefix of the language paths the window keeps.
const int kLanguagesPrefixLength = 10;

void showFirstTab(QTabWidget* tabs) {
    const QSignalBlocker block(tabs);
    tabs->setCurrentIndex(0);
}

}  // namespace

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

QList<QComboBox*> TForm1::savedCombos() const {
    return {ComboBox1,
            ComboBox2,
            ComboBox3,
            ComboBox6,
            ComboBox7,
            ComboBox5,
            ComboBox4,
            ComboBox8,
            ComboBox9,
            forms_.Form5->ComboBox1,
            forms_.Form13->ComboBox1,
            forms_.Form13->ComboBox2,
            forms_.Form13->ComboBox3,
            forms_.Form8->ComboBox1,
            forms_.Form8->ComboBox2,
            forms_.Form8->ComboBox3,
            forms_.Form2->ComboBox1,
            forms_.Form2->ComboBox2,
            forms_.Form2->ComboBox3,
            forms_.Form2->ComboBox4};
}

void TForm1::connectHandlers() {
    auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { runEvent([this, handler] { (this->*handler)(); }); });
    };
    on(BitBtn1, &QPushButton::clicked, &TForm1::BitBtn1Click);
    BitBtn1->setDefault(true);
    on(pest, &QTabWidget::currentChanged, &TForm1::pestChange);
    for (QComboBox* box : {ComboBox4, ComboBox5, ComboBox7})
        on(box, &QComboBox::activated, &TForm1::ComboBox4Change);
    on(RadioButton3, &QRadioButton::clicked, &TForm1::RadioButton3Click);
    on(RadioButton4, &QRadioButton::clicked, &TForm1::RadioButton4Click);
    on(Edit10, &QLineEdit::textChanged, &TForm1::Edit10Change);
    on(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    on(RadioButton1, &QRadioButton::clicked, &TForm1::RadioButton1Click);
    on(RadioButton2, &QRadioButton::clicked, &TForm1::RadioButton2Click);
    on(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    on(Button12, &QPushButton::clicked, &TForm1::Button12Click);
    on(Guardarcomoavs, &QAction::triggered, &TForm1::GuardarcomoavsClick);
    on(Avs2avi1, &QAction::triggered, &TForm1::Avs2avi1Click);
    on(restval, &QAction::triggered, &TForm1::restvalClick);
    on(Manual1, &QAction::triggered, &TForm1::Manual1Click);
    on(Acercade1, &QAction::triggered, &TForm1::Acercade1Click);
    on(ConfigXviD1, &QAction::triggered, &TForm1::ConfigXviD1Click);
    connect(Salir, &QAction::triggered, this, &QWidget::close);
    on(Button10, &QPushButton::clicked, &TForm1::Button10Click);
    Button10->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Button10, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { Popup->popup(Button10->mapToGlobal(at)); });
    on(TrackBar1, &QSlider::valueChanged, &TForm1::TrackBar1Change);
    on(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    on(Button4, &QPushButton::clicked, &TForm1::Button4Click);
    on(Button5, &QPushButton::clicked, &TForm1::Button5Click);
    on(Button6, &QPushButton::clicked, &TForm1::Button6Click);
    on(Button7, &QPushButton::clicked, &TForm1::Button7Click);
    on(Button8, &QPushButton::clicked, &TForm1::Button8Click);
    on(Button11, &QPushButton::clicked, &TForm1::Button11Click);
    Edit10->installEventFilter(this);
    Edit15->installEventFilter(this);
    connectAspectHandlers();
}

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
    languagePending = true;
    advancedSizeHeld = false;
    Guardarcomoavs->setEnabled(false);
    sourceOpen = false;
    ComboBox5->setCurrentIndex(1);
    ComboBox7->setCurrentIndex(1);
    flechares->setEnabled(false);
    enc::setTabPageVisible(TabSheet5, false);
    enc::setTabPageVisible(TabSheet4, false);
    planComputed = false;
    Image2->clear();
    OpenDialog->setFilter(QStringLiteral("Archivos de Dvd2avi (*.d2v)|*.d2v"));
    OpenDialog2->setFilter(QStringLiteral(
        "Archivos de Audio|*.mp3;*.wav;*.ogg;*.wma;*.ac3;*.aac;*.mp4;*.mpa;*.mp2;*.pcm|Mpeg Layer 3 "
        "(*.mp3)|*.mp3|"
        "Microsoft Wave Format (*.wav)|*.wav|Ogg Vorbis (*.ogg)|*.ogg|Windows Media Audio (*.wma)|*.wma|"
        "Compresion Digital de Audio (*.ac3)|*.ac3|Pista de Audio elemental MPEG (*.mpa)|*.mpa|"
        "Mpeg Layer 2 (*.mp2)|*.mp2|Audio sin compresión (*.pcm)|*.pcm"));
    checkRadio(RadioButton3);
    aspectTable = enc::kAspectTable;
    fpsTable = enc::kFpsTable;
    mp3RateTable = enc::kMp3RateTable;
    widthCandidates = enc::kWidthCandidates;
    for (QLineEdit* e : {Edit23, Edit24, Edit25, Edit26}) e->setText(QStringLiteral("0"));
    savedComboIndexes = {-1, -1, -1, -1, 1, 1, -1, 4, 3, -1, 0, 0, 0, 0, 4, 0, 1, 0, 4, -1};
    ComboBox8->setCurrentIndex(4);
    ComboBox9->setCurrentIndex(3);
    advancedHidden = true;
    ComboBox5->setCurrentIndex(1);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) runEvent([this] { FormShow(); });
}

void TForm1::FormShow() {
    estadoavanzado();
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - frameGeometry().width()) / 2,
             area.y() + (area.height() - frameGeometry().height()) / 2);
    }
    if (!languagePending) leer_combos();
    if (languagePending) {
        const QString name = leerlenguaje();
        ponerlenguaje(enc::languagePathFor(name));
    } else {
        ponerlenguaje(languagePath);
    }
    set_combos();
}

void TForm1::closeEvent(QCloseEvent* event) {
    runEvent([this] { FormCloseQuery(); });
    event->accept();
    emit closed();
}

void TForm1::FormCloseQuery() {
    lang->clear();
    lang->appendPlainText(languageFile);
    QString error;
    if (!enc::writeLanguageChoice(languageFile, &error))
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(enc::programFile(QStringLiteral("lang.acl")), error)
                                     .toStdString());
}

// ---------------------------------------------------------------------------------------------
// Combo selections around a language pass

void TForm1::leer_combos() {
    const auto combos = savedCombos();
    for (int i = 0; i < combos.size(); ++i)
        savedComboIndexes[static_cast<size_t>(i)] = combos[i]->currentIndex();
}

void TForm1::set_combos() {
    const auto combos = savedCombos();
    for (int i = 0; i < combos.size(); ++i)
        combos[i]->setCurrentIndex(savedComboIndexes[static_cast<size_t>(i)]);
    if (!languagePending) {
        for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox3, ComboBox6, ComboBox7, ComboBox5, ComboBox4,
                               ComboBox8, ComboBox9})
            if (box->currentIndex() >= 0) enc::setComboText(box, box->itemText(box->currentIndex()));
    }
    languagePending = false;
}

// ---------------------------------------------------------------------------------------------
// Languages

void TForm1::ponerlenguaje(const QString& path) {
    auto file = enc::openLanguageFile(path);
    if (!file) {
        enc::showMessage(enc::MessageKind::Box, enc::messageText(QStringLiteral("M10")),
                         QStringLiteral("Error"), this);
        enc::clearCurrentLanguageFile();
        return;
    }
    enc::setCurrentLanguageFile(std::move(*file));
    for (QWidget* window : forms_.translatedWindows())
        enc::translateForm(window, *enc::currentLanguageFile());
    languageFile = path.mid(kLanguagesPrefixLength);
    if (sourceOpen) Button1->setText(enc::messageText(QStringLiteral("M01")));
}

void TForm1::rebuildLanguageMenu() {
    for (QAction* item : languageItems_) {
        Idioma1->removeAction(item);
        delete item;
    }
    languageItems_.clear();
    for (const QString& name : enc::languageFileNames()) {
        auto* item = new QAction(enc::languageMenuCaption(name), this);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this,
                [this, item] { runEvent([this, item] { clickmenu(item); }); });
        Idioma1->addAction(item);
        languageItems_ << item;
    }
}

QString TForm1::leerlenguaje() {
    rebuildLanguageMenu();
    lang->clear();
    const auto name = enc::readLanguageChoice();
    if (!name)
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". No such file or directory")
                                     .arg(enc::programFile(QStringLiteral("lang.acl")))
                                     .toStdString());
    lang->appendPlainText(*name);
    languagePath = enc::languagePathFor(*name);
    const QString tick = enc::languageCaptionForChoice(*name);
    for (QAction* item : languageItems_) item->setChecked(enc::withoutAccelerators(item->text()) == tick);
    return *name;
}

void TForm1::clickmenu(QAction* item) {
    for (QAction* other : languageItems_) other->setChecked(false);
    item->setChecked(true);
    languagePath = enc::languagePathFor(enc::languageFileNameFromCaption(item->text()));
    if (!languagePending) leer_combos();
    ponerlenguaje(languagePath);
    set_combos();
    const auto combos = savedCombos();
    for (int i = 0; i < 9; ++i) combos[i]->setCurrentIndex(savedComboIndexes[static_cast<size_t>(i)]);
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

void TForm1::restvalue(int reset) {
    const QString m03 = enc::messageText(QStringLiteral("M03"));
    switch (reset) {
    case 1:
        for (QLineEdit* e : {Edit1, Edit2, Edit3}) e->clear();
        break;
    case 2:
        enc::setComboText(ComboBox1, m03);
        enc::setComboText(ComboBox2, m03);
        break;
    case 3:
        Edit9->clear();
        Edit15->clear();
        enc::setComboText(ComboBox3, m03);
        enc::showTabPage(PageControl3->widget(0));
        break;
    case 4:
        Edit10->clear();
        enc::setComboText(ComboBox4, m03);
        break;
    case 5: {
        for (QLineEdit* e : {Edit1,  Edit2,  Edit3,  Edit4,  Edit5,  Edit6,  Edit7,  Edit8,  Edit9,
                             Edit10, Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17, Edit18,
                             Edit19, Edit20, Edit21, Edit23, Edit24, Edit25, Edit26, Edit27, Edit28})
            e->clear();
        for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox6})
            enc::setComboText(box, m03);
        ComboBox5->setCurrentIndex(1);
        ComboBox7->setCurrentIndex(1);
        if (sourceOpen) closeSource();
        enc::setTabPageVisible(TabSheet5, false);
        enc::setTabPageVisible(TabSheet4, false);
        for (QTabWidget* t : {pest, PageControl1, PageControl3, Pestaud, pestaud2, PageControl2})
            showFirstTab(t);
        RadioButton2->setChecked(true);
        checkRadio(RadioButton3);
        forms_.Form3->disableAspectErrorGroup();
        GroupBox17->hide();
        GroupBox5->show();
        for (QLineEdit* e : {Edit39, Edit40, Edit41}) e->clear();
        enc::setTabPageVisible(TabSheet15, false);
        forms_.Form15->resetTest();
        break;
    }
    case 7: Edit22->clear(); break;
    default: break;
    }
    for (QLineEdit* e : {Edit11, Edit12, Edit13, Edit19, Edit20, Edit21}) e->clear();
    Guardarcomoavs->setEnabled(false);
    planComputed = false;
}

void TForm1::error(int reset) {
    static const char* const messages[] = {nullptr, "M19", "M20", "M21", "M22"};
    if (reset >= 1 && reset <= 4)
        enc::showMessage(enc::MessageKind::Information,
                         enc::messageText(QString::fromLatin1(messages[reset])), QString(), this);
    restvalue(reset);
    throw enc::SilentAbort();
}

void TForm1::excep(int reset) {
    Guardarcomoavs->setEnabled(false);
    flechares->setEnabled(false);
    error(reset);
}

void TForm1::closeSource() {
    if (sourceIsD2v)
        clearmpeg2videoinfo();
    else
        cerraravi();
}

// ---------------------------------------------------------------------------------------------
// The plan

void TForm1::BitBtn1Click() {
    advancedSizeHeld = false;
    ComboBox8->setCurrentIndex(4);
    ComboBox9->setCurrentIndex(3);
    UpDown1->setIncrement(32);
    UpDown2->setIncrement(16);
    forms_.Form3->presetModulos();
    calcular();
}

double TForm1::audioKbFromInputs(std::int64_t seconds) {
    double audio = 0;
    switch (Pestaud->currentIndex()) {
    case 0: {
        const auto typed = enc::parseInteger(Edit15->text());
        if (!typed) excep(3);
        audio = static_cast<double>(*typed);
        break;
    }
    case 2: {
        const auto fromFile = enc::parseInteger(Edit9->text());
        if (!fromFile) error(3);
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

void TForm1::calcular() {
    const bool sourceTab = pest->currentIndex() != 0;
    Guardarcomoavs->setEnabled(sourceTab && sourceOpen);
    if (!sourceOpen) restvalue(6);

    enc::PlanInputs in;
    if (!sourceTab) {
        const auto hours = enc::parseInteger(Edit1->text());
        const auto minutes = enc::parseInteger(Edit2->text());
        const auto seconds = enc::parseInteger(Edit3->text());
        if (!hours || !minutes || !seconds) excep(1);
        in.seconds = *hours * 3600 + *minutes * 60 + *seconds;
        if (ComboBox1->currentIndex() < 0 || ComboBox2->currentIndex() < 0) error(2);
        in.aspect = aspectTable[static_cast<size_t>(ComboBox1->currentIndex())];
        in.fps = fpsTable[static_cast<size_t>(ComboBox2->currentIndex())];
    } else {
        if (!sourceOpen) {
            enc::showMessage(enc::MessageKind::Information, enc::messageText(QStringLiteral("M04")),
                             QString(), this);
            throw enc::SilentAbort();
        }
        in.seconds = enc::roundHalfEven(sourceSeconds);
        in.aspect = enc::realOrThrow(Edit7->text());
        in.fps = sourceFps;
    }
    in.audioKb = audioKbFromInputs(in.seconds);
    const auto target = enc::parseInteger(Edit10->text());
    if (!target) excep(4);
    if (*target == 0) error(4);
    in.targetKb = *target;

    const auto plan = enc::computePlan(in);
    if (!plan) return;  // audio and overhead use up the target: nothing more to say

    Edit11->setText(enc::formatInteger(plan->bitrateKbps));
    Edit12->setText(enc::formatInteger(plan->width));
    flechares->setPosition(plan->width);
    UpDown3->setPosition(plan->width);
    Edit13->setText(enc::formatInteger(plan->height));
    Edit14->setText(enc::formatInteger(cropTop));
    Edit16->setText(enc::formatInteger(cropLeft));
    Edit17->setText(enc::formatInteger(cropRight));
    Edit18->setText(enc::formatInteger(cropBottom));
    Edit19->setText(enc::formatInteger(plan->videoKb));
    Edit20->setText(enc::formatInteger(plan->audioKb));
    Edit21->setText(Edit10->text());
    planComputed = true;
    flechares->setEnabled(true);
    PaintVideores();
    if (sourceTab && sourceOpen) {
        advancedHidden = false;
        estadoavanzado();
        fijaravanzado();
    }
}

// ---------------------------------------------------------------------------------------------
// Target size and audio inputs

bool TForm1::compressibilityTestDone() const { return forms_.Form15->testDone; }

void TForm1::ComboBox4Change() {
    const bool mode2 = !ComboBox7->isHidden();
    const int sizeIndex = mode2 ? ComboBox7->currentIndex() : ComboBox5->currentIndex();
    Edit10->setText(
        enc::formatInteger(enc::targetFromCds(mode2 ? 2 : 1, sizeIndex, ComboBox4->currentIndex())));
    if (sourceOpen && compressibilityTestDone()) keepSizesInStep();
}

void TForm1::keepSizesInStep() {
    // Once a compressibility test is done, the video size follows the target at once.
    Edit19->setText(
        enc::formatInteger(enc::integerOrThrow(Edit10->text()) - enc::integerOrThrow(Edit20->text())));
    Edit21->setText(Edit10->text());
    calcular_compresibilidad();
}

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

void TForm1::Edit10Change() {
    if (!sourceOpen || !compressibilityTestDone()) return;
    if (Edit10->text().isEmpty()) Edit10->setText(QStringLiteral("0"));
    keepSizesInStep();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == Edit10 || watched == Edit15) && event->type() == QEvent::KeyPress) {
        // Only digits and backspace may be typed; every other character is dropped.
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty()) {
            const QChar c = text.at(0);
            const bool accepted = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('\b');
            if (!accepted) return true;
        }
    }
    if ((watched == Label26 || watched == Label27) && event->type() == QEvent::MouseButtonRelease) {
        // The labels act as their buttons: check it and do what its click does.
        QRadioButton* button = watched == Label26 ? RadioButton1 : RadioButton2;
        button->setChecked(true);
        runEvent([this, button] { button == RadioButton1 ? RadioButton1Click() : RadioButton2Click(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::chooseAudioFile(QLineEdit* sizeBox) {
    if (!OpenDialog2->execOpen(this)) return;
    const QFileInfo info(OpenDialog2->fileName());
    sizeBox->setText(enc::formatInteger(enc::fileSizeKb(info.size())));
}

void TForm1::Button2Click() { chooseAudioFile(Edit9); }
void TForm1::Button12Click() { chooseAudioFile(Edit28); }

// ---------------------------------------------------------------------------------------------
// Menus and tabs

void TForm1::pestChange() {
    Guardarcomoavs->setEnabled(pest->currentIndex() == 1 && sourceOpen && planComputed);
}

void TForm1::GuardarcomoavsClick() {
    enc::meterfilesize(enc::Registry::user(), Edit19->text());
    forms_.Form2->exec();
}
void TForm1::Avs2avi1Click() { forms_.Form5->exec(); }
void TForm1::restvalClick() { restvalue(5); }
void TForm1::Acercade1Click() { forms_.Form4->exec(); }
void TForm1::ConfigXviD1Click() { forms_.Form19->exec(); }

void TForm1::Manual1Click() {
    for (const char* name : {"ManualSpanish.html", "ManualSpanish.mht"}) {
        const QString path = enc::programFile(QString::fromLatin1(name));
        if (QFileInfo::exists(path)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
            return;
        }
    }
}
