#include "source/d2v_frame_source.h"

#include <cstring>

namespace enc {

std::unique_ptr<D2vFrameSource> D2vFrameSource::open(const QString& path, QString& error) {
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
    QImage first;
    if (!source->frame(info->frameCount / 5, first, error)) return nullptr;
    return source;
}

double D2vFrameSource::fps() const {
    return static_cast<double>(info_.rateNumerator) / static_cast<double>(info_.rateDenominator);
}

bool D2vFrameSource::frame(int n, QImage& picture, QString& error) {
    const std::uint8_t* rows = decoder_.frame(n, &error);
    if (!rows) return false;
    if (picture.size() != QSize(info_.width, info_.height) || picture.format() != QImage::Format_BGR888)
        picture = QImage(info_.width, info_.height, QImage::Format_BGR888);
    const auto rowBytes = static_cast<size_t>(info_.width) * 3;
    for (int y = 0; y < info_.height; ++y)
        std::memcpy(picture.scanLine(y), rows + rowBytes * static_cast<size_t>(y), rowBytes);
    return true;
}

}  // namespace enc
