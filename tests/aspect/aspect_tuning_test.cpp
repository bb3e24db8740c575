// The advanced aspect figures, the error and its colour, modulo stepping.
#include <gtest/gtest.h>

#include "plan/aspect_tuning.h"
#include "platform/numbers.h"

namespace enc {
namespace {

// These tests feed small frame descriptions and number pairs to the aspect functions and compare
// the answers with figures fixed to three decimals. This helper builds the shared starting point,
// a 720 x 576 picture at 25 fps in 16:9, and each test that needs something else changes its own
// copy before calling advancedData. The later tests check the error percentage, its colour and the
// modulo steps on their own, with no state shared between tests. Impossible input is expected to
// give an empty optional instead of a number.
SourceFrame pal169(int cropTop = 0, int cropBottom = 0) {
    SourceFrame f;
    f.width = 720;
    f.height = 576;
    f.cropTop = cropTop;
    f.cropBottom = cropBottom;
    f.shape = FrameShape::SixteenNine;
    f.fps = 25;
    return f;
}

TEST(AdvancedData, PalWideFrameCroppedToScope) {
    const auto d = advancedData(pal169(72, 72));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->originalAspectText, "1.777 (16:9)");
    EXPECT_DOUBLE_EQ(d->originalPixelAspect, 1.459);
    // 16/9 x 576 / 432 = 2.37037, so 2.37. The sum starts from the full ratio: the shortened 1.777
    // of the text would end at 2.369.
    EXPECT_DOUBLE_EQ(d->exactAspect, 2.37);
    EXPECT_EQ(d->croppedWidth, 720);
    EXPECT_EQ(d->croppedHeight, 432);
    // The pixel shape goes through the cropped size: 1.459 x 720 / 432 = 2.43167.
    EXPECT_DOUBLE_EQ(d->usedPixelAspect, 2.432);
}

// The 25.001 row shows that a rate just off 25 already takes the pixel shape of the other rates,
// so the match on 25 is a narrow one.
TEST(AdvancedData, PixelShapeByFrameShapeAndRate) {
    const struct {
        FrameShape shape;
        double fps;
        double pixel;
        const char* text;
    } cases[] = {
        {FrameShape::FourThree, 25, 1.094, "1.333 (4:3)"},
        {FrameShape::FourThree, 29.97, 0.911, "1.333 (4:3)"},
        {FrameShape::FourThree, 25.001, 0.911, "1.333 (4:3)"},
        {FrameShape::SixteenNine, 25, 1.459, "1.777 (16:9)"},
        {FrameShape::SixteenNine, 23.976, 1.215, "1.777 (16:9)"},
    };
    for (const auto& c : cases) {
        SourceFrame f = pal169();
        f.shape = c.shape;
        f.fps = c.fps;
        const auto d = advancedData(f);
        ASSERT_TRUE(d);
        EXPECT_DOUBLE_EQ(d->originalPixelAspect, c.pixel) << c.fps;
        EXPECT_EQ(d->originalAspectText, c.text);
    }
}

TEST(AdvancedData, FourThreeFrameUncropped) {
    SourceFrame f = pal169();
    f.shape = FrameShape::FourThree;
    const auto d = advancedData(f);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->exactAspect, 1.333);
    EXPECT_DOUBLE_EQ(d->usedPixelAspect, 1.368);  // 1.094 x 720 / 576 = 1.3675
}

// The exact aspect follows the height crop alone, so 8 pixels off each side leave it at 2.37.
TEST(AdvancedData, HorizontalCropNarrowsOnlyThePixelShape) {
    SourceFrame f = pal169(72, 72);
    f.cropLeft = 8;
    f.cropRight = 8;
    const auto d = advancedData(f);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->exactAspect, 2.37);
    EXPECT_DOUBLE_EQ(d->usedPixelAspect, 2.378);  // 1.459 x 704 / 432 = 2.37763
}

