// Functions hand-edited scripts use: Value, Eval, Weave, AssumeFPS, Subtitle, Info.
#include <gtest/gtest.h>

#include <cstring>

#include "avs/avs.h"

namespace {

avs::OpenResult open(const std::string& script) { return avs::openScriptText(script, ".", "f.avs", {false}); }

const std::string kPal = "TestPattern(720, 576, 50, \"YV12\", 25, 1, true)\n";

bool samePixels(const avs::FramePtr& a, const avs::FramePtr& b) {
    if (a->format != b->format || a->width != b->width || a->height != b->height) return false;
    for (int p = 0; p < a->planeCount(); ++p)
        for (int y = 0; y < a->planeHeight(p); ++y)
            if (std::memcmp(a->row(p, y), b->row(p, y), std::size_t(a->rowBytes(p))) != 0) return false;
    return true;
}

TEST(ScriptFunctions, ValueAndEvalComputeInTheScript) {
    // Eval sees and sets the script's variables; Value reads a number from text.
    const avs::OpenResult r =
        open(kPal + "n = Int(Value(\"12.5\") * 2)\nEval(\"m = n + 1\")\nTrim(0, m - 1)\n");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.script->info().frames, 26);
    const avs::OpenResult clip = open(kPal + "Eval(\"Crop(8,0,-8,0)\")\n");
    ASSERT_TRUE(clip.ok()) << clip.error;
    EXPECT_EQ(clip.script->info().width, 704);
    const avs::OpenResult bad = open(kPal + "Eval(\"Crop(\")\n");
    EXPECT_FALSE(bad.ok());
}

TEST(ScriptFunctions, WeaveUndoesSeparateFields) {
    for (const char* order : {"AssumeTFF()", "AssumeBFF()"}) {
        const avs::OpenResult plain = open(kPal + order + "\n");
        const avs::OpenResult woven = open(kPal + order + "\nSeparateFields()\nWeave()\n");
        ASSERT_TRUE(woven.ok()) << woven.error;
        const avs::VideoInfo& vi = woven.script->info();
        EXPECT_EQ(vi.height, 576);
        EXPECT_EQ(vi.frames, 50);
        EXPECT_EQ(vi.fpsNum, 25u);
        EXPECT_FALSE(vi.fieldBased);
        for (int n : {0, 7, 49})
            EXPECT_TRUE(samePixels(plain.script->frame(n), woven.script->frame(n))) << order << n;
    }
    EXPECT_FALSE(open(kPal + "Weave()\n").ok());  // frames, not fields
}

TEST(ScriptFunctions, AssumeFpsChangesTheRateOnly) {
    const struct {
        const char* call;
        unsigned num, den;
    } cases[] = {{"AssumeFPS(30000, 1001)", 30000, 1001},
                 {"AssumeFPS(24)", 24, 1},
                 {"AssumeFPS(23.976)", 2997, 125},
                 {"AssumeFPS(BlankClip(fps=50))", 50, 1}};
    for (const auto& c : cases) {
        const avs::OpenResult r = open(kPal + c.call + "\n");
        ASSERT_TRUE(r.ok()) << c.call << r.error;
        EXPECT_EQ(r.script->info().fpsNum, c.num) << c.call;
        EXPECT_EQ(r.script->info().fpsDen, c.den) << c.call;
        EXPECT_EQ(r.script->info().frames, 50);
    }
    EXPECT_FALSE(open(kPal + "AssumeFPS(0)\n").ok());
}

TEST(ScriptFunctions, SubtitleAndInfoDrawOnlyWhereAsked) {
    const avs::OpenResult plain = open(kPal);
    const avs::OpenResult titled =
        open(kPal + "Subtitle(\"Hola\", first_frame=10, last_frame=20, size=40)\n");
    ASSERT_TRUE(titled.ok()) << titled.error;
    EXPECT_TRUE(samePixels(plain.script->frame(5), titled.script->frame(5)));
    EXPECT_FALSE(samePixels(plain.script->frame(15), titled.script->frame(15)));
    EXPECT_TRUE(samePixels(plain.script->frame(25), titled.script->frame(25)));
    const avs::OpenResult info = open(kPal + "Info()\n");
    ASSERT_TRUE(info.ok()) << info.error;
    EXPECT_FALSE(samePixels(plain.script->frame(3), info.script->frame(3)));
    // The frame number is part of the text: two frames of a still clip differ.
    const avs::OpenResult still = open("BlankClip(length=10, pixel_type=\"YV12\")\nInfo()\n");
    ASSERT_TRUE(still.ok()) << still.error;
    EXPECT_FALSE(samePixels(still.script->frame(1), still.script->frame(2)));
    EXPECT_FALSE(open(kPal + "Subtitle(\"x\", align=12)\n").ok());
}

}  // namespace
