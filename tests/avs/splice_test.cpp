// Splices of splices: shared, not copied, and bounded by what a film can have.
#include <gtest/gtest.h>

#include <string>

#include "avs/avs.h"

namespace {

std::string doubled(int times) {
    std::string script = "c = BlankClip(length=1, width=32, height=32, pixel_type=\"YV12\", fps=25)\n";
    for (int i = 0; i < times; ++i) script += "c = c + c\n";
    return script + "c\n";
}

TEST(AvsSplice, DoublingASpliceSharesItsParts) {
    // 2^23 frames: within a film's length, and quick because every step adds one node.
    avs::OpenResult r = avs::openScriptText(doubled(23), ".");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.script->info().frames, 1 << 23);
    EXPECT_NE(r.script->frame((1 << 23) - 1), nullptr);
    EXPECT_NE(r.script->frame(12345), nullptr);
}

TEST(AvsSplice, MoreFramesThanAFilmHasIsAnError) {
    avs::OpenResult r = avs::openScriptText(doubled(40), ".");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error.find("more than any film has"), std::string::npos) << r.error;
    EXPECT_LT(r.error.size(), 300u) << r.error;
}

}  // namespace
