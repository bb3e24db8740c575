#include "avs/splice.h"

#include <algorithm>
#include <cmath>

namespace avs {

namespace {

// More frames than any film has (four days at 25 fps): a splice beyond it is a script error.
constexpr std::int64_t kMostFrames = 10'000'000;
// A splice of up to this many parts is copied into a new one; larger ones are shared as a part,
// so that doubling a splice again and again costs one node a step, not twice the parts.
constexpr std::size_t kCopiedParts = 64;

class SpliceClip : public Clip {
public:
    explicit SpliceClip(const std::vector<ClipPtr>& parts) : Clip(parts.front()->info()) {
        vi_.frames = 0;
        depth_ = 1;
        for (const auto& p : parts) append(p);
    }
    // Adds a part at the end (only while the splice is still private to the evaluator).
    void append(const ClipPtr& p) {
        if (std::int64_t(vi_.frames) + p->info().frames > kMostFrames)
            throw Error("Splice: the result has too many frames");
        starts_.push_back(vi_.frames);
        parts_.push_back(p);
        vi_.frames += p->info().frames;
        depth_ = std::max(depth_, p->depth() + 1);
        checkDepth(depth_);
    }
    const std::vector<ClipPtr>& parts() const { return parts_; }
    void requestCache(int frames) override {
        for (const auto& p : parts_) p->requestCache(frames);
    }
    bool parity(int n) const override {
        auto [part, k] = locate(n);
        return parts_[part]->parity(k);
    }

protected:
    FramePtr render(int n) override {
        auto [part, k] = locate(n);
        return parts_[part]->frame(k);
    }

private:
    std::pair<std::size_t, int> locate(int n) const {
        auto it = std::upper_bound(starts_.begin(), starts_.end(), n);
        std::size_t part = std::size_t(it - starts_.begin()) - 1;
        while (part + 1 < parts_.size() && parts_[part]->info().frames == 0) ++part;
        return {part, n - starts_[part]};
    }
    std::vector<ClipPtr> parts_;
    std::vector<int> starts_;
};

}  // namespace

ClipPtr spliceClips(const ClipPtr& a, const ClipPtr& b, bool) {
    const VideoInfo& x = a->info();
    const VideoInfo& y = b->info();
    if (x.width != y.width || x.height != y.height) throw Error("Splice: Frame sizes don't match");
    if (x.format != y.format) throw Error("Splice: Video formats don't match");
    if (std::fabs(x.fps() - y.fps()) > 0.000001) throw Error("Splice: Video framerate doesn't match");
    const std::int64_t frames = std::int64_t(x.frames) + y.frames;
    if (frames > kMostFrames)
        throw Error("Splice: the result would have " + std::to_string(frames) +
                    " frames, more than any film has");
    auto* left = dynamic_cast<SpliceClip*>(a.get());
    auto* right = dynamic_cast<SpliceClip*>(b.get());
    std::shared_ptr<SpliceClip> result;
    if (left && a.use_count() == 1) {
        // the evaluator's running value of an a+b+c chain: extend it instead of copying
        result = std::static_pointer_cast<SpliceClip>(std::const_pointer_cast<Clip>(a));
    } else {
        const bool copy = left && left->parts().size() <= kCopiedParts;
        result = std::make_shared<SpliceClip>(copy ? left->parts() : std::vector<ClipPtr>{a});
    }
    if (right && right->parts().size() <= kCopiedParts)
        for (const auto& p : right->parts()) result->append(p);
    else
        result->append(b);
    return result;
}

}  // namespace avs
