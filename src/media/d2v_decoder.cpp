#include "media/d2v_decoder.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "media/d2v_indexer.h"
#include "media/d2v_project.h"
#include "media/ffmpeg.h"
#include "media/mpeg_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libavutil/video_enc_params.h>
#include <libswscale/swscale.h>
}

namespace enc::media {

namespace {

constexpr std::int64_t kCacheBudgetBytes = 32 << 20;
constexpr size_t kConvertedFrames = 4;
// How far past a GOP's position its I picture may lie before the index is taken as wrong.
constexpr std::int64_t kIPictureSearchBytes = 8 << 20;
// How far before a classic line's sector reading starts: the packet holding the I picture's first
// header byte may begin in an earlier sector (a DVD's packets never cross a sector, other muxers'
// seldom exceed the first figure).
constexpr std::int64_t kSectorLeadBytes[] = {16 << 10, 1 << 20};

struct DecodeError {
    QString why;
};
[[noreturn]] void fail(const QString& why) { throw DecodeError{why}; }

// A new reference to F's pictures: they stay as they are while it is held (the decoder takes
// fresh buffers for later pictures rather than writing over referenced ones).
std::shared_ptr<const void> sharedReference(const AVFrame* f) {
    AvFramePtr copy(av_frame_clone(f));
    if (!copy) fail(QStringLiteral("out of memory"));
    return std::shared_ptr<AVFrame>(copy.release(), FrameFree{});
}

// The macroblock quantizers the decoder exported with picture F, if any.
void readQuantizers(const AVFrame* f, D2vDecoder::YuvPicture& out) {
    out.quantizers.clear();
    out.quantizerStride = 0;
    const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
    if (!sd) return;
    auto* params = reinterpret_cast<AVVideoEncParams*>(sd->data);
    const int columns = (f->width + 15) / 16, rows = (f->height + 15) / 16;
    if (params->nb_blocks != static_cast<unsigned>(columns * rows)) return;
    out.quantizers.resize(params->nb_blocks);
    for (unsigned i = 0; i < params->nb_blocks; ++i)
        out.quantizers[i] = static_cast<std::int8_t>(
            std::clamp(params->qp + av_video_enc_params_block(params, i)->delta_qp, 0, 127));
    out.quantizerStride = columns;
}

}  // namespace

struct D2vDecoder::Impl {
    // The project.
    D2vProject project;
    D2vFrameList frameList;
    D2vVideoInfo info;
    bool isOpen = false;
    ConcatenatedFiles files;
    std::unique_ptr<PictureReader> reader;
    std::vector<std::uint8_t> sequenceHeader;
    SequenceInfo sequence;
    std::vector<std::int64_t> gopStart;  // stream position of each GOP line
    std::vector<int> leading;            // pictures of a line before its I picture; -1 not yet known
    // Classic lines: how many earlier lines name the same sector (GOPs smaller than a sector).
    std::vector<int> earlierInSector;

    // The decoder.
    CodecContextPtr codec;
    PacketPtr packet;
    AvFramePtr received;
    ScalerPtr sws;
    std::array<int, 3> scalerKey{};  // source width, height and pixel format of SWS

    // Decoded pictures: a window of consecutive display indices (null: could not be decoded).
    std::deque<AvFramePtr> window;
    std::int64_t windowStart = 0;
    size_t capacity = 32;

    // The running decode: pictures come out in display order from the GOP it started at.
    bool sessionActive = false;
    std::int64_t nextDisplay = 0;
    std::int64_t codedCounter = 0;
    bool heldReference = false;
    std::int64_t heldReferenceCoded = 0;
    std::deque<std::int64_t> expected;                       // coded indices, in output order
    std::unordered_map<std::int64_t, std::int64_t> anchors;  // I picture (coded) -> display index
    int lastAnchoredGop = -1;

    struct Converted {
        std::int32_t frame = -1;
        std::vector<std::uint8_t> bgr;
    };
    std::deque<Converted> converted;
    AvFramePtr woven;
    Counters counters;
    bool exportQuantizers = false;

    std::int64_t lineStart(size_t g) const { return project.gops[g].firstPicture + std::max(leading[g], 0); }

    size_t gopFor(std::int64_t picture) const {
        size_t lo = 0, hi = project.gops.size();
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            if (lineStart(mid) <= picture)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }

    bool classic() const { return project.format == D2vFormat::Classic; }

