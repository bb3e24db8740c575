// encuadrometro-cli render: the YUV4MPEG2 stream libavformat reads back holds the engine's own
// pictures, frame for frame; bad options and ranges exit with 2.
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "avs/avs.h"
#include "test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace enc::test {
namespace {

struct CliRun {
    int status = -1;
    QByteArray out;
    QString err;
};

CliRun runRender(const QStringList& args) {
    QProcess process;
    process.start(binary(QStringLiteral("encuadrometro-cli")), QStringList{QStringLiteral("render")} + args);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, QStringLiteral("still running after 60 s")};
    }
    return {process.exitCode(), process.readAllStandardOutput(),
            QString::fromUtf8(process.readAllStandardError())};
}

struct Stream {
    int width = 0, height = 0, rateNum = 0, rateDen = 0;
    std::vector<QByteArray> frames;  // each packet: Y, U, V planes without padding
};

// The stream as libavformat's YUV4MPEG2 reader sees it.
Stream readStream(const QString& path) {
    Stream s;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return s;
    if (avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->nb_streams == 1) {
        const AVCodecParameters* par = ctx->streams[0]->codecpar;
        s.width = par->width;
        s.height = par->height;
        s.rateNum = ctx->streams[0]->avg_frame_rate.num;
        s.rateDen = ctx->streams[0]->avg_frame_rate.den;
        EXPECT_EQ(par->format, AV_PIX_FMT_YUV420P);
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(ctx, pkt) >= 0) {
            s.frames.emplace_back(reinterpret_cast<const char*>(pkt->data), pkt->size);
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&ctx);
    return s;
}

// Frame N of the script text as the engine renders it, packed as 4:2:0 planes.
QByteArray engineFrame(const std::string& text, int n) {
    avs::OpenResult r = avs::openScriptText(text, QString());
    EXPECT_TRUE(r.ok()) << r.error;
    if (!r.ok()) return {};
    const avs::FramePtr f = avs::toYV12(r.script->frame(n));
    QByteArray bytes;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < f->planeHeight(p); ++y)
            bytes.append(reinterpret_cast<const char*>(f->row(p, y)), f->rowBytes(p));
    return bytes;
}

QStringList lines(const QString& text) { return text.trimmed().split(QLatin1Char('\n')); }

TEST(RenderCli, WritesTheEnginesPicturesAsYuv4mpeg) {
    QTemporaryDir dir;
    // A cropped view (rows narrower than their stride) and a packed 4:2:2 clip.
    const struct {
        const char* script;
        int width, height, rateNum, rateDen;
    } cases[] = {
        {"TestPattern(202, 122, 12, fps=30000, fps_denominator=1001).Crop(2, 2, -6, -4)\n", 194, 116, 30000,
         1001},
        {"TestPattern(160, 90, 12, pixel_type=\"YUY2\")\n", 160, 90, 25, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const QString script = dir.filePath(QStringLiteral("s.avs"));
        ASSERT_TRUE(writeBytes(script, c.script));
        const QString y4m = dir.filePath(QStringLiteral("out.y4m"));
        const CliRun r = runRender(
            {script, QStringLiteral("--frames"), QStringLiteral("3-10"), QStringLiteral("-o"), y4m});
        ASSERT_EQ(r.status, 0) << qPrintable(r.err);
        const QStringList said = lines(QString::fromUtf8(r.out));
        ASSERT_EQ(said.size(), 2);
        EXPECT_EQ(said[0], QStringLiteral("frames=8"));
        EXPECT_TRUE(said[1].startsWith(QStringLiteral("fps="))) << qPrintable(said[1]);

        const Stream s = readStream(y4m);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.rateNum, c.rateNum);
        EXPECT_EQ(s.rateDen, c.rateDen);
        ASSERT_EQ(s.frames.size(), 8u);
        for (int i : {0, 7})
            EXPECT_EQ(s.frames[size_t(i)], engineFrame(c.script, 3 + i)) << "frame " << 3 + i;
    }
}

TEST(RenderCli, StdoutCarriesOnlyTheStream) {
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("s.avs"));
    ASSERT_TRUE(writeBytes(script, "TestPattern(64, 48, 5, fps=30000, fps_denominator=1001)\n"));
    const CliRun piped = runRender({script, QStringLiteral("-o"), QStringLiteral("-")});
    ASSERT_EQ(piped.status, 0) << qPrintable(piped.err);
    const QByteArray header = "YUV4MPEG2 W64 H48 F30000:1001 Ip A1:1 C420jpeg\n";
    EXPECT_TRUE(piped.out.startsWith(header + "FRAME\n"));
    EXPECT_EQ(piped.out.size(), header.size() + 5 * (6 + 64 * 48 * 3 / 2));
    EXPECT_EQ(lines(piped.err).value(0), QStringLiteral("frames=5"));

    // Without -o the frames are only rendered.
    const CliRun counted = runRender({script});
    ASSERT_EQ(counted.status, 0) << qPrintable(counted.err);
    EXPECT_EQ(lines(QString::fromUtf8(counted.out)).value(0), QStringLiteral("frames=5"));
}

TEST(RenderCli, BadOptionsExitWithTwoAndLeaveTheOutputAlone) {
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("s.avs"));
    ASSERT_TRUE(writeBytes(script, "TestPattern(64, 48, 5)\n"));
    const QString old = dir.filePath(QStringLiteral("old.y4m"));
    ASSERT_TRUE(writeBytes(old, "keep me"));
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{script, "--fast"}, "--fast: unknown option"},
        {{script, "--frames"}, "--frames: needs a value"},
        {{script, "--frames", "4-2", "-o", old}, "--frames: 4 comes after 2"},
        {{script, "--frames", "0-5", "-o", old}, "--frames: 5 is outside 0 to 4"},
        {{script, "--frames", "x", "-o", old}, "--frames: not a range A-B: x"},
        {{script, "-o", old, "-o", old}, "-o: given twice"},
        {{dir.filePath("none.avs"), "-o", old}, "none.avs"},
        {{}, "usage: encuadrometro-cli render"},
    };
    for (const auto& c : cases) {
        const CliRun r = runRender(c.args);
        EXPECT_EQ(r.status, 2) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << qPrintable(r.err);
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_EQ(readBytes(old), QByteArray("keep me"));
}

}  // namespace
}  // namespace enc::test
