/*
 * Finds where the sound lies in a WAV file and lays out the AVI track as a list of blocks that
 * point into it, without reading the samples. readWavLayout() walks the chunks up to the sound and
 * refuses what is not PCM; pcmTrack() relies on those checks when it divides by the sample size
 * and rate. In the block list an offset of -1 stands for silence.
 */
#include "audio/pcm_track.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace enc::audio {

namespace {

// Bytes are put together one by one, so neither alignment nor the host's byte order matters: 44 AC
// 00 00 gives 44100.
uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
           static_cast<uint32_t>(u[2]) << 16 | static_cast<uint32_t>(u[3]) << 24;
}
uint16_t le16(const char* p) {
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(u[0] | u[1] << 8);
}

std::optional<WavLayout> refuse(QString* error, const QString& why) {
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace

std::optional<WavLayout> readWavLayout(const QByteArray& head, int64_t fileSize, QString* error) {
    if (head.size() < 12 || !head.startsWith("RIFF") || std::memcmp(head.constData() + 8, "WAVE", 4) != 0)
        return refuse(error, QStringLiteral("not a WAV file"));
    WavLayout w;
    bool haveFormat = false;
    int64_t p = 12;
    while (p + 8 <= head.size()) {
        const char* c = head.constData() + p;
        const uint32_t size = le32(c + 4);
        if (std::memcmp(c, "fmt ", 4) == 0) {
            if (size < 16 || p + 8 + 16 > head.size())
                return refuse(error, QStringLiteral("its format is cut short"));
            w.formatTag = le16(c + 8);
            w.channels = le16(c + 10);
            w.sampleRate = le32(c + 12);
            w.blockAlign = le16(c + 20);
            w.bitsPerSample = le16(c + 22);
            // WAVE_FORMAT_EXTENSIBLE names its sample kind in a GUID whose first word is the tag.
            if (w.formatTag == 0xFFFE && size >= 40 && p + 8 + 26 <= head.size())
                w.formatTag = le16(c + 8 + 24);
            haveFormat = true;
        } else if (std::memcmp(c, "data", 4) == 0) {
            if (!haveFormat) return refuse(error, QStringLiteral("its sound comes before its format"));
            w.dataOffset = p + 8;
            const int64_t left = fileSize - w.dataOffset;
            // A size beyond the file's end is cut: 4000 bytes claimed from offset 44 of a
            // 1044-byte file leave 1000.
            w.dataBytes = size == 0 || size == 0xFFFFFFFFu ? left : std::min<int64_t>(size, left);
            break;
        }
        p += 8 + size + (size & 1);
    }
    if (!haveFormat || w.dataOffset == 0) return refuse(error, QStringLiteral("no format or no sound in it"));
    if (w.formatTag != 1)
        return refuse(error, QStringLiteral("its sound is not PCM (format %1)").arg(w.formatTag));
    // Rates and sizes beyond any real PCM are a damaged header, not a track to make room for.
    if (w.channels == 0 || w.channels > 32 || w.sampleRate < 1000 || w.sampleRate > 768000 ||
        w.bitsPerSample == 0 || w.bitsPerSample > 64 ||
        w.blockAlign != w.channels * ((w.bitsPerSample + 7) / 8))
        return refuse(error, QStringLiteral("its PCM format does not add up"));
    // The check above makes blockAlign at least 1. A part sample at the end is cut off, 1001 bytes
    // at 4 per sample becoming 1000; an offset beyond the file's end gives no positive count and
    // is refused below.
    w.dataBytes -= w.dataBytes % w.blockAlign;
    if (w.dataBytes <= 0) return refuse(error, QStringLiteral("it holds no sound"));
    return w;
}

media::AviAudioTrack pcmTrack(const QString& path, const WavLayout& w, double delaySeconds,
                              double pictureSeconds) {
    media::AviAudioTrack t;
    t.formatTag = 1;
    t.channels = w.channels;
    t.sampleRate = w.sampleRate;
    t.blockAlign = w.blockAlign;
    t.bitsPerSample = w.bitsPerSample;
    t.avgBytesPerSec = w.sampleRate * w.blockAlign;
    // Rate over scale is the sample rate, as in 192000 / 4 = 48000.
    t.scale = w.blockAlign;
    t.rate = t.avgBytesPerSec;
    t.sampleSize = w.blockAlign;
    t.dataPath = path;
    // 48000 Hz gives 960 samples, 11025 Hz gives 220 as the half is dropped, so frameSeconds is
    // worked out from the count and not set to 0.02.
    const int64_t blockSamples = std::max<int64_t>(1, w.sampleRate / 50);
    const int64_t blockBytes = blockSamples * w.blockAlign;
    t.frameSeconds = static_cast<double>(blockSamples) / w.sampleRate;
    t.silentFrame = QByteArray(static_cast<qsizetype>(blockBytes), '\0');
    if (w.bitsPerSample == 8) t.silentFrame.fill('\x80');  // 8-bit PCM is unsigned

    // PCM moves to the exact sample: silence in front, or samples skipped.
    const int64_t shift = std::llround(delaySeconds * w.sampleRate);
    int64_t wanted = std::max<int64_t>(0, std::llround(pictureSeconds * w.sampleRate));  // samples in all
    // Adds SAMPLES in blocks and takes them from wanted, so what passes the picture's end is left
    // out. 2400 silent samples at 48000 Hz become blocks of 960, 960 and 480.
    const auto add = [&](int64_t offset, int64_t samples) {
        while (samples > 0 && wanted > 0) {
            const int64_t n = std::min({samples, blockSamples, wanted});
            t.frames.push_back({offset, static_cast<int32_t>(n * w.blockAlign)});
            if (offset >= 0) offset += n * w.blockAlign;
            samples -= n;
            wanted -= n;
        }
    };
    if (shift > 0) add(-1, shift);
    // A delay of -0.5 s at 48000 Hz skips 24000 samples, but no more than the file has; after that
    // only silence is left to add.
    const int64_t skipped = std::min(std::max<int64_t>(0, -shift), w.dataBytes / w.blockAlign);
    add(w.dataOffset + skipped * w.blockAlign, w.dataBytes / w.blockAlign - skipped);
    add(-1, wanted);  // silence to the picture's end
    return t;
}

}  // namespace enc::audio
