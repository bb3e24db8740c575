// Filters that only select frames or cut pictures: Crop, Trim, SelectRangeEvery, SelectEvery /
// SelectOdd / SelectEven, SeparateFields, the Assume* flags and monitorfilter. Frames are shared or
// viewed, never copied.
#include <algorithm>

#include "avs/environment.h"
#include "avs/filters.h"

namespace avs {

namespace {

class CropClip : public FilterClip {
public:
    void requestCache(int frames) override { child_->requestCache(frames); }
    CropClip(ClipPtr child, const VideoInfo& vi, int left, int top)
        : FilterClip(std::move(child), vi), left_(left), top_(top) {}

protected:
    FramePtr render(int n) override {
        FramePtr src = child_->frame(n);
        auto f = std::make_shared<Frame>(*src);
        f->width = vi_.width;
        f->height = vi_.height;
        switch (src->format) {
        case PixelFormat::YV12:
            f->data[0] += std::ptrdiff_t(top_) * src->stride[0] + left_;
            for (int p = 1; p < 3; ++p)
                f->data[std::size_t(p)] += std::ptrdiff_t(top_ / 2) * src->stride[std::size_t(p)] + left_ / 2;
            break;
        case PixelFormat::YUY2: f->data[0] += std::ptrdiff_t(top_) * src->stride[0] + 2 * left_; break;
        case PixelFormat::RGB32: f->data[0] += std::ptrdiff_t(top_) * src->stride[0] + 4 * left_; break;
        }
        return f;
    }

private:
    int left_, top_;
};

class IndexMapClip : public FilterClip {
public:
    void requestCache(int frames) override { child_->requestCache(frames); }
    IndexMapClip(ClipPtr child, const VideoInfo& vi, std::function<int(int)> map)
        : FilterClip(std::move(child), vi), map_(std::move(map)) {}
    bool parity(int n) const override {
        n = std::clamp(n, 0, std::max(0, vi_.frames - 1));
        return child_->parity(std::clamp(map_(n), 0, std::max(0, child_->info().frames - 1)));
    }

protected:
    FramePtr render(int n) override { return child_->frame(map_(n)); }

private:
    std::function<int(int)> map_;
};

class SeparateFieldsClip : public FilterClip {
public:
    void requestCache(int frames) override { child_->requestCache(frames); }
    explicit SeparateFieldsClip(ClipPtr child, const VideoInfo& vi) : FilterClip(std::move(child), vi) {}
    bool parity(int n) const override { return child_->parity(n / 2) != bool(n & 1); }

protected:
    FramePtr render(int n) override {
        FramePtr src = child_->frame(n / 2);
        bool top = parity(n);
        auto f = std::make_shared<Frame>(*src);
        f->height = src->height / 2;
        for (int p = 0; p < src->planeCount(); ++p) {
            if (!top) f->data[std::size_t(p)] += src->stride[std::size_t(p)];
            f->stride[std::size_t(p)] = src->stride[std::size_t(p)] * 2;
        }
        return f;
    }
};

class ParityClip : public FilterClip {
public:
    void requestCache(int frames) override { child_->requestCache(frames); }
    ParityClip(ClipPtr child, const VideoInfo& vi, int mode)
        : FilterClip(std::move(child), vi), mode_(mode) {}
    // mode 1: top field first; 0: bottom first. On field-based clips AviSynth alternates.
    bool parity(int n) const override { return vi_.fieldBased ? bool((n & 1) ^ mode_) : bool(mode_); }

protected:
    FramePtr render(int n) override { return child_->frame(n); }

private:
    int mode_;
};

Value crop(CallArgs& a) {
    const ClipPtr& c = a.clip(0);
    VideoInfo vi = c->info();
    std::int64_t left = a[1].asInt(), top = a[2].asInt(), width = a[3].asInt(), height = a[4].asInt();
    if (left < 0 || top < 0) throw Error("Crop: Top and Left must be more than 0");
    if (width <= 0) width = vi.width - left + width;
    if (height <= 0) height = vi.height - top + height;
    if (width <= 0) throw Error("Crop: Destination width is 0 or less.");
    if (height <= 0) throw Error("Crop: Destination height is 0 or less.");
    if (left + width > vi.width || top + height > vi.height)
        throw Error("Crop: you cannot use crop to enlarge or 'shift' a clip");
    if (vi.format == PixelFormat::YV12) {
        if (left & 1) throw Error("Crop: YV12 images can only be cropped by even numbers (left side).");
        if (width & 1) throw Error("Crop: YV12 images can only be cropped by even numbers (right side).");
        if (top & 1) throw Error("Crop: YV12 images can only be cropped by even numbers (top).");
        if (height & 1) throw Error("Crop: YV12 images can only be cropped by even numbers (bottom).");
    } else if (vi.format == PixelFormat::YUY2) {
        if (left & 1) throw Error("Crop: YUY2 images can only be cropped by even numbers (left side).");
        if (width & 1) throw Error("Crop: YUY2 images can only be cropped by even numbers (right side).");
    }
    if (left == 0 && top == 0 && width == vi.width && height == vi.height) return Value(c);
    vi.width = int(width);
    vi.height = int(height);
    return Value(ClipPtr(std::make_shared<CropClip>(c, vi, int(left), int(top))));
}

Value trim(CallArgs& a) {
    const ClipPtr& c = a.clip(0);
    VideoInfo vi = c->info();
    int n = vi.frames;
    if (n <= 0) throw Error("Trim: the clip has no frames");
    std::int64_t first = std::clamp(a[1].asInt(), 0, n - 1);
    std::int64_t last = a[2].asInt();
    if (last == 0)
        last = n - 1;
    else if (last < 0)
        last = first - last - 1;
    last = std::clamp<std::int64_t>(last, first, n - 1);
    vi.frames = int(last - first + 1);
    int offset = int(first);
    return Value(ClipPtr(std::make_shared<IndexMapClip>(c, vi, [offset](int k) { return k + offset; })));
}

Value selectRangeEvery(CallArgs& a) {
    ClipPtr c = a.clip(0);
    int every = a.getInt(1, 1500), length = a.getInt(2, 50), offset = a.getInt(3, 0);
    VideoInfo vi = c->info();
    int n = vi.frames;
    offset = std::clamp(offset, 0, std::max(0, n - 1));
    n -= offset;
    every = std::clamp(every, 1, std::max(1, n));
    length = std::clamp(length, 1, every);
    vi.frames = (n / every) * length + std::min(n % every, length);
    return Value(ClipPtr(std::make_shared<IndexMapClip>(
        c, vi, [every, length, offset](int k) { return offset + (k / length) * every + (k % length); })));
}

ClipPtr selectEvery(const ClipPtr& c, int every, std::vector<int> offsets, const std::string& name) {
    if (every <= 0) throw Error(name + ": the interval must be positive");
    if (offsets.empty()) throw Error(name + ": no frame offset given");
    VideoInfo vi = c->info();
    std::int64_t n = vi.frames;
    std::int64_t m = std::int64_t(offsets.size());
    std::int64_t count;
    if (m == 1) {
        count = (n - 1 - offsets[0]) / every + 1;
    } else {
        std::int64_t whole = n / every, rest = n % every;
        count = whole * m + std::count_if(offsets.begin(), offsets.end(), [rest](int o) { return o < rest; });
    }
    vi.frames = int(std::clamp<std::int64_t>(count, 0, 0x7FFFFFFF));
    setRate(vi, std::uint64_t(vi.fpsNum) * std::uint64_t(m), std::uint64_t(vi.fpsDen) * std::uint64_t(every));
    return std::make_shared<IndexMapClip>(c, vi, [every, offsets, m](int k) {
        std::int64_t source = (k / m) * std::int64_t(every) + offsets[std::size_t(k % m)];
        return int(std::clamp<std::int64_t>(source, 0, 0x7FFFFFFF));
    });
}

}  // namespace

ClipPtr separateFields(const ClipPtr& c) {
    VideoInfo vi = c->info();
    if (vi.fieldBased)
        throw Error(
            "SeparateFields: SeparateFields should be applied on frame-based material: use "
            "AssumeFrameBased() beforehand");
    if (vi.height & 1) throw Error("SeparateFields: height must be even");
    if (vi.format == PixelFormat::YV12 && vi.height % 4)
        throw Error("SeparateFields: YV12 height must be multiple of 4");
    vi.height /= 2;
    if (vi.frames > 0x3FFFFFFF) throw Error("SeparateFields: too many frames");
    vi.frames *= 2;
    setRate(vi, std::uint64_t(vi.fpsNum) * 2, vi.fpsDen);
    vi.fieldBased = true;
    return std::make_shared<SeparateFieldsClip>(c, vi);
}

void registerFilterFunctions(Environment& env) {
    env.addFunction("Crop", "ciiii[align]b", crop);
    env.addFunction("CropBottom", "ci[align]b", [](CallArgs& a) {
        const ClipPtr& c = a.clip(0);
        std::vector<Value> v{a[0],
                             Value(std::int32_t(0)),
                             Value(std::int32_t(0)),
                             Value(std::int32_t(c->info().width)),
                             Value(std::int32_t(c->info().height - a[1].asInt())),
                             Value()};
        CallArgs args(a.env(), "Crop", std::move(v));
        return crop(args);
    });
    env.addFunction("Trim", "cii[pad]b", trim);
    env.addFunction("SelectRangeEvery", "c[every]i[length]i[offset]i[audio]b", selectRangeEvery);
    env.addFunction("SelectEvery", "cii+", [](CallArgs& a) {
        std::vector<int> offsets;
        for (const Value& v : a[2].asArray()) offsets.push_back(v.asInt());
        return Value(selectEvery(a.clip(0), a[1].asInt(), offsets, "SelectEvery"));
    });
    env.addFunction("SelectOdd", "c",
                    [](CallArgs& a) { return Value(selectEvery(a.clip(0), 2, {1}, "SelectOdd")); });
    env.addFunction("SelectEven", "c",
                    [](CallArgs& a) { return Value(selectEvery(a.clip(0), 2, {0}, "SelectEven")); });
    env.addFunction("SeparateFields", "c", [](CallArgs& a) { return Value(separateFields(a.clip(0))); });
    env.addFunction("AssumeTFF", "c", [](CallArgs& a) {
        return Value(ClipPtr(std::make_shared<ParityClip>(a.clip(0), a.clip(0)->info(), 1)));
    });
    env.addFunction("AssumeBFF", "c", [](CallArgs& a) {
        return Value(ClipPtr(std::make_shared<ParityClip>(a.clip(0), a.clip(0)->info(), 0)));
    });
    env.addFunction("AssumeFrameBased", "c", [](CallArgs& a) {
        VideoInfo vi = a.clip(0)->info();
        vi.fieldBased = false;
        return Value(ClipPtr(std::make_shared<ParityClip>(a.clip(0), vi, 0)));
    });
    env.addFunction("AssumeFieldBased", "c", [](CallArgs& a) {
        VideoInfo vi = a.clip(0)->info();
        vi.fieldBased = true;
        return Value(ClipPtr(std::make_shared<ParityClip>(a.clip(0), vi, 0)));
    });
    env.addFunction("AlignedSplice", "cc+", [](CallArgs& a) {
        ClipPtr r = a.clip(0);
        for (const Value& v : a[1].asArray()) r = spliceClips(r, v.asClip(), true);
        return Value(r);
    });
    env.addFunction("UnalignedSplice", "cc+", [](CallArgs& a) {
        ClipPtr r = a.clip(0);
        for (const Value& v : a[1].asArray()) r = spliceClips(r, v.asClip(), false);
        return Value(r);
    });
    // AvsMon's monitor only shows the frames in its own window: a pass-through here.
    env.addFunction("monitorfilter", "c", [](CallArgs& a) { return a[0]; });
    registerPixelFilters(env);
    registerConvertFunctions(env);
}

}  // namespace avs
