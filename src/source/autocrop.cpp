#include "source/autocrop.h"

#include <algorithm>
#include <cstddef>

#include "source/frame_source.h"

namespace enc {

namespace {

constexpr int kSamples = 7;

bool readableAsIs(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_RGB888 || format == QImage::Format_BGR888;
}

// FRAME itself when its pixels can be read directly, else a 32-bit copy.
QImage readable(const QImage& frame) {
    return readableAsIs(frame.format()) ? frame : frame.convertToFormat(QImage::Format_RGB32);
}

// Whether pixel X of LINE is picture. The brightness test does not care which component is which,
// so the three bytes of a 24-bit pixel are tested as they lie.
bool pictureAt(const uchar* line, int x, bool threeBytes) {
    if (threeBytes) {
        const uchar* p = line + static_cast<std::ptrdiff_t>(x) * 3;
        return isBrightPixel(p[0], p[1], p[2]);
    }
    const QRgb c = reinterpret_cast<const QRgb*>(line)[x];
    return isBrightPixel(qRed(c), qGreen(c), qBlue(c));
}

bool threeBytesPerPixel(const QImage& frame) { return frame.depth() == 24; }

// Both tests stop counting once the limit is passed: the answer cannot change after that.
bool rowIsDarkIn(const QImage& frame, int y) {
    const int limit = frame.width() / 50;
    const bool three = threeBytesPerPixel(frame);
    const uchar* line = frame.constScanLine(y);
    int picture = 0;
    for (int x = 0; x < frame.width() && picture <= limit; ++x)
        if (pictureAt(line, x, three)) ++picture;
    return picture <= limit;
}

bool columnIsDarkIn(const QImage& frame, int x) {
    const int limit = frame.height() / 50;
    const bool three = threeBytesPerPixel(frame);
    int picture = 0;
    for (int y = 0; y < frame.height() && picture <= limit; ++y)
        if (pictureAt(frame.constScanLine(y), x, three)) ++picture;
    return picture <= limit;
}

}  // namespace

PictureBounds emptyPictureBounds(int width, int height) { return {height, 0, width, 0}; }

bool rowIsDark(const QImage& frame, int y) {
    if (y < 0 || y >= frame.height()) return true;
    return rowIsDarkIn(readable(frame), y);
}

bool columnIsDark(const QImage& frame, int x) {
    if (x < 0 || x >= frame.width()) return true;
    return columnIsDarkIn(readable(frame), x);
}

void checkFrameCrop(const QImage& picture, PictureBounds& bounds) {
    if (picture.isNull()) return;
    const QImage frame = readable(picture);
    const int w = frame.width();
    const int h = frame.height();
    const int hh = h / 2;
    const int hw = w / 2;
    int y = 0;
    while (y < hh && rowIsDarkIn(frame, y)) ++y;
    bounds.firstRow = std::min(bounds.firstRow, y);
    y = h - 1;
    while (y > hh && rowIsDarkIn(frame, y)) --y;
    bounds.lastRow = std::max(bounds.lastRow, y);
    int x = 0;
    while (x < hw && columnIsDarkIn(frame, x)) ++x;
    bounds.firstColumn = std::min(bounds.firstColumn, x);
    x = w - 1;
    while (x > hw && columnIsDarkIn(frame, x)) --x;
    bounds.lastColumn = std::max(bounds.lastColumn, x);
}

std::vector<int> autocropSampleFrames(int frameCount) {
    const int step = (frameCount - 1) / kSamples;
    std::vector<int> frames;
    for (int k = 1; k <= kSamples; ++k) frames.push_back(k * step);
    return frames;
}

CropEdges cropWithMargin(const PictureBounds& bounds, int width, int height) {
    CropEdges crop{bounds.firstRow, height - bounds.lastRow, bounds.firstColumn, width - bounds.lastColumn};
    for (int* edge : {&crop.top, &crop.bottom, &crop.left, &crop.right})
        if (*edge > 0) ++*edge;
    return crop;
}

CropEdges evenCrop(CropEdges crop) {
    for (int* edge : {&crop.top, &crop.bottom, &crop.left, &crop.right})
        if (*edge % 2 != 0) ++*edge;
    if ((crop.top + crop.bottom) % 4 == 2) crop.top += 2;
    return crop;
}

std::optional<CropEdges> detectCrop(FrameSource& source, QString& error, const AutocropProgress& progress) {
    const int w = source.width();
    const int h = source.height();
    PictureBounds bounds = emptyPictureBounds(w, h);
    QImage frame;
    int sample = 0;
    for (const int n : autocropSampleFrames(source.frameCount())) {
        if (progress && !progress(++sample, kSamples)) {
            error = QStringLiteral("cancelled");
            return std::nullopt;
        }
        if (!source.frame(n, frame, error)) return std::nullopt;
        checkFrameCrop(frame, bounds);
    }
    return evenCrop(cropWithMargin(bounds, w, h));
}

}  // namespace enc
