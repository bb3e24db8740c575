#include "source/autocrop.h"

#include <algorithm>

namespace enc {

namespace {

constexpr int kSamples = 7;

// Whether pixel X of LINE is picture. The brightness test does not care which component is which,
// so the three bytes of a 24-bit pixel are tested as they lie.
bool pictureAt(const std::uint8_t* line, int x, int bytesPerPixel) {
    if (bytesPerPixel == 3) {
        const std::uint8_t* p = line + static_cast<std::ptrdiff_t>(x) * 3;
        return isBrightPixel(p[0], p[1], p[2]);
    }
    std::uint32_t c;
    std::copy_n(line + static_cast<std::ptrdiff_t>(x) * 4, 4, reinterpret_cast<std::uint8_t*>(&c));
    return isBrightPixel(static_cast<int>((c >> 16) & 0xff), static_cast<int>((c >> 8) & 0xff),
                         static_cast<int>(c & 0xff));
}

const std::uint8_t* lineAt(const FramePixels& frame, int y) { return frame.data + y * frame.stride; }

// Both tests stop counting once the limit is passed: the answer cannot change after that.
bool rowIsDarkIn(const FramePixels& frame, int y) {
    const int limit = frame.width / 50;
    const std::uint8_t* line = lineAt(frame, y);
    int picture = 0;
    for (int x = 0; x < frame.width && picture <= limit; ++x)
        if (pictureAt(line, x, frame.bytesPerPixel)) ++picture;
    return picture <= limit;
}

bool columnIsDarkIn(const FramePixels& frame, int x) {
    const int limit = frame.height / 50;
    int picture = 0;
    for (int y = 0; y < frame.height && picture <= limit; ++y)
        if (pictureAt(lineAt(frame, y), x, frame.bytesPerPixel)) ++picture;
    return picture <= limit;
}

}  // namespace

PictureBounds emptyPictureBounds(int width, int height) { return {height, 0, width, 0}; }

void checkFrameCrop(const FramePixels& frame, PictureBounds& bounds) {
    if (!frame.data || frame.width <= 0 || frame.height <= 0) return;
    const int w = frame.width;
    const int h = frame.height;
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

bool rowIsDark(const FramePixels& frame, int y) {
    return y < 0 || y >= frame.height || rowIsDarkIn(frame, y);
}

bool columnIsDark(const FramePixels& frame, int x) {
    return x < 0 || x >= frame.width || columnIsDarkIn(frame, x);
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

std::optional<CropEdges> detectCrop(int width, int height, int frameCount, const FetchFramePixels& fetch,
                                    QString& error, const AutocropProgress& progress) {
    PictureBounds bounds = emptyPictureBounds(width, height);
    int sample = 0;
    for (const int n : autocropSampleFrames(frameCount)) {
        if (progress && !progress(++sample, kSamples)) {
            error = QStringLiteral("cancelled");
            return std::nullopt;
        }
        FramePixels pixels;
        if (!fetch(n, pixels, error)) return std::nullopt;
        checkFrameCrop(pixels, bounds);
    }
    return evenCrop(cropWithMargin(bounds, width, height));
}

}  // namespace enc
