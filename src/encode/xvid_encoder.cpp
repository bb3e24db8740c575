#include "encode/xvid_encoder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>

#include "encode/stats_file.h"
#include "media/avi_writer.h"
#include "media/ffmpeg.h"
#include "platform/files.h"
#include "xvid/xvid_stats_convert.h"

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

int machineThreads() {
    xvid_gbl_info_t info{};
    info.version = XVID_VERSION;
    return xvid_global(nullptr, XVID_GBL_INFO, &info, nullptr) >= 0 ? std::max(1, info.num_threads) : 1;
}

QString xvidErrorText(int code) {
    switch (code) {
    case XVID_ERR_MEMORY: return QStringLiteral("out of memory");
    case XVID_ERR_FORMAT: return QStringLiteral("unsupported picture format");
    case XVID_ERR_VERSION: return QStringLiteral("unsupported xvidcore version");
    default: return QStringLiteral("error %1").arg(code);
    }
}

bool cancelled(const EncodeOptions& options) { return options.cancel && options.cancel->load(); }

// ---------------------------------------------------------------------------------------------
// What one pass does

enum class PassKind { Single, First, Second, Null };

struct PassPlan {
    PassKind kind = PassKind::Single;
    std::vector<EncodeZone> zones;
    bool useBitrate = true;     // single pass: ABR plugin; otherwise zones alone fix the quantizer
    QString statsTextPath;      // first pass: written by xvidcore; second pass: read by it
    int secondPassBitrate = 0;  // > 0 bit/s, < 0 -KB, 0 = per-frame sizes of the stats file
    bool writesAvi = true;
    bool emptyFrames = false;  // the AVI gets empty frames in place of the encoded ones
};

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
        create.num_threads = s.numThreads > 0 ? s.numThreads : machineThreads();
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

struct PassOutcome {
    bool ok = false;
    bool cancelled = false;
    QString error;
    QuantizerUse quantizers;
};

PassOutcome failed(const QString& error) { return {false, false, error, {}}; }

// Counts the frames that sat at the settings' quantizer limits.
// The quantizer a B-frame gets when its P-frames sit at P_QUANT: xvidcore derives it from theirs
// through the B ratio and offset, within the B-frames' own limits.
int bFrameQuant(const XvidEncodeSettings& s, int pQuant) {
    return std::clamp((pQuant * s.bquantRatio + s.bquantOffset) / 100, s.minQuant[2], s.maxQuant[2]);
}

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

