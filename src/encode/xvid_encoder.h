#pragma once
// Encodes a clip of YV12 frames with xvidcore into an AVI file, following the codec's stored
// settings (XvidEncodeSettings): single pass, first pass (statistics file), second pass to a
// size or bitrate, zones; or both passes in one call.
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "xvid/xvid_encode_settings.h"

namespace enc {

// One 4:2:0 picture: a Y plane of width x height, then U and V planes of half size each way. It
// either holds its own planes (allocate: rows without padding) or shows another owner's planes
// (show: any row strides), which it keeps alive, so a rendered picture reaches the codec uncopied.
struct Yv12Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> data;  // own planes: Y, then U, then V

    // Own planes of W x H; their bytes are left as they were (the caller writes every one).
    void allocate(int w, int h);
    // The planes of another owner, kept alive by OWNER while this frame shows them.
    void show(int w, int h, const std::array<const uint8_t*, 3>& planes, const std::array<int, 3>& strides,
              std::shared_ptr<const void> owner);

    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
    uint8_t* y() { return data.data(); }
    uint8_t* u() { return data.data() + static_cast<size_t>(width) * height; }
    uint8_t* v() { return u() + static_cast<size_t>(chromaWidth()) * chromaHeight(); }
    const uint8_t* y() const { return data.data(); }
    const uint8_t* u() const { return data.data() + static_cast<size_t>(width) * height; }
    const uint8_t* v() const { return u() + static_cast<size_t>(chromaWidth()) * chromaHeight(); }

    // The plane shown to the codec (0 Y, 1 U, 2 V) and its row stride, whichever form holds it.
    const uint8_t* plane(int i) const;
    int stride(int i) const;

private:
    std::array<const uint8_t*, 3> shown_{};
    std::array<int, 3> shownStrides_{};
    std::shared_ptr<const void> owner_;
};

// The clip to encode (the rendered script). frame() fills OUT with frame N (0-based) at the
// clip's size, or returns false with ERROR set.
struct Yv12FrameSource {
    virtual ~Yv12FrameSource() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int frameCount() const = 0;
    virtual int fpsNum() const = 0;
    virtual int fpsDen() const = 0;
    // Sample (pixel) aspect ratio; 1:1 when the clip has square pixels. The display aspect is
    // width * sarNum : height * sarDen.
    virtual int sarNum() const { return 1; }
    virtual int sarDen() const { return 1; }
    virtual bool frame(int n, Yv12Frame& out, QString& error) = 0;
    // Threads the source keeps busy beside the encoder's own (rendering the frames ahead of the
    // one asked for); the codec leaves them that many of the threads the settings give it.
    virtual int renderThreads() const { return 0; }
};

// The sample aspect ratio that shows a WIDTH x HEIGHT picture at DISPLAY_ASPECT (e.g. 16/9.0),
// reduced to terms below 256 as MPEG-4 stores it; 1:1 when DISPLAY_ASPECT is not positive.
void sampleAspectForDisplay(int width, int height, double displayAspect, int& sarNum, int& sarDen);

struct EncodeProgress {
    int pass = 1;        // 1-based pass of this call
    int passCount = 1;   // passes in this call (2 with twoPass)
    int frame = 0;       // frames done in this pass
    int frameCount = 0;  // frames of the clip
    double fps = 0;      // average frames per second of this pass so far
    bool passFinished = false;
};

struct EncodeOptions {
    bool twoPass = false;  // first pass then second pass, whatever the stored mode says
    // A second pass aiming at a size that misses it by more than kSizeTolerance runs again with
    // the target scaled by the miss, on the same statistics (kMaxCorrectivePasses times at most,
    // while it still misses); the closest file is kept.
    bool correctSize = false;
    // Called at most once per second and once at the end of each pass.
    std::function<void(const EncodeProgress&)> progress;
    // Set to stop. No unfinished file is left behind; an output already complete (the second
    // pass's, when a corrective pass is cancelled) is kept.
    const std::atomic_bool* cancel = nullptr;
    // Relative statistics file names are taken from here (empty: the current folder).
    QString workFolder;
};

// A second pass by size lands within this fraction of its target, or says why not; at most this
// many corrective passes run to get it there.
inline constexpr double kSizeTolerance = 0.01;
inline constexpr int kMaxCorrectivePasses = 2;

// How many frames a pass gave at the quantizer limits.
struct QuantizerUse {
    int frames = 0;
    int atMaximum = 0;
    int atMinimum = 0;
    int64_t bytes = 0;  // of all frames, and of those at each limit
    int64_t bytesAtMaximum = 0;
    int64_t bytesAtMinimum = 0;
};

enum class QuantizerLimit {
    None,
    Maximum,  // the target asks for fewer bits than the largest quantizers give
    Minimum,  // the target asks for more bits than the smallest quantizers give
};

struct EncodeResult {
    bool ok = false;
    bool cancelled = false;
    QString error;
    int64_t framesWritten = 0;  // AVI frames (including empty ones)
    int64_t videoBytes = 0;     // encoded bytes stored in the AVI
    QString statsPath;          // statistics file written or read, if any
    // A second pass by size: the target and the AVI file's size, both in bytes (0 otherwise).
    int64_t targetBytes = 0;
    int64_t fileBytes = 0;
    bool corrected = false;  // the corrective pass ran
    // The file misses the target because the pass sat at a quantizer limit.
    QuantizerLimit limit = QuantizerLimit::None;
    int limitQuantizer = 0;  // the P-frame quantizer of that limit
};

// The limit a pass that missed TARGET_BYTES with FILE_BYTES sat at, judged by how many of its
// frames, or how much of its bytes, were at that limit.
QuantizerLimit quantizerLimitOf(const QuantizerUse& use, int64_t fileBytes, int64_t targetBytes);

// Encodes SOURCE into OUTPUT_PATH (an AVI). A first pass writes its statistics file atomically;
// the AVI appears under OUTPUT_PATH only when complete.
EncodeResult encodeXvidAvi(Yv12FrameSource& source, const XvidEncodeSettings& settings,
                           const QString& outputPath, const EncodeOptions& options = {});

// The statistics file a run reads or writes: the setting's file name inside WORK_FOLDER; empty with
// ERROR when the setting holds no plain file name.
QString statsPathFor(const XvidEncodeSettings& settings, const QString& workFolder, QString* error = nullptr);

// The version of the xvidcore library in use, "major.minor.patch".
QString xvidcoreVersion();

}  // namespace enc
