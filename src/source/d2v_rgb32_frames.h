#pragma once
// The frames of a .d2v project as 32-bit RGB (QImage::Format_RGB32's byte order: blue, green, red,
// 0xff), converted in one pass into the caller's rows: the pictures the windows show and the
// automatic crop reads. Without a picture class, so the command-line tools need no Qt GUI library.
#include <QString>
#include <cstdint>

#include "media/d2v_decoder.h"
#include "media/rgb32_converter.h"

namespace enc {

class D2vRgb32Frames {
public:
    // Opens PATH; false with ERROR set when the project cannot be opened or describes no pictures.
    bool open(const QString& path, QString& error);
    const media::D2vVideoInfo& info() const { return info_; }
    // Frame N into info().height rows of OUT_STRIDE bytes at OUT; false with ERROR set.
    bool frame(int n, std::uint8_t* out, int outStride, QString& error);
    media::D2vDecoder& decoder() { return decoder_; }

private:
    media::D2vDecoder decoder_;
    media::Rgb32Converter converter_;
    media::D2vVideoInfo info_;
};

}  // namespace enc
