#include "source/d2v_frame_source.h"

namespace enc {

std::unique_ptr<D2vFrameSource> D2vFrameSource::open(const QString& path, QString& error) {
    auto source = std::unique_ptr<D2vFrameSource>(new D2vFrameSource);
    if (!source->frames_.open(path, error)) return nullptr;
    // The first fetch, a fifth into the film, proves the MPEG-2 files can be decoded.
    QImage first;
    if (!source->frame(source->frameCount() / 5, first, error)) return nullptr;
    return source;
}

double D2vFrameSource::fps() const {
    const media::D2vVideoInfo& info = frames_.info();
    return static_cast<double>(info.rateNumerator) / static_cast<double>(info.rateDenominator);
}

// The decoded picture becomes the QImage in one conversion, written straight into its rows, in the
// 32-bit format QPainter draws and scales without converting again.
bool D2vFrameSource::frame(int n, QImage& picture, QString& error) {
    if (picture.size() != QSize(width(), height()) || picture.format() != QImage::Format_RGB32)
        picture = QImage(width(), height(), QImage::Format_RGB32);
    return frames_.frame(n, picture.bits(), static_cast<int>(picture.bytesPerLine()), error);
}

}  // namespace enc
