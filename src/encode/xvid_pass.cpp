// Drives xvidcore: one pass of the codec over a clip, its frames stored by an AVI writer.
#include "encode/xvid_pass.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <mutex>

#include "media/avi_writer.h"
#include "media/ffmpeg.h"

extern "C" {
#include <xvid.h>
}

namespace enc {

void Yv12Frame::allocate(int w, int h) {
    width = w;
    height = h;
    data.resize(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(chromaWidth()) * chromaHeight());
    shown_ = {};
    owner_.reset();
}

void Yv12Frame::show(int w, int h, const std::array<const uint8_t*, 3>& planes,
                     const std::array<int, 3>& strides, std::shared_ptr<const void> owner) {
    width = w;
    height = h;
    data.clear();
    shown_ = planes;
    shownStrides_ = strides;
    owner_ = std::move(owner);
}

const uint8_t* Yv12Frame::plane(int i) const {
    if (shown_[0]) return shown_[static_cast<size_t>(i)];
    if (data.empty()) return nullptr;
    return i == 0 ? y() : i == 1 ? u() : v();
}

int Yv12Frame::stride(int i) const {
    if (shown_[0]) return shownStrides_[static_cast<size_t>(i)];
    return i == 0 ? width : chromaWidth();
}

namespace {

int machineThreads() {
    xvid_gbl_info_t info{};
    info.version = XVID_VERSION;
    return xvid_global(nullptr, XVID_GBL_INFO, &info, nullptr) >= 0 ? std::max(1, info.num_threads) : 1;
}

// The threads xvidcore gets: those of the settings (0: one per processor) less the source's own.
// xvidcore starts its motion-search threads anew for every frame, and they and the calling thread
// wait for each other's rows by spinning on sched_yield, even with one thread; below two it is
// given none and works in the calling thread alone, which spins on nothing. One thread and none
// give the same stream; two or more split the search by rows, which can change a few decisions.
int codecThreads(const XvidEncodeSettings& s, const Yv12FrameSource& source) {
    const int wanted = s.numThreads > 0 ? s.numThreads : machineThreads();
    const int left = wanted - std::max(0, source.renderThreads());
    return left >= 2 ? left : 0;
}

QString xvidErrorText(int code) {
    switch (code) {
    case XVID_ERR_MEMORY: return QStringLiteral("out of memory");
    case XVID_ERR_FORMAT: return QStringLiteral("unsupported picture format");
    case XVID_ERR_VERSION: return QStringLiteral("unsupported xvidcore version");
    default: return QStringLiteral("error %1").arg(code);
    }
}

// Pixel aspect: the clip's own when it is not square, otherwise the codec's aspect values.
struct PixelAspect {
    int code = XVID_PAR_11_VGA;
    int num = 1;
    int den = 1;
};

PixelAspect pixelAspect(const Yv12FrameSource& source, const XvidEncodeSettings& s) {
    static constexpr int kStandard[5][2] = {{1, 1}, {12, 11}, {10, 11}, {16, 11}, {40, 33}};
    int num = 1, den = 1;
    if (source.sarNum() > 0 && source.sarDen() > 0 && source.sarNum() != source.sarDen()) {
        num = source.sarNum();
        den = source.sarDen();
    } else if (s.aspectMode == 1 && s.arX > 0 && s.arY > 0) {
        num = s.arX * source.height();
        den = s.arY * source.width();
    } else if (s.aspectMode == 0 && s.aspectIndex >= 0 && s.aspectIndex <= 4) {
        return {s.aspectIndex + 1, kStandard[s.aspectIndex][0], kStandard[s.aspectIndex][1]};
    } else if (s.aspectMode == 0 && s.aspectIndex == 5 && s.parX > 0 && s.parY > 0) {
        num = s.parX;
        den = s.parY;
    }
    const media::Ratio par = media::reduceRatio(num, den, 255);
    num = par.num;
    den = par.den;
    if (num <= 0 || den <= 0 || num == den) return {};
    return {XVID_PAR_EXT, num, den};
}

// xvidcore keeps the time base in 16 bits.
void frameDuration(int fpsNum, int fpsDen, int& fincr, int& fbase) {
    const media::Ratio rate = media::reduceRatio(fpsNum, fpsDen, 65535);
    fbase = rate.num;
    fincr = rate.den;
    if (fincr <= 0 || fbase <= 0) {
        fincr = 1;
        fbase = 25;
    }
}

int motionFlags(const XvidEncodeSettings& s) {
    int m = 0;
    if (s.motionSearch >= 4) m |= XVID_ME_HALFPELREFINE16;
    if (s.motionSearch == 5) m |= XVID_ME_ADVANCEDDIAMOND16;
    if (s.motionSearch >= 6) m |= XVID_ME_EXTSEARCH16 | XVID_ME_HALFPELREFINE8 | XVID_ME_USESQUARES16;
    if (s.vhqMode >= 2) m |= XVID_ME_HALFPELREFINE16_RD | XVID_ME_QUARTERPELREFINE16_RD;
    if (s.vhqMode >= 3)
        m |= XVID_ME_HALFPELREFINE8_RD | XVID_ME_QUARTERPELREFINE8_RD | XVID_ME_CHECKPREDICTION_RD;
    if (s.vhqMode >= 4) m |= XVID_ME_EXTSEARCH_RD;
    if (s.chromaMotion) m |= XVID_ME_CHROMA_PVOP | XVID_ME_CHROMA_BVOP;
    if (s.turbo)
        m |= XVID_ME_FASTREFINE16 | XVID_ME_FASTREFINE8 | XVID_ME_SKIP_DELTASEARCH |
             XVID_ME_FAST_MODEINTERPOLATE | XVID_ME_BFRAME_EARLYSTOP;
    if (s.qpel) m |= XVID_ME_QUARTERPELREFINE16 | XVID_ME_QUARTERPELREFINE8;
    if (s.gmc) m |= XVID_ME_GME_REFINE;
    return m;
}

int vopFlags(const XvidEncodeSettings& s) {
    int v = XVID_VOP_HALFPEL | XVID_VOP_HQACPRED;
    if (s.inter4v) v |= XVID_VOP_INTER4V;
    if (s.trellis) v |= XVID_VOP_TRELLISQUANT;
    if (s.vhqMode >= 1) v |= XVID_VOP_MODEDECISION_RD;
    if (s.vhqBFrames) v |= XVID_VOP_RD_BVOP;
    if (s.vhqPsnrHvsm) v |= XVID_VOP_RD_PSNRHVSM;
    if (s.interlacing && s.topFieldFirst) v |= XVID_VOP_TOPFIELDFIRST;
    if (s.greyscale) v |= XVID_VOP_GREYSCALE;
    if (s.chromaOptimizer) v |= XVID_VOP_CHROMAOPT;
    if (s.vopDebug) v |= XVID_VOP_DEBUG;
    return v;
}

// A first pass that is not asked to be of full quality only has to measure how costly each frame
// is, at quantizer 2: the expensive decisions (rate-distortion, trellis, four vectors, chroma and
// extended searches) change its sizes little and its time a great deal. The stream's own settings
// (quarter pixel, global motion) stay, so a kept first pass is one stream.
void quickenFirstPassFrame(xvid_enc_frame_t& f) {
    f.vop_flags &= ~(XVID_VOP_MODEDECISION_RD | XVID_VOP_FAST_MODEDECISION_RD | XVID_VOP_RD_BVOP |
                     XVID_VOP_RD_PSNRHVSM | XVID_VOP_TRELLISQUANT | XVID_VOP_INTER4V | XVID_VOP_HQACPRED);
    f.motion &= ~(XVID_ME_CHROMA_PVOP | XVID_ME_CHROMA_BVOP | XVID_ME_EXTSEARCH16 |
                  XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_USESQUARES16 | XVID_ME_HALFPELREFINE16_RD |
                  XVID_ME_QUARTERPELREFINE16_RD | XVID_ME_HALFPELREFINE8_RD | XVID_ME_QUARTERPELREFINE8_RD |
                  XVID_ME_CHECKPREDICTION_RD | XVID_ME_EXTSEARCH_RD);
    f.motion |= XVID_ME_FASTREFINE16 | XVID_ME_SKIP_DELTASEARCH | XVID_ME_FAST_MODEINTERPOLATE |
                XVID_ME_BFRAME_EARLYSTOP;
}

int volFlags(const XvidEncodeSettings& s) {
    int v = 0;
    if (s.quantizerType != QuantizerType::H263) v |= XVID_VOL_MPEGQUANT;
    if (s.qpel) v |= XVID_VOL_QUARTERPEL;
    if (s.gmc) v |= XVID_VOL_GMC;
    if (s.interlacing) v |= XVID_VOL_INTERLACING;
    return v;
}

// ---------------------------------------------------------------------------------------------
// One xvidcore encoder instance

class XvidInstance {
public:
    XvidInstance() = default;
    ~XvidInstance() { destroy(); }
    XvidInstance(const XvidInstance&) = delete;
    XvidInstance& operator=(const XvidInstance&) = delete;