    // The line after line LAST whose I picture starts at stream position POSITION, or -1.
    int lineOfIPicture(std::int64_t position, int last) const {
        const auto from = gopStart.begin() + last + 1;
        if (classic()) {
            // One line per I picture, each naming the sector of its headers: the first line after
            // LAST that names this sector.
            const std::int64_t sector = files.sectorStart(position);
            const auto it = std::lower_bound(from, gopStart.end(), sector);
            return it != gopStart.end() && *it == sector ? static_cast<int>(it - gopStart.begin()) : -1;
        }
        // DGIndex lines name a pack; an I picture passed over (skip count) has no line of its own.
        const auto it = std::upper_bound(from, gopStart.end(), position + 2048);
        if (it == from) return -1;
        const auto g = static_cast<size_t>(std::distance(gopStart.begin(), it) - 1);
        if (position < gopStart[g] - 2048 || project.gops[g].skipIPictures != 0) return -1;
        return static_cast<int>(g);
    }

    // Reads on from POSITION to the I picture after SKIP others, into U; false when none is near.
    bool skipToIPicture(std::int64_t position, int skip, PictureUnit& u) {
        reader->seek(position);
        for (;;) {
            if (!reader->next(u) || u.position > position + kIPictureSearchBytes) return false;
            if (u.type == 'I' && skip-- == 0) return true;
        }
    }

    // Reads up to line G's I picture, into U.
    bool seekLine(size_t g, PictureUnit& u) {
        if (!classic()) return skipToIPicture(gopStart[g], project.gops[g].skipIPictures, u);
        // The line's I picture follows those of the earlier lines naming the same sector.
        for (const std::int64_t lead : kSectorLeadBytes) {
            reader->seek(std::max<std::int64_t>(gopStart[g] - lead, 0));
            int skip = earlierInSector[g];
            while (reader->next(u) && u.position <= gopStart[g] + kIPictureSearchBytes) {
                if (u.type != 'I') continue;
                const std::int64_t sector = files.sectorStart(u.position);
                if (sector > gopStart[g]) break;
                if (sector == gopStart[g] && skip-- == 0) return true;
            }
            if (gopStart[g] <= lead) break;
        }
        // Another indexer may name the sector of the picture header instead: the I pictures that
        // start reading from the sector on, as a classic reader takes them.
        return skipToIPicture(gopStart[g], earlierInSector[g], u) &&
               files.sectorStart(u.position) <= gopStart[g] + 2048;
    }

    bool inWindow(std::int64_t p) const {
        return p >= windowStart && p < windowStart + static_cast<std::int64_t>(window.size());
    }
    AVFrame* pictureAt(std::int64_t p) const { return window[static_cast<size_t>(p - windowStart)].get(); }

    void pushPicture(AvFramePtr f) {
        window.push_back(std::move(f));
        ++nextDisplay;
        while (window.size() > capacity) {
            window.pop_front();
            ++windowStart;
        }
    }

    void handleOutput(AVFrame* frame) {
        ++counters.decodedPictures;
        std::int64_t pts = frame->pts;
        if (pts == AV_NOPTS_VALUE && !expected.empty()) pts = expected.front();
        if (std::find(expected.begin(), expected.end(), pts) == expected.end()) return;  // not one we sent
        while (expected.front() != pts) {  // pictures the decoder dropped
            expected.pop_front();
            pushPicture(nullptr);
        }
        expected.pop_front();
        const auto anchor = anchors.find(pts);
        if (anchor != anchors.end()) {
            // The GOP index says where this I picture belongs; trust it over the count so far.
            const std::int64_t d = anchor->second;
            anchors.erase(anchor);
            while (nextDisplay < d) pushPicture(nullptr);
            if (nextDisplay > d) {
                while (nextDisplay > d && !window.empty()) {
                    window.pop_back();
                    --nextDisplay;
                }
                if (nextDisplay != d) {
                    window.clear();
                    windowStart = nextDisplay = d;
                }
            }
        }
        AvFramePtr copy = newFrame();
        av_frame_move_ref(copy.get(), frame);
        if (copy->width != sequence.width || copy->height != sequence.height)
            copy.reset();  // size changed: unusable
        pushPicture(std::move(copy));
    }

    void receiveAll() {
        for (;;) {
            const int r = avcodec_receive_frame(codec.get(), received.get());
            if (r != 0) return;
            handleOutput(received.get());
            av_frame_unref(received.get());
        }
    }

