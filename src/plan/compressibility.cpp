#include "plan/compressibility.h"

#include "platform/rounding.h"

namespace enc {

std::optional<double> compressibilityEstimate(const CompressibilityMeasure& measure, std::int64_t width,
                                              std::int64_t height, std::int64_t videoKb) {
    std::int64_t scaled = 0;
    std::int64_t measuredPixels = 0;
    // The prediction is scaled in whole bytes first, then divided as a real.
    if (__builtin_mul_overflow(measure.predictedBytes, width, &scaled) ||
        __builtin_mul_overflow(scaled, height, &scaled) ||
        __builtin_mul_overflow(measure.width, measure.height, &measuredPixels))
        return std::nullopt;
    if (measuredPixels == 0 || scaled <= 0) return std::nullopt;
    const double prediction = static_cast<double>(scaled) / static_cast<double>(measuredPixels);
    const double videoBytes = static_cast<double>(videoKb) * 1024;
    return static_cast<double>(roundHalfEven(videoBytes * 100 / prediction * 100)) / 100;
}

}  // namespace enc
