// Automatic crop detection on the preview page: each sample is shown in the preview while it is
// measured, so the user sees the run go by.
#include <QApplication>
#include <QSlider>

#include "source/autocrop.h"
#include "ui/preview_page.h"

namespace {

// Lets the preview and the frame label show the sample; the caller has disabled the windows, so
// no user action can start meanwhile.
void letPendingEventsRun() { QApplication::processEvents(); }

// Runs the pending events when the run ends, also when a fetch failure ends it early.
struct PendingEventsAtEnd {
    PendingEventsAtEnd() = default;
    PendingEventsAtEnd(const PendingEventsAtEnd&) = delete;
    PendingEventsAtEnd& operator=(const PendingEventsAtEnd&) = delete;
    ~PendingEventsAtEnd() { letPendingEventsRun(); }
};

}  // namespace

namespace enc {

void PreviewPage::CheckFrameCrop(int& top, int& bottom, int& left, int& right) {
    PictureBounds bounds{top, bottom, left, right};
    checkFrameCrop(film_.frameBitmap, bounds);
    top = bounds.firstRow;
    bottom = bounds.lastRow;
    left = bounds.firstColumn;
    right = bounds.lastColumn;
}

bool PreviewPage::AutoCrop(int& top, int& bottom, int& left, int& right) {
    const PendingEventsAtEnd atEnd;
    const PictureBounds empty = emptyPictureBounds(film_.sourceWidth, film_.sourceHeight);
    top = empty.firstRow;
    bottom = empty.lastRow;
    left = empty.firstColumn;
    right = empty.lastColumn;
    for (const int n : autocropSampleFrames(film_.frameCount)) {
        TrackBar1->setValue(n);  // repaints and updates the frame label through its change handler
        PaintVideo();
        letPendingEventsRun();
        CheckFrameCrop(top, bottom, left, right);
    }
    const CropEdges crop = cropWithMargin({top, bottom, left, right}, film_.sourceWidth, film_.sourceHeight);
    top = crop.top;
    bottom = crop.bottom;
    left = crop.left;
    right = crop.right;
    return true;
}

void PreviewPage::DoAutoCrop() {
    AutoCrop(film_.cropTop, film_.cropBottom, film_.cropLeft, film_.cropRight);
    const CropEdges crop = evenCrop({film_.cropTop, film_.cropBottom, film_.cropLeft, film_.cropRight});
    film_.cropTop = crop.top;
    film_.cropBottom = crop.bottom;
    film_.cropLeft = crop.left;
    film_.cropRight = crop.right;
}

}  // namespace enc
