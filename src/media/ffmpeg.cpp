/*
 * Frees, opens and allocates FFmpeg objects for the owning pointers, and wraps its error text, log
 * level and fraction helpers. The deleters take the pointer by value, so the calls that null their
 * argument clear only a local copy.
 */
#include "media/ffmpeg.h"

#include <atomic>
#include <new>

#include "media/avformat_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

namespace enc::media {

void FormatInputFree::operator()(AVFormatContext* context) const { lavf::closeInput(&context); }

void FormatOutputFree::operator()(AVFormatContext* context) const {
    if (!context) return;
    // The file must be closed before the context is freed, since pb is reached through it;
    // AVFMT_NOFILE formats have no pb of ours to close.
    if (context->pb && !(context->oformat->flags & AVFMT_NOFILE)) lavf::ioClose(&context->pb);
    lavf::freeContext(context);
}

void CodecContextFree::operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
void FrameFree::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void PacketFree::operator()(AVPacket* packet) const { av_packet_free(&packet); }
void ScalerFree::operator()(SwsContext* scaler) const { sws_freeContext(scaler); }

AvFramePtr newFrame() {
    AvFramePtr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    return frame;
}

PacketPtr newPacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    return packet;
}

int openInput(FormatInputPtr& input, const char* url, const AVInputFormat* format) {
    // Closes the previous input first, so a failed open never leaves the old one in place.
    input.reset();
    AVFormatContext* context = nullptr;
    const int rc = lavf::openInput(&context, url, format, nullptr);
    input.reset(context);  // avformat_open_input frees the context itself when it fails
    return rc;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void quietLog() { av_log_set_level(AV_LOG_FATAL); }

namespace {
// Process-wide and atomic, so one thread may set it while another reads it.
std::atomic_bool callingThreadOnly{false};
}

void decodeOnCallingThread(bool on) { callingThreadOnly = on; }

bool decodesOnCallingThread() { return callingThreadOnly; }

// 1920/1080 with max 255 gives 16/9. MAX must fit an int, as both parts do.
Ratio reduceRatio(std::int64_t num, std::int64_t den, std::int64_t max) {
    Ratio r;
    av_reduce(&r.num, &r.den, num, den, max);
    return r;
}

// NaN gives 0/0, so check den before dividing.
Ratio ratioOf(double value, int max) {
    const AVRational q = av_d2q(value, max);
    return Ratio{q.num, q.den};
}

}  // namespace enc::media
