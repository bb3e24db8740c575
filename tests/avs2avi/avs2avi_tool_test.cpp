// Our avs2avi run as a whole process: the worked example's script over a generated DVD film.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "media/d2v_indexer.h"
#include "test_support.h"
#include "tool_run.h"
#include "xvid/xvid_stats.h"

namespace enc::test {
namespace {

class Avs2AviTool : public ::testing::Test {
protected:
    // Ten seconds of PAL film with letterbox bars, its project and the worked example's script.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        const QString vob = dir->filePath(QStringLiteral("film.vob"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",
                                                "error",
                                                "-y",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc2=size=704x432:rate=25",
                                                "-frames:v",
                                                "250",
                                                "-vf",
                                                "pad=720:576:8:72",
                                                "-c:v",
                                                "mpeg2video",
                                                "-b:v",
                                                "5M",
                                                "-g",
                                                "12",
                                                "-f",
                                                "vob",
                                                vob});
        ASSERT_TRUE(ffmpeg.waitForFinished(120000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().constData();
        ASSERT_TRUE(
            media::writeD2vProject(dir->filePath(QStringLiteral("film.d2v")), {vob}).project.has_value());
        QFile script(dir->filePath(QStringLiteral("film.avs")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "LoadPlugin(\"mpeg2dec3.dll\")\r\nLoadPlugin(\"FluxSmooth.dll\")\r\nMpeg2Source(\"film.d2v\")\r\n"
            "crop(8,72,-8,-74)\r\nFluxsmooth(7,7)\r\nLanczosResize(640,272)\r\n");
    }
    static void TearDownTestSuite() { delete dir; }

    // The store and the work files (the statistics file) stay in the scratch folder.
    void SetUp() override {
        qputenv("ENCUADROMETRO_REGISTRY", storePath().toLocal8Bit());
        qputenv("ENCUADROMETRO_HOME", dir->path().toLocal8Bit());
    }
    void TearDown() override {
        QFile::remove(storePath());
        qunsetenv("ENCUADROMETRO_REGISTRY");
        qunsetenv("ENCUADROMETRO_HOME");
    }

    static QString storePath() { return dir->filePath(QStringLiteral("registry.reg")); }
    static QString path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }

    static void writeStore(const QByteArray& values) {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\GNU\\XviD]\r\n" + values);
    }

    static ToolRun run(const QStringList& args, int cancelAfterMs = -1) {
        return runTool(QStringLiteral("avs2avi"), args, {{}, dir->path(), cancelAfterMs});
    }

    static QTemporaryDir* dir;
};
QTemporaryDir* Avs2AviTool::dir = nullptr;

QString probe(const QString& file) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-count_frames", "-show_entries",
                   "stream=codec_name,codec_tag_string,width,height,nb_read_frames", "-of",
                   "default=noprint_wrappers=1", file});
    ffprobe.waitForFinished(60000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput());
}

TEST_F(Avs2AviTool, TwoPassesReachThePlannedSize) {
    // 250 frames at 25 fps and 700 kbit/s: 10 s x 700000 / 8 / 1024 KB.
    const int desiredKb = 854;
    writeStore(
        QStringLiteral("\"desired_size\"=dword:%1\r\n\"twopass_max_overflow_improvement\"=dword:0000003c\r\n"
                       "\"twopass_max_overflow_degradation\"=dword:0000003c\r\n\"overflow_control_strength\"="
                       "dword:00000032\r\n")
            .arg(desiredKb, 8, 16, QLatin1Char('0'))
            .toLatin1());
    const ToolRun r = run({path("film.avs"), path("out.avi"), "-w", "-2", "-q"});
    ASSERT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains("progress pass=2 passes=2 frame=")) << qPrintable(r.out);
    EXPECT_TRUE(r.err.isEmpty()) << "quiet: " << qPrintable(r.err);
    const QString info = probe(path("out.avi"));
    EXPECT_TRUE(info.contains("codec_name=mpeg4")) << qPrintable(info);
    EXPECT_TRUE(info.contains("codec_tag_string=XVID"));
    EXPECT_TRUE(info.contains("width=640"));
    EXPECT_TRUE(info.contains("height=272"));
    EXPECT_TRUE(info.contains("nb_read_frames=248")) << "every frame of the project";
    // The codec counts 24 bytes of AVI chunk per frame within the planned size.
    const auto doneLine = r.out.section(QStringLiteral("done frames="), 1);
    const double videoBytes =
        doneLine.section(QStringLiteral("bytes="), 1).section(QLatin1Char(' '), 0, 0).toDouble();
    const double plannedBytes = desiredKb * 1024.0;
    EXPECT_NEAR((videoBytes + 24.0 * 248) / plannedBytes, 1.0, 0.05) << videoBytes;
}

TEST_F(Avs2AviTool, AFixedQuantizerZoneShowsInTheFirstPassStatistics) {
    // A credits zone from frame 100 at quantizer 12 that starts with a key frame.
    writeStore(
        "\"mode\"=dword:00000001\r\n\"stats\"=\"zone.stats\"\r\n\"num_zones\"=dword:00000002\r\n"
        "\"zone0_frame\"=dword:00000000\r\n\"zone1_frame\"=dword:00000064\r\n\"zone1_mode\"=dword:"
        "00000001\r\n"
        "\"zone1_quant\"=dword:000004b0\r\n\"zone1_type\"=dword:00000001\r\n");
    const ToolRun r = run({path("film.avs"), path("pass1.avi"), "-w", "-q"});
    ASSERT_EQ(r.status, 0) << qPrintable(r.err);
    QFile stats(path("zone.stats"));
    ASSERT_TRUE(stats.open(QIODevice::ReadOnly)) << "relative statistics names live in the program folder";
    const auto frames = codecFrames(stats.readAll());
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ(frames->size(), 248u);
    EXPECT_EQ((*frames)[100].type, 'i');
    EXPECT_NE((*frames)[99].quant, 12);
    for (size_t i = 100; i < frames->size(); ++i) {
        if ((*frames)[i].type == 'b') continue;  // B frames take their own quantizer
        EXPECT_EQ((*frames)[i].quant, 12) << i;
    }
}