    bool create(const XvidEncodeSettings& s, const Yv12FrameSource& source, const PassPlan& plan,
                QString* error) {
        settings_ = &s;
        plan_ = &plan;
        aspect_ = pixelAspect(source, s);
        intra_ = s.intraMatrix;
        inter_ = s.interMatrix;
        for (const EncodeZone& z : plan.zones) {
            xvid_enc_zone_t zone{};
            zone.frame = z.frame;
            zone.mode = z.quantizerMode ? XVID_ZONE_QUANT : XVID_ZONE_WEIGHT;
            zone.increment = z.quantizerMode ? std::max(100, z.quant) : std::max(1, z.weight);
            zone.base = 100;
            zones_.push_back(zone);
        }

        switch (plan.kind) {
        case PassKind::Single:
            single_.version = XVID_VERSION;
            single_.bitrate = plan.useBitrate ? std::max(1, s.bitrateBitsPerSecond) : 0;
            single_.reaction_delay_factor = s.reactionDelayFactor;
            single_.averaging_period = s.averagingPeriod;
            single_.buffer = s.buffer;
            plugins_.push_back({xvid_plugin_single, &single_});
            break;
        case PassKind::First:
            statsName_ = QFile::encodeName(plan.statsTextPath);
            pass1_.version = XVID_VERSION;
            pass1_.filename = statsName_.data();
            plugins_.push_back({xvid_plugin_2pass1, &pass1_});
            break;
        case PassKind::Second:
            statsName_ = QFile::encodeName(plan.statsTextPath);
            pass2_.version = XVID_VERSION;
            pass2_.bitrate = plan.secondPassBitrate;
            pass2_.filename = statsName_.data();
            pass2_.keyframe_boost = s.keyframeBoost;
            pass2_.curve_compression_high = s.curveCompressionHigh;
            pass2_.curve_compression_low = s.curveCompressionLow;
            pass2_.overflow_control_strength = s.overflowControlStrength;
            pass2_.max_overflow_improvement = s.maxOverflowImprovement;
            pass2_.max_overflow_degradation = s.maxOverflowDegradation;
            pass2_.kfreduction = s.kfReduction;
            pass2_.kfthreshold = s.kfThreshold;
            pass2_.container_frame_overhead = s.containerFrameOverhead;
            pass2_.vbv_size = s.vbvSize;
            pass2_.vbv_initial = s.vbvInitial;
            pass2_.vbv_maxrate = s.vbvMaxRate;
            pass2_.vbv_peakrate = s.vbvPeakRate;
            plugins_.push_back({xvid_plugin_2pass2, &pass2_});
            break;
        case PassKind::Null: break;
        }
        if (s.lumMasking > 0) {
            lumi_.version = XVID_VERSION;
            lumi_.method = s.lumMasking == 2 ? 1 : 0;
            plugins_.push_back({xvid_plugin_lumimasking, &lumi_});
        }

        xvid_enc_create_t create{};
        create.version = XVID_VERSION;
        create.profile = s.profileId;
        create.width = source.width();
        create.height = source.height();
        create.num_zones = static_cast<int>(zones_.size());
        create.zones = zones_.empty() ? nullptr : zones_.data();
        create.num_plugins = static_cast<int>(plugins_.size());
        create.plugins = plugins_.empty() ? nullptr : plugins_.data();
        create.max_bframes = s.maxBFrames;
        // No packed bitstream: packing exists so that a Video-for-Windows host gets one frame out
        // for each frame in, which this writer does not need, and xvidcore's packed stream can lose
        // its last frame when the encoder is drained. The B-frames are stored in coding order.

        if (s.closedGop) create.global |= XVID_GLOBAL_CLOSED_GOP;
        frameDuration(source.fpsNum(), source.fpsDen(), create.fincr, create.fbase);
        create.max_key_interval = s.maxKeyInterval;
        create.frame_drop_ratio = s.frameDropRatio;
        create.bquant_ratio = s.bquantRatio;
        create.bquant_offset = s.bquantOffset;
        for (int i = 0; i < 3; ++i) {
            create.min_quant[i] = s.minQuant[i];
            create.max_quant[i] = s.maxQuant[i];
        }
        create.num_slices = s.numSlices;
        create.num_threads = codecThreads(s, source);
        const int rc = xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr);
        if (rc < 0 || !create.handle) {
            if (error)
                *error = QStringLiteral("xvidcore cannot start the encoder: %1").arg(xvidErrorText(rc));
            return false;
        }
        handle_ = create.handle;
        bitstream_.resize(static_cast<size_t>(source.width()) * source.height() * 6 + 65536);
        return true;
    }

