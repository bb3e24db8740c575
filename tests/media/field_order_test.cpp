// The field order of an interlaced DVD film reaches the scripts: Mpeg2Source reports the
// project's order, so SeparateFields gives the fields in the order they were shot.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "avs/avs.h"
#include "media/d2v_indexer.h"
#include "media_fixtures.h"
#include "source/mpeg2_source_filter.h"

namespace {

double meanLuma(const avs::FramePtr& f) {
    double sum = 0;
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) sum += f->row(0, y)[x];
    return sum / (double(f->width) * f->height);
}

// Interlaced frames whose earlier field is dark and whose later field is light, coded with the
// given field order.
bool makeInterlacedFilm(const QString& path, bool topFirst) {
    // 50 pictures a second alternating dark and light, woven in pairs: the first picture of a
    // pair goes to the field that is shown first.
    const QString weave = topFirst ? QStringLiteral("tinterlace=mode=merge")
                                   : QStringLiteral("tinterlace=mode=merge,il=ls=1:cs=1");
    return enc::test::runFfmpeg({"-f",
                                 "lavfi",
                                 "-i",
                                 "color=c=gray:s=352x288:r=50:d=1.2",
                                 "-vf",
                                 "geq=lum='if(mod(N,2),220,30)':cb=128:cr=128," + weave +
                                     (topFirst ? ",setfield=tff" : ",setfield=bff"),
                                 "-flags",
                                 "+ilme+ildct",
                                 "-top",
                                 topFirst ? "1" : "0",
                                 "-c:v",
                                 "mpeg2video",
                                 "-q:v",
                                 "2",
                                 "-g",
                                 "12",
                                 "-bf",
                                 "0",
                                 "-f",
                                 "mpeg2video",
                                 path});
}

TEST(FieldOrder, SeparatedFieldsFollowTheProjectsOrder) {
    enc::registerProgramSourceFunctions();
    QTemporaryDir dir;
    for (const bool topFirst : {true, false}) {
        SCOPED_TRACE(topFirst ? "top field first" : "bottom field first");
        const QString film = dir.filePath(topFirst ? "tff.m2v" : "bff.m2v");
        const QString project = dir.filePath(topFirst ? "tff.d2v" : "bff.d2v");
        ASSERT_TRUE(makeInterlacedFilm(film, topFirst));
        const auto indexed = enc::media::writeD2vProject(project, {film});
        ASSERT_TRUE(indexed.project) << indexed.error.toStdString();
        const avs::OpenResult opened = avs::openScriptText(
            "MPEG2Source(\"" + project.toStdString() + "\")\nSeparateFields()\n", dir.path());
        ASSERT_TRUE(opened.ok()) << opened.error;
        EXPECT_EQ(opened.script->clip()->parity(0), topFirst);
        for (int frame = 2; frame < 6; ++frame) {
            const double first = meanLuma(opened.script->frame(2 * frame));
            const double second = meanLuma(opened.script->frame(2 * frame + 1));
            EXPECT_LT(first, 100) << "frame " << frame;  // the dark, earlier field comes first
            EXPECT_GT(second, 150) << "frame " << frame;
        }
    }
}

}  // namespace
