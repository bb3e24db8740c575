/*
 * Decodes the best audio stream of a file, resamples and down-mixes it, and writes bare MP3
 * packets. Data goes from the demuxer through the decoder and convert() into a sample queue, from
 * which encodeQueued() cuts frames for send() to encode and write. The count of queued samples,
 * set against the wanted total, decides where sound is cut at the picture's end and how much
 * silence fills up a short input. Opening comes first, because the output rate and the encoder's
 * padding behind those totals are known only then.
 */
#include "audio/mp3_encoder.h"

#include <QFile>
#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "audio/audio_owners.h"
#include "media/avformat_library.h"
#include "media/ffmpeg.h"

namespace enc::audio {

// swr_free wants the address of a pointer and nulls it; here that is the parameter, while the
// unique_ptr clears its own copy itself.
void ResamplerFree::operator()(SwrContext* resampler) const { swr_free(&resampler); }
void SampleQueueFree::operator()(AVAudioFifo* queue) const { av_audio_fifo_free(queue); }

namespace {

QString avText(int code) { return QString::fromStdString(media::errorText(code)); }

Mp3EncodeResult failed(const QString& error) {
    Mp3EncodeResult r;
    r.error = error;
    return r;
}

// The input's rate when LAME takes it, else 48 kHz.
int outputRate(const AVCodec* encoder, int inputRate) {
    // The list ends with a 0. An input at 44100 Hz keeps its rate, one at 96000 Hz, which MP3 does
    // not have, goes to 48000; without a list the input's rate is tried as it is.
    const int* rates = encoder->supported_samplerates;
    if (!rates) return inputRate;
    for (const int* r = rates; *r; ++r)
        if (*r == inputRate) return inputRate;
    return 48000;
}

// Float samples when LAME takes them: a down-mix may go beyond full scale before it is normalized.
AVSampleFormat encoderSampleFormat(const AVCodec* encoder) {
    if (!encoder->sample_fmts) return AV_SAMPLE_FMT_S16P;
    for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLTP) return *f;
    return encoder->sample_fmts[0];
}

// One encoding, good for a single run(): the counters and the flushed codecs are not reset. It
// keeps a reference to the request, which has to outlive it. Helpers that return false leave their
// text in error_, and run() makes the result from it.
class Mp3Encoding {
public:
    explicit Mp3Encoding(const Mp3EncodeRequest& request) : request_(request) {}

    Mp3EncodeResult run() {
        // On success this result already holds the rate, channel count and input description, and
        // is the one returned at the end; a later failure gives a new one with only the error.
        Mp3EncodeResult result = open();
        if (!result.error.isEmpty() || request_.checkOnly) {
            result.ok = result.error.isEmpty();
            return result;
        }
        // Opening truncates, so it waits until here: a check-only call or an unreadable input
        // leaves an existing output file as it was.
        if (!output_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return failed(
                QStringLiteral("cannot write %1: %2").arg(request_.outputPath, output_.errorString()));
        // Decoded MP3 comes out late by the encoder's padding, so that is taken off the delay.
        // With a padding of 1105 samples at 48000 Hz, a delay of 0.1 s gives 4800 - 1105 = 3695
        // samples of silence, and a delay of 0 gives -1105, so 1105 samples are dropped from the
        // sound.
        const int64_t shift = std::llround(request_.delaySeconds * rate_) - encoder_->initial_padding;
        if (shift >= wanted_)
            return failed(QStringLiteral("with its delay the sound starts after the picture's end"));
        if (shift > 0 && !queueSilence(shift)) return failed(error_);
        toDrop_ = shift < 0 ? -shift : 0;
        while (!cancelled() && fed_ < wanted_) {
            const int rc = media::lavf::readFrame(input_.get(), packet_.get());
            if (rc == AVERROR_EOF) break;
            if (rc < 0) return failed(QStringLiteral("the file cannot be read: %1").arg(avText(rc)));
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_.get());
                continue;
            }
            const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
            av_packet_unref(packet_.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                // A damaged packet: decoders skip it and go on, as players do.
                ++damaged_;
                // Only a file that has given no sound at all is given up, at the 51st error; once
                // a sample has been decoded, damaged packets no longer end the run, however many
                // there are.
                if (damaged_ > 50 && decodedSamples_ == 0)
                    return failed(QStringLiteral("its sound cannot be decoded (%1)").arg(avText(sent)));
                continue;
            }
            if (!drainDecoder()) return failed(error_);
        }
        if (cancelled()) return cancel();
        if (fed_ < wanted_) {
            avcodec_send_packet(decoder_.get(), nullptr);
            if (!drainDecoder()) return failed(error_);
        }
        // The resampler is emptied after the decoder, whose last frames still pass through it, and
        // before the silence below, which must come behind the real sound.
        if (fed_ < wanted_ && !convert(nullptr)) return failed(error_);
        // Checked before the silence goes in, which would otherwise turn an undecodable input into
        // a valid but mute MP3.
        if (decodedSamples_ == 0) return failed(QStringLiteral("no sound could be decoded from it"));
        // Silence up to the picture's end, then the encoder's last frames.
        if (fed_ < wanted_ && !queueSilence(wanted_ - fed_)) return failed(error_);
        if (!encodeQueued(true)) return failed(error_);
        if (cancelled()) return cancel();
        // QFile buffers its writes, so a full disk may show only here.
        if (!output_.flush())
            return failed(
                QStringLiteral("cannot write %1: %2").arg(request_.outputPath, output_.errorString()));
        output_.close();
        result.ok = true;
        return result;
    }

private:
    bool cancelled() const { return request_.cancel && request_.cancel->load(); }
    Mp3EncodeResult cancel() {
        Mp3EncodeResult r;
        r.cancelled = true;
        r.error = QStringLiteral("cancelled");
        return r;
    }

