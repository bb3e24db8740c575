#pragma once
#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace enc {

class FrameSource;

// Crop values in source pixels.
struct CropEdges {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    friend bool operator==(const CropEdges&, const CropEdges&) = default;
};

// How far the picture reaches over the samples seen so far: the smallest first picture row and
// column, the largest last picture row and column. Starts empty (first = size, last = 0).
struct PictureBounds {
    int firstRow = 0;
    int lastRow = 0;
    int firstColumn = 0;
    int lastColumn = 0;
};
PictureBounds emptyPictureBounds(int width, int height);

// A pixel is picture when one of its components is 16 or more; darker ones are border.
constexpr bool isBrightPixel(int red, int green, int blue) { return red >= 16 || green >= 16 || blue >= 16; }

// A frame's pixels as they lie in memory: 3 bytes a pixel (in any component order), or 4 (32-bit
// words 0xffRRGGBB in the machine's order, QImage::Format_RGB32).
struct FramePixels {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    int bytesPerPixel = 4;
};

// A row (column) is dark when at most width div 50 (height div 50) of its pixels are picture, so
// a few specks of noise or a logo's corner do not end a border. FRAME is any QImage format.
bool rowIsDark(const QImage& frame, int y);
bool columnIsDark(const QImage& frame, int x);

// Scans FRAME inward from each edge up to (never into) the middle line and folds what it finds
// into BOUNDS; a frame dark everywhere yields the middle lines.
void checkFrameCrop(const QImage& frame, PictureBounds& bounds);
void checkFrameCrop(const FramePixels& frame, PictureBounds& bounds);
bool rowIsDark(const FramePixels& frame, int y);
bool columnIsDark(const FramePixels& frame, int x);

// The frames sampled for a film of FRAME_COUNT frames: k * ((frameCount - 1) div 7) for k = 1..7.
std::vector<int> autocropSampleFrames(int frameCount);

// The crop of BOUNDS on a WIDTH x HEIGHT film with one line of margin on every edge that has a
// border. Bottom and right count from the last picture line, so a border of d lines gives d + 2
// there but d + 1 at the top and left.
CropEdges cropWithMargin(const PictureBounds& bounds, int width, int height);

// Every edge made even (odd ones grow by 1), then top grows by 2 when top + bottom is not a
// multiple of 4, as encoders want the cropped height.
CropEdges evenCrop(CropEdges crop);

// The whole detection on SOURCE: the seven samples, the margin and the even rounding. PROGRESS is
// told each sample (1..7) before it is fetched and cancels the run by returning false. Empty with
// ERROR set when a frame cannot be fetched or the run was cancelled.
using AutocropProgress = std::function<bool(int sample, int samples)>;
std::optional<CropEdges> detectCrop(FrameSource& source, QString& error,
                                    const AutocropProgress& progress = {});
// The same over a WIDTH x HEIGHT film of FRAME_COUNT frames whose frame N FETCH gives as pixels
// (valid until the next fetch), or false with ERROR set.
using FetchFramePixels = std::function<bool(int n, FramePixels& pixels, QString& error)>;
std::optional<CropEdges> detectCrop(int width, int height, int frameCount, const FetchFramePixels& fetch,
                                    QString& error, const AutocropProgress& progress = {});

}  // namespace enc