    void feed(const PictureUnit& u, bool withSequenceHeader) {
        const std::int64_t c = codedCounter++;
        if (u.type == 'B') {
            expected.push_back(c);
        } else {
            if (heldReference) expected.push_back(heldReferenceCoded);
            heldReference = true;
            heldReferenceCoded = c;
        }
        if (u.type == 'I' && lastAnchoredGop >= 0) {
            const int h = lineOfIPicture(u.position, lastAnchoredGop);
            if (h >= 0 && leading[static_cast<size_t>(h)] >= 0) {
                anchors[c] = lineStart(static_cast<size_t>(h));
                lastAnchoredGop = h;
            }
        }
        if (u.cutOff) return;  // its place in the output order stays empty: reported, never guessed
        const size_t prefix = withSequenceHeader ? sequenceHeader.size() : 0;
        const size_t size = prefix + u.bytes.size();
        if (av_new_packet(packet.get(), static_cast<int>(size)) < 0) fail(QStringLiteral("out of memory"));
        if (prefix) std::memcpy(packet->data, sequenceHeader.data(), prefix);
        std::memcpy(packet->data + prefix, u.bytes.data(), u.bytes.size());
        packet->pts = packet->dts = c;
        int r = avcodec_send_packet(codec.get(), packet.get());
        if (r == AVERROR(EAGAIN)) {
            receiveAll();
            r = avcodec_send_packet(codec.get(), packet.get());
        }
        av_packet_unref(packet.get());
        receiveAll();
    }

    void drain() {
        if (heldReference) expected.push_back(heldReferenceCoded);
        heldReference = false;
        avcodec_send_packet(codec.get(), nullptr);
        receiveAll();
        while (!expected.empty()) {  // never came out
            expected.pop_front();
            pushPicture(nullptr);
        }
        avcodec_flush_buffers(codec.get());
        sessionActive = false;
    }

    // Starts decoding at GOP line G's I picture.
    void startSession(size_t g) {
        ++counters.seeks;
        avcodec_flush_buffers(codec.get());
        expected.clear();
        anchors.clear();
        heldReference = false;
        sessionActive = false;
        window.clear();
        PictureUnit u;
        if (!seekLine(g, u))
            fail(QStringLiteral(
                     "no I picture where GOP %1 points (the MPEG-2 files differ from the project's)")
                     .arg(g));
        windowStart = nextDisplay = lineStart(g);
        sessionActive = true;
        lastAnchoredGop = -1;  // this I picture is line G's, whichever later line shares its sector
        feed(u, u.sequenceHeaderBytes == 0 && !u.sequence);
        lastAnchoredGop = static_cast<int>(g);
        // B pictures right after the I picture are shown before it: the previous line's pictures.
        int lead = 0;
        bool more = false;
        while ((more = reader->next(u)) && u.type == 'B') ++lead;
        if (leading[g] < 0) {
            leading[g] = lead;
            if (window.empty()) windowStart = nextDisplay = lineStart(g);
        }
        if (!more) {
            drain();
            return;
        }
        if (u.type != 0) feed(u, false);
    }

    void decodeForward(std::int64_t picture) {
        PictureUnit u;
        while (sessionActive && nextDisplay <= picture) {
            if (!reader->next(u)) {
                drain();
                break;
            }
            if (u.type != 0) feed(u, false);
        }
    }

    // Makes picture P (display index) available in the window.
    AVFrame* ensure(std::int64_t p) {
        if (p < 0 || p >= static_cast<std::int64_t>(project.pictureFlags.size()))
            fail(QStringLiteral("picture %1 is not in the project").arg(p));
        if (!inWindow(p)) {
            size_t g = gopFor(p);
            const bool forward = sessionActive && p >= nextDisplay && nextDisplay + 2 >= lineStart(g);
            if (!forward) {
                startSession(g);
                if (p < lineStart(g) && g > 0) startSession(--g);  // it is among the line's leading pictures
            }
            decodeForward(p);
        }
        if (!inWindow(p))
            fail(QStringLiteral("picture %1 is missing from the MPEG-2 stream (cut short?)").arg(p));
        AVFrame* f = pictureAt(p);
        if (!f) fail(QStringLiteral("picture %1 could not be decoded (damaged stream)").arg(p));
        return f;
    }

