#pragma once
// Filters work on 8-bit planes. A YV12 frame is used in place; packed YUY2 is split into Y, U, V
// (4:2:2) and RGB32 into B, G, R planes, then packed again.
#include <vector>

#include "avs/clip.h"

namespace avs {

struct PlaneView {
    const std::uint8_t* data = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
    const std::uint8_t* row(int y) const { return data + std::ptrdiff_t(y) * stride; }
};

struct PlaneRef {
    std::uint8_t* data = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
    std::uint8_t* row(int y) const { return data + std::ptrdiff_t(y) * stride; }
    operator PlaneView() const { return {data, stride, width, height}; }
};

// Kind of a plane for filters that treat luma and chroma differently (RGB planes count as luma).
inline bool isChromaPlane(PixelFormat f, int plane) { return f != PixelFormat::RGB32 && plane > 0; }

class PlanarInput {
public:
    explicit PlanarInput(FramePtr frame);
    int count() const { return int(planes_.size()); }
    const PlaneView& plane(int i) const { return planes_[std::size_t(i)]; }

private:
    FramePtr frame_;
    std::shared_ptr<std::uint8_t[]> buffer_;
    std::vector<PlaneView> planes_;
};

class PlanarOutput {
public:
    PlanarOutput(PixelFormat format, int width, int height);
    int count() const { return int(planes_.size()); }
    const PlaneRef& plane(int i) const { return planes_[std::size_t(i)]; }
    FramePtr finish();

private:
    PixelFormat format_;
    int width_, height_;
    MutableFramePtr target_;
    std::shared_ptr<std::uint8_t[]> buffer_;
    std::vector<PlaneRef> planes_;
};

// Sizes of the planes a format splits into.
std::vector<std::pair<int, int>> planeSizes(PixelFormat format, int width, int height);
// Aligned scratch planes of the given sizes (rows padded to 32 bytes).
std::vector<PlaneRef> allocatePlanes(const std::vector<std::pair<int, int>>& sizes,
                                     std::shared_ptr<std::uint8_t[]>& owner);
void copyPlane(const PlaneView& src, const PlaneRef& dst);

}  // namespace avs
