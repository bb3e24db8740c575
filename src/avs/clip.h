#pragma once
// Frames and clips of the script engine: immutable, reference-counted pictures and a lazy graph of
// clip nodes that render frame n on request (pull model, frame-exact random access).
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace avs {

// Any failure while building or rendering a clip. The evaluator adds file and line.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

enum class PixelFormat { YV12, YUY2, RGB32 };
const char* formatName(PixelFormat format);

// One picture. YV12: planes Y, U, V (chroma at half width and height). YUY2: one packed plane
// (Y0 U Y1 V). RGB32: one packed top-down plane of B, G, R, A bytes.
// Frames handed out by clips are never written again; views (crop, fields) share the storage.
struct Frame {
    PixelFormat format = PixelFormat::YV12;
    int width = 0;
    int height = 0;
    std::array<std::uint8_t*, 3> data{};
    std::array<int, 3> stride{};
    std::shared_ptr<std::uint8_t[]> storage;

    static std::shared_ptr<Frame> create(PixelFormat format, int width, int height);
    int planeCount() const { return format == PixelFormat::YV12 ? 3 : 1; }
    int rowBytes(int plane) const;  // bytes of one row of the plane
    int planeHeight(int plane) const;
    std::uint8_t* row(int plane, int y) const { return data[plane] + std::ptrdiff_t(y) * stride[plane]; }
};
using FramePtr = std::shared_ptr<const Frame>;

// Picture memory of BYTES bytes, taken from the buffers of frames no longer used when one of that
// size is free (rendering makes frames of a few sizes over and over; fresh memory would be zeroed
// page by page by the system each time). The buffer goes back when its last owner lets go.
std::shared_ptr<std::uint8_t[]> pictureBuffer(std::size_t bytes);
using MutableFramePtr = std::shared_ptr<Frame>;

struct VideoInfo {
    int width = 0;
    int height = 0;
    int frames = 0;
    std::uint32_t fpsNum = 25;
    std::uint32_t fpsDen = 1;
    PixelFormat format = PixelFormat::YV12;
    bool fieldBased = false;
    double fps() const { return fpsDen ? double(fpsNum) / fpsDen : 0.0; }
};

// Reduces a rational rate; keeps it within 32 bits like AviSynth's rate arithmetic.
void setRate(VideoInfo& vi, std::uint64_t num, std::uint64_t den);

class Clip {
public:
    explicit Clip(const VideoInfo& vi) : vi_(vi) {}
    virtual ~Clip() = default;
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    const VideoInfo& info() const { return vi_; }
    // Frame n of the clip; n is clamped to [0, frames-1] like AviSynth's cache does, so a
    // filter asking a neighbour beyond the ends gets the first or last frame. Throws avs::Error.
    FramePtr frame(int n);
    // True when frame n is top field first (or, on a field-based clip, is a top field).
    virtual bool parity(int n) const;
    // A consumer will ask for up to FRAMES neighbouring frames: keep that many rendered frames
    // (nodes that only pick or view frames pass the request on to their inputs).
    virtual void requestCache(int frames);
    // Length of the longest chain of nodes below this one (bounded to keep rendering's
    // recursion shallow).
    int depth() const { return depth_; }

protected:
    virtual FramePtr render(int n) = 0;
    void setCacheSize(int frames) { cacheSize_ = frames; }
    VideoInfo vi_;
    int depth_ = 1;

private:
    int cacheSize_ = 0;
    std::vector<std::pair<int, FramePtr>> cache_;  // most recent last
};
using ClipPtr = std::shared_ptr<Clip>;

// A filter with one input clip: takes parity and depth from it.
class FilterClip : public Clip {
public:
    FilterClip(ClipPtr child, const VideoInfo& vi);
    bool parity(int n) const override { return child_->parity(n); }
    const ClipPtr& child() const { return child_; }

protected:
    ClipPtr child_;
};

// The deepest filter chain a script may build.
constexpr int kMaxClipDepth = 1000;
void checkDepth(int depth);

}  // namespace avs
