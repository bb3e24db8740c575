/*
 * Gives the encoder tests their input and a way to look at the output. Codec values go into a
 * scratch registry that the encoder's settings are read from. The frame sources compute each
 * picture from its number and fixed seeds, so a second pass or a later comparison gets the same
 * pixels again. The probe reads a finished AVI back through libavformat, packet by packet.
 */
#include "encode_support.h"

#include <QFileInfo>
#include <algorithm>

#include "media/ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace enc::test {

// The folder must exist before the registry's path is formed, and the batch needs the registry, so
// the order of the members matters. Destruction runs the other way: batch, registry, folder.
StoredValues::StoredValues() : registry_(dir_.filePath(QStringLiteral("registry.reg"))) {
    batch_.emplace(registry_);
}

StoredValues& StoredValues::setDword(const QString& name, uint32_t value) {
    registry_.setValue(RegRoot::CurrentUser, kXvidKeyPath, name, RegValue::fromDword(value));
    return *this;
}

StoredValues& StoredValues::setString(const QString& name, const QString& value) {
    registry_.setValue(RegRoot::CurrentUser, kXvidKeyPath, name, RegValue::fromString(value));
    return *this;
}

StoredValues& StoredValues::setBinary(const QString& name, const QByteArray& value) {
    registry_.setValue(RegRoot::CurrentUser, kXvidKeyPath, name, RegValue::fromBinary(value));
    return *this;
}

GradientSource::GradientSource(int width, int height, int frames, int fpsNum, int fpsDen, int sarNum,
                               int sarDen)
    : width_(width),
      height_(height),
      frames_(frames),
      fpsNum_(fpsNum),
      fpsDen_(fpsDen),
      sarNum_(sarNum),
      sarDen_(sarDen) {
    grain_.resize(static_cast<size_t>(width) * height);
    // A fixed seed makes the grain the same in every run. Each value comes from the top byte,
    // since the low bits of such a generator repeat quickly, and lies in 0 to 47.
    uint32_t state = 12345;
    for (uint8_t& g : grain_) {
        state = state * 1664525u + 1013904223u;
        g = static_cast<uint8_t>((state >> 24) % 48);
    }
}

bool GradientSource::frame(int n, Yv12Frame& out, QString& error) {
    if (n == failAt || n < 0 || n >= frames_) {
        error = QStringLiteral("no frame %1").arg(n);
        return false;
    }
    out.allocate(width_, height_);
    const int shift = n * 3;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // The grain moves with the gradient, so motion search finds it.
            const int sx = (x + shift) % width_;
            // At most 16 + 179 + 47 = 242, so the cast to a byte cannot wrap.
            out.y()[y * width_ + x] =
                static_cast<uint8_t>(16 + ((x + shift) * 2 + y) % 180 + grain_[y * width_ + sx]);
        }
    for (int y = 0; y < out.chromaHeight(); ++y)
        for (int x = 0; x < out.chromaWidth(); ++x) {
            // Within a frame U changes only across columns and V only down rows, which lets a test
            // tell swapped planes apart. Both stay within 96 to 159.
            out.u()[y * out.chromaWidth() + x] = static_cast<uint8_t>(128 + ((x + n) % 64) - 32);
            out.v()[y * out.chromaWidth() + x] = static_cast<uint8_t>(128 + ((y * 2 + n) % 64) - 32);
        }
    return true;
}

bool SyntheticSource::hasFrame(int n, QString& error) const {
    if (n >= 0 && n < frames_) return true;
    error = QStringLiteral("no frame %1").arg(n);
    return false;
}

bool BimodalSource::frame(int n, Yv12Frame& out, QString& error) {
    if (!hasFrame(n, error)) return false;
    out.allocate(width_, height_);
    // With a segment of 10, frames 0 to 9 are still and 10 to 19 busy. The segment length is a
    // divisor, so it must not be zero.
    const bool busy = (n / segment_) % 2 == 1;
    // Seeding from the frame number gives the same noise each time a frame is asked for, in
    // whatever order.
    uint32_t state = 2463534242u + static_cast<uint32_t>(n) * 977u;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            uint8_t value = static_cast<uint8_t>(40 + (x + y) % 160);
            if (busy) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                value = static_cast<uint8_t>(16 + state % 220);
            }
            out.y()[y * width_ + x] = value;
        }
    std::fill(out.u(), out.u() + out.chromaWidth() * out.chromaHeight(), uint8_t{128});
    std::fill(out.v(), out.v() + out.chromaWidth() * out.chromaHeight(), uint8_t{128});
    return true;
}

bool GrainySource::frame(int n, Yv12Frame& out, QString& error) {
    if (!hasFrame(n, error)) return false;
    out.allocate(width_, height_);
    uint32_t state = 2463534242u + static_cast<uint32_t>(n) * 7919u;
    // Xorshift draws from -grain_ to grain_: for 3, state % 7 gives 0 to 6, less 3. The state is
    // captured by reference, so each call moves it on.
    const auto grain = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state % static_cast<uint32_t>(2 * grain_ + 1)) - grain_;
    };
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            out.y()[y * width_ + x] =
                static_cast<uint8_t>(std::clamp(40 + (x + y + 2 * n) % 160 + grain(), 16, 235));
    for (int y = 0; y < out.chromaHeight(); ++y)
        for (int x = 0; x < out.chromaWidth(); ++x) {
            out.u()[y * out.chromaWidth() + x] =
                static_cast<uint8_t>(std::clamp(128 + (x + n) % 32 - 16 + grain() / 2, 16, 240));
            out.v()[y * out.chromaWidth() + x] =
                static_cast<uint8_t>(std::clamp(128 + y % 32 - 16 + grain() / 2, 16, 240));
        }
    return true;
}

AviProbe probeAvi(const QString& path) {
    AviProbe probe;
    probe.fileSize = QFileInfo(path).size();
    media::quietLog();  // an AVI of empty frames has no picture format to report
    media::FormatInputPtr context;
    // The prefix keeps a colon in the file name from being read as a protocol.
    const QByteArray name = QByteArray("file:") + path.toUtf8();
    if (media::openInput(context, name.constData()) < 0) return probe;
    if (avformat_find_stream_info(context.get(), nullptr) < 0 || context->nb_streams != 1) return probe;
    probe.opened = true;
    const AVStream* stream = context->streams[0];
    const AVCodecParameters* par = stream->codecpar;
    const uint32_t tag = par->codec_tag;
    // The tag holds its first character in the lowest byte: 0x44495658 gives XVID.
    const char fourcc[4] = {char(tag & 0xff), char((tag >> 8) & 0xff), char((tag >> 16) & 0xff),
                            char(tag >> 24)};
    probe.fourcc = QString::fromLatin1(fourcc, 4);
    probe.codecId = par->codec_id;
    probe.width = par->width;
    probe.height = par->height;
    probe.rateNum = stream->avg_frame_rate.num;
    probe.rateDen = stream->avg_frame_rate.den;
    probe.sarNum = stream->sample_aspect_ratio.num;
    probe.sarDen = stream->sample_aspect_ratio.den;
    probe.headerFrames = stream->nb_frames;
    media::PacketPtr packet = media::newPacket();
    // Ends alike at the end of the file and on a read error, so the number of packets is what
    // shows a short file.
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        probe.packetSizes.push_back(packet->size);
        probe.keyFrames.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
        av_packet_unref(packet.get());
    }
    return probe;
}

}  // namespace enc::test
