#pragma once
// A clip whose frame n a function computes from its input clips (filters without state).
#include <algorithm>
#include <functional>
#include <vector>

#include "avs/clip.h"
#include "avs/pixels.h"

namespace avs {

class FunctionClip : public Clip {
public:
    using Render = std::function<FramePtr(int n)>;
    using Parity = std::function<bool(int n)>;
    FunctionClip(const VideoInfo& vi, std::vector<ClipPtr> inputs, Render render, Parity parity = {})
        : Clip(vi), inputs_(std::move(inputs)), render_(std::move(render)), parity_(std::move(parity)) {
        for (const ClipPtr& c : inputs_) depth_ = std::max(depth_, c->depth() + 1);
        checkDepth(depth_);
        setCacheSize(1);
    }
    bool parity(int n) const override { return parity_ ? parity_(n) : inputs_.front()->parity(n); }

protected:
    FramePtr render(int n) override { return render_(n); }

private:
    std::vector<ClipPtr> inputs_;
    Render render_;
    Parity parity_;
};

inline ClipPtr functionClip(const VideoInfo& vi, std::vector<ClipPtr> inputs, FunctionClip::Render render,
                            FunctionClip::Parity parity = {}) {
    return std::make_shared<FunctionClip>(vi, std::move(inputs), std::move(render), std::move(parity));
}

// An RGB32 clip whose every pixel is PIXEL(source, destination) of C's, 4 bytes each (B, G, R, A).
template <typename PerPixel>
ClipPtr rgb32PixelClip(const ClipPtr& c, PerPixel pixel) {
    const VideoInfo vi = c->info();
    return functionClip(vi, {c}, [c, vi, pixel](int n) {
        FramePtr src = c->frame(n);
        MutableFramePtr out = newFrameLike(vi);
        for (int y = 0; y < vi.height; ++y) {
            const std::uint8_t* s = src->row(0, y);
            std::uint8_t* d = out->row(0, y);
            for (int x = 0; x < vi.width; ++x) pixel(s + 4 * x, d + 4 * x);
        }
        return FramePtr(out);
    });
}

}  // namespace avs
