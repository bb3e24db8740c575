/*
 * Encodes generated clips end to end and checks what is left on disk. A test typically puts codec
 * values into a scratch store, reads them into settings, hands these with a frame source to the
 * encoder, then inspects the returned result, the AVI and any statistics file. Passes over one
 * clip are tied together by a work folder and a statistics name, so a first pass has to run before
 * a second one that reads its file. Listing the temporary folder, hidden names included, shows
 * whether an encode cleaned up. Checks that need ffmpeg or ffprobe are skipped where those
 * programs are not installed.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <numeric>

#include "encode/xvid_encoder.h"
#include "encode_support.h"
#include "test_support.h"
#include "xvid/xvid_encode_settings.h"
#include "xvid/xvid_stats.h"

using namespace enc;
using enc::test::encodeSettingsOf;
using enc::test::GradientSource;
using enc::test::probeAvi;
using enc::test::StoredValues;

namespace {

// Stored settings of a plain XviD 1.x configuration with the given extra values.
XvidEncodeSettings devApi4(const std::function<void(StoredValues&)>& set = {}) {
    // The store is local: the settings are read out before it and its folder go away.
    StoredValues values;
    values.setString(QStringLiteral("profile"), QStringLiteral("(unrestricted)"));
    // An empty std::function throws when called, so the default argument needs this check. The
    // caller's values come after the profile and can replace it.
    if (set) set(values);
    return encodeSettingsOf(values, XvidGeneration::DevApi4);
}

// Hidden files count too, since the encoder's temporaries have names that start with a dot.
// entryList sorts by name, which the comparisons with whole lists rely on.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

// Adds the sizes at from up to, but not including, to: sum(sizes, 30, 50) covers frames 30 to 49.
// The default end is cut to the length of the list, and the int64_t start value makes the addition
// 64-bit.
int64_t sum(const std::vector<int>& sizes, size_t from = 0, size_t to = SIZE_MAX) {
    const size_t end = std::min(to, sizes.size());
    // A start past the end would otherwise form an invalid iterator.
    if (from >= end) return 0;
    return std::accumulate(sizes.begin() + static_cast<std::ptrdiff_t>(from),
                           sizes.begin() + static_cast<std::ptrdiff_t>(end), int64_t{0});
}

// Reads the clip's frames through ffmpeg's decoder and checks each one is the source frame of the
// same number (closer to it than to its neighbours), so reordering and delays come out right.
void expectDecodedFramesInClipOrder(const QString& avi, GradientSource& source) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // The skip and ASSERT macros leave just this function, which must therefore return void; the
    // calling test goes on with its next case.
    if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
    QProcess decoder;
    // The lone dash sends the raw frames to standard output, one after another with no headers, so
    // a frame is found at its number times the frame size.
    decoder.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), avi,
                           QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                           QStringLiteral("yuv420p"), QStringLiteral("-")});
    // False covers a decoder that did not start as well as one still running after a minute.
    ASSERT_TRUE(decoder.waitForFinished(60000));
    const QByteArray decoded = decoder.readAllStandardOutput();
    // Three planes of 4:2:0 video: at 176 x 144, 25344 luma bytes and twice 6336 chroma bytes make
    // 38016 per frame.
    const int lumaSize = source.width() * source.height();
    const int frameSize = lumaSize * 3 / 2;
    // Catches missing or extra frames, and keeps the pointer arithmetic below inside the buffer.
    ASSERT_EQ(decoded.size(), static_cast<qsizetype>(frameSize) * source.frameCount());
    std::vector<Yv12Frame> frames(static_cast<size_t>(source.frameCount()));
    QString error;
    // The source computes frames from their numbers, so these are the pictures the encoder was
    // given.
    for (int n = 0; n < source.frameCount(); ++n)
        ASSERT_TRUE(source.frame(n, frames[static_cast<size_t>(n)], error));
    // Sum of absolute luma differences. Lossy coding rules out an exact match, so a decoded frame
    // is judged by which source frame it is nearest to.
    const auto distance = [&](int decodedFrame, int sourceFrame) {
        const auto* a = reinterpret_cast<const uint8_t*>(decoded.constData()) +
                        static_cast<size_t>(decodedFrame) * frameSize;
        const uint8_t* b = frames[static_cast<size_t>(sourceFrame)].y();
        int64_t d = 0;
        for (int i = 0; i < lumaSize; ++i) d += std::abs(int(a[i]) - int(b[i]));
        return d;
    };
    // Colour planes keep their places: decoded U matches source U, not V.
    const int chromaSize = frames[0].chromaWidth() * frames[0].chromaHeight();
    // The first decoded frame's U plane starts right after its luma.
    const auto* decodedU = reinterpret_cast<const uint8_t*>(decoded.constData()) + lumaSize;
    int64_t toU = 0, toV = 0;
    for (int i = 0; i < chromaSize; ++i) {
        toU += std::abs(int(decodedU[i]) - int(frames[0].u()[i]));
        toV += std::abs(int(decodedU[i]) - int(frames[0].v()[i]));
    }
    // Asks for U to be four times closer than V. The source varies U across columns and V down
    // rows, so swapped planes fail by a wide margin.
    EXPECT_LT(toU * 4, toV);
    for (int n = 0; n < source.frameCount(); ++n) {
        const int64_t own = distance(n, n);
        // The first and last frames have just one neighbour each. The picture moves three pixels a
        // frame, which is what sets neighbours apart.
        if (n > 0) {
            EXPECT_LT(own, distance(n, n - 1)) << "frame " << n;
        }
        if (n + 1 < source.frameCount()) {
            EXPECT_LT(own, distance(n, n + 1)) << "frame " << n;
        }
    }
}

TEST(XvidEncoder, SinglePassWritesAnAviThatLibavformatReads) {
    QTemporaryDir dir;
    // Frame rate and sample aspect differ from the source's defaults of 25/1 and 1:1, so a value
    // lost on the way to the file shows up in the probe.
    GradientSource source(176, 144, 50, 24000, 1001, 16, 11);
    const QString out = dir.filePath(QStringLiteral("my film: 1.avi"));  // a blank and a colon in the name
    const EncodeResult result = encodeXvidAvi(source, devApi4(), out);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.framesWritten, 50);

    const auto probe = probeAvi(out);
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.fourcc, QStringLiteral("XVID"));
    EXPECT_EQ(probe.width, 176);
    EXPECT_EQ(probe.height, 144);
    EXPECT_EQ(probe.rateNum, 24000);
    EXPECT_EQ(probe.rateDen, 1001);
    EXPECT_EQ(probe.sarNum, 16);
    EXPECT_EQ(probe.sarDen, 11);
    EXPECT_EQ(probe.headerFrames, 50);
    EXPECT_EQ(probe.packetSizes.size(), 50u);
    // Checked before front(), which needs a non-empty list. The first packet has to be a key frame
    // because decoding cannot start from a predicted one.
    ASSERT_FALSE(probe.keyFrames.empty());
    EXPECT_TRUE(probe.keyFrames.front());
    // videoBytes counts packet data alone, without the container's chunk headers or index.
    EXPECT_EQ(sum(probe.packetSizes), result.videoBytes);
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("my film: 1.avi")});  // no temporary left

    // ffprobe decodes every frame and sees the display aspect 176*16 : 144*11 = 16:9.
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    // By now the libavformat checks have run, so a machine without ffprobe loses just the checks
    // below.
    if (ffprobe.isEmpty()) GTEST_SKIP() << "ffprobe is not installed";
    QProcess process;
    // Counting frames makes ffprobe decode the whole clip. The output format prints bare key=value
    // lines, which the substring checks below look for in whatever order they come.
    process.start(ffprobe,
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                   QStringLiteral("-show_entries"),
                   QStringLiteral(
                       "stream=codec_name,codec_tag_string,nb_read_frames,r_frame_rate,display_aspect_ratio"),
                   QStringLiteral("-of"), QStringLiteral("default=nw=1"), out});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString report = QString::fromUtf8(process.readAllStandardOutput());
    for (const char* line : {"codec_name=mpeg4", "codec_tag_string=XVID", "nb_read_frames=50",
                             "r_frame_rate=24000/1001", "display_aspect_ratio=16:9"})
        EXPECT_TRUE(report.contains(QLatin1String(line))) << line << "\n" << report.toStdString();
}

// Whatever the B-frame settings, decoding must give the clip back in display order. A B-frame is
// stored after the later frame it refers to, so a wrong delay would show as frames that match a
// neighbour.
TEST(XvidEncoder, DecodedFramesKeepTheClipOrderWithAndWithoutBFrames) {
    const struct {
        const char* name;
        uint32_t bframes;
        uint32_t packed;
    } cases[] = {{"packed B-frames asked for (stored unpacked)", 2, 1},
                 {"unpacked B-frames", 2, 0},
                 {"no B-frames", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        GradientSource source(176, 144, 30);
        const QString out = dir.filePath(QStringLiteral("order.avi"));
        const auto settings = devApi4([&](StoredValues& v) {
            v.setDword(QStringLiteral("max_bframes"), c.bframes).setDword(QStringLiteral("packed"), c.packed);
        });
        // Without this check, a case whose B-frame setting got lost on the way into the settings
        // could pass as a plain encode.
        EXPECT_EQ(settings.maxBFrames, static_cast<int>(c.bframes));
        const EncodeResult result = encodeXvidAvi(source, settings, out);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.framesWritten, 30);
        expectDecodedFramesInClipOrder(out, source);
    }
}

TEST(XvidEncoder, FirstPassWritesTheCodecsTextStatisticsAndAnAviOfEmptyFrames) {
    QTemporaryDir dir;
    GradientSource source(176, 144, 50);
    // For this generation mode 1 is the first pass. The bare statistics name is resolved against
    // the work folder, as the check of statsPath shows.
    const auto settings = devApi4([&](StoredValues& v) {
        v.setDword(QStringLiteral("mode"), 1)
            .setString(QStringLiteral("stats"), QStringLiteral("first.stats"));
    });
    EncodeOptions options;
    options.workFolder = dir.path();
    const QString out = dir.filePath(QStringLiteral("first.avi"));
    const EncodeResult result = encodeXvidAvi(source, settings, out, options);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.statsPath, dir.filePath(QStringLiteral("first.stats")));

    QFile stats(result.statsPath);
    ASSERT_TRUE(stats.open(QIODevice::ReadOnly));
    // The final line feed leaves an empty last element, so 50 frames make 3 + 50 + 1 = 54 pieces,
    // with the frames at 3 to 52.
    const QList<QByteArray> lines = stats.readAll().split('\n');
    QFile fixture(test::fixture(QStringLiteral("xvid/xvid137_native_2pass1.stats")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QList<QByteArray> fixtureLines = fixture.readAll().split('\n');
    // Same three header lines as the codec's own file (the version is the library's), then one
    // line per frame of the same form, ending with a line feed.
    ASSERT_EQ(lines.size(), 3 + 50 + 1);
    EXPECT_EQ(lines[0], "# XviD 2pass stat file (core version " + xvidcoreVersion().toLatin1() + ")");
    // The first 37 characters run up to the version number, which may differ between the library
    // and the fixture.
    EXPECT_EQ(lines[0].left(37), fixtureLines[0].left(37));
    EXPECT_EQ(lines[1], fixtureLines[1]);
    EXPECT_EQ(lines[2], QByteArray());
    EXPECT_EQ(lines[53], QByteArray());
    const QRegularExpression frameLine(QStringLiteral("^[ipbs] \\d+ \\d+ \\d+ \\d+ \\d+ \\d+$"));
    // Tried on the codec's own file first, so the pattern is known to fit the real format before
    // it judges the lines written here.
    EXPECT_TRUE(frameLine.match(QString::fromLatin1(fixtureLines[3])).hasMatch());
    for (int n = 3; n < 53; ++n) {
        const QString line = QString::fromLatin1(lines[n]);
        ASSERT_TRUE(frameLine.match(line).hasMatch()) << line.toStdString();
        const QStringList f = line.split(QLatin1Char(' '));
        // Fields 2 to 4 count macroblocks by kind, and each macroblock falls under one of them, so
        // they add up to the whole frame.
        EXPECT_EQ(f[2].toInt() + f[3].toInt() + f[4].toInt(), 99)
            << line.toStdString();  // 11 x 9 macroblocks
        if (f[0] != QLatin1String("b")) {
            EXPECT_EQ(f[1], QStringLiteral("2"));
        }
    }
    EXPECT_TRUE(lines[3].startsWith("i "));

    // The first pass's output is discarded: the AVI holds 50 empty frames.
    const auto probe = probeAvi(out);
    EXPECT_EQ(probe.headerFrames, 50);
    // An empty frame still takes its place in the AVI, so the frame count stays at 50 while the
    // video bytes are zero.
    EXPECT_EQ(result.videoBytes, 0);
    EXPECT_EQ(result.framesWritten, 50);

    // Unless asked to keep it.
    auto keep = settings;
    // Changes a copy of the settings; the pass then runs again over the same output and statistics
    // files.
    keep.discardFirstPass = false;
    const EncodeResult kept = encodeXvidAvi(source, keep, out, options);
    ASSERT_TRUE(kept.ok) << kept.error.toStdString();
    const auto keptProbe = probeAvi(out);
    // Has to stop the test here: min_element on an empty list gives end(), which must not be
    // dereferenced.
    ASSERT_EQ(keptProbe.packetSizes.size(), 50u);
    EXPECT_GT(*std::min_element(keptProbe.packetSizes.begin(), keptProbe.packetSizes.end()), 0);
}

// The first pass only measures the frames: unless a full-quality first pass is asked for, it
// leaves out the costly decisions, so its sizes differ from a full one's.
TEST(XvidEncoder, AFirstPassIsQuickUnlessAFullQualityOneIsAskedFor) {
    QTemporaryDir dir;
    enc::test::BimodalSource source(176, 144, 40, 10);
    // Runs a first pass and adds up the frame lengths from its statistics, as the AVI holds empty
    // frames. The lambda returns a value, so it has to use EXPECT: an ASSERT would try to return
    // without one.
    const auto firstPassBytes = [&](bool fullQuality) {
        auto settings = devApi4([&](StoredValues& v) {
            v.setDword(QStringLiteral("mode"), 1)
                .setDword(QStringLiteral("full1pass"), fullQuality ? 1 : 0)
                .setString(QStringLiteral("stats"), QStringLiteral("q.stats"));
        });
        EncodeOptions options;
        options.workFolder = dir.path();
        const EncodeResult result =
            encodeXvidAvi(source, settings, dir.filePath(QStringLiteral("q.avi")), options);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        // Both runs write q.stats, and each is read here before the next run replaces it.
        QFile stats(result.statsPath);
        EXPECT_TRUE(stats.open(QIODevice::ReadOnly));
        const auto frames = test::codecFrames(stats.readAll());
        EXPECT_TRUE(frames && frames->size() == 40u);
        int64_t bytes = 0;
        // If parsing failed, the empty list leaves the sum at zero.
        for (const auto& f : frames.value_or(std::vector<XvidStatsFrame>{})) {
            if (f.type != 'b') {
                EXPECT_EQ(f.quant, 2);
            }
            bytes += f.length;
        }
        return bytes;
    };
    const int64_t quick = firstPassBytes(false);
    const int64_t full = firstPassBytes(true);
    // Keeps a failed parse, which sums to zero, from passing as a difference. Which of the two
    // sums is larger is left open.
    EXPECT_GT(quick, 0);
    EXPECT_NE(quick, full);
}

// Measures the clip with a separate first pass, derives a target from it, then runs both passes in
// one call and compares the size with that target.
TEST(XvidEncoder, TwoPassesInOneCallLandNearTheDesiredSize) {
    QTemporaryDir dir;
    const int frameCount = 100;
    GradientSource source(176, 144, frameCount);
    // The first pass's frame sizes (at quantizer 2) tell what a target well inside the clip's
    // range is: a third of that.
    EncodeOptions options;
    options.workFolder = dir.path();
    const auto firstPass = devApi4([&](StoredValues& v) {
        v.setDword(QStringLiteral("mode"), 1)
            .setString(QStringLiteral("stats"), QStringLiteral("movie.stats"));
    });
    ASSERT_TRUE(encodeXvidAvi(source, firstPass, dir.filePath(QStringLiteral("probe.avi")), options).ok);
    QFile statsFile(dir.filePath(QStringLiteral("movie.stats")));
    ASSERT_TRUE(statsFile.open(QIODevice::ReadOnly));
    const auto frames = test::codecFrames(statsFile.readAll());
    ASSERT_TRUE(frames);
    int64_t firstPassBytes = 0;
    for (const auto& f : *frames) firstPassBytes += f.length;
    // If the first pass measured 600000 bytes for 100 frames, this gives (200000 + 2400) / 1024,
    // rounded down to 197.
    const int desiredKb = static_cast<int>((firstPassBytes / 3 + 24 * frameCount) / 1024);

    const auto settings = devApi4([&](StoredValues& v) {
        v.setDword(QStringLiteral("mode"), 2)
            .setDword(QStringLiteral("desired_size"), static_cast<uint32_t>(desiredKb))
            .setString(QStringLiteral("stats"), QStringLiteral("movie.stats"));
        // The codec's default overflow limits (5 %) need thousands of frames to even out the
        // first pass's estimate; a clip this short needs a firmer hand.
        v.setDword(QStringLiteral("twopass_max_overflow_improvement"), 60)
            .setDword(QStringLiteral("twopass_max_overflow_degradation"), 60)
            .setDword(QStringLiteral("overflow_control_strength"), 50);
    });
    std::vector<EncodeProgress> reports;
    // Set after the measuring pass, which used the same options for a single pass. From here one
    // call runs both.
    options.twoPass = true;
    // The callback holds reports by reference, so the list has to outlive the encode.
    options.progress = [&](const EncodeProgress& p) { reports.push_back(p); };
    const QString out = dir.filePath(QStringLiteral("two.avi"));
    const EncodeResult result = encodeXvidAvi(source, settings, out, options);
    ASSERT_TRUE(result.ok) << result.error.toStdString();

    // The planned size counts the video data and the AVI's 24 bytes per frame (chunk header and
    // index entry), as the codec's own size calculation does; the AVI's fixed headers are not in it.
    const auto probe = probeAvi(out);
    EXPECT_EQ(probe.packetSizes.size(), static_cast<size_t>(frameCount));
    const double planned = desiredKb * 1024.0;
    const double counted = static_cast<double>(sum(probe.packetSizes) + 24 * frameCount);
    // For a target of 197, which is 201728 bytes, anything from about 191642 to 211814 bytes
    // passes.
    EXPECT_NEAR(counted / planned, 1.0, 0.05) << counted << " bytes for " << planned;
    // The file also holds the fixed headers, so it is allowed 16384 bytes on top of the 5 %.
    EXPECT_LT(probe.fileSize, planned * 1.05 + 16384);

    // Progress: the end of each pass is reported, with every frame done.
    std::vector<EncodeProgress> ends;
    // Keeps just the reports that close a pass, so it does not matter how often progress is
    // reported in between.
    for (const auto& r : reports)
        if (r.passFinished) ends.push_back(r);
    // Stops here unless there are two, as the next lines index the list.
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].pass, 1);
    EXPECT_EQ(ends[1].pass, 2);
    for (const auto& e : ends) {
        EXPECT_EQ(e.passCount, 2);
        EXPECT_EQ(e.frame, frameCount);
        EXPECT_EQ(e.frameCount, frameCount);
        EXPECT_GT(e.fps, 0);
    }
}

// Encodes the clip with and without a zone and compares the packets, with the plain encode as the
// control for both effects.
TEST(XvidEncoder, AQuantizerZoneChangesItsFramesAndForcesAKeyFrame) {
    GradientSource source(176, 144, 50);
    const auto encode = [&](bool withZone) {
        // The folder goes away when the lambda returns, so the AVI has to be probed inside it.
        QTemporaryDir dir;
        const auto settings = devApi4([&](StoredValues& v) {
            v.setDword(QStringLiteral("desired_quant"), 400);  // constant quantizer 4
            // Stored quantizers are in hundredths, so 2000 means 20. Zones are numbered from zero:
            // zone1 is the second of the two and starts at frame 25.
            if (withZone)
                v.setDword(QStringLiteral("num_zones"), 2)
                    .setDword(QStringLiteral("zone1_frame"), 25)
                    .setDword(QStringLiteral("zone1_mode"), 1)
                    .setDword(QStringLiteral("zone1_quant"), 2000)
                    .setDword(QStringLiteral("zone1_type"), 1);
        });
        const QString out = dir.filePath(QStringLiteral("zone.avi"));
        EXPECT_TRUE(encodeXvidAvi(source, settings, out).ok);
        return probeAvi(out);
    };
    const auto plain = encode(false);
    const auto zoned = encode(true);
    ASSERT_EQ(plain.packetSizes.size(), 50u);
    ASSERT_EQ(zoned.packetSizes.size(), 50u);
    // Shows that frame 25 is no key frame by itself, so the zone must be what makes it one.
    EXPECT_FALSE(plain.keyFrames[25]);
    EXPECT_TRUE(zoned.keyFrames[25]);
    // Quantizer 20 from frame 25: those frames shrink, the frames before do not change.
    EXPECT_EQ(sum(zoned.packetSizes, 0, 20), sum(plain.packetSizes, 0, 20));
    EXPECT_LT(sum(zoned.packetSizes, 30, 50) * 2, sum(plain.packetSizes, 30, 50));
}

// Raises the cancel flag when a given frame is asked for.
class CancellingSource : public GradientSource {
public:
    // The flag is held by reference and has to outlive the source.
    CancellingSource(std::atomic_bool& flag, int at) : GradientSource(176, 144, 50), flag_(flag), at_(at) {}
    bool frame(int n, Yv12Frame& out, QString& error) override {
        // The frame itself still succeeds, so the encode must stop because the encoder looks at
        // the flag and not because a frame failed.
        if (n == at_) flag_ = true;
        return GradientSource::frame(n, out, error);
    }

private:
    std::atomic_bool& flag_;
    int at_;
};

TEST(XvidEncoder, CancelOrAFrameErrorLeavesNoOutputBehind) {
    for (const bool twoPass : {false, true}) {
        SCOPED_TRACE(twoPass ? "two passes" : "one pass");
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.avi"));
        // An earlier output is put in place first, to show that a cancelled encode leaves it as it
        // was.
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        std::atomic_bool cancel = false;
        // Frame 20 of 50 falls in the middle of a pass; with two passes the flag goes up as soon
        // as the first one gets there.
        CancellingSource source(cancel, 20);
        EncodeOptions options;
        options.twoPass = twoPass;
        options.cancel = &cancel;
        options.workFolder = dir.path();
        const auto settings =
            devApi4([](StoredValues& v) { v.setString(QStringLiteral("stats"), QStringLiteral("c.stats")); });
        const EncodeResult result = encodeXvidAvi(source, settings, out, options);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(filesIn(dir.path()),
                  QStringList{QStringLiteral("out.avi")});  // no AVI, statistics or temporary
        // The name must still hold the old bytes, so the encoder may not write straight over an
        // existing output.
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old"));
        old.close();
    }
    QTemporaryDir dir;
    GradientSource broken(176, 144, 50);
    // The other way to stop: the source reports an error. The result must not be marked as
    // cancelled, and the source's own text, "no frame 10", has to reach the caller.
    broken.failAt = 10;
    const EncodeResult result = encodeXvidAvi(broken, devApi4(), dir.filePath(QStringLiteral("x.avi")));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(result.error.contains(QStringLiteral("frame 10"))) << result.error.toStdString();
    // No output existed here beforehand, so the folder has to end up empty.
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

// What a killed run left beside the output: its temporary AVI, and the temporary of a temporary
// that earlier corrective passes made. The next encode to that output removes them, and leaves
// another output's alone.
TEST(XvidEncoder, TheLeftoversOfAKilledRunGoWithTheNextEncode) {
    QTemporaryDir dir;
    // A temporary is named by a dot, the output's name, six characters and .part. The second name
    // applies the same rule to the first one, which gives it two leading dots.
    const QStringList leftovers = {QStringLiteral(".out.avi.a1B2c3.part"),
                                   QStringLiteral("..out.avi.a1B2c3.part.d4E5f6.part")};
    const QString other = QStringLiteral(".other.avi.g7H8i9.part");
    for (const QString& name : leftovers + QStringList{other})
        ASSERT_TRUE(test::writeBytes(dir.filePath(name), "left by a killed run"));
    GradientSource source(176, 144, 5);
    ASSERT_TRUE(encodeXvidAvi(source, devApi4(), dir.filePath(QStringLiteral("out.avi"))).ok);
    // Both leftovers are gone. The sorted list puts the dotted name first.
    EXPECT_EQ(filesIn(dir.path()), (QStringList{other, QStringLiteral("out.avi")}));
}

// Follows the older statistics format through its uses: a first pass writes it, an external second
// pass reads it beside scaled sizes, and a second pass with a desired size runs from it.
TEST(XvidEncoder, DevApi3FirstPassWritesBinaryRecordsThatItsSecondPassReads) {
    QTemporaryDir dir;
    GradientSource source(176, 144, 50);
    EncodeOptions options;
    options.workFolder = dir.path();
    StoredValues values;
    // Mode numbers differ by generation: 3 is the first pass here but the null mode for DevApi4.
    values.setDword(QStringLiteral("mode"), 3)
        .setString(QStringLiteral("stats1"), QStringLiteral("optimo.stats"));
    ASSERT_TRUE(encodeXvidAvi(source, encodeSettingsOf(values, XvidGeneration::DevApi3),
                              dir.filePath(QStringLiteral("t.avi")), options)
                    .ok);

    QFile stats(dir.filePath(QStringLiteral("optimo.stats")));
    ASSERT_TRUE(stats.open(QIODevice::ReadOnly));
    const QByteArray bytes = stats.readAll();
    // A 4-byte header and 68 bytes per frame make 3404 bytes for 50 frames.
    ASSERT_EQ(bytes.size(), 4 + 50 * 68);
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("ecffffff"));
    const auto frames = test::codecFrames(bytes, XvidGeneration::DevApi3);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->front().type, 'i');
    // All 11 x 9 macroblocks of the first frame are intra-coded, as there is no earlier frame to
    // predict from.
    EXPECT_EQ(frames->front().kblocks, 99);
    for (const auto& f : *frames) EXPECT_NE(f.type, 'b');  // these builds default to no B-frames

    // The "external" second pass reads an external calculator's per-frame sizes beside the first
    // pass's file; both must describe the same frames.
    const auto external = [&](size_t frameCount) {
        std::vector<XvidStatsFrame> scaledFrames(frames->begin(),
                                                 frames->begin() + static_cast<std::ptrdiff_t>(frameCount));
        for (auto& f : scaledFrames) f.length /= 2;
        QFile scaled(dir.filePath(QStringLiteral("scaled.stats")));
        EXPECT_TRUE(scaled.open(QIODevice::WriteOnly));
        scaled.write(formatDevApi3Stats(scaledFrames));
        // Closed before the encode, so that buffered bytes are in the file when the encoder opens
        // it.
        scaled.close();
        values.setDword(QStringLiteral("mode"), 4)
            .setString(QStringLiteral("stats2"), QStringLiteral("scaled.stats"));
        return encodeXvidAvi(source, encodeSettingsOf(values, XvidGeneration::DevApi3),
                             dir.filePath(QStringLiteral("external.avi")), options);
    };
    const EncodeResult matching = external(50);
    EXPECT_TRUE(matching.ok) << matching.error.toStdString();
    // Forty records against the first pass's 50 must be refused, with an error that names the
    // mismatch.
    EXPECT_TRUE(external(40).error.contains(QStringLiteral("differ in frames")));

    // Mode 5 replaces the 4 left by the lambda; stats1 still names the first pass's file.
    values.setDword(QStringLiteral("mode"), 5).setDword(QStringLiteral("desired_size"), 60);
    const QString out = dir.filePath(QStringLiteral("second.avi"));
    const EncodeResult second =
        encodeXvidAvi(source, encodeSettingsOf(values, XvidGeneration::DevApi3), out, options);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(probeAvi(out).packetSizes.size(), 50u);
    // The refused external run counts here too: it may leave no temporary behind either.
    EXPECT_FALSE(filesIn(dir.path()).join(QLatin1Char(' ')).contains(QStringLiteral(".part")));
}

// Each refusal is recognised by its error text, so an encode that fails for another reason does
// not pass.
TEST(XvidEncoder, RefusesWhatItCannotEncode) {
    QTemporaryDir dir;
    EncodeOptions options;
    options.workFolder = dir.path();
    // 4:2:0 chroma has half the luma's width and height, so an odd size does not divide into whole
    // chroma samples.
    GradientSource odd(175, 144, 5);
    EXPECT_TRUE(encodeXvidAvi(odd, devApi4(), dir.filePath(QStringLiteral("a.avi")))
                    .error.contains(QStringLiteral("even")));
    GradientSource fine(176, 144, 5);
    EXPECT_TRUE(encodeXvidAvi(fine, devApi4(), dir.filePath(QStringLiteral("no/such/folder/a.avi")))
                    .error.contains(QStringLiteral("cannot create a file in")));
    GradientSource empty(176, 144, 0);
    EXPECT_TRUE(encodeXvidAvi(empty, devApi4(), dir.filePath(QStringLiteral("a.avi")))
                    .error.contains(QStringLiteral("no frames")));

    // A second pass on statistics of another clip length, or without its statistics file.
    QFile stats(dir.filePath(QStringLiteral("short.stats")));
    ASSERT_TRUE(stats.open(QIODevice::WriteOnly));
    // Two comment lines and an empty one form the header. A single frame record follows, against a
    // clip of five frames.
    stats.write(
        "# XviD 2pass stat file (core version 1.3.7)\n# Please do not modify this file\n\ni 2 99 0 0 900 "
        "40\n");
    stats.close();
    GradientSource source(176, 144, 5);
    auto settings = devApi4([](StoredValues& v) {
        v.setDword(QStringLiteral("mode"), 2)
            .setString(QStringLiteral("stats"), QStringLiteral("short.stats"));
    });
    EncodeResult result = encodeXvidAvi(source, settings, dir.filePath(QStringLiteral("a.avi")), options);
    EXPECT_TRUE(result.error.contains(QStringLiteral("has 1 frames, the clip 5")))
        << result.error.toStdString();
    // Changes the settings directly instead of going through the store again. The error has to
    // name the file that could not be found.
    settings.statsFile = QStringLiteral("missing.stats");
    result = encodeXvidAvi(source, settings, dir.filePath(QStringLiteral("a.avi")), options);
    EXPECT_TRUE(result.error.contains(QStringLiteral("missing.stats"))) << result.error.toStdString();
    // None of the refused encodes left an a.avi or a temporary; the one file is the statistics
    // written by the test.
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("short.stats")});
}

TEST(XvidEncoder, SampleAspectForADisplayAspect) {
    // The sample aspect is the display aspect times height over width: 4/3 x 576 / 720 = 16/15,
    // and 16/9 gives 64/45. For 640 x 272 at 2.35 it is 0.99875, which comes out as 1:1. A zero
    // width or display aspect gives 1:1 as well.
    const struct {
        int w, h;
        double dar;
        int num, den;
    } cases[] = {{720, 576, 4.0 / 3, 16, 15}, {720, 576, 16.0 / 9, 64, 45}, {640, 480, 4.0 / 3, 1, 1},
                 {640, 272, 2.35, 1, 1},      {720, 480, 0, 1, 1},          {0, 480, 1.5, 1, 1}};
    for (const auto& c : cases) {
        // Zero is not an expected result in any case, so outputs left unset would fail.
        int num = 0, den = 0;
        sampleAspectForDisplay(c.w, c.h, c.dar, num, den);
        EXPECT_EQ(num, c.num) << c.w << "x" << c.h << " " << c.dar;
        EXPECT_EQ(den, c.den) << c.w << "x" << c.h << " " << c.dar;
    }
}

TEST(XvidEncoder, NullModeWritesEmptyFrames) {
    QTemporaryDir dir;
    GradientSource source(176, 144, 12);
    // Mode 3 here produces no video data, yet the frames are still counted and stored, so the
    // AVI's header must say 12.
    const auto settings = devApi4([](StoredValues& v) { v.setDword(QStringLiteral("mode"), 3); });
    const QString out = dir.filePath(QStringLiteral("null.avi"));
    const EncodeResult result = encodeXvidAvi(source, settings, out);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.framesWritten, 12);
    EXPECT_EQ(result.videoBytes, 0);
    EXPECT_EQ(probeAvi(out).headerFrames, 12);
}

}  // namespace

namespace {

// Stored values are outside input: extreme numbers in every value must give a clean encode or a
// clean error, never a crash.
TEST(XvidEncoder, ExtremeStoredValuesStillEncode) {
    // One list serves both generations, so each store holds all these names whichever generation
    // reads it.
    const char* names[] = {"mode",
                           "bitrate",
                           "desired_size",
                           "use_2pass_bitrate",
                           "desired_quant",
                           "quant_type",
                           "lum_masking",
                           "interlacing",
                           "tff",
                           "qpel",
                           "gmc",
                           "use_bvop",
                           "max_bframes",
                           "bquant_ratio",
                           "bquant_offset",
                           "packed",
                           "ar_mode",
                           "aspect_ratio",
                           "par_x",
                           "par_y",
                           "ar_x",
                           "ar_y",
                           "num_zones",
                           "zone0_frame",
                           "zone0_mode",
                           "zone0_weight",
                           "zone0_quant",
                           "zone0_type",
                           "zone0_greyscale",
                           "zone0_chroma_opt",
                           "zone0_bvop_threshold",
                           "zone0_cartoon_mode",
                           "rc_reaction_delay_factor",
                           "rc_averaging_period",
                           "rc_buffer",
                           "keyframe_boost",
                           "kfreduction",
                           "kfthreshold",
                           "curve_compression_high",
                           "curve_compression_low",
                           "overflow_control_strength",
                           "twopass_max_overflow_improvement",
                           "twopass_max_overflow_degradation",
                           "motion_search",
                           "vhq_mode",
                           "vhq_bframe",
                           "vhq_metric",
                           "chromame",
                           "turbo",
                           "max_key_interval",
                           "frame_drop_ratio",
                           "min_iquant",
                           "max_iquant",
                           "min_pquant",
                           "max_pquant",
                           "min_bquant",
                           "max_bquant",
                           "trellis_quant",
                           "num_slices",
                           "cpu_flags",
                           "num_threads",
                           "quality",
                           "rc_bitrate",
                           "quant",
                           "min_key_interval",
                           "credits_start",
                           "credits_start_begin",
                           "credits_start_end",
                           "credits_mode",
                           "credits_quant_p",
                           "credits_rate",
                           "greyscale",
                           "chroma_opt"};
    // Zero, one, the largest signed 32-bit number, the sign bit alone, and all bits set. Read as
    // signed, the last two are the smallest number and -1.
    for (const uint32_t extreme : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        for (const auto generation : {XvidGeneration::DevApi4, XvidGeneration::DevApi3}) {
            const bool devApi3 = generation == XvidGeneration::DevApi3;
            // Shared by the modes of one round, so that a second pass finds the x.stats its first
            // pass wrote.
            QTemporaryDir dir;
            // Every mode in turn, first passes before the second passes that read their files.
            const std::vector<uint32_t> modes =
                devApi3 ? std::vector<uint32_t>{3, 5, 4, 0, 1, 2, 6} : std::vector<uint32_t>{1, 2, 0, 3};
            for (const uint32_t mode : modes) {
                SCOPED_TRACE(testing::Message()
                             << "value " << extreme << (devApi3 ? " Dev-Api-3" : " 1.x") << " mode " << mode);
                StoredValues values;
                for (const char* name : names) values.setDword(QLatin1String(name), extreme);
                // Has to come after the loop, which has stored the extreme number under this name
                // as well.
                values.setDword(QStringLiteral("mode"), mode);
                values.setString(QStringLiteral("quality"), QStringLiteral("(User defined)"));
                // A matrix has 64 entries, one for each coefficient of an 8 x 8 block; here they
                // are all at the low extreme.
                values.setBinary(QStringLiteral("qmatrix_intra"), QByteArray(64, '\0'));
                values.setString(QStringLiteral("profile"), QStringLiteral("(unrestricted)"));
                // The two generations look for the first pass's statistics under different names.
                values.setString(devApi3 ? QStringLiteral("stats1") : QStringLiteral("stats"),
                                 QStringLiteral("x.stats"));
                // Points the external second pass at the first pass's own file, so the two files
                // it compares agree in their frames.
                values.setString(QStringLiteral("stats2"), QStringLiteral("x.stats"));
                const XvidEncodeSettings settings = encodeSettingsOf(values, generation);
                GradientSource source(176, 144, 6);
                EncodeOptions options;
                options.workFolder = dir.path();
                const QString out = dir.filePath(QStringLiteral("x.avi"));
                // Each mode starts without the AVI of the mode before it.
                QFile::remove(out);
                const EncodeResult result = encodeXvidAvi(source, settings, out, options);
                // Goes further than asking for a clean error: with this clip each combination has
                // to succeed and write all six frames, even where frame_drop_ratio is extreme.
                EXPECT_TRUE(result.ok) << result.error.toStdString();
                EXPECT_EQ(result.framesWritten, 6);
            }
        }
    }
}

}  // namespace

namespace {

// The settings a user saves reach xvidcore: with a key interval of 100, a 210-frame clip gets
// exactly three key frames (the default interval, 300, would give one).
TEST(XvidEncoder, StoredKeyIntervalReachesXvidcore) {
    QTemporaryDir dir;
    // Works on a registry of its own and saves through writeXvidSettings, not the raw setters, so
    // the saving side is tested along with the reading side.
    Registry registry(dir.filePath(QStringLiteral("registry.reg")));
    XvidSettings stored = xvidDefaults(XvidGeneration::DevApi4);
    stored.motionSearch = 2;
    stored.trellisQuant = 0;
    stored.maxKeyInterval = 100;
    writeXvidSettings(registry, stored, XvidGeneration::DevApi4);
    const XvidEncodeSettings settings = readEncodeSettings(registry, XvidGeneration::DevApi4);
    // These checks tell a value lost between saving and reading from one that the encoder did not
    // use.
    EXPECT_EQ(settings.motionSearch, 2);
    EXPECT_FALSE(settings.trellis);
    GradientSource source(64, 48, 210);
    const QString out = dir.filePath(QStringLiteral("k.avi"));
    const EncodeResult result = encodeXvidAvi(source, settings, out);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const auto probe = probeAvi(out);
    // Key frames at 0, 100 and 200 make three. A fourth would mean that one was placed before the
    // interval ran out.
    EXPECT_EQ(std::count(probe.keyFrames.begin(), probe.keyFrames.end(), true), 3);
}

}  // namespace
