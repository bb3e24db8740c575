// Tuning the plan: the advanced aspect data, the result and advanced size arrows, the modulo
// lists, the aspect error with its colour, and the compressibility estimate that follows the
// result size. The crop dialog's "AR Error" group mirrors the advanced size and error.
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
#include "ui/main_window.h"
#include "ui/updown.h"

namespace {

// WIDTH / HEIGHT of two boxes to three decimals; a zero height ends the event with the general
// error box, as any unguarded arithmetic failure does.
double ratioOfBoxes(const QLineEdit* width, const QLineEdit* height) {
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

void paintErrorBox(QLineEdit* box, enc::ErrorColour colour) {
    QFont font = box->font();
    font.setBold(true);
    box->setFont(font);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, colourOf(colour));
    box->setPalette(palette);
}

}  // namespace

void TForm1::connectAspectHandlers() {
    auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { runEvent([this, handler] { (this->*handler)(); }); });
    };
    auto onArrows = [this](enc::UpDown* arrows, void (TForm1::*handler)(enc::UpDown::Direction)) {
        connect(arrows, &enc::UpDown::clicked, this, [this, handler](enc::UpDown::Direction direction) {
            runEvent([this, handler, direction] { (this->*handler)(direction); });
        });
    };
    on(Edit12, &QLineEdit::textChanged, &TForm1::Edit12Change);
    on(Edit13, &QLineEdit::textChanged, &TForm1::Edit13Change);
    on(Edit39, &QLineEdit::textChanged, &TForm1::Edit39Change);
    on(Edit40, &QLineEdit::textChanged, &TForm1::Edit40Change);
    onArrows(flechares, &TForm1::flecharesClick);
    onArrows(UpDown3, &TForm1::UpDown3Click);
    on(UpDown1, &enc::UpDown::clicked, &TForm1::UpDown1Click);
    on(UpDown2, &enc::UpDown::clicked, &TForm1::UpDown2Click);
    on(ComboBox8, &QComboBox::activated, &TForm1::ComboBox8Change);
    on(ComboBox9, &QComboBox::activated, &TForm1::ComboBox9Change);
}

// ---------------------------------------------------------------------------------------------
// The advanced data box

void TForm1::fijaravanzado() {
    // The figures describe the open film; without one there is nothing to show.
    if (!sourceOpen) return;
    enc::SourceFrame frame;
    frame.width = sourceWidth;
    frame.height = sourceHeight;
    frame.cropLeft = cropLeft;
    frame.cropRight = cropRight;
    frame.cropTop = cropTop;
    frame.cropBottom = cropBottom;
    frame.shape = RadioButton1->isChecked() ? enc::FrameShape::FourThree : enc::FrameShape::SixteenNine;
    frame.fps = sourceFps;
    const auto figures = enc::advancedData(frame);
    if (!figures) return;
    Edit29->setText(figures->originalAspectText);
    Edit35->setText(enc::formatReal(figures->originalPixelAspect));
    Edit37->setText(enc::pixelCountText(sourceWidth, sourceHeight));
    Edit38->setText(enc::pixelCountText(figures->croppedWidth, figures->croppedHeight));
    Edit36->setText(enc::formatReal(figures->usedPixelAspect));
    Edit30->setText(enc::formatReal(figures->exactAspect));
    Edit32->setText(enc::formatReal(ratioOfBoxes(Edit12, Edit13)));
    fijaravanzado2();
    actualizaravanzado();
}

void TForm1::fijaravanzado2() {
    // Once the user has set the advanced size, it is kept rather than following the result.
    if (advancedSizeHeld) return;
    const auto width = static_cast<int>(enc::integerOrThrow(Edit12->text()));
    const auto height = static_cast<int>(enc::integerOrThrow(Edit13->text()));
    UpDown1->setPosition(width);
    UpDown2->setPosition(height);
    Edit33->setText(Edit12->text());
    Edit34->setText(Edit13->text());
    forms_.Form3->UpDown5->setPosition(width);
    forms_.Form3->UpDown6->setPosition(height);
}

void TForm1::actualizaravanzado() {
    const auto error =
        enc::aspectErrorPercent(enc::realOrThrow(Edit36->text()), enc::integerOrThrow(Edit33->text()),
                                enc::integerOrThrow(Edit34->text()));
    if (!error) throw std::runtime_error("Floating point division by zero");
    showAspectError(*error);
    flechares->setPosition(UpDown1->position());
    Edit12->setText(Edit33->text());
    Edit13->setText(Edit34->text());
    Edit32->setText(enc::formatReal(ratioOfBoxes(Edit12, Edit13)));
    TForm3* crop = forms_.Form3;
    crop->Edit33->setText(Edit33->text());
    crop->Edit34->setText(Edit34->text());
    crop->Edit31->setText(Edit31->text());
}