// Cropping 288 + 288 lines uses up all 576, and a left crop of 720 uses up the whole width. Either
// would leave a zero side to divide by, as could a frame whose fields were never set.
TEST(AdvancedData, NoPictureLeftGivesNothing) {
    EXPECT_FALSE(advancedData(pal169(288, 288)));
    SourceFrame empty;
    EXPECT_FALSE(advancedData(empty));
    SourceFrame sideways = pal169();
    sideways.cropLeft = 720;
    EXPECT_FALSE(advancedData(sideways));
}

TEST(AdvancedData, PixelCountText) {
    EXPECT_EQ(pixelCountText(720, 576), "414720    (720 x 576)");
    EXPECT_EQ(pixelCountText(720, 432), "311040    (720 x 432)");
}

// The error is (target - ratio) / target x 100, negative when the picture is too wide. For 640 x
// 256 that is (2.432 - 2.5) / 2.432 = -2.796. The ratio is rounded to three decimals first: 640 x
// 272 counts as 2.353 and gives 3.248, where the unrounded ratio would give 3.251.
TEST(AspectError, WorkedExampleAndSigns) {
    const struct {
        double target;
        int w, h;
        double error;
    } cases[] = {
        {2.432, 640, 256, -2.796},                                                   // wider than the target
        {2.432, 608, 256, 2.344},                                                    // narrower
        {2.432, 640, 272, 3.248},  {2.432, 672, 272, -1.604}, {2.432, 608, 250, 0},  // exactly the target
        {2.0, 97, 50, 3.0},                                                          // 1.94
    };
    for (const auto& c : cases) {
        const auto e = aspectErrorPercent(c.target, c.w, c.h);
        ASSERT_TRUE(e);
        EXPECT_DOUBLE_EQ(*e, c.error) << c.w << "x" << c.h;
    }
    EXPECT_FALSE(aspectErrorPercent(2.432, 640, 0));
    EXPECT_FALSE(aspectErrorPercent(0, 640, 256));
}

// Black needs an error of exactly 0. Green reaches up to and including 3 on both sides, which is
// why the error has to be rounded before it is coloured.
TEST(AspectError, ColourBands) {
    const struct {
        double error;
        ErrorColour colour;
    } cases[] = {
        {0, ErrorColour::Black},      {3.0, ErrorColour::Green},  {-3.0, ErrorColour::Green},
        {3.001, ErrorColour::Red},    {-3.001, ErrorColour::Red}, {0.001, ErrorColour::Green},
        {-2.796, ErrorColour::Green}, {42, ErrorColour::Red},
    };
    for (const auto& c : cases) EXPECT_EQ(errorColour(c.error), c.colour) << c.error;
}

TEST(Ratios, ThreeDecimalsTiesToEven) {
    EXPECT_DOUBLE_EQ(*ratio3(640, 256), 2.5);
    EXPECT_DOUBLE_EQ(*ratio3(640, 272), 2.353);
    EXPECT_DOUBLE_EQ(*ratio3(1, 3), 0.333);
    EXPECT_FALSE(ratio3(640, 0));
    // 0.0625 is the row that tells the rounding rules apart, since rounding halves up would give
    // 0.063.
    EXPECT_DOUBLE_EQ(round3(0.0625), 0.062);  // exact half: to the even neighbour
    EXPECT_DOUBLE_EQ(round3(0.0635), 0.064);
    EXPECT_DOUBLE_EQ(round3(-2.7960526), -2.796);
}

TEST(Modulos, ItemsAndHeightSteps) {
    const int expected[] = {2, 4, 8, 16, 32};
    // Comparing the optional itself keeps an empty result a plain test failure, with nothing
    // dereferenced.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(moduloForIndex(i), expected[i]);
    EXPECT_FALSE(moduloForIndex(-1));
    EXPECT_FALSE(moduloForIndex(5));
    EXPECT_EQ(*moduloForIndex(kWidthModuloDefaultIndex), 32);
    EXPECT_EQ(*moduloForIndex(kHeightModuloDefaultIndex), 16);
    // The flag picks the direction: 256 + 16 = 272 when true, 272 - 8 = 264 when false.
    EXPECT_EQ(heightAfterWidthStep(256, 16, true), 272);
    EXPECT_EQ(heightAfterWidthStep(272, 8, false), 264);
}

}  // namespace
}  // namespace enc
