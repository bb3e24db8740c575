// The steps of the command-line road that are plain logic: the --audio choices, the tracks found
// beside a film and their weight in the plan, the CD target, the crop bounds, the frame shape and
// aspect, and the codec settings the passes read.
#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "encode/film_road.h"
#include "optimizer/run_codec_settings.h"
#include "platform/registry.h"
#include "test_support.h"
#include "xvid/xvid_settings.h"

namespace enc::test {
namespace {

TEST(FilmRoad, AudioChoicesReadTrackAndTreatment) {
    const struct {
        const char* text;
        bool ok;
        int track;
        bool copy;
        int kbps;
    } cases[] = {
        {"1", true, 1, true, 0},
        {"2:copy", true, 2, true, 0},
        {"2:mp3=128", true, 2, false, 128},
        {"1:mp3=320", true, 1, false, 320},
        {"0", false, 0, false, 0},
        {"x:copy", false, 0, false, 0},
        {"1:mp3=100", false, 0, false, 0},
        {"1:mp3=", false, 0, false, 0},
        {"1:ac3", false, 0, false, 0},
        {"1:", false, 0, false, 0},
        {"", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString why;
        const auto choice = parseAudioChoice(QString::fromLatin1(c.text), &why);
        ASSERT_EQ(choice.has_value(), c.ok) << qPrintable(why);
        if (!c.ok) {
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        EXPECT_EQ(choice->track, c.track);
        EXPECT_EQ(choice->copy, c.copy);
        EXPECT_EQ(choice->mp3Kbps, c.kbps);
    }
}

TEST(FilmRoad, TracksBesideAFilmAreItsOwnInStreamIdOrder) {
    QTemporaryDir dir;
    for (const char* name :
         {"film T C0 2_0ch 224Kbps DELAY 200ms.mpa", "film TC0 2_0ch 224Kbps DELAY 200ms.mpa",
          "film T80 3_2ch 448Kbps DELAY -40ms.ac3", "film T81 2_0ch 192Kbps DELAY 0ms.ac3",
          "film 2 T82 2_0ch 192Kbps DELAY 0ms.ac3", "filmx T83 2_0ch DELAY 0ms.ac3",
          "film T84 2_0ch 192Kbps.ac3", "film.d2v"})
        ASSERT_TRUE(writeBytes(dir.filePath(QLatin1String(name)), "x"));
    const auto tracks = tracksBeside(dir.filePath(QStringLiteral("film.d2v")));
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].streamId, 0x80);
    EXPECT_EQ(tracks[0].delayMs, -40);
    EXPECT_EQ(tracks[1].streamId, 0x81);
    EXPECT_EQ(tracks[2].streamId, 0xC0);
    EXPECT_EQ(tracks[2].codec, media::AudioCodec::Mp2);
    EXPECT_TRUE(tracks[2].path.endsWith(QLatin1String("TC0 2_0ch 224Kbps DELAY 200ms.mpa")));
    EXPECT_TRUE(tracksBeside(dir.filePath(QStringLiteral("other.d2v"))).empty());
}

TEST(FilmRoad, ACopiedTrackWeighsItsFileAndAnEncodedOneItsRate) {
    QTemporaryDir dir;
    media::AudioTrackInfo track;
    track.path = dir.filePath(QStringLiteral("t.ac3"));
    ASSERT_TRUE(writeBytes(track.path, QByteArray(1048575, '\0')));
    EXPECT_EQ(audioChoiceKb({1, true, 0}, track, 5400), 1023);
    // The plan's MP3 tab: 16 thousand bytes a second at 128 kbit/s.
    EXPECT_DOUBLE_EQ(audioChoiceKb({1, false, 128}, track, 5400), 84375);
    EXPECT_DOUBLE_EQ(audioChoiceKb({1, false, 56}, track, 1024), 7000);
}

TEST(FilmRoad, CdTargetsFollowTheCdLists) {
    const struct {
        const char* count;
        int size;
        std::int64_t target;
    } cases[] = {{"1", 700, 716800}, {"2", 870, 1781760}, {"1/3", 700, 238933}, {"1/3", 650, 221867},
                 {"1", 795, 814080}, {"4", 987, 4042752}, {"1/2", 738, 377856}};
    for (const auto& c : cases) {
        QString why;
        EXPECT_EQ(targetForCds(QLatin1String(c.count), c.size, &why), c.target) << c.count << " x " << c.size;
    }
    QString why;
    EXPECT_FALSE(targetForCds(QStringLiteral("5"), 700, &why));
    EXPECT_TRUE(why.contains(QLatin1String("1/4"))) << qPrintable(why);
    EXPECT_FALSE(targetForCds(QStringLiteral("1"), 800, &why));
    EXPECT_TRUE(why.startsWith(QLatin1String("not a CD size"))) << qPrintable(why);
}

TEST(FilmRoad, CropIsHeldWithinTheDialogsBounds) {
    EXPECT_EQ(largestVerticalCrop(576), 286);
    EXPECT_EQ(largestHorizontalCrop(720), 358);
    EXPECT_EQ(clampedCrop({74, 74, 0, 2}, 720, 576), (CropEdges{74, 74, 0, 2}));
    EXPECT_EQ(clampedCrop({300, 290, 400, -2}, 720, 576), (CropEdges{286, 286, 358, 0}));
}

TEST(FilmRoad, FrameShapeAndAspectOfTheCroppedFilm) {
    EXPECT_EQ(frameShapeOf(64, 45, 720, 576), FrameShape::SixteenNine);
    EXPECT_EQ(frameShapeOf(16, 15, 720, 576), FrameShape::FourThree);
    EXPECT_EQ(frameShapeOf(8, 9, 720, 480), FrameShape::FourThree);
    // Square or unknown pixels: the main window's default shape.
    EXPECT_EQ(frameShapeOf(1, 1, 720, 576), FrameShape::SixteenNine);
    EXPECT_EQ(frameShapeOf(0, 0, 720, 576), FrameShape::SixteenNine);
    // A letterboxed 16:9 PAL frame cropped to 428 lines: 1024 / 428 = 2.39, shown as 2.50.
    EXPECT_EQ(filmAspect(true, FrameShape::SixteenNine, 720, 576, {74, 74, 0, 0}), 2.50);
    EXPECT_EQ(filmAspect(true, FrameShape::FourThree, 720, 576, {0, 0, 8, 8}), 1.33);
    // An AVI: the cropped pixel size.
    EXPECT_EQ(filmAspect(false, FrameShape::SixteenNine, 640, 480, {60, 60, 0, 0}), 1.78);
    EXPECT_FALSE(filmAspect(true, FrameShape::SixteenNine, 720, 576, {288, 288, 0, 0}));
    EXPECT_FALSE(filmAspect(false, FrameShape::SixteenNine, 640, 480, {0, 0, 320, 320}));
}

TEST(FilmRoad, PlanInputsOfAnOpenedFilm) {
    const PlanInputs in = filmPlanInputs(1498, 25, 2.35, 100, 16000);
    EXPECT_EQ(in.seconds, 60);  // 59.92 s, rounded
    EXPECT_EQ(in.aspect, 2.35);
    EXPECT_EQ(in.fps, 25);
    EXPECT_EQ(in.audioKb, 100);
    EXPECT_EQ(in.targetKb, 16000);
}

TEST(FilmRoad, ThePassesReadAPrivateCopyAimedAtThePlannedSize) {
    QTemporaryDir dir;
    const QString storePath = dir.filePath(QStringLiteral("registry.reg"));
    for (const XvidGeneration generation : {XvidGeneration::DevApi4, XvidGeneration::DevApi3}) {
        SCOPED_TRACE(generation == XvidGeneration::DevApi3 ? "Dev-Api-3" : "Dev-Api-4");
        QFile::remove(storePath);
        Registry user(storePath);
        {
            const Registry::Batch batch(user);
            writeXvidGeneration(user, generation);
            user.writeInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("desired_size"), 700000);
            user.writeInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("num_zones"), 2);
            user.writeInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("zone1_frame"), 250);
            user.writeString(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("stats"),
                             QStringLiteral("x"));
        }
        const QByteArray before = fileBytes(storePath);
        RunCodecSettings codec(user);
        QString why;
        ASSERT_TRUE(prepareFinalPassSettings(codec, 2712, &why)) << qPrintable(why);
        const Registry& copy = codec.settings();
        EXPECT_EQ(copy.readInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("desired_size")), 2712);
        EXPECT_EQ(copy.readInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("num_zones")), 1);
        EXPECT_FALSE(copy.value(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("zone1_frame")));
        const QString statsName = generation == XvidGeneration::DevApi3 ? "stats1" : "stats";
        const auto stats = copy.readString(RegRoot::CurrentUser, kXvidKeyPath, statsName);
        ASSERT_TRUE(stats);
        EXPECT_TRUE(stats->startsWith(QFileInfo(codec.filePath()).absolutePath())) << qPrintable(*stats);
        // The file our avs2avi reads holds the same, and the user's store is as it was.
        Registry reread(codec.filePath());
        EXPECT_EQ(reread.readInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("desired_size")), 2712);
        EXPECT_EQ(fileBytes(storePath), before);
    }
}

}  // namespace
}  // namespace enc::test
