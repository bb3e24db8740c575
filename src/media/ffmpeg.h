#pragma once
// The one set of owning types for FFmpeg objects. Every FFmpeg object the program makes is held by
// one of these from the moment it exists, so an early return or an exception frees it (and closes
// its file). Only the FFmpeg structs are named here; the FFmpeg headers stay in the .cpp files of
// src/media and src/avs.
#include <cstdint>
#include <memory>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVInputFormat;
struct AVPacket;
struct SwsContext;

namespace enc::media {

struct FormatInputFree {
    void operator()(AVFormatContext* context) const;  // avformat_close_input
};
struct FormatOutputFree {
    void operator()(AVFormatContext* context) const;  // closes the file it writes, then frees
};
struct CodecContextFree {
    void operator()(AVCodecContext* context) const;
};
struct FrameFree {
    void operator()(AVFrame* frame) const;
};
struct PacketFree {
    void operator()(AVPacket* packet) const;
};
struct ScalerFree {
    void operator()(SwsContext* scaler) const;
};

using FormatInputPtr = std::unique_ptr<AVFormatContext, FormatInputFree>;    // a demuxer
using FormatOutputPtr = std::unique_ptr<AVFormatContext, FormatOutputFree>;  // a muxer
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using AvFramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;

// An empty frame or packet; throws std::bad_alloc when there is no memory.
AvFramePtr newFrame();
PacketPtr newPacket();

// Opens URL for reading (FORMAT null: guessed from the contents). Returns FFmpeg's result code
// (negative on failure, with INPUT left empty).
int openInput(FormatInputPtr& input, const char* url, const AVInputFormat* format = nullptr);

// FFmpeg's text for an error code.
std::string errorText(int code);

// Keeps FFmpeg's own log quiet: damage and decoder warnings are reported by the program in its own
// words (one line), not as FFmpeg's lines on stderr.
void quietLog();

// MPEG-2 films opened from now on are decoded on the thread that asks for their pictures alone
// (true), or on slice threads of their own too (false, the default). A program that renders on a
// thread of its own beside a codec that keeps another core busy gains nothing from more threads
// than cores, and pays for waking them on every picture.
void decodeOnCallingThread(bool on);
bool decodesOnCallingThread();

// NUM/DEN reduced so that neither part exceeds MAX (nearest fraction when it must be rounded).
struct Ratio {
    int num = 0;
    int den = 1;
};
Ratio reduceRatio(std::int64_t num, std::int64_t den, std::int64_t max);
// The fraction nearest to VALUE whose parts do not exceed MAX.
Ratio ratioOf(double value, int max);

}  // namespace enc::media
