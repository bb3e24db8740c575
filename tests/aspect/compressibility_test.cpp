// The compressibility estimate: planned video size against the test's prediction per pixel.
#include <gtest/gtest.h>

#include <limits>

#include "plan/compressibility.h"

namespace enc {
namespace {

// The tests compare a planned video size with what the measurement predicts for the planned
// picture, as a percentage. This shared measurement holds the predicted size and the picture it
// was taken at, 640 x 272 = 174080 pixels; the prediction grows in step with the pixel count.
// Figures that cannot be computed must give an empty optional.
const CompressibilityMeasure kMeasured{500000000, 640, 272};

TEST(CompressibilityEstimate, UnchangedPlan) {
    // 700000 x 1024 = 716800000, and that is 143.36 % of 500000000.
    EXPECT_DOUBLE_EQ(*compressibilityEstimate(kMeasured, 640, 272, 700000), 143.36);
}

TEST(CompressibilityEstimate, ScalesWithThePixelCount) {
    const struct {
        std::int64_t w, h, videoKb;
        double estimate;
    } cases[] = {
        {672, 288, 700000, 128.95},  // 716800000 x 100 / (5e8 x 193536 / 174080) x 100
        {672, 272, 700000, 136.53},  // width first, height still the old one
        {640, 272, 350000, 71.68},  {320, 136, 700000, 573.44}, {640, 272, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(*compressibilityEstimate(kMeasured, c.w, c.h, c.videoKb), c.estimate)
            << c.w << "x" << c.h;
}

TEST(CompressibilityEstimate, NoAnswerForImpossibleFigures) {
    EXPECT_FALSE(compressibilityEstimate({500000000, 0, 272}, 640, 272, 700000));
    EXPECT_FALSE(compressibilityEstimate({0, 640, 272}, 640, 272, 700000));
    EXPECT_FALSE(compressibilityEstimate(kMeasured, 0, 272, 700000));
    EXPECT_FALSE(compressibilityEstimate(kMeasured, -640, 272, 700000));
    // Large enough that multiplying by a pixel count, or by itself, leaves the 64-bit range; such
    // input must be refused, not wrapped.
    const auto huge = std::numeric_limits<std::int64_t>::max() / 2;
    EXPECT_FALSE(compressibilityEstimate({huge, 640, 272}, 640, 272, 700000));
    EXPECT_FALSE(compressibilityEstimate({500000000, huge, huge}, 640, 272, 700000));
}

}  // namespace
}  // namespace enc
