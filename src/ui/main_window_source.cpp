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
    if (sourceOpen) {
        closeFromButton();
        return;
    }
    if (!OpenDialog->execOpen(this)) return;
    openChosenFile(OpenDialog->fileName());
}

void TForm1::closeFromButton() {
    closeSource();
    planComputed = false;
    TrackBar1->setMaximum(633);
    enc::setTabPageVisible(TabSheet5, false);
    enc::setTabPageVisible(TabSheet4, false);
    for (QLineEdit* e : {Edit14, Edit16, Edit17, Edit18}) e->clear();
    Guardarcomoavs->setEnabled(false);
}

void TForm1::openChosenFile(const QString& path) {
    enc::WaitCursor wait;
    setEnabled(false);
    PageControl1->setCurrentIndex(0);
    enc::setTabPageVisible(TabSheet5, true);
    enc::setTabPageVisible(TabSheet4, true);
    Button1->setText(enc::messageText(QStringLiteral("M01")));

    if (enc::lowerExtension(path) == QLatin1String(".d2v")) {
        if (!openMPEG2(path)) return;
        sourceIsD2v = true;
    } else {
        sourceIsD2v = false;
        QStringList scriptLines;
        bool readable = true;
        if (enc::lowerExtension(path) != QLatin1String(".avi"))
            scriptLines = enc::readTextLines(path, &readable);
        const QString work = enc::programFile(QStringLiteral("openavi.avs"));
        enc::setMemoLines(aviavs, enc::openAviScriptLines(path, scriptLines));
        if (!readable || !enc::writeLinesAtomically(work, enc::memoLines(aviavs))) {
            failedOpen();
            return;
        }
        QString error;
        source = enc::openScriptSource(work, error);
        if (!source) {
            enc::showMessage(enc::MessageKind::Error,
                             enc::messageText(QStringLiteral("M25")) + QStringLiteral("\n\n") + error,
                             QString(), this);
            failedOpen();
            return;
        }
        sourceWidth = source->width();
        sourceHeight = source->height();
        frameCount = source->frameCount();
        sourceFps = source->fps();
    }

    if (sourceHeight == 56)
        enc::showMessage(enc::MessageKind::Warning, enc::messageText(QStringLiteral("M27")), QString(), this);
    TrackBar1->setRange(0, frameCount - 1);
    TrackBar1->setValue(frameCount / 4);
    sourceSeconds = static_cast<double>(enc::media::filmSeconds(frameCount, sourceFps));
    const enc::media::DurationParts parts =
        enc::media::durationParts(enc::media::filmSeconds(frameCount, sourceFps));
    Edit4->setText(enc::formatReal(static_cast<double>(parts.hours)));
    Edit5->setText(enc::formatReal(static_cast<double>(parts.minutes)));
    Edit6->setText(enc::formatReal(static_cast<double>(parts.seconds)));
    Edit8->setText(enc::formatReal(sourceFps));
    for (QLineEdit* e : {Edit14, Edit16, Edit17, Edit18}) e->setText(QStringLiteral("0"));
    sourceOpen = true;
    if (sourceIsD2v)
        cambiaraspect(RadioButton2->isChecked() ? 2 : 1);
    else
        poneraspectavi();
    previewScale = enc::previewScaleFor(sourceWidth, sourceHeight);
    previewResizePending = true;
    setEnabled(true);
    PaintVideo();
}

bool TForm1::openMPEG2(const QString& path) {
    QString error;
    auto d2v = enc::D2vFrameSource::open(path, error);
    if (!d2v) {
        sourceOpen = false;
        setEnabled(true);
        enc::setTabPageVisible(TabSheet5, false);
        enc::setTabPageVisible(TabSheet4, false);
        Button1->setText(enc::messageText(QStringLiteral("M02")));
        for (QLineEdit* e : {Edit8, Edit7, Edit6, Edit5, Edit4}) e->clear();
        frameBitmap = QImage();
        enc::showMessage(enc::MessageKind::Error,
                         enc::messageText(QStringLiteral("M26")) + QStringLiteral("\n\n") + error, QString(),
                         this);
        return false;
    }
    sourceWidth = d2v->width();
    sourceHeight = d2v->height();
    frameCount = d2v->frameCount();
    sourceFps = d2v->fps();
    source = std::move(d2v);
    return true;
}

void TForm1::failedOpen() {
    source.reset();
    sourceOpen = false;
    setEnabled(true);
    enc::setTabPageVisible(TabSheet5, false);
    enc::setTabPageVisible(TabSheet4, false);
    Button1->setText(enc::messageText(QStringLiteral("M02")));
}

void TForm1::commonCloseSteps() {
    sourceOpen = false;
    for (QLineEdit* e : {Edit4, Edit5, Edit6, Edit7, Edit8}) e->clear();
    Button1->setText(enc::messageText(QStringLiteral("M02")));
    Image2->setGeometry(enc::kPreviewAreaLeft, 0, enc::kPreviewAreaWidth, enc::kPreviewAreaHeight);
    Image2->clear();
    cropTop = cropBottom = cropLeft = cropRight = 0;
    cropOverlayShown = false;
    enc::setTabPageVisible(TabSheet15, false);
    Edit41->clear();
    forms_.Form15->testDone = false;
}

void TForm1::clearmpeg2videoinfo() {
    source.reset();
    frameBitmap = QImage();
    commonCloseSteps();
}

void TForm1::cerraravi() {
    frameBitmap = QImage();
    source.reset();
    if (enc::lowerExtension(OpenDialog->fileName()) == QLatin1String(".avi"))
        QFile::remove(enc::programFile(QStringLiteral("openavi.avs")));
    commonCloseSteps();
}

void TForm1::cambiaraspect(int kind) {
    if (!sourceOpen) return;
    const auto aspect =
        enc::d2vSourceAspect(kind == 1 ? enc::FrameShape::FourThree : enc::FrameShape::SixteenNine,
                             sourceHeight, cropTop, cropBottom);
    if (aspect) Edit7->setText(enc::formatReal(*aspect));
}

void TForm1::poneraspectavi() {
    Edit7->setText(enc::formatReal(
        enc::croppedAspectRatio(sourceWidth, sourceHeight, cropLeft, cropRight, cropTop, cropBottom)));
}

void TForm1::frameShapeChosen(int kind) {
    if (!sourceOpen) return;
    if (sourceIsD2v)
        cambiaraspect(kind);
    else
        poneraspectavi();
    if (planComputed) fijaravanzado();
}

void TForm1::RadioButton1Click() { frameShapeChosen(1); }
void TForm1::RadioButton2Click() { frameShapeChosen(2); }
