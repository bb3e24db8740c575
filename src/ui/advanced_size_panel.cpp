// The advanced data box and the tuning of the plan around it.
#include "ui/advanced_size_panel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <stdexcept>

#include "plan/aspect_tuning.h"
#include "plan/compressibility.h"
#include "platform/numbers.h"
#include "ui/event_helpers.h"
#include "ui/forms.h"
#include "ui/updown.h"
#include "ui/widget_factory.h"

using namespace enc::ui;

namespace {

// Position i holds 2 to the power i + 1, so position 4 reads 32 and position 3 reads 16. The
// handlers look the number up by position through moduloForIndex, so the order here has to agree
// with it.
const QStringList kModuloItems = {"2", "4", "8", "16", "32"};

// WIDTH / HEIGHT of two boxes to three decimals; a zero height ends the event with the general
// error box, as any unguarded arithmetic failure does.
double ratioOfBoxes(const QLineEdit* width, const QLineEdit* height) {
    // Both texts must hold integers, or integerOrThrow ends the event before any division. Boxes
    // reading 640 and 480 give 1.333.
    const auto ratio = enc::ratio3(enc::integerOrThrow(width->text()), enc::integerOrThrow(height->text()));
    if (!ratio) throw std::runtime_error("Floating point division by zero");
    return *ratio;
}

QColor colourOf(enc::ErrorColour colour) {
    switch (colour) {
    case enc::ErrorColour::Red: return Qt::red;
    case enc::ErrorColour::Green: return Qt::darkGreen;
    case enc::ErrorColour::Black: break;
    }
    return Qt::black;
}

// The font and palette are taken from the box and put back changed, so only the weight and the
// text colour differ from before.
void paintErrorBox(QLineEdit* box, enc::ErrorColour colour) {
    QFont font = box->font();
    font.setBold(true);
    box->setFont(font);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, colourOf(colour));
    box->setPalette(palette);
}

}  // namespace

