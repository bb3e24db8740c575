#include "avs/planar.h"

#include <cstring>

namespace avs {

std::vector<std::pair<int, int>> planeSizes(PixelFormat format, int width, int height) {
    switch (format) {
    case PixelFormat::YV12: return {{width, height}, {width / 2, height / 2}, {width / 2, height / 2}};
    case PixelFormat::YUY2: return {{width, height}, {width / 2, height}, {width / 2, height}};
    case PixelFormat::RGB32: return {{width, height}, {width, height}, {width, height}};
    }
    return {};
}

std::vector<PlaneRef> allocatePlanes(const std::vector<std::pair<int, int>>& sizes,
                                     std::shared_ptr<std::uint8_t[]>& owner) {
    std::size_t total = 0;
    std::vector<PlaneRef> planes;
    std::vector<std::size_t> offsets;
    for (auto [w, h] : sizes) {
        PlaneRef p;
        p.width = w;
        p.height = h;
        p.stride = (w + 31) & ~31;
        offsets.push_back(total);
        total += std::size_t(p.stride) * std::size_t(h);
        planes.push_back(p);
    }
    owner = pictureBuffer(total + 64);
    auto base = reinterpret_cast<std::uintptr_t>(owner.get());
    std::uint8_t* aligned = owner.get() + ((64 - base % 64) % 64);
    for (std::size_t i = 0; i < planes.size(); ++i) planes[i].data = aligned + offsets[i];
    return planes;
}

void copyPlane(const PlaneView& src, const PlaneRef& dst) {
    for (int y = 0; y < src.height; ++y) std::memcpy(dst.row(y), src.row(y), std::size_t(src.width));
}

PlanarInput::PlanarInput(FramePtr frame) : frame_(std::move(frame)) {
    const Frame& f = *frame_;
    if (f.format == PixelFormat::YV12) {
        for (int p = 0; p < 3; ++p)
            planes_.push_back(
                {f.data[std::size_t(p)], f.stride[std::size_t(p)], f.rowBytes(p), f.planeHeight(p)});
        return;
    }
    std::vector<PlaneRef> out = allocatePlanes(planeSizes(f.format, f.width, f.height), buffer_);
    for (int y = 0; y < f.height; ++y) {
        const std::uint8_t* s = f.row(0, y);
        if (f.format == PixelFormat::YUY2) {
            std::uint8_t *py = out[0].row(y), *pu = out[1].row(y), *pv = out[2].row(y);
            for (int x = 0; x < f.width / 2; ++x) {
                py[2 * x] = s[4 * x];
                pu[x] = s[4 * x + 1];
                py[2 * x + 1] = s[4 * x + 2];
                pv[x] = s[4 * x + 3];
            }
        } else {
            std::uint8_t *pb = out[0].row(y), *pg = out[1].row(y), *pr = out[2].row(y);
            for (int x = 0; x < f.width; ++x) {
                pb[x] = s[4 * x];
                pg[x] = s[4 * x + 1];
                pr[x] = s[4 * x + 2];
            }
        }
    }
    for (const auto& p : out) planes_.push_back(p);
}

PlanarOutput::PlanarOutput(PixelFormat format, int width, int height)
    : format_(format), width_(width), height_(height) {
    if (format == PixelFormat::YV12) {
        target_ = Frame::create(format, width, height);
        for (int p = 0; p < 3; ++p)
            planes_.push_back({target_->data[std::size_t(p)], target_->stride[std::size_t(p)],
                               target_->rowBytes(p), target_->planeHeight(p)});
        return;
    }
    planes_ = allocatePlanes(planeSizes(format, width, height), buffer_);
}

FramePtr PlanarOutput::finish() {
    if (target_) return target_;
    auto f = Frame::create(format_, width_, height_);
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* d = f->row(0, y);
        if (format_ == PixelFormat::YUY2) {
            const std::uint8_t *py = planes_[0].row(y), *pu = planes_[1].row(y), *pv = planes_[2].row(y);
            for (int x = 0; x < width_ / 2; ++x) {
                d[4 * x] = py[2 * x];
                d[4 * x + 1] = pu[x];
                d[4 * x + 2] = py[2 * x + 1];
                d[4 * x + 3] = pv[x];
            }
        } else {
            const std::uint8_t *pb = planes_[0].row(y), *pg = planes_[1].row(y), *pr = planes_[2].row(y);
            for (int x = 0; x < width_; ++x) {
                d[4 * x] = pb[x];
                d[4 * x + 1] = pg[x];
                d[4 * x + 2] = pr[x];
                d[4 * x + 3] = 255;
            }
        }
    }
    return f;
}

}  // namespace avs