void TForm1::showAspectError(double errorPercent) {
    const enc::ErrorColour colour = enc::errorColour(errorPercent);
    paintErrorBox(Edit31, colour);
    paintErrorBox(forms_.Form3->Edit31, colour);
    Edit31->setText(enc::formatReal(errorPercent));
}

void TForm1::estadoavanzado() {
    GroupBox17->setVisible(!advancedHidden);
    GroupBox5->setVisible(advancedHidden);
    // The crop dialog's "AR Error" group works only while the advanced data are shown.
    if (advancedHidden)
        forms_.Form3->disableAspectErrorGroup();
    else
        forms_.Form3->GroupBox2->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Arrows and modulo lists

void TForm1::flecharesClick(enc::UpDown::Direction direction) {
    if (!planComputed) return;
    Edit12->setText(enc::formatInteger(flechares->position()));
    const int heightModulo = enc::moduloForIndex(ComboBox9->currentIndex())
                                 .value_or(*enc::moduloForIndex(enc::kHeightModuloDefaultIndex));
    Edit13->setText(enc::formatInteger(enc::heightAfterWidthStep(
        enc::integerOrThrow(Edit13->text()), heightModulo, direction == enc::UpDown::Direction::Up)));
    // The advanced size follows these arrows, and is held again afterwards.
    advancedSizeHeld = false;
    fijaravanzado();
    advancedSizeHeld = true;
    UpDown3->setPosition(flechares->position());
    PaintVideores();
}

void TForm1::UpDown3Click(enc::UpDown::Direction direction) {
    if (!planComputed) return;
    flechares->setPosition(UpDown3->position());
    flecharesClick(direction);
}

void TForm1::UpDown1Click() {
    Edit33->setText(enc::formatInteger(UpDown1->position()));
    forms_.Form3->UpDown5->setPosition(UpDown1->position());
    advancedSizeHeld = true;
    actualizaravanzado();
    PaintVideores();
}

void TForm1::UpDown2Click() {
    Edit34->setText(enc::formatInteger(UpDown2->position()));
    forms_.Form3->UpDown6->setPosition(UpDown2->position());
    advancedSizeHeld = true;
    actualizaravanzado();
    PaintVideores();
}

void TForm1::ComboBox8Change() {
    TForm3* crop = forms_.Form3;
    if (const auto modulo = enc::moduloForIndex(ComboBox8->currentIndex())) {
        for (enc::UpDown* arrows : {UpDown1, crop->UpDown5, flechares, UpDown3})
            arrows->setIncrement(*modulo);
    } else {
        ComboBox8->setCurrentIndex(enc::kWidthModuloDefaultIndex);
        const int fallback = *enc::moduloForIndex(enc::kWidthModuloDefaultIndex);
        for (enc::UpDown* arrows : {UpDown1, crop->UpDown5}) arrows->setIncrement(fallback);
    }
    crop->ComboBox8->setCurrentIndex(ComboBox8->currentIndex());
    advancedSizeHeld = true;
}

void TForm1::ComboBox9Change() {
    TForm3* crop = forms_.Form3;
    if (const auto modulo = enc::moduloForIndex(ComboBox9->currentIndex())) {
        for (enc::UpDown* arrows : {UpDown2, crop->UpDown6}) arrows->setIncrement(*modulo);
    } else {
        ComboBox9->setCurrentIndex(enc::kHeightModuloDefaultIndex);
        const int fallback = *enc::moduloForIndex(enc::kHeightModuloDefaultIndex);
        for (enc::UpDown* arrows : {UpDown2, crop->UpDown6}) arrows->setIncrement(fallback);
    }
    crop->ComboBox9->setCurrentIndex(ComboBox9->currentIndex());
    advancedSizeHeld = true;
}

// ---------------------------------------------------------------------------------------------
// Result boxes and the compressibility estimate

void TForm1::Edit12Change() { Edit39->setText(Edit12->text()); }

void TForm1::Edit13Change() {
    Edit40->setText(Edit13->text());
    if (const auto width = enc::parseInteger(Edit12->text()))
        flechares->setPosition(static_cast<int>(*width));
}

void TForm1::Edit39Change() { calcular_compresibilidad(); }
void TForm1::Edit40Change() { calcular_compresibilidad(); }

void TForm1::calcular_compresibilidad() {
    const TForm15* test = forms_.Form15;
    if (!sourceOpen || !test->testDone) return;
    const auto width = enc::parseInteger(Edit39->text());
    const auto height = enc::parseInteger(Edit40->text());
    const auto videoKb = enc::parseInteger(Edit19->text());
    // A reset empties the result boxes on its way; the estimate waits for the next sizes.
    if (!width || !height || !videoKb) return;
    const auto estimate = enc::compressibilityEstimate(
        {test->testPrediction, test->testWidth, test->testHeight}, *width, *height, *videoKb);
    if (!estimate) return;
    Edit41->setText(enc::formatReal(*estimate));
    forms_.Form15->Edit2->setText(Edit41->text());
}
