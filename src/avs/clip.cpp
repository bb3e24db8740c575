#include "avs/clip.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace avs {

namespace {

// Free picture buffers by size, up to a budget; the rest is given back to the system.
class BufferPool {
public:
    std::uint8_t* take(std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            auto it = free_.find(bytes);
            if (it != free_.end() && !it->second.empty()) {
                std::uint8_t* p = it->second.back();
                it->second.pop_back();
                freeBytes_ -= bytes;
                return p;
            }
        }
        return new std::uint8_t[bytes];
    }
    void give(std::uint8_t* p, std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            if (freeBytes_ + bytes <= kBudget) {
                free_[bytes].push_back(p);
                freeBytes_ += bytes;
                return;
            }
        }
        delete[] p;
    }

private:
    static constexpr std::size_t kBudget = 96u << 20;
    std::mutex mutex_;
    std::unordered_map<std::size_t, std::vector<std::uint8_t*>> free_;
    std::size_t freeBytes_ = 0;
};

// Never destroyed: frames may outlive every other static object.
BufferPool& bufferPool() {
    static BufferPool* pool = new BufferPool;
    return *pool;
}

}  // namespace

std::shared_ptr<std::uint8_t[]> pictureBuffer(std::size_t bytes) {
    std::uint8_t* p = bufferPool().take(bytes);
    try {
        return std::shared_ptr<std::uint8_t[]>(p, [bytes](std::uint8_t* q) { bufferPool().give(q, bytes); });
    } catch (...) {
        delete[] p;
        throw;
    }
}

const char* formatName(PixelFormat format) {
    switch (format) {
    case PixelFormat::YV12: return "YV12";
    case PixelFormat::YUY2: return "YUY2";
    case PixelFormat::RGB32: return "RGB32";
    }
    return "?";
}

std::shared_ptr<Frame> Frame::create(PixelFormat format, int width, int height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        throw Error("Invalid frame size " + std::to_string(width) + "x" + std::to_string(height));
    auto f = std::make_shared<Frame>();
    f->format = format;
    f->width = width;
    f->height = height;
    std::size_t total = 0;
    std::array<std::size_t, 3> offsets{};
    for (int p = 0; p < f->planeCount(); ++p) {
        int pitch = (f->rowBytes(p) + 31) & ~31;
        f->stride[p] = pitch;
        offsets[p] = total;
        total += std::size_t(pitch) * f->planeHeight(p);
    }
    f->storage = pictureBuffer(total + 64);
    auto base = reinterpret_cast<std::uintptr_t>(f->storage.get());
    std::uint8_t* aligned = f->storage.get() + ((64 - base % 64) % 64);  // zimg wants aligned rows
    for (int p = 0; p < f->planeCount(); ++p) f->data[p] = aligned + offsets[p];
    return f;
}

int Frame::rowBytes(int plane) const {
    switch (format) {
    case PixelFormat::YV12: return plane == 0 ? width : width / 2;
    case PixelFormat::YUY2: return width * 2;
    case PixelFormat::RGB32: return width * 4;
    }
    return 0;
}

int Frame::planeHeight(int plane) const {
    return format == PixelFormat::YV12 && plane > 0 ? height / 2 : height;
}

void setRate(VideoInfo& vi, std::uint64_t num, std::uint64_t den) {
    if (num == 0 || den == 0) {
        vi.fpsNum = 0;
        vi.fpsDen = 1;
        return;
    }
    std::uint64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
    while (num > 0xFFFFFFFFull || den > 0xFFFFFFFFull) {
        num = (num + 1) / 2;
        den = (den + 1) / 2;
    }
    vi.fpsNum = std::uint32_t(std::max<std::uint64_t>(num, 1));
    vi.fpsDen = std::uint32_t(std::max<std::uint64_t>(den, 1));
}

FramePtr Clip::frame(int n) {
    if (vi_.frames <= 0) throw Error("The clip has no frames");
    n = std::clamp(n, 0, vi_.frames - 1);
    for (std::size_t i = 0; i < cache_.size(); ++i) {
        if (cache_[i].first == n) {
            FramePtr f = cache_[i].second;
            if (i + 1 != cache_.size()) {
                cache_.erase(cache_.begin() + std::ptrdiff_t(i));
                cache_.emplace_back(n, f);
            }
            return f;
        }
    }
    FramePtr f;
    try {
        f = render(n);
    } catch (const std::bad_alloc&) {
        throw Error("Out of memory while rendering frame " + std::to_string(n));
    }
    if (!f) throw Error("A filter returned no frame");
    if (cacheSize_ > 0) {
        if (int(cache_.size()) >= cacheSize_) cache_.erase(cache_.begin());
        cache_.emplace_back(n, f);
    }
    return f;
}

void Clip::requestCache(int frames) { cacheSize_ = std::max(cacheSize_, std::min(frames, 16)); }

bool Clip::parity(int) const { return false; }

void checkDepth(int depth) {
    if (depth > kMaxClipDepth)
        throw Error("The filter chain is too long (more than " + std::to_string(kMaxClipDepth) + " filters)");
}

FilterClip::FilterClip(ClipPtr child, const VideoInfo& vi) : Clip(vi), child_(std::move(child)) {
    depth_ = child_->depth() + 1;
    checkDepth(depth_);
}

}  // namespace avs
