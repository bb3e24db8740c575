// bench_media PROJECT.d2v FILM.vob: how fast the .d2v source delivers frames, against libavcodec
// decoding the same film from start to end.
//   random   fetching a random frame (seek to its GOP, decode from the I picture, convert)
//   step     fetching the next frame after the one just fetched
//   libav    libavformat + libavcodec decoding every picture in order (no colour conversion), and
//            the same plus the colour conversion the source does
// Prints medians in milliseconds and the peak resident memory.
#include <sys/resource.h>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "media/d2v_decoder.h"
#include "media/ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Processor time of the whole process (all threads), in milliseconds: steadier than wall time on
// a machine busy with other work.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Milliseconds per picture of libavcodec decoding the whole film in order; with CONVERT also
// turning each picture into BGR the way the source does.
double libavMsPerPicture(const QString& film, bool convert, int limit, int* pictures, double* cpuPerPicture) {
    namespace av = enc::media;
    av::FormatInputPtr fmt;
    if (av::openInput(fmt, QFile::encodeName(film).constData()) < 0) return 0;
    avformat_find_stream_info(fmt.get(), nullptr);
    const int stream = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return 0;
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id);
    av::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(ctx.get(), fmt->streams[stream]->codecpar);
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->thread_count = 0;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return 0;
    av::PacketPtr pkt = av::newPacket();
    av::AvFramePtr frame = av::newFrame();
    av::ScalerPtr sws;
    int scalerWidth = 0, scalerHeight = 0, scalerFormat = -1;
    std::vector<std::uint8_t> bgr;
    int n = 0;
    const auto start = Clock::now();
    const double cpuStart = cpuMs();
    auto take = [&] {
        while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            ++n;
            if (convert) {
                if (!sws || frame->width != scalerWidth || frame->height != scalerHeight ||
                    frame->format != scalerFormat) {
                    sws.reset(sws_getContext(
                        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                        frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
                    scalerWidth = frame->width;
                    scalerHeight = frame->height;
                    scalerFormat = frame->format;
                    const int* c = sws_getCoefficients(SWS_CS_ITU601);
                    sws_setColorspaceDetails(sws.get(), c, 0, c, 1, 0, 1 << 16, 1 << 16);
                }
                bgr.resize(static_cast<size_t>(frame->width) * frame->height * 3 + 64);
                std::uint8_t* dst[4] = {bgr.data()};
                int stride[4] = {frame->width * 3};
                sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, stride);
            }
            av_frame_unref(frame.get());
        }
    };
    while (n < limit && av_read_frame(fmt.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == stream) {
            avcodec_send_packet(ctx.get(), pkt.get());
            take();
        }
        av_packet_unref(pkt.get());
    }
    if (n < limit) {
        avcodec_send_packet(ctx.get(), nullptr);
        take();
    }
    const double total = ms(Clock::now() - start);
    const double cpuTotal = cpuMs() - cpuStart;
    *pictures = n;
    *cpuPerPicture = n ? cpuTotal / n : 0;
    return n ? total / n : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs("usage: bench_media PROJECT.d2v FILM.vob [SAMPLES]\n", stderr);
        return 2;
    }
    const int samples = args.size() > 3 ? args[3].toInt() : 200;
    av_log_set_level(AV_LOG_ERROR);

    enc::media::D2vDecoder decoder;
    QString error;
    const auto openStart = Clock::now();
    if (!decoder.open(args[1], &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    const double openMs = ms(Clock::now() - openStart);
    const int frames = decoder.info().frameCount;
    std::mt19937 random(12345);
    std::vector<double> jump, step;
    for (int i = 0; i < samples; ++i) {
        const int n = static_cast<int>(random() % static_cast<unsigned>(frames - 2));
        auto t = Clock::now();
        if (!decoder.frame(n, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        jump.push_back(ms(Clock::now() - t));
        t = Clock::now();
        decoder.frame(n + 1, &error);
        step.push_back(ms(Clock::now() - t));
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);  // the source's own peak, before the comparison runs

    // Sequential rates, in rounds that interleave the three runs so that a busy machine weighs on
    // all of them alike: libavcodec decoding, libavcodec decoding and converting, and the source
    // stepping through the same pictures.
    const int run = std::min(frames, 1500);
    std::vector<double> decodeRuns, convertRuns, sourceRuns, decodeCpu, convertCpu, sourceCpu;
    int pictures = 0;
    for (int round = 0; round < 3; ++round) {
        double cpu = 0;
        decodeRuns.push_back(libavMsPerPicture(args[2], false, run, &pictures, &cpu));
        decodeCpu.push_back(cpu);
        convertRuns.push_back(libavMsPerPicture(args[2], true, run, &pictures, &cpu));
        convertCpu.push_back(cpu);
        enc::media::D2vDecoder stepper;
        stepper.open(args[1]);
        const auto start = Clock::now();
        const double cpuStart = cpuMs();
        for (int n = 0; n < run; ++n) stepper.frame(n, &error);
        sourceRuns.push_back(ms(Clock::now() - start) / run);
        sourceCpu.push_back((cpuMs() - cpuStart) / run);
    }
    const double decodeMs = median(decodeRuns);
    const double decodeConvertMs = median(convertRuns);
    const double sequentialMs = median(sourceRuns);

    const double gopMs = 12 * decodeMs;
    std::printf("film: %d frames, %dx%d; project opened in %.1f ms\n", frames, decoder.info().width,
                decoder.info().height, openMs);
    std::printf(
        "libavcodec in order (first %d pictures, median of 3): %.3f ms/picture decode only (%.0f fps), %.3f "
        "ms with BGR conversion (%.0f fps)\n",
        pictures, decodeMs, 1000 / decodeMs, decodeConvertMs, 1000 / decodeConvertMs);
    std::printf("(a) random frame: median %.2f ms = %.2f x one 12-picture GOP decode (%.2f ms)\n",
                median(jump), median(jump) / gopMs, gopMs);
    std::printf(
        "(b) one step forward: median %.3f ms; %d steps in a row %.3f ms/frame = %.0f%% of libavcodec "
        "decode+convert, %.0f%% of decode only\n",
        median(step), run, sequentialMs, 100 * decodeConvertMs / sequentialMs, 100 * decodeMs / sequentialMs);
    std::printf(
        "    by processor time: libavcodec %.3f ms/picture decode only, %.3f ms with conversion; the source "
        "%.3f ms/frame = %.0f%% of decode+convert\n",
        median(decodeCpu), median(convertCpu), median(sourceCpu),
        100 * median(convertCpu) / median(sourceCpu));
    std::printf("(d) peak resident memory: %.1f MB (decoded-picture cache holds at most %d pictures)\n",
                usage.ru_maxrss / 1024.0, decoder.cacheCapacity());
    return 0;
}