    // Top field rows from TOP, bottom field rows from BOTTOM.
    AVFrame* weave(const AVFrame* top, const AVFrame* bottom) {
        // A new picture when the last one is still held by a consumer (shared, not copied).
        if (!woven || woven->width != top->width || woven->height != top->height ||
            woven->format != top->format || !av_frame_is_writable(woven.get())) {
            woven = newFrame();
            woven->width = top->width;
            woven->height = top->height;
            woven->format = top->format;
            if (av_frame_get_buffer(woven.get(), 0) < 0) fail(QStringLiteral("out of memory"));
        }
        // The quantizers of the top field's picture stand for the woven one's.
        av_frame_remove_side_data(woven.get(), AV_FRAME_DATA_VIDEO_ENC_PARAMS);
        if (const AVFrameSideData* q = av_frame_get_side_data(top, AV_FRAME_DATA_VIDEO_ENC_PARAMS)) {
            AVBufferRef* ref = av_buffer_ref(q->buf);
            if (ref && !av_frame_new_side_data_from_buf(woven.get(), AV_FRAME_DATA_VIDEO_ENC_PARAMS, ref))
                av_buffer_unref(&ref);
        }
        woven->interlaced_frame = top->interlaced_frame;
        woven->colorspace = top->colorspace;
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(top->format));
        for (int plane = 0; plane < 3 && top->data[plane]; ++plane) {
            const int rows = plane == 0 ? top->height : AV_CEIL_RSHIFT(top->height, desc->log2_chroma_h);
            const int bytes = plane == 0 ? top->width : AV_CEIL_RSHIFT(top->width, desc->log2_chroma_w);
            for (int y = 0; y < rows; ++y) {
                const AVFrame* src = (y & 1) ? bottom : top;
                std::memcpy(woven->data[plane] + y * woven->linesize[plane],
                            src->data[plane] + y * src->linesize[plane], static_cast<size_t>(bytes));
            }
        }
        return woven.get();
    }

    // The decoded picture of frame N: one picture, or two woven by their fields.
    const AVFrame* decodedFrame(std::int32_t n) {
        const FieldSources fs = frameList.frames[static_cast<size_t>(n)];
        if (fs.top == fs.bottom) return ensure(fs.top);
        // The two pictures are neighbours: the later one is reached from the earlier by
        // decoding forward, so both are in the window together.
        ensure(std::min(fs.top, fs.bottom));
        ensure(std::max(fs.top, fs.bottom));
        if (!inWindow(fs.top) || !inWindow(fs.bottom))
            throw DecodeError{QStringLiteral("the fields' pictures are too far apart")};
        return weave(ensure(fs.top), ensure(fs.bottom));
    }