// Encodes every frame of SOURCE for one pass; frames go to WRITER (when not null).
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
    int storedCount = 0;
    const auto store = [&](int length, bool keyFrame) -> bool {
        if (!writer) return true;
        if (plan.emptyFrames) return true;
        // Empty results before the second frame are the B-frame delay, later ones dropped frames.
        if (length == 0 && storedCount < 2) return true;
        if (length > 0) ++storedCount;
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

// A temporary file beside another, locked while in use and removed when it goes out of scope.
struct TemporaryFile {
    QString path;
    PartFileLock lock;
    bool create(const QString& beside, QString* error) {
        removeStalePartFiles(beside);
        path = temporaryNameBeside(beside, error);
        if (!path.isEmpty()) lock.lock(path);
        return !path.isEmpty();
    }
    ~TemporaryFile() {
        lock.unlock();
        if (!path.isEmpty()) QFile::remove(path);
    }
};

// Second pass input: a text statistics file xvidcore can read, checked against the clip.
bool prepareSecondPassStats(const XvidEncodeSettings& s, const QString& statsPath, const QString& scaledPath,
                            bool external, int frameCount, TemporaryFile& temp, QString& textPath,
                            std::vector<int64_t>& firstPassLengths, QString* error) {
    auto frames = readStatsFile(statsPath, s.statsFormat, error);
    if (!frames) return false;
    firstPassLengths.clear();
    for (const XvidStatsFrame& f : *frames) firstPassLengths.push_back(f.length);
    if (static_cast<int>(frames->size()) != frameCount) {
        if (error)
            *error = QStringLiteral("the statistics file %1 has %2 frames, the clip %3")
                         .arg(statsPath)
                         .arg(frames->size())
                         .arg(frameCount);
        return false;
    }
    if (frames->empty() ||
        std::none_of(frames->begin(), frames->end(), [](const XvidStatsFrame& f) { return f.type == 'i'; })) {
        if (error) *error = QStringLiteral("the statistics file %1 has no key frame").arg(statsPath);
        return false;
    }
    if (external) {
        auto scaled = readStatsFile(scaledPath, s.statsFormat, error);
        if (!scaled) return false;
        if (scaled->size() != frames->size()) {
            if (error)
                *error = QStringLiteral("the statistics files %1 and %2 differ in frames")
                             .arg(statsPath, scaledPath);
            return false;
        }
        for (size_t i = 0; i < frames->size(); ++i) (*frames)[i].scaledLength = (*scaled)[i].length;
    }
    if (s.statsFormat == StatsFormat::XvidText && !external) {
        textPath = statsPath;
        return true;
    }
    if (!temp.create(statsPath, error)) return false;
    if (!writeFileAtomically(temp.path, formatXvidTextStats(*frames, xvidcoreVersion()), error)) return false;
    textPath = temp.path;
    return true;
}

// After a first pass: the text statistics xvidcore wrote become the statistics file, once they are
// known to be complete; the earlier file stays until then.
bool publishFirstPassStats(const XvidEncodeSettings& s, const QString& textPath, const QString& statsPath,
                           int frameCount, QString* error) {
    const auto frames = checkFirstPassStats(textPath, frameCount, statsPath, error);
    if (!frames || !mayReplaceStatsFile(statsPath, error)) return false;
    if (s.statsFormat == StatsFormat::DevApi3Binary)
        return writeFileAtomically(statsPath, formatDevApi3Stats(*frames), error);
    if (std::rename(QFile::encodeName(textPath).constData(), QFile::encodeName(statsPath).constData()) != 0) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2")
                         .arg(statsPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// xvidcore plans a second pass as if a frame's size fell in proportion to its quantizer from the
// first pass's (quantizer 2); grain and noise shrink much faster, frames at a quantizer limit not at
// all, so the pass misses. The corrective pass scales the target by the miss, raised to the inverse
// of the exponent that relates planned and obtained sizes: a power law through two points, the
// first pass's own size (planned = obtained) and this pass's (TARGET -> OBTAINED).
double correctiveTargetScale(double target, double obtained, double firstPass) {
    const double miss = target / obtained;
    double exponent = 1.0;
    if (firstPass > target * 1.05 && firstPass > obtained)
        exponent = std::log(firstPass / obtained) / std::log(firstPass / target);
    return std::pow(miss, 1.0 / std::clamp(exponent, 1.0, 4.0));
}

// The target (KB) that should give WANTED bytes, from two passes' (target KB, bytes) taken as a
// power law through both.
double secantTarget(const std::pair<double, double>& a, const std::pair<double, double>& b, double wanted) {
    double exponent = 1.0;
    if (a.first > 0 && b.first > 0 && a.second > 0 && b.second > 0 &&
        std::abs(std::log(b.first / a.first)) > 1e-6)
        exponent = std::log(b.second / a.second) / std::log(b.first / a.first);
    if (!(exponent > 0)) exponent = 1.0;  // no usable slope: scale by the miss
    // A nearly flat response (frames held at a quantizer limit by the codec's planning, which a
    // larger target frees only past some point) calls for a bold step.
    exponent = std::max(exponent, 0.25);
    return b.first * std::pow(wanted / b.second, 1.0 / std::min(exponent, 4.0));
}

// Whether the size stayed put between two passes, (target KB, bytes) each, although the target
// moved a good deal: the frames sit at a quantizer limit and no further pass reaches the target.
bool sizeIgnoresTarget(const std::pair<double, double>& a, const std::pair<double, double>& b) {
    if (a.first <= 0 || a.second <= 0) return false;
    const double targetChange = std::abs(b.first - a.first) / a.first;
    const double sizeChange = std::abs(b.second - a.second) / a.second;
    return targetChange >= 0.05 && sizeChange < targetChange / 10;
}

// How far the file is from its target, as a fraction of the target.
double sizeMiss(const EncodeResult& r) {
    return r.targetBytes > 0 ? std::abs(static_cast<double>(r.fileBytes - r.targetBytes)) /
                                   static_cast<double>(r.targetBytes)
                             : 0.0;
}

EncodeResult resultOf(const PassOutcome& outcome) {
    EncodeResult r;
    r.ok = outcome.ok;
    r.cancelled = outcome.cancelled;
    r.error = outcome.error;
    return r;
}

}  // namespace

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

QuantizerLimit quantizerLimitOf(const QuantizerUse& use, int64_t fileBytes, int64_t targetBytes) {
    if (use.frames <= 0 || targetBytes <= 0) return QuantizerLimit::None;
    // Nearly every frame, or nearly all the bytes, at the limit: a second pass has nothing left to
    // give or take (still scenes cost next to nothing beside busy ones at the limit).
    const auto most = [&](int count, int64_t bytes) {
        return count >= use.frames * 9 / 10 || (use.bytes > 0 && bytes >= use.bytes * 9 / 10);
    };
    if (fileBytes > targetBytes && most(use.atMaximum, use.bytesAtMaximum)) return QuantizerLimit::Maximum;
    if (fileBytes < targetBytes && most(use.atMinimum, use.bytesAtMinimum)) return QuantizerLimit::Minimum;
    return QuantizerLimit::None;
}

QString statsPathFor(const XvidEncodeSettings& settings, const QString& workFolder, QString* error) {
    return statsFileIn(workFolder, settings.statsFile, error);
}

EncodeResult encodeXvidAvi(Yv12FrameSource& source, const XvidEncodeSettings& settings,
                           const QString& outputPath, const EncodeOptions& options) {
    EncodeResult result;
    const auto fail = [&](const QString& error) {
        result.ok = false;
        result.error = error;
        return result;
    };
    if (source.width() <= 0 || source.height() <= 0 || source.width() % 2 || source.height() % 2)
        return fail(QStringLiteral("the clip's size %1x%2 cannot be encoded (width and height must be even)")
                        .arg(source.width())
                        .arg(source.height()));
    if (source.frameCount() <= 0) return fail(QStringLiteral("the clip has no frames"));
    if (source.fpsNum() <= 0 || source.fpsDen() <= 0)
        return fail(QStringLiteral("the clip has no frame rate"));
    if (!initXvidcore()) return fail(QStringLiteral("xvidcore cannot be initialised"));

    RateControl control = settings.rateControl;
    const bool twoPass = options.twoPass;
    if (twoPass) control = RateControl::FirstPass;
    const bool secondPassExternal = !twoPass && control == RateControl::SecondPassExternal;
    QString error;
    QString statsPath;
    if (control == RateControl::FirstPass || control == RateControl::SecondPass || secondPassExternal) {
        statsPath = statsPathFor(settings, options.workFolder, &error);
        if (statsPath.isEmpty()) return fail(error);
        // Found now rather than after a whole first pass.
        if (control == RateControl::FirstPass && !mayReplaceStatsFile(statsPath, &error)) return fail(error);
    }

    AviVideoFormat format;
    format.width = source.width();
    format.height = source.height();
    format.fpsNum = source.fpsNum();
    format.fpsDen = source.fpsDen();
    const PixelAspect aspect = pixelAspect(source, settings);
    format.sarNum = aspect.num;
    format.sarDen = aspect.den;
    format.fourcc = settings.fourcc;
    AviWriter writer;
    if (!writer.open(outputPath, format, &error)) return fail(error);

    const int passCount = twoPass ? 2 : 1;
    TemporaryFile firstPassText;
    if (control == RateControl::FirstPass) {
        PassPlan plan;
        plan.kind = PassKind::First;
        plan.zones = settings.fullQualityFirstPass && settings.generation == XvidGeneration::DevApi4
                         ? quantizerZones(settings.zones, 200, false)
                         : settings.zones;
        if (!firstPassText.create(statsPath, &error)) return fail(error);
        plan.statsTextPath = firstPassText.path;
        plan.emptyFrames = settings.discardFirstPass;
        plan.writesAvi = !twoPass;
        const PassOutcome outcome =
            runPass(source, settings, plan, plan.writesAvi ? &writer : nullptr, options, 1, passCount);
        if (!outcome.ok) return resultOf(outcome);
        if (!publishFirstPassStats(settings, firstPassText.path, statsPath, source.frameCount(), &error))
            return fail(error);
        result.statsPath = statsPath;
        if (twoPass) control = RateControl::SecondPass;
    }

    if (control != RateControl::FirstPass) {
        PassPlan plan;
        TemporaryFile secondPassText;
        std::vector<int64_t> firstPassLengths;
        switch (control) {
        case RateControl::SinglePassBitrate:
            plan.kind = PassKind::Single;
            plan.zones = settings.zones;
            break;
        case RateControl::ConstantQuantizer:
            plan.kind = PassKind::Single;
            plan.useBitrate = false;
            plan.zones = quantizerZones(settings.zones, settings.constantQuant100, true);
            break;
        case RateControl::SecondPass:
        case RateControl::SecondPassExternal: {
            plan.kind = PassKind::Second;
            plan.zones = settings.zones;
            QString scaledPath;
            if (secondPassExternal) {
                scaledPath = statsFileIn(options.workFolder, settings.externalStatsFile, &error);
                if (scaledPath.isEmpty()) return fail(error);
            }
            if (!prepareSecondPassStats(settings, statsPath, scaledPath, secondPassExternal,
                                        source.frameCount(), secondPassText, plan.statsTextPath,
                                        firstPassLengths, &error))
                return fail(error);
            plan.secondPassBitrate = secondPassExternal ? 0
                                     : settings.secondPassByBitrate
                                         ? std::max(1, settings.bitrateBitsPerSecond)
                                         : -std::max(1, settings.desiredSizeKb);
            result.statsPath = statsPath;
            break;
        }
        default: plan.kind = PassKind::Null; break;
        }
        const PassOutcome outcome = runPass(source, settings, plan, &writer, options, passCount, passCount);
        if (!outcome.ok) return resultOf(outcome);
        result.framesWritten = writer.framesWritten();
        result.videoBytes = writer.payloadBytes();
        if (!writer.finish(&error)) return fail(error);
        result.ok = true;
        const bool bySize = plan.kind == PassKind::Second && plan.secondPassBitrate < 0;
        if (!bySize) return result;

        result.targetBytes = int64_t{settings.desiredSizeKb} * 1024;
        result.fileBytes = QFileInfo(outputPath).size();
        QuantizerUse used = outcome.quantizers;
        // Each corrective pass plans from the sizes obtained so far: the first from this pass and
        // the first pass's own size, a later one from the last two passes.
        const int64_t firstPassBytes =
            std::accumulate(firstPassLengths.begin(), firstPassLengths.end(), int64_t{0}) +
            int64_t{settings.containerFrameOverhead} * source.frameCount();
        std::vector<std::pair<double, double>> tried{
            {static_cast<double>(settings.desiredSizeKb), static_cast<double>(result.fileBytes)}};
        bool stuck = false;
        for (int attempt = 0; options.correctSize && attempt < kMaxCorrectivePasses && !stuck &&
                              sizeMiss(result) > kSizeTolerance && tried.back().second > 0;
             ++attempt) {
            const double wanted = static_cast<double>(result.targetBytes);
            const double targetKb =
                attempt == 0
                    ? settings.desiredSizeKb *
                          correctiveTargetScale(wanted, tried[0].second, static_cast<double>(firstPassBytes))
                    : secantTarget(tried[tried.size() - 2], tried.back(), wanted);
            plan.secondPassBitrate =
                -static_cast<int>(std::clamp<double>(std::round(targetKb), 1, INT32_MAX));
            // A target already tried gives the same file again.
            if (-plan.secondPassBitrate == tried.back().first) {
                stuck = true;
                break;
            }
            TemporaryFile retryFile;
            retryFile.path = temporaryNameBeside(outputPath, &error);
            if (retryFile.path.isEmpty()) return fail(error);
            AviWriter retry;
            if (!retry.open(retryFile.path, format, &error)) return fail(error);
            const int pass = passCount + 1 + attempt;
            const PassOutcome again = runPass(source, settings, plan, &retry, options, pass, pass);
            if (!again.ok) {
                // A cancel leaves no file behind; a failure keeps the closest file so far.
                if (again.cancelled) QFile::remove(outputPath);
                return resultOf(again);
            }
            const int64_t frames = retry.framesWritten();
            const int64_t video = retry.payloadBytes();
            if (!retry.finish(&error)) return fail(error);
            result.corrected = true;
            const int64_t retryBytes = QFileInfo(retryFile.path).size();
            tried.emplace_back(-plan.secondPassBitrate, static_cast<double>(retryBytes));
            // Past a quantizer limit another target gives no other file.
            stuck = sizeIgnoresTarget(tried[tried.size() - 2], tried.back());
            if (std::llabs(retryBytes - result.targetBytes) <
                std::llabs(result.fileBytes - result.targetBytes)) {
                if (std::rename(QFile::encodeName(retryFile.path).constData(),
                                QFile::encodeName(outputPath).constData()) != 0)
                    return fail(QStringLiteral("cannot write %1: %2")
                                    .arg(outputPath, QString::fromLocal8Bit(std::strerror(errno))));
                retryFile.path.clear();
                result.fileBytes = retryBytes;
                result.framesWritten = frames;
                result.videoBytes = video;
                used = again.quantizers;
            }
        }
        if (sizeMiss(result) > kSizeTolerance) {
            result.limit = quantizerLimitOf(used, result.fileBytes, result.targetBytes);
            if (result.limit == QuantizerLimit::None && stuck)
                result.limit =
                    result.fileBytes > result.targetBytes ? QuantizerLimit::Maximum : QuantizerLimit::Minimum;
            result.limitQuantizer =
                result.limit == QuantizerLimit::Maximum ? settings.maxQuant[1] : settings.minQuant[1];
        }
        return result;
    }

    result.framesWritten = writer.framesWritten();
    result.videoBytes = writer.payloadBytes();
    if (!writer.finish(&error)) return fail(error);
    result.ok = true;
    return result;
}

}  // namespace enc
