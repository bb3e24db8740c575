// Source aspect ratio of a .d2v film from its frame shape, height and vertical crop.
#include <gtest/gtest.h>

#include "plan/aspect.h"

using enc::FrameShape;

TEST(D2vSourceAspect, SnapsUpToTheAspectTable) {
    const struct {
        FrameShape shape;
        int height, top, bottom;
        double expected;
    } cases[] = {
        {FrameShape::SixteenNine, 576, 0, 0, 1.81},      // 1024 / 576 = 1.78
        {FrameShape::SixteenNine, 576, 72, 72, 2.50},    // 1024 / 432 = 2.37
        {FrameShape::FourThree, 576, 0, 0, 1.33},        // 768 / 576, equal to the first entry
        {FrameShape::SixteenNine, 576, 70, 70, 2.35},    // 1024 / 436 = 2.349 shows as 2.35: equal counts
        {FrameShape::SixteenNine, 576, 150, 150, 2.66},  // 3.71: beyond the table
        {FrameShape::SixteenNine, 480, 0, 0, 1.81},      // round(853.33) / 480 = 1.777
        {FrameShape::FourThree, 480, 0, 0, 1.33},
        {FrameShape::FourThree, 576, 40, 40, 1.60},  // 768 / 496 = 1.548 shows as 1.55
        {FrameShape::SixteenNine, 288, 0, 0, 1.81},
    };
    for (const auto& c : cases) {
        const auto a = enc::d2vSourceAspect(c.shape, c.height, c.top, c.bottom);
        ASSERT_TRUE(a);
        EXPECT_DOUBLE_EQ(*a, c.expected) << c.height << " crop " << c.top << "+" << c.bottom;
    }
}

TEST(D2vSourceAspect, NoLinesLeftGivesNothing) {
    EXPECT_FALSE(enc::d2vSourceAspect(FrameShape::SixteenNine, 576, 300, 276));
    EXPECT_FALSE(enc::d2vSourceAspect(FrameShape::FourThree, 0, 0, 0));
}