    void convert(const AVFrame* f, std::uint8_t* out) {
        const int srcW = f->width - project.clipLeft - project.clipRight;
        const int srcH = f->height - project.clipTop - project.clipBottom;
        if (srcW <= 0 || srcH <= 0) fail(QStringLiteral("the crop is larger than the picture"));
        // A new scaler only when the picture changes (a new context may reuse the old one's address,
        // so the inputs are compared, not the pointer).
        const std::array<int, 3> key{srcW, srcH, f->format};
        if (!sws || key != scalerKey) {
            sws.reset(sws_getContext(srcW, srcH, static_cast<AVPixelFormat>(f->format), info.width,
                                     info.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
            if (!sws) fail(QStringLiteral("no colour conversion for this picture format"));
            scalerKey = key;
            // BT.601; the project's YUVRGB_Scale decides whether TV-range luma is stretched to 0..255.
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
            sws_setColorspaceDetails(sws.get(), coefficients, project.pcScale ? 0 : 1, coefficients, 1, 0,
                                     1 << 16, 1 << 16);
        }
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
        const std::uint8_t* src[4] = {};
        int srcStride[4] = {};
        for (int plane = 0; plane < 3 && f->data[plane]; ++plane) {
            const int top = plane == 0 ? project.clipTop : project.clipTop >> desc->log2_chroma_h;
            const int left = plane == 0 ? project.clipLeft : project.clipLeft >> desc->log2_chroma_w;
            src[plane] = f->data[plane] + static_cast<std::ptrdiff_t>(top) * f->linesize[plane] + left;
            srcStride[plane] = f->linesize[plane];
        }
        std::uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
        int dstStride[4] = {info.width * 3, 0, 0, 0};
        sws_scale(sws.get(), src, srcStride, 0, srcH, dst, dstStride);
        ++counters.conversions;
    }

    void openProject(const QString& path) {
        D2vParseResult parsed = readD2vProject(path);
        if (!parsed.project) fail(parsed.error);
        project = std::move(*parsed.project);
        const QString folder = QFileInfo(path).absolutePath();
        QStringList located;
        for (int i = 0; i < project.files.size(); ++i) {
            const QString found = locateProjectFile(project.files[i], project.rawFiles[i], folder);
            if (found.isEmpty())
                fail(QStringLiteral("MPEG-2 file not found: %1 (named in the project; moved or deleted?)")
                         .arg(project.rawFiles[i]));
            located << found;
        }
        QString error;
        if (!files.open(located, &error)) fail(error);
        bool programStream = project.streamType == 1;
        if (const auto sniffed = sniffProgramStream(located.first(), nullptr)) programStream = *sniffed;
        reader = std::make_unique<PictureReader>(files, programStream);

        for (size_t g = 0; g < project.gops.size(); ++g) {
            const D2vGop& gop = project.gops[g];
            if (gop.position >= files.fileSize(gop.file))
                fail(QStringLiteral(
                         "GOP %1 points past the end of %2 (the file is shorter than when it was indexed)")
                         .arg(g)
                         .arg(located[gop.file]));
            gopStart.push_back(files.fileStart(gop.file) + gop.position);
            leading.push_back(gop.leadingPictures);
            const bool sameSector = g > 0 && gopStart[g] == gopStart[g - 1];
            earlierInSector.push_back(sameSector ? earlierInSector[g - 1] + 1 : 0);
        }
        auto list = buildFrameList(project, &error);
        if (!list) fail(error);
        frameList = std::move(*list);

        readSequenceHeader();
        info.width = sequence.width - project.clipLeft - project.clipRight - project.squeezeWidth;
        info.height = sequence.height - project.clipTop - project.clipBottom - project.squeezeHeight;
        if (info.width <= 0 || info.height <= 0 || info.width > 8192 || info.height > 8192)
            fail(QStringLiteral("the picture size %1 x %2 after crop is impossible")
                     .arg(info.width)
                     .arg(info.height));
        info.rateNumerator = frameList.rateNumerator;
        info.rateDenominator = frameList.rateDenominator;
        info.frameCount = static_cast<std::int32_t>(frameList.frames.size());

        openCodec();
        const std::int64_t pictureBytes = std::int64_t{sequence.width} * sequence.height * 3 / 2;
        capacity = static_cast<size_t>(
            std::clamp<std::int64_t>(kCacheBudgetBytes / std::max<std::int64_t>(pictureBytes, 1), 8, 20));
        isOpen = true;
    }

    void readSequenceHeader() {
        reader->seek(0);
        PictureUnit u;
        for (int n = 0; n < 64 && reader->next(u); ++n) {
            if (u.sequence && u.sequenceHeaderBytes > 0) {
                sequence = *u.sequence;
                sequenceHeader.assign(u.bytes.begin(),
                                      u.bytes.begin() + static_cast<std::ptrdiff_t>(u.sequenceHeaderBytes));
                if (sequence.width <= 0 || sequence.height <= 0)
                    fail(QStringLiteral("the MPEG-2 sequence header gives no picture size"));
                return;
            }
        }
        fail(QStringLiteral("no MPEG-2 sequence header at the start of %1").arg(project.files.first()));
    }

    void openCodec() {
        const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
        if (!decoder) fail(QStringLiteral("libavcodec has no MPEG-2 decoder"));
        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec) fail(QStringLiteral("out of memory"));
        packet = newPacket();
        received = newFrame();
        // Slice threads keep one picture in, one picture out, which frame-exact seeking relies on.
        codec->thread_type = FF_THREAD_SLICE;
        codec->thread_count = decodesOnCallingThread() ? 1 : 0;
        if (exportQuantizers) codec->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
            fail(QStringLiteral("cannot start the MPEG-2 decoder"));
    }
};

D2vDecoder::D2vDecoder() : d_(std::make_unique<Impl>()) {}
D2vDecoder::~D2vDecoder() = default;

const D2vVideoInfo* D2vDecoder::open(const QString& path, QString* error) {
    close();
    d_->exportQuantizers = exportQuantizers_;
    try {
        d_->openProject(path);
        return &d_->info;
    } catch (const DecodeError& e) {
        if (error) *error = e.why;
        close();
        return nullptr;
    }
}

const std::uint8_t* D2vDecoder::frame(std::int32_t n, QString* error) {
    Impl& d = *d_;
    if (!d.isOpen) {
        if (error) *error = QStringLiteral("no project is open");
        return nullptr;
    }
    if (n < 0 || n >= d.info.frameCount) {
        if (error) *error = QStringLiteral("frame %1 is outside 0 to %2").arg(n).arg(d.info.frameCount - 1);
        return nullptr;
    }
    for (auto it = d.converted.begin(); it != d.converted.end(); ++it)
        if (it->frame == n) return it->bgr.data();
    try {
        const AVFrame* picture = d.decodedFrame(n);
        Impl::Converted slot;
        if (d.converted.size() >= kConvertedFrames) {
            slot = std::move(d.converted.front());
            d.converted.pop_front();
        }
        slot.frame = -1;
        slot.bgr.resize(static_cast<size_t>(d.info.width) * static_cast<size_t>(d.info.height) * 3 + 64);
        d.convert(picture, slot.bgr.data());
        slot.frame = n;
        d.converted.push_back(std::move(slot));
        return d.converted.back().bgr.data();
    } catch (const DecodeError& e) {
        if (error) *error = QStringLiteral("frame %1: %2").arg(n).arg(e.why);
        return nullptr;
    }
}

bool D2vDecoder::frameYuv(std::int32_t n, YuvPicture& out, QString* error) {
    Impl& d = *d_;
    if (!d.isOpen || n < 0 || n >= d.info.frameCount) {
        if (error)
            *error = d.isOpen
                         ? QStringLiteral("frame %1 is outside 0 to %2").arg(n).arg(d.info.frameCount - 1)
                         : QStringLiteral("no project is open");
        return false;
    }
    try {
        const AVFrame* f = d.decodedFrame(n);
        if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P)
            throw DecodeError{QStringLiteral("the pictures are not 4:2:0")};
        const Impl& c = d;
        out.width = f->width - c.project.clipLeft - c.project.clipRight;
        out.height = f->height - c.project.clipTop - c.project.clipBottom;
        if (out.width <= 0 || out.height <= 0)
            throw DecodeError{QStringLiteral("the crop is larger than the picture")};
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane == 0 ? 0 : 1;
            out.planes[plane] = f->data[plane] +
                                static_cast<std::ptrdiff_t>(c.project.clipTop >> shift) * f->linesize[plane] +
                                (c.project.clipLeft >> shift);
            out.strides[plane] = f->linesize[plane];
        }
        out.owner = sharedReference(f);
        out.cropLeft = c.project.clipLeft;
        out.cropTop = c.project.clipTop;
        out.decodedWidth = f->width;
        out.decodedHeight = f->height;
        out.interlaced = f->interlaced_frame != 0;
        out.matrix = static_cast<int>(f->colorspace);
        readQuantizers(f, out);
        return true;
    } catch (const DecodeError& e) {
        if (error) *error = e.why;  // the caller says which frame: it may number them its own way
        return false;
    }
}

