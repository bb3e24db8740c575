#include "audio/audio_frames.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace enc::audio {

namespace {

// Enough bytes to read any of the three headers.
constexpr size_t kHeaderBytes = 16;

// Reads big-endian bit fields, as all three formats store them.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}
    uint32_t read(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value <<= 1;
            if (position_ < bits_) value |= (data_[position_ / 8] >> (7 - position_ % 8)) & 1u;
            ++position_;
        }
        return value;
    }
    void skip(int count) { position_ += static_cast<size_t>(count); }

private:
    const uint8_t* data_;
    size_t bits_;
    size_t position_ = 0;
};

bool sameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.sampleRate == b.sampleRate && a.samples == b.samples && a.layer == b.layer &&
           a.mpegVersion == b.mpegVersion;
}

}  // namespace

std::optional<FrameHeader> readAc3Header(const uint8_t* data, size_t size) {
    if (size < 8 || data[0] != 0x0B || data[1] != 0x77) return std::nullopt;
    static constexpr std::array<int, 19> kKbps = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                  192, 224, 256, 320, 384, 448, 512, 576, 640};
    BitReader bits(data + 4, size - 4);
    const uint32_t fscod = bits.read(2);
    const uint32_t frmsizecod = bits.read(6);
    const uint32_t bsid = bits.read(5);
    bits.skip(3);  // bsmod
    // bsid above 8 is E-AC3 or a reduced-rate variant, whose frames are laid out otherwise.
    if (fscod == 3 || frmsizecod >= 38 || bsid > 8) return std::nullopt;
    const uint32_t acmod = bits.read(3);
    if ((acmod & 1) && acmod != 1) bits.skip(2);  // cmixlev
    if (acmod & 4) bits.skip(2);                  // surmixlev
    if (acmod == 2) bits.skip(2);                 // dsurmod
    const bool lfe = bits.read(1) != 0;

    FrameHeader h;
    h.bitrateKbps = kKbps[frmsizecod >> 1];
    static constexpr std::array<int, 3> kRates = {48000, 44100, 32000};
    h.sampleRate = kRates[fscod];
    int words = 0;
    if (fscod == 0)
        words = h.bitrateKbps * 2;
    else if (fscod == 2)
        words = h.bitrateKbps * 3;
    else
        words = h.bitrateKbps * 1000 * 1536 / 44100 / 16 + static_cast<int>(frmsizecod & 1);
    h.size = words * 2;
    h.samples = 1536;
    static constexpr std::array<int, 8> kChannels = {2, 1, 2, 3, 3, 4, 4, 5};
    h.channels = kChannels[acmod] + (lfe ? 1 : 0);
    h.ac3Mode = static_cast<int>(acmod);
    h.ac3Lfe = lfe;
    return h;
}

std::optional<FrameHeader> readDtsHeader(const uint8_t* data, size_t size) {
    // The 16-bit big-endian core stream, as DVDs carry it.
    if (size < 11 || data[0] != 0x7F || data[1] != 0xFE || data[2] != 0x80 || data[3] != 0x01)
        return std::nullopt;
    BitReader bits(data + 4, size - 4);
    bits.skip(1 + 5 + 1);  // frame type, deficit sample count, CRC present
    const uint32_t blocks = bits.read(7);
    const uint32_t frameSize = bits.read(14);
    const uint32_t amode = bits.read(6);
    const uint32_t sfreq = bits.read(4);
    const uint32_t rate = bits.read(5);
    bits.skip(1 + 1 + 1 + 1 + 1 + 3 + 1 + 1);
    const uint32_t lff = bits.read(2);
    static constexpr std::array<int, 16> kRates = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                                   44100, 0,    0,     12000, 24000, 48000, 0,     0};
    static constexpr std::array<int, 29> kKbps = {32,   56,   64,   96,   112,  128,  192,  224,  256,  320,
                                                  384,  448,  512,  576,  640,  768,  960,  1024, 1152, 1280,
                                                  1344, 1408, 1411, 1472, 1536, 1920, 2048, 3072, 3840};
    static constexpr std::array<int, 16> kChannels = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
    if (blocks < 5 || frameSize < 95 || kRates[sfreq] == 0 || amode >= 16 || lff == 3) return std::nullopt;
    FrameHeader h;
    h.size = static_cast<int>(frameSize) + 1;
    h.samples = static_cast<int>(blocks + 1) * 32;
    h.sampleRate = kRates[sfreq];
    h.bitrateKbps = rate < kKbps.size() ? kKbps[rate] : 0;
    h.channels = kChannels[amode] + (lff ? 1 : 0);
    return h;
}

