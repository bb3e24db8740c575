// Automatic crop detection in the main window: each sample is shown in the preview while it is
// measured, so the user sees the run go by.
#include <QApplication>
#include <QSlider>

#include "source/autocrop.h"
#include "ui/main_window.h"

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

void TForm1::CheckFrameCrop(int& top, int& bottom, int& left, int& right) {
    enc::PictureBounds bounds{top, bottom, left, right};
    enc::checkFrameCrop(frameBitmap, bounds);
    top = bounds.firstRow;
    bottom = bounds.lastRow;
    left = bounds.firstColumn;
    right = bounds.lastColumn;
}

bool TForm1::AutoCrop(int& top, int& bottom, int& left, int& right) {
    const PendingEventsAtEnd atEnd;
    const enc::PictureBounds empty = enc::emptyPictureBounds(sourceWidth, sourceHeight);
    top = empty.firstRow;
    bottom = empty.lastRow;
    left = empty.firstColumn;
    right = empty.lastColumn;
    for (const int n : enc::autocropSampleFrames(frameCount)) {
        TrackBar1->setValue(n);  // repaints and updates the frame label through its change handler
        PaintVideo();
        letPendingEventsRun();
        CheckFrameCrop(top, bottom, left, right);
    }
    const enc::CropEdges crop = enc::cropWithMargin({top, bottom, left, right}, sourceWidth, sourceHeight);
    top = crop.top;
    bottom = crop.bottom;
    left = crop.left;
    right = crop.right;
    return true;
}

void TForm1::DoAutoCrop() {
    AutoCrop(cropTop, cropBottom, cropLeft, cropRight);
    const enc::CropEdges crop = enc::evenCrop({cropTop, cropBottom, cropLeft, cropRight});
    cropTop = crop.top;
    cropBottom = crop.bottom;
    cropLeft = crop.left;
    cropRight = crop.right;
}