    // Encodes frame N (FRAME null: drains delayed frames). Returns the bytes written to
    // bitstream() (0: nothing to store yet), XVID_ERR_END when drained, another negative on error.
    // FRAME_QUANT gets the quantizer and type (1 I, 2 P, 3 B) of the frame given back, if any.
    int encode(const Yv12Frame* frame, int n, bool& keyFrame, std::pair<int, int>* frameQuant = nullptr) {
        const XvidEncodeSettings& s = *settings_;
        xvid_enc_frame_t f{};
        f.version = XVID_VERSION;
        f.vol_flags = volFlags(s);
        if (s.quantizerType == QuantizerType::MpegCustom && intra_.size() == 64 && inter_.size() == 64) {
            f.quant_intra_matrix = reinterpret_cast<unsigned char*>(intra_.data());
            f.quant_inter_matrix = reinterpret_cast<unsigned char*>(inter_.data());
        }
        f.par = aspect_.code;
        f.par_width = aspect_.num;
        f.par_height = aspect_.den;
        f.vop_flags = vopFlags(s);
        f.motion = motionFlags(s);
        f.type = XVID_TYPE_AUTO;
        if (frame) {
            f.input.csp = XVID_CSP_PLANAR;
            // xvidcore copies the planes into its own picture; it never writes to them.
            for (int i = 0; i < 3; ++i) {
                f.input.plane[i] = const_cast<uint8_t*>(frame->plane(i));
                f.input.stride[i] = frame->stride(i);
            }
            const EncodeZone* zone = zoneAt(plan_->zones, n);
            if (zone) {
                if (zone->frame == n && zone->forcedType > 0) f.type = zone->forcedType;
                if (zone->greyscale) f.vop_flags |= XVID_VOP_GREYSCALE;
                if (zone->chromaOptimizer) f.vop_flags |= XVID_VOP_CHROMAOPT;
                if (zone->cartoon) {
                    f.vop_flags |= XVID_VOP_CARTOON;
                    f.motion |= XVID_ME_DETECT_STATIC_MOTION;
                }
                f.bframe_threshold = zone->bframeThreshold;
            }
            if (s.motionSearch == 0) f.type = XVID_TYPE_IVOP;
            // Frames held at a quantizer by a zone are measured as they will be encoded.
            if (plan_->kind == PassKind::First && !s.fullQualityFirstPass && !(zone && zone->quantizerMode))
                quickenFirstPassFrame(f);
        } else {
            f.input.csp = XVID_CSP_NULL;
        }
        f.quant = 0;
        f.bitstream = bitstream_.data();
        f.length = static_cast<int>(bitstream_.size());
        xvid_enc_stats_t stats{};
        stats.version = XVID_VERSION;
        const int rc = xvid_encore(handle_, XVID_ENC_ENCODE, &f, &stats);
        keyFrame = (f.out_flags & XVID_KEYFRAME) != 0;
        if (frameQuant) *frameQuant = {stats.quant, stats.type};
        return rc;
    }

