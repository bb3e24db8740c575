#include "source/d2v_frame_source.h"

namespace enc {

std::unique_ptr<D2vFrameSource> D2vFrameSource::open(const QString& path, QString& error, FirstFetch first) {
    auto source = std::unique_ptr<D2vFrameSource>(new D2vFrameSource);
    const media::D2vVideoInfo* info = source->decoder_.open(path, &error);
    if (!info) return nullptr;
    source->info_ = *info;
    if (info->width <= 0 || info->height <= 0 || info->frameCount <= 0 || info->rateNumerator <= 0 ||
        info->rateDenominator <= 0) {
        error = QStringLiteral("the project describes no pictures");
        return nullptr;
    }
    // The first fetch, a fifth into the film, proves the MPEG-2 files can be decoded.
    QImage picture;
    if (first == FirstFetch::Prove && !source->frame(info->frameCount / 5, picture, error)) return nullptr;
    return source;
}

double D2vFrameSource::fps() const {
    return static_cast<double>(info_.rateNumerator) / static_cast<double>(info_.rateDenominator);
}

// The decoded picture becomes the QImage in one conversion, written straight into its rows, in the
// 32-bit format QPainter draws and scales without converting again.
bool D2vFrameSource::frame(int n, QImage& picture, QString& error) {
    media::D2vDecoder::YuvPicture yuv;
    if (!decoder_.frameYuv(n, yuv, &error)) return false;
    if (picture.size() != QSize(info_.width, info_.height) || picture.format() != QImage::Format_RGB32)
        picture = QImage(info_.width, info_.height, QImage::Format_RGB32);
    media::Yuv420View view;
    view.width = yuv.width;
    view.height = yuv.height;
    for (int i = 0; i < 3; ++i) {
        view.planes[i] = yuv.planes[i];
        view.strides[i] = yuv.strides[i];
    }
    return converter_.convert(view, decoder_.stretchesTvRange(), picture.bits(),
                              static_cast<int>(picture.bytesPerLine()), info_.width, info_.height, &error);
}

}  // namespace enc
