// The "Preview" page: the current frame plain, with crop bands, or at the output shape.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <stdexcept>

#include "platform/numbers.h"
#include "platform/rounding.h"
#include "ui/event_helpers.h"
#include "ui/forms.h"
#include "ui/main_window.h"
#include "ui/updown.h"
#include "ui/widget_text.h"

void TForm1::fetchCurrentFrame() {
    if (!source) return;
    QString error;
    if (!source->frame(TrackBar1->value(), frameBitmap, error)) throw std::runtime_error(error.toStdString());
}

void TForm1::clearSurface(int width, int height) {
    if (surface_.isNull()) {
        surface_ = QImage(enc::kPreviewAreaWidth, enc::kPreviewAreaHeight, QImage::Format_RGB32);
        surface_.fill(Qt::white);
    }
    QPainter painter(&surface_);
    painter.setPen(surfacePen_);
    painter.setBrush(surfaceBrush_);
    painter.drawRect(0, 0, width - 1, height - 1);
}

void TForm1::placePreviewBox(const enc::PreviewBox& box) {
    Image2->setGeometry(box.left, box.top, box.width, box.height);
}

void TForm1::showSurface() { Image2->setPixmap(QPixmap::fromImage(surface_)); }

void TForm1::PaintVideo() {
    if (!sourceOpen) return;
    clearSurface(enc::kPreviewAreaWidth, Image2->height());
    fetchCurrentFrame();
    if (previewResizePending) {
        placePreviewBox(enc::plainPreviewBox(sourceWidth, sourceHeight, previewScale));
        previewResizePending = false;
    }
    QPainter painter(&surface_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, static_cast<int>(enc::roundHalfEven(sourceWidth / previewScale)),
                            static_cast<int>(enc::roundHalfEven(sourceHeight / previewScale))),
                      frameBitmap);
    painter.end();
    showSurface();
}

void TForm1::PaintVideocrop(int left, int right, int top, int bottom) {
    clearSurface(Image2->width(), Image2->height());
    surfaceBrush_ = Qt::white;
    surfacePen_ = Qt::white;
    fetchCurrentFrame();
    if (planComputed) {
        cropLeft = left;
        cropRight = right;
        cropTop = top;
        cropBottom = bottom;
        PaintVideores();
        return;
    }
    const int w = Image2->width();
    const int h = Image2->height();
    QPainter painter(&surface_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, w, h), frameBitmap);
    const enc::CropBands bands = enc::cropBands(w, h, previewScale, left, right, top, bottom);
    for (const enc::Band& band : {bands.top, bands.left, bands.right, bands.bottom})
        painter.fillRect(
            QRect(QPoint(band.x1, band.y1), QPoint(band.x2, band.y2)).normalized().adjusted(0, 0, -1, -1),
            Qt::white);
    painter.end();
    cropOverlayShown = true;
    showSurface();
}

void TForm1::PaintVideores() {
    if (!sourceOpen) return;
    clearSurface(enc::kPreviewAreaWidth, Image2->height());
    fetchCurrentFrame();
    const double aspect = enc::realOrThrow(Edit7->text());
    const auto outWidth = static_cast<int>(enc::integerOrThrow(Edit12->text()));
    const auto outHeight = static_cast<int>(enc::integerOrThrow(Edit13->text()));
    if (aspect <= 0 || outWidth <= 0 || outHeight <= 0) return;
    const enc::PreviewBox box = enc::resultPreviewBox(aspect, outWidth, outHeight);
    placePreviewBox(box);
    QPainter painter(&surface_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        QRect(0, 0, box.width, box.height), frameBitmap,
        QRect(cropLeft, cropTop, sourceWidth - cropLeft - cropRight, sourceHeight - cropTop - cropBottom));
    painter.end();
    showSurface();
    if (!isEnabled()) setEnabled(true);
}

void TForm1::repaintPreview() {
    if (planComputed)
        PaintVideores();
    else if (cropOverlayShown)
        PaintVideocrop(cropLeft, cropRight, cropTop, cropBottom);
    else if (sourceOpen)
        PaintVideo();
}

void TForm1::TrackBar1Change() {
    enc::WaitCursor wait;
    repaintPreview();
    Label25->setText(QStringLiteral("Frame %1/%2").arg(TrackBar1->value()).arg(frameCount));
}

void TForm1::stepFrames(int delta) { TrackBar1->setValue(TrackBar1->value() + delta); }
void TForm1::Button3Click() { stepFrames(-1); }
void TForm1::Button4Click() { stepFrames(-20); }
void TForm1::Button5Click() { stepFrames(20); }
void TForm1::Button6Click() { stepFrames(1); }

void TForm1::Button7Click() {
    const auto n = enc::parseInteger(Edit22->text());
    if (!n) error(7);
    if (*n >= 0 && *n < frameCount - 1) {
        TrackBar1->setValue(static_cast<int>(*n));
        repaintPreview();
    }
}

void TForm1::actcrop() {
    Edit14->setText(enc::formatInteger(cropTop));
    Edit16->setText(enc::formatInteger(cropLeft));
    Edit17->setText(enc::formatInteger(cropRight));
    Edit18->setText(enc::formatInteger(cropBottom));
}

void TForm1::Button8Click() {
    TForm3* dialog = forms_.Form3;
    const bool keep = planComputed || cropOverlayShown;
    dialog->UpDown1->setRange(0, sourceHeight / 2 - 2);
    dialog->UpDown3->setRange(0, sourceHeight / 2 - 2);
    dialog->UpDown2->setRange(0, sourceWidth / 2 - 2);
    dialog->UpDown4->setRange(0, sourceWidth / 2 - 2);
    dialog->UpDown1->setPosition(keep ? cropTop : 0);
    dialog->UpDown2->setPosition(keep ? cropLeft : 0);
    dialog->UpDown3->setPosition(keep ? cropBottom : 0);
    dialog->UpDown4->setPosition(keep ? cropRight : 0);
    enc::setTabPageVisible(TabSheet1, false);
    dialog->show();
}

void TForm1::Button11Click() {
    pest->setCurrentIndex(1);
    Button8Click();
}

void TForm1::Button10Click() {
    // Just right of the button, as the credits menu always opened.
    Popup->popup(Button10->mapToGlobal(QPoint(Button10->width() + 2, 40 - Button10->y())));
}