    const uint8_t* bitstream() const { return bitstream_.data(); }

    // Also closes the first pass's statistics file.
    void destroy() {
        if (handle_) xvid_encore(handle_, XVID_ENC_DESTROY, nullptr, nullptr);
        handle_ = nullptr;
    }

private:
    void* handle_ = nullptr;
    const XvidEncodeSettings* settings_ = nullptr;
    const PassPlan* plan_ = nullptr;
    PixelAspect aspect_;
    QByteArray intra_, inter_;
    std::vector<xvid_enc_zone_t> zones_;
    std::vector<xvid_enc_plugin_t> plugins_;
    xvid_plugin_single_t single_{};
    xvid_plugin_2pass1_t pass1_{};
    xvid_plugin_2pass2_t pass2_{};
    xvid_plugin_lumimasking_t lumi_{};
    QByteArray statsName_;
    std::vector<uint8_t> bitstream_;
};

// ---------------------------------------------------------------------------------------------
// Running passes

class ProgressReporter {
public:
    ProgressReporter(const EncodeOptions& options, int pass, int passCount, int frameCount)
        : options_(options) {
        state_.pass = pass;
        state_.passCount = passCount;
        state_.frameCount = frameCount;
        clock_.start();
    }
    void frameDone(int framesDone) {
        state_.frame = framesDone;
        if (clock_.elapsed() - lastReport_ >= 1000) report(false);
    }
    void finished() { report(true); }

private:
    void report(bool finished) {
        lastReport_ = clock_.elapsed();
        state_.fps = lastReport_ > 0 ? state_.frame * 1000.0 / static_cast<double>(lastReport_) : 0;
        state_.passFinished = finished;
        if (options_.progress) options_.progress(state_);
    }