TEST_F(Avs2AviTool, SettingsFilesAreSavedAndLoadedWithoutTouchingTheStore) {
    writeStore("\"desired_size\"=dword:00000100\r\n\"max_bframes\"=dword:00000000\r\n");
    const ToolRun saved = run({path("film.avs"), path("saved.avi"), "-w", "-q", "-s", path("settings.xvs")});
    ASSERT_EQ(saved.status, 0) << qPrintable(saved.err);
    QFile settings(path("settings.xvs"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    EXPECT_TRUE(text.startsWith("REGEDIT4\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("\"max_bframes\"=dword:00000000")) << text.constData();

    QFile store(storePath());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray before = store.readAll();
    store.close();
    const ToolRun loaded =
        run({path("film.avs"), path("loaded.avi"), "-w", "-q", "-l", path("settings.xvs")});
    ASSERT_EQ(loaded.status, 0) << qPrintable(loaded.err);
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_EQ(store.readAll(), before);
    EXPECT_EQ(QFileInfo(path("loaded.avi")).size(), QFileInfo(path("saved.avi")).size())
        << "same settings, same AVI";

    const ToolRun missing = run({path("film.avs"), path("x.avi"), "-w", "-l", path("no-such.xvs")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_FALSE(QFileInfo::exists(path("x.avi")));
}

TEST_F(Avs2AviTool, FailuresLeaveNoOutput) {
    QFile bad(path("bad.avs"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("Mpeg2Source(\"film.d2v\")\r\nCrop(0, 0, 2000, 10)\r\n");
    bad.close();
    ASSERT_TRUE(QDir(dir->path()).mkpath(QStringLiteral("folder.avs")));
    const struct {
        QStringList args;
        int status;
        const char* says;
    } cases[] = {
        {{path("bad.avs"), path("bad.avi"), "-w"}, 2, "bad.avs"},
        {{path("none.avs"), path("bad.avi"), "-w"}, 2, "none.avs"},
        {{path("film.avs"), path("bad.avi"), "-w", "-p", "9"}, 2, "-p"},
        {{path("film.avs")}, 2, "usage"},
        {{path("film.avs"), dir->filePath("no/such/folder/bad.avi"), "-w"}, 1, "folder"},
        {{path("folder.avs"), path("bad.avi"), "-w"}, 2, "folder.avs: it is a folder, not a file"},
        {{path("film.avs"), path("bad.avi"), "-w", "-s", dir->filePath("no/such/x.xvs")},
         1,
         "x.xvs: No such file or directory"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << qPrintable(c.args.join(' ')) << "\n" << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says), Qt::CaseInsensitive)) << qPrintable(r.err);
        EXPECT_FALSE(QFileInfo::exists(path("bad.avi")));
    }
    const ToolRun cancelled = run({path("film.avs"), path("cancelled.avi"), "-w", "-2"}, 300);
    EXPECT_NE(cancelled.status, 0);
    EXPECT_FALSE(QFileInfo::exists(path("cancelled.avi")));
}

TEST_F(Avs2AviTool, SettingsTheCodecCannotUseStopTheRunAndReplaceNothing) {
    const QByteArray earlier = "an earlier encode";
    const auto writeFile = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    writeFile(path("settings.xvs"),
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\GNU\\XviD]\r\n\"mode\"=dword:0\r\nmode=1\r\n");
    writeFile(path("unknown.xvs"),
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\GNU\\XviD]\r\n\"zone0_type\"=dword:9\r\n");
    const struct {
        QByteArray store;
        QStringList options;
        QStringList says;
    } cases[] = {
        {"\"mode\"=dword:ffffffff\r\n", {}, {storePath(), "\"mode\"=dword:ffffffff (-1)"}},
        {"\"mode\"=dword:00000004\r\n", {"-s", path("saved.xvs")}, {"\"mode\"=dword:00000004 (4)"}},
        {"\"mode\"=dword:zz\r\n", {}, {storePath(), "line 4", "left as it is"}},
        {"", {"-l", path("settings.xvs")}, {"settings.xvs", "line 5"}},
        {"", {"-l", path("unknown.xvs")}, {"unknown.xvs", "\"zone0_type\"=dword:00000009 (9)"}},
    };
    for (const auto& c : cases) {
        writeStore(c.store);
        const QByteArray store = fileBytes(storePath());
        writeFile(path("earlier.avi"), earlier);
        const ToolRun r = run(QStringList{path("film.avs"), path("earlier.avi"), "-w", "-q"} + c.options);
        EXPECT_EQ(r.status, 2) << qPrintable(r.err);
        for (const QString& text : c.says)
            EXPECT_TRUE(r.err.contains(text)) << qPrintable(text) << " in " << qPrintable(r.err);
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << "one line: " << qPrintable(r.err);
        EXPECT_EQ(fileBytes(path("earlier.avi")), earlier);
        EXPECT_EQ(fileBytes(storePath()), store);
        EXPECT_FALSE(QFileInfo::exists(path("saved.xvs")));
        EXPECT_EQ(QDir(dir->path()).entryList({"registry.reg*"}, QDir::Files | QDir::Hidden),
                  QStringList{"registry.reg"});
    }
}

}  // namespace
}  // namespace enc::test
