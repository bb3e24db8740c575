#pragma once
// Helpers for tests of the script engine.
#include <cstring>

#include "avs/avs.h"

namespace enc::test {

// Whether two frames have the same format, size and bytes in every plane.
inline bool samePixels(const avs::FramePtr& a, const avs::FramePtr& b) {
    if (a->format != b->format || a->width != b->width || a->height != b->height) return false;
    for (int p = 0; p < a->planeCount(); ++p)
        for (int y = 0; y < a->planeHeight(p); ++y)
            if (std::memcmp(a->row(p, y), b->row(p, y), std::size_t(a->rowBytes(p))) != 0) return false;
    return true;
}

}  // namespace enc::test
