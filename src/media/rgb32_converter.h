#pragma once
// 4:2:0 pictures to 32-bit RGB in QImage::Format_RGB32's byte order (blue, green, red, 0xff),
// scaled and converted in one pass straight into the caller's rows. The scaler is kept while the
// sizes stay the same, so stepping through a film sets it up once.
#include <QString>
#include <array>
#include <cstdint>

#include "media/ffmpeg.h"

namespace enc::media {

struct Yuv420View {
    int width = 0;
    int height = 0;
    const std::uint8_t* planes[3] = {};
    int strides[3] = {};
};

class Rgb32Converter {
public:
    // STRETCH_TV_RANGE: luma 16..235 becomes 0..255 (BT.601 either way). OUT has OUT_HEIGHT rows of
    // OUT_STRIDE bytes. False with ERROR when no conversion exists for these sizes.
    bool convert(const Yuv420View& picture, bool stretchTvRange, std::uint8_t* out, int outStride,
                 int outWidth, int outHeight, QString* error = nullptr);

private:
    ScalerPtr scaler_;
    std::array<int, 5> key_{};
};

}  // namespace enc::media
