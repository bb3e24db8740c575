#pragma once
#include <cstdint>
#include <optional>

namespace enc {

// What the compressibility test measured: the size a whole encode would take at the size of
// the plan then in force.
struct CompressibilityMeasure {
    std::int64_t predictedBytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The planned video size (KB) as a percentage of the measured prediction scaled to WIDTH x
// HEIGHT pixels, to two decimals (ties to even). Empty when the figures admit no answer: no
// pixels measured or asked for, no prediction, or a product beyond 64 bits.
std::optional<double> compressibilityEstimate(const CompressibilityMeasure& measure, std::int64_t width,
                                              std::int64_t height, std::int64_t videoKb);

}  // namespace enc