    const EncodeOptions& options_;
    EncodeProgress state_;
    QElapsedTimer clock_;
    qint64 lastReport_ = 0;
};

// The quantizer a B-frame gets when its P-frames sit at P_QUANT: xvidcore derives it from theirs
// through the B ratio and offset, within the B-frames' own limits.
int bFrameQuant(const XvidEncodeSettings& s, int pQuant) {
    return std::clamp((pQuant * s.bquantRatio + s.bquantOffset) / 100, s.minQuant[2], s.maxQuant[2]);
}

// Counts the frames that sat at the settings' quantizer limits.
void countQuantizer(QuantizerUse& use, const XvidEncodeSettings& s, const std::pair<int, int>& frameQuant,
                    int bytes) {
    const auto [quant, type] = frameQuant;
    if (type < XVID_TYPE_IVOP || type > XVID_TYPE_BVOP || quant <= 0) return;
    const auto t = static_cast<size_t>(type - XVID_TYPE_IVOP);
    const bool bFrame = type == XVID_TYPE_BVOP;
    const int smallest = bFrame ? bFrameQuant(s, s.minQuant[1]) : s.minQuant[t];
    const int largest = bFrame ? bFrameQuant(s, s.maxQuant[1]) : s.maxQuant[t];
    ++use.frames;
    use.bytes += bytes;
    if (quant >= largest) {
        ++use.atMaximum;
        use.bytesAtMaximum += bytes;
    }
    if (quant <= smallest) {
        ++use.atMinimum;
        use.bytesAtMinimum += bytes;
    }
}

bool hasClipSize(const Yv12Frame& frame, const Yv12FrameSource& source) {
    if (frame.width != source.width() || frame.height != source.height()) return false;
    for (int i = 0; i < 3; ++i)
        if (!frame.plane(i) || frame.stride(i) < (i == 0 ? frame.width : frame.chromaWidth())) return false;
    return true;
}

}  // namespace

