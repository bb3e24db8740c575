#pragma once
// The frame headers of the sound formats we copy into an AVI (AC3, DTS, MPEG audio layers 1-3),
// read by hand: the size and playing time of each frame are what lets the muxer move a track by
// whole frames and tell the AVI reader how long it plays.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace enc::audio {

enum class FrameFormat { Ac3, Dts, MpegAudio };

struct FrameHeader {
    int size = 0;         // bytes of the whole frame, header included
    int samples = 0;      // per channel
    int sampleRate = 0;   // Hz
    int channels = 0;     // LFE included
    int bitrateKbps = 0;  // nominal; 0 when the format gives none (DTS "open" rate)
    int layer = 0;        // MPEG audio: 1, 2 or 3
    int mpegVersion = 0;  // MPEG audio: 1, 2, or 25 for 2.5
    int ac3Mode = 0;      // AC3: acmod (0..7); with ac3Lfe the channel layout of a silent frame
    bool ac3Lfe = false;
};

// The header at DATA (SIZE bytes available), or nothing when no valid header of FORMAT starts
// there. Only what is needed to read the header is looked at (a frame may end beyond SIZE).
std::optional<FrameHeader> readAc3Header(const uint8_t* data, size_t size);
std::optional<FrameHeader> readDtsHeader(const uint8_t* data, size_t size);
std::optional<FrameHeader> readMpegAudioHeader(const uint8_t* data, size_t size);
std::optional<FrameHeader> readFrameHeader(FrameFormat format, const uint8_t* data, size_t size);

// True for the first frame of an MP3 file that holds a Xing, Info or VBRI tag instead of sound.
bool isMp3TagFrame(const uint8_t* frame, size_t size);

struct FoundFrame {
    int64_t offset = 0;
    int32_t size = 0;
};

// The frames of a whole stream, found one after the other. Bytes that hold no frame (a damaged
// stretch, an ID3 tag) are skipped up to the next place where two frames follow each other; a last
// frame cut short is left out.
struct FrameScan {
    std::vector<FoundFrame> frames;
    FrameHeader first;            // the first frame's header: the stream's format
    bool constantBitrate = true;  // every frame at the first one's bit rate
    bool constantFormat = true;   // every frame at the first one's sample rate and samples
    int64_t skippedBytes = 0;     // bytes in no frame
};

// Reads the stream incrementally: feed() the bytes in order, in pieces of any size, then finish().
class FrameScanner {
public:
    explicit FrameScanner(FrameFormat format) : format_(format) {}
    void feed(const uint8_t* data, size_t size);
    FrameScan finish();

private:
    void scan(bool atEnd);
    FrameFormat format_;
    std::vector<uint8_t> pending_;  // bytes not yet placed, starting at pendingOffset_
    int64_t pendingOffset_ = 0;
    FrameScan result_;
    bool haveFirst_ = false;
    bool inSequence_ = false;  // the last frame placed was followed by nothing skipped
};

FrameScan scanFrames(FrameFormat format, const uint8_t* data, size_t size);

}  // namespace enc::audio
