#pragma once
// PNG pictures written without a picture library: 8-bit RGB, unfiltered rows, deflate at the lowest
// compression, so a frame is written in about the time its bytes take to copy (frames are looked
// at, not archived).
#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace enc::media {

// The byte order of the pixels given.
enum class PixelOrder { Bgr24, Rgb24 };

// WIDTH x HEIGHT pixels, rows from the top, STRIDE bytes apart.
struct PixelRows {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    PixelOrder order = PixelOrder::Rgb24;
};

// The whole PNG file for ROWS; empty when the size is not a picture's (0 or past PNG's limits)
// or memory runs out.
QByteArray encodePng(const PixelRows& rows);

}  // namespace enc::media