namespace enc {

// The result controls stay the window's own: the panel copies their pointers, and keeps references
// to the film, the forms and the host. All of them have to outlive the panel.
AdvancedSizePanel::AdvancedSizePanel(QWidget* parent, const ResultBoxes& boxes, OpenFilm& film, Forms& forms,
                                     Host& host)
    : QGroupBox(parent),
      Edit12(boxes.Edit12),
      Edit13(boxes.Edit13),
      flechares(boxes.flechares),
      UpDown3(boxes.UpDown3),
      Edit19(boxes.Edit19),
      Edit39(boxes.Edit39),
      Edit40(boxes.Edit40),
      Edit41(boxes.Edit41),
      RadioButton1(boxes.RadioButton1),
      GroupBox5(boxes.GroupBox5),
      film_(film),
      forms_(forms),
      host_(host) {
    setObjectName(QStringLiteral("GroupBox17"));
    setTitle(QStringLiteral("Otros datos (Usuarios avanzados)"));
    setGeometry(340, 180, 326, 298);
    // The order counts: connectHandlers uses the arrows and lists that buildLayout creates.
    buildLayout();
    connectHandlers();
    // Setting an index from code does not raise activated, so these two lines run no handler and
    // leave advancedSizeHeld_ false.
    ComboBox8->setCurrentIndex(4);
    ComboBox9->setCurrentIndex(3);
}

void AdvancedSizePanel::buildLayout() {
    PageControl4 = tabs(this, QStringLiteral("PageControl4"), 6, 18, 314, 272);
    QWidget* ar = page(PageControl4, QStringLiteral("TabSheet16"), QStringLiteral("Aspect Ratio"));
    label(ar, QStringLiteral("Label46"), QStringLiteral("Relacion de aspecto original"), 8, 14, 180);
    Edit29 = edit(ar, QStringLiteral("Edit29"), 196, 12, 100, true);
    label(ar, QStringLiteral("Label47"), QStringLiteral("Relacion de aspecto exacta"), 8, 48, 180);
    Edit30 = edit(ar, QStringLiteral("Edit30"), 196, 46, 100, true);
    label(ar, QStringLiteral("Label48"), QStringLiteral("Relacion de aspecto usada"), 8, 82, 180);
    Edit32 = edit(ar, QStringLiteral("Edit32"), 196, 80, 100, true);
    QWidget* pixels =
        page(PageControl4, QStringLiteral("TabSheet17"), QStringLiteral("Aspect Ratio (pixel)"));
    label(pixels, QStringLiteral("Label49"), QStringLiteral("Píxeles originales "), 8, 14, 160);
    Edit37 = edit(pixels, QStringLiteral("Edit37"), 170, 12, 132, true);
    label(pixels, QStringLiteral("Label50"), QStringLiteral("AR de los píxeles originales "), 8, 48, 160);
    Edit35 = edit(pixels, QStringLiteral("Edit35"), 170, 46, 132, true);
    label(pixels, QStringLiteral("Label51"), QStringLiteral("Píxeles usados"), 8, 82, 160);
    Edit38 = edit(pixels, QStringLiteral("Edit38"), 170, 80, 132, true);
    label(pixels, QStringLiteral("Label52"), QStringLiteral("AR de los píxeles usados"), 8, 116, 160);
    Edit36 = edit(pixels, QStringLiteral("Edit36"), 170, 114, 132, true);
    QWidget* resolution = page(PageControl4, QStringLiteral("TabSheet18"), QStringLiteral("Resolución"));
    label(resolution, QStringLiteral("Label53"), QStringLiteral("Ancho"), 8, 14, 50);
    Edit33 = edit(resolution, QStringLiteral("Edit33"), 60, 12, 60, true);
    UpDown1 = arrows(resolution, QStringLiteral("UpDown1"), false, 122, 12, 32, 1024, 32, 32, 36, 21);
    ComboBox8 = combo(resolution, QStringLiteral("ComboBox8"), kModuloItems, 166, 12, 60, -1);
    label(resolution, QStringLiteral("Label54"), QStringLiteral("Alto"), 8, 48, 50);
    Edit34 = edit(resolution, QStringLiteral("Edit34"), 60, 46, 60, true);
    UpDown2 = arrows(resolution, QStringLiteral("UpDown2"), false, 122, 46, 16, 992, 16, 16, 36, 21);
    ComboBox9 = combo(resolution, QStringLiteral("ComboBox9"), kModuloItems, 166, 46, 60, -1);
    label(resolution, QStringLiteral("Label55"), QStringLiteral("Error con la configuración actual"), 8, 84,
          200);
    Edit31 = edit(resolution, QStringLiteral("Edit31"), 60, 106, 100, true);
    label(resolution, QStringLiteral("Label56"), QStringLiteral("%"), 166, 108, 16);
}

// setCurrentIndex does not raise activated, so the lists' handlers stay quiet and the increments
// have to be set here. Running those handlers instead would turn advancedSizeHeld_ back to true.
void AdvancedSizePanel::presetModulos() {
    advancedSizeHeld_ = false;
    ComboBox8->setCurrentIndex(4);
    ComboBox9->setCurrentIndex(3);
    UpDown1->setIncrement(32);
    UpDown2->setIncrement(16);
}

// UpDown1Click reads the width back from the arrows, so the position has to be set first. The
// handler is called directly, outside host_.runEvent, so an exception from it goes to the caller.
void AdvancedSizePanel::setAdvancedWidth(int width) {
    UpDown1->setPosition(width);
    UpDown1Click();
}

void AdvancedSizePanel::setAdvancedHeight(int height) {
    UpDown2->setPosition(height);
    UpDown2Click();
}

// The handler is called by hand because setCurrentIndex raises no activated signal. An index that
// has no modulo ends at the default one inside the handler.
void AdvancedSizePanel::setWidthModulo(int index) {
    ComboBox8->setCurrentIndex(index);
    ComboBox8Change();
}

void AdvancedSizePanel::setHeightModulo(int index) {
    ComboBox9->setCurrentIndex(index);
    ComboBox9Change();
}

void AdvancedSizePanel::connectHandlers() {
    // Each handler runs inside the host's runEvent, so what ratioOfBoxes or integerOrThrow throws
    // passes through the host rather than straight into Qt's event loop.
    auto on = [this](auto* sender, auto signal, void (AdvancedSizePanel::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { host_.runEvent([this, handler] { (this->*handler)(); }); });
    };
    // The result arrows need a variant that carries the direction, since the height step in
    // flecharesClick depends on it.
    auto onArrows = [this](UpDown* arrows, void (AdvancedSizePanel::*handler)(UpDown::Direction)) {
        connect(arrows, &UpDown::clicked, this, [this, handler](UpDown::Direction direction) {
            host_.runEvent([this, handler, direction] { (this->*handler)(direction); });
        });
    };
    // textChanged fires for text set by code too, which makes a chain: a new Edit12 is copied to
    // Edit39 by Edit12Change, and the change of Edit39 runs the compressibility estimate.
    on(Edit12, &QLineEdit::textChanged, &AdvancedSizePanel::Edit12Change);
    on(Edit13, &QLineEdit::textChanged, &AdvancedSizePanel::Edit13Change);
    on(Edit39, &QLineEdit::textChanged, &AdvancedSizePanel::calcular_compresibilidad);
    on(Edit40, &QLineEdit::textChanged, &AdvancedSizePanel::calcular_compresibilidad);
    onArrows(flechares, &AdvancedSizePanel::flecharesClick);
    onArrows(UpDown3, &AdvancedSizePanel::UpDown3Click);
    on(UpDown1, &UpDown::clicked, &AdvancedSizePanel::UpDown1Click);
    on(UpDown2, &UpDown::clicked, &AdvancedSizePanel::UpDown2Click);
    // activated comes only from a choice by the user, so the setCurrentIndex calls inside the
    // handlers do not start them again.
    on(ComboBox8, &QComboBox::activated, &AdvancedSizePanel::ComboBox8Change);
    on(ComboBox9, &QComboBox::activated, &AdvancedSizePanel::ComboBox9Change);
}

// ---------------------------------------------------------------------------------------------
// The advanced data box

void AdvancedSizePanel::fijaravanzado() {
    // The figures describe the open film; without one there is nothing to show.
    if (!film_.sourceOpen) return;
    SourceFrame frame;
    frame.width = film_.sourceWidth;
    frame.height = film_.sourceHeight;
    frame.cropLeft = film_.cropLeft;
    frame.cropRight = film_.cropRight;
    frame.cropTop = film_.cropTop;
    frame.cropBottom = film_.cropBottom;
    // Any state other than a checked RadioButton1 counts as 16:9.
    frame.shape = RadioButton1->isChecked() ? FrameShape::FourThree : FrameShape::SixteenNine;
    frame.fps = film_.sourceFps;
    // Without figures the method leaves before the first write, so all boxes keep their former
    // text.
    const auto figures = advancedData(frame);
    if (!figures) return;
    Edit29->setText(figures->originalAspectText);
    Edit35->setText(formatReal(figures->originalPixelAspect));
    Edit37->setText(pixelCountText(film_.sourceWidth, film_.sourceHeight));
    Edit38->setText(pixelCountText(figures->croppedWidth, figures->croppedHeight));
    Edit36->setText(formatReal(figures->usedPixelAspect));
    Edit30->setText(formatReal(figures->exactAspect));
    Edit32->setText(formatReal(ratioOfBoxes(Edit12, Edit13)));
    // Edit36 has to be filled by now, because actualizaravanzado reads it back. The first call
    // brings the result size into Edit33 and Edit34 unless that size is held; the second copies
    // those boxes back into the result. With a held width of 512 and a result of 640, the result
    // therefore ends at 512.
    fijaravanzado2();
    actualizaravanzado();
}

void AdvancedSizePanel::fijaravanzado2() {
    // Once the user has set the advanced size, it is kept rather than following the result.
    if (advancedSizeHeld_) return;
    // Both numbers are read before anything is written, so a text that is no integer leaves every
    // box and arrow as it was.
    const auto width = static_cast<int>(integerOrThrow(Edit12->text()));
    const auto height = static_cast<int>(integerOrThrow(Edit13->text()));
    UpDown1->setPosition(width);
    UpDown2->setPosition(height);
    Edit33->setText(Edit12->text());
    Edit34->setText(Edit13->text());
    forms_.Form3->UpDown5->setPosition(width);
    forms_.Form3->UpDown6->setPosition(height);
}

// Makes the advanced size the one in force: works out its aspect error, then copies the size to
// the result boxes and to the crop dialog. Edit33, Edit34 and Edit36 are its input and must hold
// numbers.
void AdvancedSizePanel::actualizaravanzado() {
    const auto error = aspectErrorPercent(realOrThrow(Edit36->text()), integerOrThrow(Edit33->text()),
                                          integerOrThrow(Edit34->text()));
    // Thrown ahead of the first write, so a failed calculation changes no box.
    if (!error) throw std::runtime_error("Floating point division by zero");
    showAspectError(*error);
    flechares->setPosition(UpDown1->position());
    // The width goes first because Edit13Change, started by the new height, reads Edit12 to place
    // flechares. The estimate may run in between with the new width and the old height; the
    // height's own change then replaces it.
    Edit12->setText(Edit33->text());
    Edit13->setText(Edit34->text());
    Edit32->setText(formatReal(ratioOfBoxes(Edit12, Edit13)));
    TForm3* crop = forms_.Form3;
    crop->Edit33->setText(Edit33->text());
    crop->Edit34->setText(Edit34->text());
    // Copied only after showAspectError has written the new error into this panel's Edit31.
    crop->Edit31->setText(Edit31->text());
}

// Both error boxes are painted here, but only the panel's own gets its text; actualizaravanzado
// copies that text to the crop dialog.
void AdvancedSizePanel::showAspectError(double errorPercent) {
    const ErrorColour colour = errorColour(errorPercent);
    paintErrorBox(Edit31, colour);
    paintErrorBox(forms_.Form3->Edit31, colour);
    Edit31->setText(formatReal(errorPercent));
}

// The panel and GroupBox5 share one place, so the same flag shows one and hides the other.
// setAdvancedHidden only stores the flag, and this has to run afterwards for it to be seen.
void AdvancedSizePanel::estadoavanzado() {
    setVisible(!advancedHidden_);
    GroupBox5->setVisible(advancedHidden_);
    // The crop dialog's "AR Error" group works only while the advanced data are shown.
    if (advancedHidden_)
        forms_.Form3->disableAspectErrorGroup();
    else
        forms_.Form3->GroupBox2->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Arrows and modulo lists

void AdvancedSizePanel::flecharesClick(UpDown::Direction direction) {
    if (!host_.planComputed()) return;
    Edit12->setText(formatInteger(flechares->position()));
    // With no modulo for the list's position, the height steps by the default one. The default
    // index itself must have a modulo, as it is dereferenced unchecked.
    const int heightModulo =
        moduloForIndex(ComboBox9->currentIndex()).value_or(*moduloForIndex(kHeightModuloDefaultIndex));
    // The height is stepped from its own present value, the modulo and the direction; the new
    // width takes no part in it.
    Edit13->setText(formatInteger(heightAfterWidthStep(integerOrThrow(Edit13->text()), heightModulo,
                                                       direction == UpDown::Direction::Up)));
    // The advanced size follows these arrows, and is held again afterwards.
    advancedSizeHeld_ = false;
    // The hold is lifted just for this call. Were it still on, fijaravanzado2 would return at once
    // and actualizaravanzado would write the old advanced size over the step just made.
    fijaravanzado();
    advancedSizeHeld_ = true;
    UpDown3->setPosition(flechares->position());
    host_.paintResult();
}

// Hands its position to flechares and runs the same handler, so both pairs of arrows stay at one
// width. The plan is tested first so that flechares does not move when nothing else will.
void AdvancedSizePanel::UpDown3Click(UpDown::Direction direction) {
    if (!host_.planComputed()) return;
    flechares->setPosition(UpDown3->position());
    flecharesClick(direction);
}

// Works in the opposite direction to flecharesClick: the advanced width leads, and
// actualizaravanzado carries it into the result boxes.
void AdvancedSizePanel::UpDown1Click() {
    Edit33->setText(formatInteger(UpDown1->position()));
    forms_.Form3->UpDown5->setPosition(UpDown1->position());
    advancedSizeHeld_ = true;
    actualizaravanzado();
    host_.paintResult();
}

void AdvancedSizePanel::UpDown2Click() {
    Edit34->setText(formatInteger(UpDown2->position()));
    forms_.Form3->UpDown6->setPosition(UpDown2->position());
    // Held before the update, so that a later fijaravanzado keeps this size instead of taking the
    // result's.
    advancedSizeHeld_ = true;
    actualizaravanzado();
    host_.paintResult();
}

// The width modulo is also the step of flechares and UpDown3, since those arrows move the result
// width.
void AdvancedSizePanel::ComboBox8Change() {
    TForm3* crop = forms_.Form3;
    if (const auto modulo = moduloForIndex(ComboBox8->currentIndex())) {
        for (UpDown* arrows : {UpDown1, crop->UpDown5, flechares, UpDown3}) arrows->setIncrement(*modulo);
    } else {
        ComboBox8->setCurrentIndex(kWidthModuloDefaultIndex);
        const int fallback = *moduloForIndex(kWidthModuloDefaultIndex);
        for (UpDown* arrows : {UpDown1, crop->UpDown5}) arrows->setIncrement(fallback);
    }
    crop->ComboBox8->setCurrentIndex(ComboBox8->currentIndex());
    advancedSizeHeld_ = true;
}

// flechares and UpDown3 are left out because they step the width. Their height step is read from
// this list at each click, in flecharesClick.
void AdvancedSizePanel::ComboBox9Change() {
    TForm3* crop = forms_.Form3;
    if (const auto modulo = moduloForIndex(ComboBox9->currentIndex())) {
        for (UpDown* arrows : {UpDown2, crop->UpDown6}) arrows->setIncrement(*modulo);
    } else {
        ComboBox9->setCurrentIndex(kHeightModuloDefaultIndex);
        const int fallback = *moduloForIndex(kHeightModuloDefaultIndex);
        for (UpDown* arrows : {UpDown2, crop->UpDown6}) arrows->setIncrement(fallback);
    }
    crop->ComboBox9->setCurrentIndex(ComboBox9->currentIndex());
    advancedSizeHeld_ = true;
}

// ---------------------------------------------------------------------------------------------
// Result boxes and the compressibility estimate

void AdvancedSizePanel::Edit12Change() { Edit39->setText(Edit12->text()); }

void AdvancedSizePanel::Edit13Change() {
    Edit40->setText(Edit13->text());
    // While Edit12 holds no integer, as when it has been emptied, the arrows keep their last
    // position.
    if (const auto width = parseInteger(Edit12->text())) flechares->setPosition(static_cast<int>(*width));
}

// Needs an open film and a finished test. connectHandlers ties it to Edit39 and Edit40 only, so
// after a new video size in Edit19 it is up to the caller to run it.
void AdvancedSizePanel::calcular_compresibilidad() {
    const TForm15* test = forms_.Form15;
    if (!film_.sourceOpen || !test->testDone) return;
    const auto width = parseInteger(Edit39->text());
    const auto height = parseInteger(Edit40->text());
    const auto videoKb = parseInteger(Edit19->text());
    // A reset empties the result boxes on its way; the estimate waits for the next sizes.
    if (!width || !height || !videoKb) return;
    // Scales from the test's own prediction and frame size to the size now in the boxes. With no
    // estimate, Edit41 and Form15 keep the last one.
    const auto estimate = compressibilityEstimate({test->testPrediction, test->testWidth, test->testHeight},
                                                  *width, *height, *videoKb);
    if (!estimate) return;
    Edit41->setText(formatReal(*estimate));
    forms_.Form15->Edit2->setText(Edit41->text());
}

}  // namespace enc
