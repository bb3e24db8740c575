// The automatic crop over QImage pictures and frame sources, as the windows have them.
#include "source/autocrop.h"
#include "source/frame_source.h"

namespace enc {

namespace {

bool readableAsIs(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_RGB888 || format == QImage::Format_BGR888;
}

// FRAME itself when its pixels can be read directly, else a 32-bit copy.
QImage readable(const QImage& frame) {
    return readableAsIs(frame.format()) ? frame : frame.convertToFormat(QImage::Format_RGB32);
}

// The pixels of FRAME, which must be readable as it is.
FramePixels pixelsOf(const QImage& frame) {
    return {frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(),
            frame.depth() == 24 ? 3 : 4};
}

}  // namespace

bool rowIsDark(const QImage& frame, int y) {
    if (y < 0 || y >= frame.height()) return true;
    const QImage image = readable(frame);
    return rowIsDark(pixelsOf(image), y);
}

bool columnIsDark(const QImage& frame, int x) {
    if (x < 0 || x >= frame.width()) return true;
    const QImage image = readable(frame);
    return columnIsDark(pixelsOf(image), x);
}

void checkFrameCrop(const QImage& picture, PictureBounds& bounds) {
    if (picture.isNull()) return;
    const QImage frame = readable(picture);
    checkFrameCrop(pixelsOf(frame), bounds);
}

std::optional<CropEdges> detectCrop(FrameSource& source, QString& error, const AutocropProgress& progress) {
    QImage frame;
    const auto fetch = [&](int n, FramePixels& pixels, QString& why) {
        if (!source.frame(n, frame, why)) return false;
        frame = readable(frame);
        pixels = pixelsOf(frame);
        return true;
    };
    return detectCrop(source.width(), source.height(), source.frameCount(), fetch, error, progress);
}

}  // namespace enc