PassOutcome runPass(Yv12FrameSource& source, const XvidEncodeSettings& settings, const PassPlan& plan,
                    AviWriter* writer, const EncodeOptions& options, int pass, int passCount) {
    const int count = source.frameCount();
    ProgressReporter progress(options, pass, passCount, count);
    QString error;
    if (plan.kind == PassKind::Null) {
        for (int n = 0; n < count; ++n) {
            if (cancelled(options)) return {false, true, QStringLiteral("cancelled"), {}};
            if (writer && !writer->writeFrame(nullptr, 0, n == 0, &error)) return failed(error);
            progress.frameDone(n + 1);
        }
        progress.finished();
        return {true, false, {}, {}};
    }
    QuantizerUse quantizers;
    std::pair<int, int> frameQuant;

    XvidInstance xvid;
    if (!xvid.create(settings, source, plan, &error)) return failed(error);
    Yv12Frame frame;
    const auto store = [&](int length, bool keyFrame) -> bool {
        if (!writer) return true;
        if (plan.emptyFrames) return true;
        // xvidcore gives nothing back while it holds a frame for a B-frame (whenever the first
        // B-frame comes, not only at the start; a dropped frame is a not-coded VOP of a few bytes):
        // the frame comes out later, at the drain at the latest. An empty chunk here would show
        // every later picture one frame late against the sound.
        if (length == 0) return true;
        return writer->writeFrame(xvid.bitstream(), length, keyFrame, &error);
    };
    for (int n = 0; n < count; ++n) {
        if (cancelled(options)) return {false, true, QStringLiteral("cancelled"), {}};
        if (!source.frame(n, frame, error)) return failed(QStringLiteral("frame %1: %2").arg(n).arg(error));
        if (!hasClipSize(frame, source))
            return failed(QStringLiteral("frame %1 does not have the clip's size").arg(n));
        bool keyFrame = false;
        frameQuant = {};
        const int length = xvid.encode(&frame, n, keyFrame, &frameQuant);
        if (length > 0) countQuantizer(quantizers, settings, frameQuant, length);
        if (length < 0)
            return failed(
                QStringLiteral("xvidcore cannot encode frame %1: %2").arg(n).arg(xvidErrorText(length)));
        if (plan.emptyFrames && writer && !writer->writeFrame(nullptr, 0, n == 0, &error))
            return failed(error);
        if (!store(length, keyFrame)) return failed(error);
        progress.frameDone(n + 1);
    }
    // Drain the frames the B-frames held back.
    for (;;) {
        if (cancelled(options)) return {false, true, QStringLiteral("cancelled"), {}};
        bool keyFrame = false;
        frameQuant = {};
        const int length = xvid.encode(nullptr, count, keyFrame, &frameQuant);
        if (length == XVID_ERR_END || length < 0) break;
        if (length > 0) countQuantizer(quantizers, settings, frameQuant, length);
        if (length > 0 && !store(length, keyFrame)) return failed(error);
    }
    // The AVI keeps the clip's length even if the encoder gave fewer frames back.
    while (writer && writer->framesWritten() < count)
        if (!writer->writeFrame(nullptr, 0, false, &error)) return failed(error);
    xvid.destroy();
    progress.finished();
    return {true, false, {}, quantizers};
}

bool initXvidcore() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        xvid_gbl_init_t init{};
        init.version = XVID_VERSION;
        ok = xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) >= 0;
    });
    return ok;
}

bool cancelled(const EncodeOptions& options) { return options.cancel && options.cancel->load(); }

PassOutcome failed(const QString& error) { return {false, false, error, {}}; }

std::pair<int, int> codecSampleAspect(const Yv12FrameSource& source, const XvidEncodeSettings& settings) {
    const PixelAspect aspect = pixelAspect(source, settings);
    return {aspect.num, aspect.den};
}

void sampleAspectForDisplay(int width, int height, double displayAspect, int& sarNum, int& sarDen) {
    sarNum = sarDen = 1;
    if (width <= 0 || height <= 0 || !(displayAspect > 0)) return;
    const media::Ratio sar = media::ratioOf(displayAspect * height / width, 255);
    if (sar.num > 0 && sar.den > 0) {
        sarNum = sar.num;
        sarDen = sar.den;
    }
}

QString xvidcoreVersion() {
    initXvidcore();
    xvid_gbl_info_t info{};
    info.version = XVID_VERSION;
    const int version =
        xvid_global(nullptr, XVID_GBL_INFO, &info, nullptr) >= 0 ? info.actual_version : XVID_VERSION;
    return QStringLiteral("%1.%2.%3")
        .arg(int(XVID_VERSION_MAJOR(version)))
        .arg(int(XVID_VERSION_MINOR(version)))
        .arg(int(XVID_VERSION_PATCH(version)));
}

}  // namespace enc
