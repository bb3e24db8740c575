#pragma once
// Small pixel helpers shared by the filters.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "avs/clip.h"

// Inner pixel loops are written to be vectorised; GCC does that at -O3 only.
#if defined(__GNUC__) && !defined(__clang__)
#define AVS_VECTORIZE __attribute__((optimize("O3")))
#else
#define AVS_VECTORIZE
#endif

// Row kernels of the per-pixel filters: built twice, for AVX2 (16 pixels of 16 bits a step) and for
// the baseline, and the processor picks one when the program starts.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && defined(__linux__)
#define AVS_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define AVS_KERNEL
#endif

namespace avs {

inline std::uint8_t clampByte(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }

// Rec.601 limited range, the AviSynth 2.5 default.
struct Yuv {
    int y, u, v;
};
inline Yuv rgbToYuv601(int r, int g, int b) {
    int y = (int)std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0);
    int u = (int)std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
    int v = (int)std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
    return {std::clamp(y, 0, 255), std::clamp(u, 0, 255), std::clamp(v, 0, 255)};
}

// Copies the visible bytes of every plane of SRC into DST (same format and size).
inline void copyFrame(const Frame& src, Frame& dst) {
    for (int p = 0; p < src.planeCount(); ++p)
        for (int y = 0; y < src.planeHeight(p); ++y)
            std::memcpy(dst.row(p, y), src.row(p, y), std::size_t(src.rowBytes(p)));
}

inline MutableFramePtr newFrameLike(const VideoInfo& vi) {
    return Frame::create(vi.format, vi.width, vi.height);
}

// Luma of a pixel for any format (RGB32: Rec.601 luma).
inline int lumaAt(const Frame& f, int x, int y) {
    const std::uint8_t* r = f.row(0, y);
    switch (f.format) {
    case PixelFormat::YV12: return r[x];
    case PixelFormat::YUY2: return r[2 * x];
    case PixelFormat::RGB32: return rgbToYuv601(r[4 * x + 2], r[4 * x + 1], r[4 * x]).y;
    }
    return 0;
}

}  // namespace avs