std::optional<FrameHeader> readMpegAudioHeader(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) return std::nullopt;
    const int versionBits = (data[1] >> 3) & 3;
    const int layerBits = (data[1] >> 1) & 3;
    const int bitrateIndex = data[2] >> 4;
    const int rateIndex = (data[2] >> 2) & 3;
    const int padding = (data[2] >> 1) & 1;
    const int mode = data[3] >> 6;
    // Free format (index 0) has no size in its header; the others are reserved values.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    FrameHeader h;
    h.layer = 4 - layerBits;
    h.mpegVersion = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    static constexpr int kKbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer 1
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer 2
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer 3
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer 1
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers 2, 3
    };
    const int table = h.mpegVersion == 1 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    h.bitrateKbps = kKbps[table][bitrateIndex];
    static constexpr std::array<int, 3> kRates = {44100, 48000, 32000};
    h.sampleRate = kRates[static_cast<size_t>(rateIndex)] / (h.mpegVersion == 1   ? 1
                                                             : h.mpegVersion == 2 ? 2
                                                                                  : 4);
    const int bitrate = h.bitrateKbps * 1000;
    if (h.layer == 1) {
        h.size = (12 * bitrate / h.sampleRate + padding) * 4;
        h.samples = 384;
    } else if (h.layer == 2 || h.mpegVersion == 1) {
        h.size = 144 * bitrate / h.sampleRate + padding;
        h.samples = 1152;
    } else {
        h.size = 72 * bitrate / h.sampleRate + padding;
        h.samples = 576;
    }
    h.channels = mode == 3 ? 1 : 2;
    if (h.size < 4) return std::nullopt;
    return h;
}

std::optional<FrameHeader> readFrameHeader(FrameFormat format, const uint8_t* data, size_t size) {
    switch (format) {
    case FrameFormat::Ac3: return readAc3Header(data, size);
    case FrameFormat::Dts: return readDtsHeader(data, size);
    case FrameFormat::MpegAudio: return readMpegAudioHeader(data, size);
    }
    return std::nullopt;
}

bool isMp3TagFrame(const uint8_t* frame, size_t size) {
    const auto h = readMpegAudioHeader(frame, size);
    if (!h || h->layer != 3) return false;
    const bool mono = (frame[3] >> 6) == 3;
    const size_t crc = (frame[1] & 1) ? 0 : 2;
    const size_t sideInfo = h->mpegVersion == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const auto tagAt = [&](size_t at, const char* tag) {
        return at + 4 <= size && std::memcmp(frame + at, tag, 4) == 0;
    };
    const size_t xing = 4 + crc + sideInfo;
    return tagAt(xing, "Xing") || tagAt(xing, "Info") || tagAt(4 + 32, "VBRI");
}

void FrameScanner::feed(const uint8_t* data, size_t size) {
    pending_.insert(pending_.end(), data, data + size);
    scan(false);
}

FrameScan FrameScanner::finish() {
    scan(true);
    FrameScan done = std::move(result_);
    result_ = {};
    pending_.clear();
    pendingOffset_ = 0;
    haveFirst_ = false;
    inSequence_ = false;
    return done;
}

void FrameScanner::scan(bool atEnd) {
    const size_t n = pending_.size();
    size_t pos = 0;
    // After a frame accepted in sequence the next header is trusted; after skipped bytes (the
    // start, a damaged stretch) a header counts only when another frame follows it, since any
    // byte pair may look like a sync word.
    bool inSequence = inSequence_;
    while (pos < n) {
        if (n - pos < kHeaderBytes && !atEnd) break;
        const auto h = readFrameHeader(format_, &pending_[pos], n - pos);
        if (!h) {
            ++pos;
            ++result_.skippedBytes;
            inSequence = false;
            continue;
        }
        const size_t end = pos + static_cast<size_t>(h->size);
        if (end > n) {
            if (!atEnd) break;
            result_.skippedBytes += static_cast<int64_t>(n - pos);  // a last frame cut short
            pos = n;
            break;
        }
        if (!inSequence) {
            if (n - end < kHeaderBytes && !atEnd) break;
            const auto next = readFrameHeader(format_, &pending_[end], n - end);
            const bool confirmed = next ? sameStream(*h, *next) : (end == n && atEnd);
            if (!confirmed) {
                ++pos;
                ++result_.skippedBytes;
                continue;
            }
        }
        if (!haveFirst_) {
            result_.first = *h;
            haveFirst_ = true;
        } else {
            if (h->bitrateKbps != result_.first.bitrateKbps) result_.constantBitrate = false;
            if (!sameStream(*h, result_.first)) result_.constantFormat = false;
        }
        result_.frames.push_back({pendingOffset_ + static_cast<int64_t>(pos), h->size});
        pos = end;
        inSequence = true;
    }
    inSequence_ = inSequence;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
    pendingOffset_ += static_cast<int64_t>(pos);
}

FrameScan scanFrames(FrameFormat format, const uint8_t* data, size_t size) {
    FrameScanner scanner(format);
    scanner.feed(data, size);
    return scanner.finish();
}

}  // namespace enc::audio
