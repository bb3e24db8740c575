#include "media/rgb32_converter.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace enc::media {

bool Rgb32Converter::convert(const Yuv420View& picture, bool stretchTvRange, std::uint8_t* out, int outStride,
                             int outWidth, int outHeight, QString* error) {
    if (picture.width <= 0 || picture.height <= 0 || outWidth <= 0 || outHeight <= 0 || !out) {
        if (error) *error = QStringLiteral("no picture to convert");
        return false;
    }
    const std::array<int, 5> key{picture.width, picture.height, outWidth, outHeight, stretchTvRange ? 1 : 0};
    if (!scaler_ || key != key_) {
        // Same size: the plain colour conversion; smaller: area averaging, which shows a reduced
        // picture without the shimmer of point sampling.
        const int flags = outWidth == picture.width && outHeight == picture.height ? SWS_POINT : SWS_AREA;
        scaler_.reset(sws_getContext(picture.width, picture.height, AV_PIX_FMT_YUV420P, outWidth, outHeight,
                                     AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr));
        if (!scaler_) {
            if (error) *error = QStringLiteral("no colour conversion for this picture size");
            return false;
        }
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(scaler_.get(), coefficients, stretchTvRange ? 0 : 1, coefficients, 1, 0,
                                 1 << 16, 1 << 16);
        key_ = key;
    }
    std::uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
    const int dstStride[4] = {outStride, 0, 0, 0};
    sws_scale(scaler_.get(), picture.planes, picture.strides, 0, picture.height, dst, dstStride);
    return true;
}

}  // namespace enc::media