void D2vDecoder::close() { d_ = std::make_unique<Impl>(); }

bool D2vDecoder::isOpen() const { return d_->isOpen; }
const D2vVideoInfo& D2vDecoder::info() const { return d_->info; }
D2vDecoder::SampleAspect D2vDecoder::sampleAspect() const {
    const SequenceInfo& seq = d_->sequence;
    // MPEG-2 display aspect codes; MPEG-1 codes name pixel shapes, of which only 1 (square) is kept.
    static const int kDisplay[][2] = {{4, 3}, {16, 9}, {221, 100}};
    if (!d_->isOpen || !seq.mpeg2 || seq.aspectCode < 2 || seq.aspectCode > 4) return {};
    const std::int64_t num = std::int64_t{kDisplay[seq.aspectCode - 2][0]} * seq.height;
    const std::int64_t den = std::int64_t{kDisplay[seq.aspectCode - 2][1]} * seq.width;
    const std::int64_t g = std::gcd(num, den);
    return {static_cast<int>(num / g), static_cast<int>(den / g)};
}

bool D2vDecoder::stretchesTvRange() const { return d_->project.pcScale; }
D2vDecoder::Counters D2vDecoder::counters() const { return d_->counters; }
int D2vDecoder::cacheCapacity() const { return static_cast<int>(d_->capacity); }

void D2vDecoder::setCacheCapacity(int pictures) {
    // Three: the two pictures of a frame woven from fields are neighbours, both held at once.
    d_->capacity = static_cast<size_t>(std::max(pictures, 3));
    while (d_->window.size() > d_->capacity) {
        d_->window.pop_front();
        ++d_->windowStart;
    }
}

}  // namespace enc::media
