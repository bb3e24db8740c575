#include <gtest/gtest.h>

#include "source/source_info.h"

namespace enc {
namespace {

TEST(SourceInfo, DurationIsRoundedToWholeSecondsAndSplit) {
    EXPECT_EQ(sourceSecondsFor(135000, 25), 5400);
    EXPECT_EQ(sourceSecondsFor(5, 2), 2) << "2.5 s, ties to even";
    EXPECT_EQ(sourceSecondsFor(7, 2), 4) << "3.5 s";
    EXPECT_EQ(sourceSecondsFor(100, 0), 0);
    const DurationParts d = splitDuration(5400);
    EXPECT_EQ(d.hours, 1);
    EXPECT_EQ(d.minutes, 30);
    EXPECT_EQ(d.seconds, 0);
    const DurationParts e = splitDuration(3 * 3600 + 59);
    EXPECT_EQ(e.hours, 3);
    EXPECT_EQ(e.minutes, 0);
    EXPECT_EQ(e.seconds, 59);
}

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
