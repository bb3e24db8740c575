/*
 * Makes silent frames that match a track's own format. For MPEG audio the header of a given frame
 * is kept and the rest zeroed, with no encoder; for AC3 FFmpeg's encoder is run on silence. Both
 * return an empty array when they cannot deliver, so callers have to test for it.
 */
#include "audio/silent_frames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "media/ffmpeg.h"

namespace enc::audio {

QByteArray silentMpegAudioFrame(const uint8_t* frame, size_t size) {
    const auto h = readMpegAudioHeader(frame, size);
    if (!h) return {};
    // Zeroed side information or bit allocation tells the decoder that no sound data follows, and
    // in layer 3 that nothing is borrowed from earlier frames.
    QByteArray silent(h->size, '\0');
    silent[0] = static_cast<char>(frame[0]);
    // The lowest bit set means no checksum, FA becoming FB; left at 0, a decoder would take the
    // next two zero bytes for one.
    silent[1] = static_cast<char>(frame[1] | 1);  // no CRC follows
    silent[2] = static_cast<char>(frame[2]);
    silent[3] = static_cast<char>(frame[3]);
    return silent;
}

namespace {

AVChannelLayout ac3Layout(const FrameHeader& h) {
    // acmod: 1+1, 1/0, 2/0, 3/0, 2/1, 3/1, 2/2, 3/2 (the encoder has no dual mono: stereo plays it).
    static const uint64_t kMasks[8] = {AV_CH_LAYOUT_STEREO,   AV_CH_LAYOUT_MONO,   AV_CH_LAYOUT_STEREO,
                                       AV_CH_LAYOUT_SURROUND, AV_CH_LAYOUT_2_1,    AV_CH_LAYOUT_4POINT0,
                                       AV_CH_LAYOUT_2_2,      AV_CH_LAYOUT_5POINT0};
    // Mode 7 with LFE gives 5.0 plus the low-frequency channel, six in all; the & 7 keeps the
    // index within the table.
    uint64_t mask = kMasks[h.ac3Mode & 7];
    if (h.ac3Lfe) mask |= AV_CH_LOW_FREQUENCY;
    AVChannelLayout layout{};
    av_channel_layout_from_mask(&layout, mask);
    return layout;
}

}  // namespace

QByteArray silentAc3Frame(const FrameHeader& header) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AC3);
    if (!codec) return {};
    media::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) return {};
    context->sample_rate = header.sampleRate;
    context->bit_rate = static_cast<int64_t>(header.bitrateKbps) * 1000;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->ch_layout = ac3Layout(header);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return {};
    media::AvFramePtr frame(av_frame_alloc());
    media::PacketPtr packet(av_packet_alloc());
    if (!frame || !packet) return {};
    // The frame size is known only once the encoder is open, and the buffer below is sized from
    // these fields, so they come first.
    frame->nb_samples = context->frame_size;
    frame->format = context->sample_fmt;
    if (av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0) return {};
    frame->sample_rate = context->sample_rate;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                           static_cast<AVSampleFormat>(frame->format));
    // The encoder may hold a frame back: silence goes in until a packet comes out.
    for (int i = 0; i < 4; ++i) {
        frame->pts = static_cast<int64_t>(i) * frame->nb_samples;
        if (avcodec_send_frame(context.get(), frame.get()) < 0) return {};
        const int rc = avcodec_receive_packet(context.get(), packet.get());
        if (rc == 0) {
            QByteArray silent(reinterpret_cast<const char*>(packet->data), packet->size);
            // Only a frame the size of the track's own keeps a byte-counted stream in time.
            return silent.size() == header.size ? silent : QByteArray();
        }
        // EAGAIN asks for another frame; a different error gives up.
        if (rc != AVERROR(EAGAIN)) return {};
    }
    return {};
}

}  // namespace enc::audio