    Mp3EncodeResult open() {
        // The file: prefix keeps FFmpeg from taking a colon in the path for the end of a protocol
        // name.
        const QByteArray url = QByteArray("file:") + QFile::encodeName(request_.inputPath);
        int rc = media::openInput(input_, url.constData());
        if (rc < 0) return failed(QStringLiteral("it is not a sound file FFmpeg reads (%1)").arg(avText(rc)));
        rc = media::lavf::findStreamInfo(input_.get(), nullptr);
        if (rc < 0) return failed(QStringLiteral("its streams cannot be read (%1)").arg(avText(rc)));
        const AVCodec* decoder = nullptr;
        stream_ = media::lavf::findBestStream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) return failed(QStringLiteral("it holds no sound FFmpeg decodes"));
        const AVStream* stream = input_->streams[stream_];
        decoder_.reset(avcodec_alloc_context3(decoder));
        if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), stream->codecpar) < 0)
            return failed(QStringLiteral("out of memory"));
        if ((rc = avcodec_open2(decoder_.get(), decoder, nullptr)) < 0)
            return failed(QStringLiteral("its sound cannot be decoded (%1)").arg(avText(rc)));
        if (decoder_->sample_rate <= 0 || decoder_->ch_layout.nb_channels <= 0)
            return failed(QStringLiteral("its sound has no sample rate or channels"));

        const AVCodec* encoder = avcodec_find_encoder_by_name("libmp3lame");
        if (!encoder) return failed(QStringLiteral("this FFmpeg has no LAME MP3 encoder (libmp3lame)"));
        encoder_.reset(avcodec_alloc_context3(encoder));
        if (!encoder_) return failed(QStringLiteral("out of memory"));
        rate_ = outputRate(encoder, decoder_->sample_rate);
        encoder_->sample_rate = rate_;
        encoder_->bit_rate = static_cast<int64_t>(request_.kbps) * 1000;
        encoder_->sample_fmt = encoderSampleFormat(encoder);
        // Mono stays mono; everything else is mixed down to stereo.
        av_channel_layout_default(&encoder_->ch_layout, decoder_->ch_layout.nb_channels == 1 ? 1 : 2);
        encoder_->time_base = AVRational{1, rate_};
        if ((rc = avcodec_open2(encoder_.get(), encoder, nullptr)) < 0)
            return failed(QStringLiteral("LAME does not take %1 kbit/s at %2 Hz (%3)")
                              .arg(request_.kbps)
                              .arg(rate_)
                              .arg(avText(rc)));

        // A channel layout the file leaves unnamed gets the usual one for its channel count.
        AVChannelLayout inputLayout{};
        if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inputLayout, decoder_->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&inputLayout, &decoder_->ch_layout);
        SwrContext* swr = nullptr;
        rc = swr_alloc_set_opts2(&swr, &encoder_->ch_layout, encoder_->sample_fmt, rate_, &inputLayout,
                                 decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        // Ownership passes before rc is looked at, so that the returns below free the resampler.
        resampler_.reset(swr);
        // The down-mix keeps every sum within full scale, so loud surround scenes do not clip.
        if (rc >= 0) av_opt_set_double(resampler_.get(), "rematrix_maxval", 1.0, 0);
        // swr_init builds the mixing matrix from the options, so the limit has to be set before
        // it.
        if (rc < 0 || (rc = swr_init(resampler_.get())) < 0)
            return failed(QStringLiteral("its channels cannot be mixed to stereo (%1)").arg(avText(rc)));
        queue_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, 4096));
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        converted_.reset(av_frame_alloc());
        if (!queue_ || !packet_ || !frame_ || !converted_) return failed(QStringLiteral("out of memory"));
        // The encoder's padding takes up the first part of the playing time, so that much less is
        // fed. 10 s at 48000 Hz with a padding of 1105 give 480000 - 1105 = 478895 samples; a
        // picture shorter than the padding gives 0.
        wanted_ =
            std::max<int64_t>(0, std::llround(request_.pictureSeconds * rate_) - encoder_->initial_padding);
        Mp3EncodeResult r;
        r.sampleRate = rate_;
        r.channels = encoder_->ch_layout.nb_channels;
        char layoutName[64] = {};
        av_channel_layout_describe(&decoder_->ch_layout, layoutName, sizeof layoutName);
        r.inputDescription = QStringLiteral("%1 %2 %3 Hz")
                                 .arg(QString::fromLatin1(decoder->name), QString::fromLatin1(layoutName))
                                 .arg(decoder_->sample_rate);
        return r;
    }

    // Takes the frames the decoder has ready and passes each through convert() and encodeQueued(),
    // so that less than one encoder frame stays queued between packets. A decoding error only
    // counts as damage and ends this round; false means that resampling, encoding or writing
    // failed.
    bool drainDecoder() {
        while (true) {
            const int rc = avcodec_receive_frame(decoder_.get(), frame_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) {
                ++damaged_;
                return true;
            }
            decodedSamples_ += frame_->nb_samples;
            const bool ok = convert(frame_.get());
            av_frame_unref(frame_.get());
            if (!ok) return false;
            if (!encodeQueued(false)) return false;
        }
    }

    // Resamples FRAME into the queue, cutting what the delay drops and what goes beyond the picture.
    bool convert(const AVFrame* frame) {
        const int inSamples = frame ? frame->nb_samples : 0;
        // An upper bound for this call, counting samples held back from earlier ones; got below is
        // the true number.
        const int room = swr_get_out_samples(resampler_.get(), inSamples);
        if (room < 0) return fail(QStringLiteral("the sound cannot be resampled"));
        av_frame_unref(converted_.get());
        converted_->format = encoder_->sample_fmt;
        converted_->sample_rate = rate_;
        av_channel_layout_copy(&converted_->ch_layout, &encoder_->ch_layout);
        // FFmpeg refuses a buffer for 0 samples, so at least one is asked for even when room is 0.
        converted_->nb_samples = std::max(room, 1);
        if (av_frame_get_buffer(converted_.get(), 0) < 0) return fail(QStringLiteral("out of memory"));
        // No FRAME: what the resampler still holds.
        const int got =
            swr_convert(resampler_.get(), converted_->extended_data, room,
                        frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
        if (got < 0) return fail(QStringLiteral("the sound cannot be resampled"));
        int from = 0;
        if (toDrop_ > 0) {
            // A drop may span several calls: with 1105 to drop and 1000 got, all 1000 go and 105
            // are left, so the next block starts at its sample 105.
            from = static_cast<int>(std::min<int64_t>(toDrop_, got));
            toDrop_ -= from;
        }
        // What goes beyond wanted_ is cut here, so fed_ stops exactly at it.
        const int count = static_cast<int>(std::min<int64_t>(got - from, wanted_ - fed_));
        if (count <= 0) return true;
        std::vector<uint8_t*> planes(static_cast<size_t>(converted_->ch_layout.nb_channels));
        const bool planar = av_sample_fmt_is_planar(encoder_->sample_fmt);
        // The step from one sample to the next within a plane: 4 bytes for planar float, and also
        // 4 for interleaved 16-bit stereo, where each entry of planes points into the single
        // plane.
        const int bytes =
            av_get_bytes_per_sample(encoder_->sample_fmt) * (planar ? 1 : converted_->ch_layout.nb_channels);
        for (size_t c = 0; c < planes.size(); ++c)
            planes[c] = converted_->extended_data[planar ? c : 0] + static_cast<ptrdiff_t>(from) * bytes;
        if (av_audio_fifo_write(queue_.get(), reinterpret_cast<void**>(planes.data()), count) < count)
            return fail(QStringLiteral("out of memory"));
        fed_ += count;
        reportProgress();
        return true;
    }

    // Queues SAMPLES of silence and encodes along the way, so a long gap does not pile up in the
    // queue. Nothing here looks at wanted_: both callers ask for no more than it allows.
    bool queueSilence(int64_t samples) {
        constexpr int kBlock = 4096;
        media::AvFramePtr block(av_frame_alloc());
        if (!block) return fail(QStringLiteral("out of memory"));
        block->format = encoder_->sample_fmt;
        block->nb_samples = kBlock;
        av_channel_layout_copy(&block->ch_layout, &encoder_->ch_layout);
        if (av_frame_get_buffer(block.get(), 0) < 0) return fail(QStringLiteral("out of memory"));
        av_samples_set_silence(block->extended_data, 0, kBlock, block->ch_layout.nb_channels,
                               encoder_->sample_fmt);
        while (samples > 0) {
            const int n = static_cast<int>(std::min<int64_t>(samples, kBlock));
            if (av_audio_fifo_write(queue_.get(), reinterpret_cast<void**>(block->extended_data), n) < n)
                return fail(QStringLiteral("out of memory"));
            samples -= n;
            fed_ += n;
            if (!encodeQueued(false)) return false;
        }
        return true;
    }

    // Encodes whole encoder frames from the queue; at the end also the last, short one.
    bool encodeQueued(bool atEnd) {
        // With frames of 1152 samples, a queue of 4096 gives three and keeps 640 for the next
        // call, or sends them as a short frame when atEnd is set. Only the last frame may be
        // short, so a call with atEnd has to be the final one.
        const int frameSize = encoder_->frame_size;
        while (av_audio_fifo_size(queue_.get()) >= frameSize ||
               (atEnd && av_audio_fifo_size(queue_.get()) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(queue_.get()));
            media::AvFramePtr frame(av_frame_alloc());
            if (!frame) return fail(QStringLiteral("out of memory"));
            frame->format = encoder_->sample_fmt;
            frame->nb_samples = n;
            frame->sample_rate = rate_;
            av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
            if (av_frame_get_buffer(frame.get(), 0) < 0) return fail(QStringLiteral("out of memory"));
            if (av_audio_fifo_read(queue_.get(), reinterpret_cast<void**>(frame->extended_data), n) < n)
                return fail(QStringLiteral("out of memory"));
            frame->pts = encodedSamples_;
            encodedSamples_ += n;
            if (!send(frame.get())) return false;
        }
        // A null frame flushes the encoder, which takes no more frames afterwards.
        return !atEnd || send(nullptr);
    }

    // Gives FRAME to the encoder and writes each packet that is ready; one frame may yield none or
    // several. packet_ is also the one the demuxer fills, free for use here because run() releases
    // its data before the decoder is drained.
    bool send(const AVFrame* frame) {
        int rc = avcodec_send_frame(encoder_.get(), frame);
        if (rc < 0) return fail(QStringLiteral("LAME failed: %1").arg(avText(rc)));
        while ((rc = avcodec_receive_packet(encoder_.get(), packet_.get())) == 0) {
            const bool written =
                output_.write(reinterpret_cast<const char*>(packet_->data), packet_->size) == packet_->size;
            av_packet_unref(packet_.get());
            if (!written)
                return fail(
                    QStringLiteral("cannot write %1: %2").arg(request_.outputPath, output_.errorString()));
        }
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
            return fail(QStringLiteral("LAME failed: %1").arg(avText(rc)));
        return true;
    }

    void reportProgress() {
        if (!request_.progress || wanted_ <= 0) return;
        // Whole percents limit the calls: 240000 and 241000 of 480000 samples both give 50, so the
        // second is not reported.
        const int percent = static_cast<int>(fed_ * 100 / wanted_);
        if (percent == lastPercent_) return;
        lastPercent_ = percent;
        request_.progress(static_cast<double>(fed_) / static_cast<double>(wanted_));
    }

    bool fail(const QString& text) {
        error_ = text;
        return false;
    }

    const Mp3EncodeRequest& request_;
    media::FormatInputPtr input_;
    media::CodecContextPtr decoder_;
    media::CodecContextPtr encoder_;
    ResamplerPtr resampler_;
    SampleQueuePtr queue_;
    media::PacketPtr packet_;
    media::AvFramePtr frame_;
    media::AvFramePtr converted_;
    QFile output_{request_.outputPath};
    int stream_ = -1;
    int rate_ = 0;
    int64_t wanted_ = 0;  // samples fed to the encoder in all
    // Samples put in the queue so far, silence included; never above wanted_.
    int64_t fed_ = 0;
    int64_t toDrop_ = 0;
    int64_t decodedSamples_ = 0;
    int64_t encodedSamples_ = 0;
    int damaged_ = 0;
    int lastPercent_ = -1;
    QString error_;
};

}  // namespace

Mp3EncodeResult encodeMp3(const Mp3EncodeRequest& request) {
    if (request.kbps < 32 || request.kbps > 320)
        return failed(QStringLiteral("%1 kbit/s is not an MP3 bit rate (32 to 320)").arg(request.kbps));
    return Mp3Encoding(request).run();
}

}  // namespace enc::audio
