// Opening and closing the film: a DVD2AVI project through our decoder, anything else through the
// script engine by way of the work script "openavi.avs".
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include "lang/language.h"
#include "media/film_duration.h"
#include "plan/aspect.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "source/d2v_frame_source.h"
#include "source/script_frame_source.h"
#include "source/source_info.h"
#include "ui/dialogs.h"
#include "ui/event_helpers.h"
#include "ui/forms.h"
#include "ui/main_window.h"
#include "ui/widget_text.h"

void TForm1::Button1Click() {
    if (film_.sourceOpen) {
        closeFromButton();
        return;
    }
    if (!OpenDialog->execOpen(this)) return;
    openChosenFile(OpenDialog->fileName());
}

void TForm1::closeFromButton() {
    closeSource();
    planComputed_ = false;
    preview_->TrackBar1->setMaximum(633);
    enc::setTabPageVisible(preview_, false);
    enc::setTabPageVisible(TabSheet4, false);
    for (QLineEdit* e : {Edit14, Edit16, Edit17, Edit18}) e->clear();
    Guardarcomoavs->setEnabled(false);
}

void TForm1::openChosenFile(const QString& path) {
    enc::WaitCursor wait;
    setEnabled(false);
    PageControl1->setCurrentIndex(0);
    enc::setTabPageVisible(preview_, true);
    enc::setTabPageVisible(TabSheet4, true);
    Button1->setText(enc::messageText(QStringLiteral("M01")));

    film_.sourceIsD2v = enc::lowerExtension(path) == QLatin1String(".d2v");
    if (!(film_.sourceIsD2v ? openMPEG2(path) : openScript(path))) return;

    film_.sourceWidth = film_.source->width();
    film_.sourceHeight = film_.source->height();
    film_.frameCount = film_.source->frameCount();
    film_.sourceFps = film_.source->fps();
    if (film_.sourceHeight == 56)
        enc::showMessage(enc::MessageKind::Warning, enc::messageText(QStringLiteral("M27")), QString(), this);
    preview_->setFrameRange();
    film_.sourceSeconds = static_cast<double>(enc::media::filmSeconds(film_.frameCount, film_.sourceFps));
    const enc::media::DurationParts parts =
        enc::media::durationParts(enc::media::filmSeconds(film_.frameCount, film_.sourceFps));
    Edit4->setText(enc::formatReal(static_cast<double>(parts.hours)));
    Edit5->setText(enc::formatReal(static_cast<double>(parts.minutes)));
    Edit6->setText(enc::formatReal(static_cast<double>(parts.seconds)));
    Edit8->setText(enc::formatReal(film_.sourceFps));
    for (QLineEdit* e : {Edit14, Edit16, Edit17, Edit18}) e->setText(QStringLiteral("0"));
    film_.sourceOpen = true;
    if (film_.sourceIsD2v)
        cambiaraspect(RadioButton2->isChecked() ? 2 : 1);
    else
        poneraspectavi();
    preview_->fitPlainPicture();
    setEnabled(true);
    preview_->PaintVideo();
}

bool TForm1::openMPEG2(const QString& path) {
    QString error;
    auto d2v = enc::D2vFrameSource::open(path, error);
    if (!d2v) {
        for (QLineEdit* e : {Edit8, Edit7, Edit6, Edit5, Edit4}) e->clear();
        failedOpen(QStringLiteral("M26"), error);
        return false;
    }
    film_.source = std::move(d2v);
    return true;
}

// Any other file is opened through the work script "openavi.avs": an .avi as a source, a
// script as what it returns.
bool TForm1::openScript(const QString& path) {
    QStringList scriptLines;
    bool readable = true;
    if (enc::lowerExtension(path) != QLatin1String(".avi")) scriptLines = enc::readTextLines(path, &readable);
    const QString work = enc::programFile(QStringLiteral("openavi.avs"));
    enc::setMemoLines(aviavs, enc::openAviScriptLines(path, scriptLines));
    if (!readable || !enc::writeLinesAtomically(work, enc::memoLines(aviavs))) {
        failedOpen();
        return false;
    }
    QString error;
    film_.source = enc::openScriptSource(work, error);
    if (!film_.source) {
        failedOpen(QStringLiteral("M25"), error);
        return false;
    }
    return true;
}

void TForm1::failedOpen(const QString& messageKey, const QString& reason) {
    film_.source.reset();
    film_.frameBitmap = QImage();
    film_.sourceOpen = false;
    setEnabled(true);
    enc::setTabPageVisible(preview_, false);
    enc::setTabPageVisible(TabSheet4, false);
    Button1->setText(enc::messageText(QStringLiteral("M02")));
    if (!messageKey.isEmpty())
        enc::showMessage(enc::MessageKind::Error,
                         enc::messageText(messageKey) + QStringLiteral("\n\n") + reason, QString(), this);
}

void TForm1::commonCloseSteps() {
    film_.sourceOpen = false;
    for (QLineEdit* e : {Edit4, Edit5, Edit6, Edit7, Edit8}) e->clear();
    Button1->setText(enc::messageText(QStringLiteral("M02")));
    preview_->clearPicture();
    film_.cropTop = film_.cropBottom = film_.cropLeft = film_.cropRight = 0;
    enc::setTabPageVisible(TabSheet15, false);
    Edit41->clear();
    forms_.Form15->testDone = false;
}

void TForm1::clearmpeg2videoinfo() {
    film_.source.reset();
    film_.frameBitmap = QImage();
    commonCloseSteps();
}

void TForm1::cerraravi() {
    film_.frameBitmap = QImage();
    film_.source.reset();
    if (enc::lowerExtension(OpenDialog->fileName()) == QLatin1String(".avi"))
        QFile::remove(enc::programFile(QStringLiteral("openavi.avs")));
    commonCloseSteps();
}

void TForm1::cambiaraspect(int kind) {
    if (!film_.sourceOpen) return;
    const auto aspect =
        enc::d2vSourceAspect(kind == 1 ? enc::FrameShape::FourThree : enc::FrameShape::SixteenNine,
                             film_.sourceHeight, film_.cropTop, film_.cropBottom);
    if (aspect) Edit7->setText(enc::formatReal(*aspect));
}

void TForm1::poneraspectavi() {
    Edit7->setText(
        enc::formatReal(enc::croppedAspectRatio(film_.sourceWidth, film_.sourceHeight, film_.cropLeft,
                                                film_.cropRight, film_.cropTop, film_.cropBottom)));
}

void TForm1::frameShapeChosen(int kind) {
    if (!film_.sourceOpen) return;
    if (film_.sourceIsD2v)
        cambiaraspect(kind);
    else
        poneraspectavi();
    if (planComputed_) advanced_->fijaravanzado();
}

void TForm1::RadioButton1Click() { frameShapeChosen(1); }
void TForm1::RadioButton2Click() { frameShapeChosen(2); }
