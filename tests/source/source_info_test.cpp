#include <gtest/gtest.h>

#include "source/source_info.h"

namespace enc {
namespace {

TEST(SourceInfo, PreviewScaleFitsTheBox) {
    EXPECT_DOUBLE_EQ(previewScaleFor(720, 576), 1.56);
    EXPECT_DOUBLE_EQ(previewScaleFor(1920, 1080), 3.19);
    EXPECT_DOUBLE_EQ(previewScaleFor(64, 48), 0.13) << "a small picture is enlarged to fit";
    EXPECT_DOUBLE_EQ(previewScaleFor(5, 3), 1.0) << "no scale of zero";
}

TEST(SourceInfo, AspectOfAnAviSource) {
    EXPECT_DOUBLE_EQ(croppedAspectRatio(720, 576, 0, 0, 0, 0), 1.25);
    EXPECT_DOUBLE_EQ(croppedAspectRatio(352, 288, 0, 0, 0, 0), 1.22);
    EXPECT_DOUBLE_EQ(croppedAspectRatio(640, 480, 0, 0, 0, 0), 1.33);
    EXPECT_DOUBLE_EQ(croppedAspectRatio(720, 576, 8, 8, 72, 74), 1.64);
    EXPECT_DOUBLE_EQ(croppedAspectRatio(10, 10, 6, 6, 0, 0), 0);
}

TEST(SourceInfo, OpenAviScript) {
    EXPECT_EQ(openAviScriptLines("/films/Peli.AVI", {}),
              (QStringList{"AviSource(\"/films/Peli.AVI\",false)", "converttorgb32"}));
    EXPECT_EQ(openAviScriptLines("/films/s.avs", {"AviSource(\"x.avi\")", "Crop(8,8,-8,-8)"}),
              (QStringList{"AviSource(\"x.avi\")", "Crop(8,8,-8,-8)", "Converttorgb32"}));
    EXPECT_EQ(lowerExtension("PELI.D2V"), ".d2v");
    EXPECT_EQ(lowerExtension("noext"), "");
}

}  // namespace
}  // namespace enc

#include "source/preview_geometry.h"

namespace enc {
namespace {

TEST(PreviewGeometry, BoxesSitCentredInThePreviewArea) {
    const struct {
        int w, h;
        double scale;
        int bw, bh, top, left;
    } plain[] = {{720, 576, 1.56, 462, 369, 0, 93},
                 {1920, 1080, 3.19, 602, 339, 15, 24},
                 {352, 288, 0.78, 451, 369, 0, 99}};
    for (const auto& c : plain) {
        const PreviewBox b = plainPreviewBox(c.w, c.h, c.scale);
        EXPECT_EQ(b.width, c.bw) << c.w;
        EXPECT_EQ(b.height, c.bh) << c.w;
        EXPECT_EQ(b.top, c.top) << c.w;
        EXPECT_EQ(b.left, c.left) << c.w;
    }
    const PreviewBox r1 = resultPreviewBox(1.33, 640, 480);
    EXPECT_EQ(r1.width, 491);
    EXPECT_EQ(r1.height, 368);
    EXPECT_EQ(r1.top, 0);
    EXPECT_EQ(r1.left, 79);
    const PreviewBox r2 = resultPreviewBox(1.78, 640, 352);
    EXPECT_EQ(r2.width, 601);
    EXPECT_EQ(r2.height, 331);
    EXPECT_EQ(r2.top, 19);
    EXPECT_EQ(r2.left, 24);
}

TEST(PreviewGeometry, CropBandsOfZeroAreEmpty) {
    const CropBands none = cropBands(462, 369, 1.56, 0, 0, 0, 0);
    EXPECT_EQ(none.top.y2, 0);
    EXPECT_EQ(none.left.x2, 0);
    EXPECT_EQ(none.right.x1, 462);
    EXPECT_EQ(none.bottom.y1, 369);
    const CropBands some = cropBands(462, 369, 1.56, 8, 8, 72, 74);
    EXPECT_EQ(some.top.y2, 46);
    EXPECT_EQ(some.left.x2, 5);
    EXPECT_EQ(some.bottom.y1, 369 - 47);
}

}  // namespace
}  // namespace enc
