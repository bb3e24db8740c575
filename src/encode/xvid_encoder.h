#pragma once
// Encodes a clip of YV12 frames with xvidcore into an AVI file, following the codec's stored
// settings (XvidEncodeSettings): single pass, first pass (statistics file), second pass to a
// size or bitrate, zones; or both passes in one call.
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "xvid/xvid_settings_map.h"

namespace enc {

// One 4:2:0 picture: a Y plane of width x height, then U and V planes of half size each way.
struct Yv12Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> data;  // Y, then U, then V; rows without padding

    void allocate(int w, int h);
    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
    uint8_t* y() { return data.data(); }
    uint8_t* u() { return data.data() + static_cast<size_t>(width) * height; }
    uint8_t* v() { return u() + static_cast<size_t>(chromaWidth()) * chromaHeight(); }
    const uint8_t* y() const { return data.data(); }
    const uint8_t* u() const { return data.data() + static_cast<size_t>(width) * height; }
    const uint8_t* v() const { return u() + static_cast<size_t>(chromaWidth()) * chromaHeight(); }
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
    // Called at most once per second and once at the end of each pass.
    std::function<void(const EncodeProgress&)> progress;
    const std::atomic_bool* cancel = nullptr;  // set to stop; no output file is left behind
    // Relative statistics file names are taken from here (empty: the current folder).
    QString workFolder;
};

struct EncodeResult {
    bool ok = false;
    bool cancelled = false;
    QString error;
    int64_t framesWritten = 0;  // AVI frames (including empty ones)
    int64_t videoBytes = 0;     // encoded bytes stored in the AVI
    QString statsPath;          // statistics file written or read, if any
};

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
