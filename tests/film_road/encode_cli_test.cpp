// encuadrometro-cli encode as a whole process over a generated DVD film, with our real avs2avi:
// the finished AVI's size against the target, the crop and plan it was made with, the user's
// codec settings untouched, bad options named, a failure told in one line, and an interrupt that
// leaves the earlier file and nothing else.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>

#include "av_sync.h"
#include "generated_film.h"
#include "platform/registry.h"
#include "test_support.h"
#include "xvid/xvid_settings.h"

namespace enc::test {
namespace {

// A letterboxed 16:9 PAL film (688 x 416 of picture in 720 x 576, the bars whole macroblocks, so
// that the crop found does not hang on the codec's ringing) with a white flash frame every three
// seconds from 2 s, and two sound tracks, AC3 and MP2, that start 0.2 s after the picture and carry
// 1 kHz tone bursts at the flashes' presentation times. Twelve seconds long; the variable
// ENC_SYNC_FILM_SECONDS makes it longer (60 for the figures of a whole minute).
double filmSeconds() {
    const int seconds = qEnvironmentVariableIntValue("ENC_SYNC_FILM_SECONDS");
    return seconds >= 12 ? seconds : 12;
}

std::vector<double> flashesOf(double seconds) {
    std::vector<double> flashes;
    for (double t = 2; t < seconds - 0.5; t += 3) flashes.push_back(t);
    return flashes;
}

QString burstExpression(double seconds) {
    QStringList windows;
    // The sound starts 0.2 s late: its own clock runs 0.2 s behind the picture's.
    for (const double flash : flashesOf(seconds))
        windows << QStringLiteral("between(t,%1,%2)").arg(flash - 0.2).arg(flash - 0.1);
    const QString one = QStringLiteral("0.5*sin(2*PI*1000*t)*(%1)").arg(windows.join(QLatin1Char('+')));
    return one + QLatin1Char('|') + one;
}

bool makeTestFilm(const QString& vob, double seconds, QString* error) {
    QStringList flashFrames;
    for (const double flash : flashesOf(seconds))
        flashFrames << QStringLiteral("eq(n,%1)").arg(qRound(flash * 25));
    return runFfmpeg(
        {"-f",
         "lavfi",
         "-i",
         "testsrc2=size=688x416:rate=25",
         "-itsoffset",
         "0.2",
         "-f",
         "lavfi",
         "-i",
         QStringLiteral("aevalsrc=exprs='%1':s=48000:d=%2").arg(burstExpression(seconds)).arg(seconds - 0.2),
         "-map",
         "0:v",
         "-map",
         "1:a",
         "-map",
         "1:a",
         "-frames:v",
         QString::number(qRound(seconds * 25)),
         "-vf",
         QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='%1',noise=alls=30:allf=t,"
                        "pad=720:576:16:80")
             .arg(flashFrames.join(QLatin1Char('+'))),
         "-aspect",
         "16:9",
         "-c:v",
         "mpeg2video",
         "-b:v",
         "6M",
         "-maxrate",
         "9M",
         "-bufsize",
         "1835k",
         "-g",
         "12",
         "-c:a:0",
         "ac3",
         "-b:a:0",
         "192k",
         "-c:a:1",
         "mp2",
         "-b:a:1",
         "224k",
         "-f",
         "vob",
         vob},
        error);
}

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Width and height of FILE's first video stream, and its codec tag.
QString videoStream(const QString& file) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=codec_name,codec_tag_string,width,height", "-of",
                                            "default=noprint_wrappers=1", file});
    probe.waitForFinished(60000);
    return QString::fromUtf8(probe.readAllStandardOutput()).simplified();
}

class EncodeCli : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        QString error;
        ASSERT_TRUE(makeTestFilm(vob(), filmSeconds(), &error)) << qPrintable(error);
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // The user's settings as the program keeps them: a configured codec with zones of
        // another film's credits, and another program's key.
        Registry registry(store());
        const Registry::Batch batch(registry);
        registry.writeInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("mode"), 2);
        registry.writeInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("desired_size"), 700000);
        registry.writeInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("num_zones"), 2);
        registry.writeInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("zone1_frame"), 250);
        registry.writeString(RegRoot::CurrentUser, QStringLiteral("Software\\Other"), QStringLiteral("a"),
                             QStringLiteral("b"));
    }

    static QString vob() { return dir->filePath(QStringLiteral("film.vob")); }
    QString store() const { return home.filePath(QStringLiteral("registry.reg")); }
    QString file(const char* name) const { return home.filePath(QLatin1String(name)); }

    // Runs the encode subcommand; with INTERRUPT_AT, SIGINT is sent once stderr shows that text.
    CliRun encode(const QStringList& args, const QString& avs2avi = {},
                  const char* interruptAt = nullptr) const {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ENCUADROMETRO_HOME"), home.path());
        env.insert(QStringLiteral("ENCUADROMETRO_REGISTRY"), store());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        if (!avs2avi.isEmpty()) env.insert(QStringLiteral("ENCUADROMETRO_AVS2AVI"), avs2avi);
        tool.setProcessEnvironment(env);
        tool.setWorkingDirectory(home.path());
        tool.start(binary(QStringLiteral("encuadrometro-cli")), QStringList{QStringLiteral("encode")} + args);
        if (!tool.waitForStarted()) return {};
        QByteArray err;
        if (interruptAt) {
            tool.setReadChannel(QProcess::StandardError);
            while (!err.contains(interruptAt) && tool.waitForReadyRead(120000))
                err += tool.readAllStandardError();
            ::kill(static_cast<pid_t>(tool.processId()), SIGINT);
        }
        tool.waitForFinished(900000);
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                QString::fromUtf8(tool.readAllStandardOutput()),
                QString::fromUtf8(err + tool.readAllStandardError())};
    }

    static QTemporaryDir* dir;
    QTemporaryDir home;
};
QTemporaryDir* EncodeCli::dir = nullptr;

TEST_F(EncodeCli, TheWholeRoadGivesAnXvidAviOfTheTargetSizeAndLeavesTheStoreAsItWas) {
    const QByteArray before = fileBytes(store());
    const QString out = file("film.avi");
    const CliRun r = encode({vob(), "-o", out, "--target-kb", "3000"});
    ASSERT_EQ(r.status, 0) << qPrintable(r.err);
    // The last stdout lines, and what stderr told on the way.
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("output=%1\nbytes=%2\n").arg(out).arg(QFileInfo(out).size())))
        << qPrintable(r.out);
    EXPECT_TRUE(r.err.contains(QLatin1String("crop: top 82, bottom 82, left 18, right 18")))
        << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QLatin1String("Pass 2 of 2"))) << qPrintable(r.err);
    // No sound: no overhead is reserved and the video takes the whole target.
    const QRegularExpression plan(QStringLiteral("plan: (\\d+)x(\\d+), \\d+ kbit/s, video 3000 KB"));
    const auto planned = plan.match(r.err);
    ASSERT_TRUE(planned.hasMatch()) << qPrintable(r.err);
    EXPECT_EQ(videoStream(out), QStringLiteral("codec_name=mpeg4 codec_tag_string=XVID width=%1 height=%2")
                                    .arg(planned.captured(1), planned.captured(2)));
    const double kb = static_cast<double>(QFileInfo(out).size()) / 1024;
    EXPECT_NEAR(kb, 3000, 3000 * 0.015);
    EXPECT_EQ(fileBytes(store()), before) << "the user's codec settings";
    // The film's flashes are all there, at their times.
    StreamTimes flashes;
    QString error;
    ASSERT_TRUE(flashTimes(out, flashes, &error)) << qPrintable(error);
    EXPECT_EQ(flashes.events.size(), flashesOf(filmSeconds()).size());

    // Again with the size and crop given: the project made the first time is used as it is.
    const QString project = dir->filePath(QStringLiteral("film.d2v"));
    const QDateTime indexed = QFileInfo(project).lastModified();
    const CliRun again = encode({vob(), "-o", file("small.avi"), "--cds", "1/4", "--cd-size", "650", "--crop",
                                 "none", "--width", "512", "--height", "288"});
    ASSERT_EQ(again.status, 0) << qPrintable(again.err);
    EXPECT_EQ(QFileInfo(project).lastModified(), indexed);
    EXPECT_TRUE(again.err.contains(QLatin1String("plan: 512x288, "))) << qPrintable(again.err);
    EXPECT_TRUE(videoStream(file("small.avi")).endsWith(QLatin1String("width=512 height=288")));
}

// The film: 16000 KB for a minute, the AC3 track copied and the MP2 one encoded to MP3.
TEST_F(EncodeCli, BothSoundTracksPlayInStepWithThePictureAndTheFileFitsItsTarget) {
    const QString out = file("sound.avi");
    const int target = qRound(16000 * filmSeconds() / 60);
    const CliRun r = encode({vob(), "-o", out, "--target-kb", QString::number(target), "--audio", "1:copy",
                             "--audio", "2:mp3=128"});
    ASSERT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("output=%1\nbytes=%2\n").arg(out).arg(QFileInfo(out).size())));
    EXPECT_TRUE(r.err.contains(QLatin1String("Mux: 100%"))) << qPrintable(r.err);

    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries",
                                            "stream=codec_name,codec_type,bit_rate", "-of", "csv=p=0", out});
    probe.waitForFinished(60000);
    const QStringList streams =
        QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(streams.size(), 3) << qPrintable(streams.join(QLatin1Char(' ')));
    EXPECT_TRUE(videoStream(out).startsWith(QLatin1String("codec_name=mpeg4 codec_tag_string=XVID")));
    EXPECT_EQ(streams[1], QStringLiteral("ac3,audio,192000"));
    EXPECT_EQ(streams[2], QStringLiteral("mp3,audio,128000"));

    const double kb = static_cast<double>(QFileInfo(out).size()) / 1024;
    std::printf("size: %.0f KB for a target of %d KB (%+.2f %%)\n", kb, target, 100 * (kb - target) / target);
    EXPECT_NEAR(kb, target, target * 0.015);

    StreamTimes picture;
    QString error;
    ASSERT_TRUE(flashTimes(out, picture, &error)) << qPrintable(error);
    ASSERT_EQ(picture.events.size(), flashesOf(filmSeconds()).size());
    for (const int track : {0, 1}) {
        SCOPED_TRACE(track == 0 ? "AC3 copied" : "MP2 encoded to MP3");
        StreamTimes sound;
        ASSERT_TRUE(toneBurstTimes(out, track, sound, &error)) << qPrintable(error);
        const std::vector<double> offsets = syncOffsets(picture.events, sound.events);
        double worst = 0;
        for (size_t i = 0; i < offsets.size(); ++i) {
            EXPECT_LE(offsets[i], 0.045) << "the flash at " << picture.events[i] << " s";
            worst = std::max(worst, offsets[i]);
        }
        std::printf(
            "track %d: %zu bursts, worst %.1f ms from its flash; sound %.3f-%.3f s, picture %.3f-%.3f s\n",
            track + 1, sound.events.size(), worst * 1000, sound.start, sound.end, picture.start, picture.end);
        EXPECT_NEAR(sound.end - sound.start, picture.end - picture.start, 0.3);
    }
}

TEST_F(EncodeCli, BadOptionsExitWithTwoNamingTheOption) {
    const QString out = file("bad.avi");
    const QStringList base = {vob(), "-o", out};
    const QStringList target = {"--target-kb", "3000"};
    const struct {
        QStringList args;
        const char* named;
    } cases[] = {
        {QStringList{vob()} + target, "-o"},
        {QStringList{"-o", out} + target, "FILM"},
        {base, "--target-kb"},
        {base + target + QStringList{"--cds", "1"}, "--target-kb"},
        {base + QStringList{"--target-kb", "lots"}, "--target-kb"},
        {base + QStringList{"--cds", "5"}, "--cds"},
        {base + QStringList{"--cds", "1", "--cd-size", "800"}, "--cd-size"},
        {base + target + QStringList{"--cd-size", "700"}, "--cd-size"},
        {base + target + QStringList{"--audio", "1:flac"}, "--audio"},
        {base + target + QStringList{"--audio", "1", "--audio", "1:mp3=128"}, "--audio"},
        {base + target + QStringList{"--audio", "1", "--audio", "2", "--audio", "3"}, "--audio"},
        {base + target + QStringList{"--crop", "1,2,3"}, "--crop"},
        {base + target + QStringList{"--crop", "3,2,2,2"}, "--crop"},
        {base + target + QStringList{"--width", "640"}, "--height"},
        {base + target + QStringList{"--width", "641", "--height", "272"}, "--width"},
        {base + target + QStringList{"--optimize", "fast"}, "--optimize"},
        {base + target + QStringList{"--speed", "1"}, "--speed"},
        {QStringList{vob(), "-o", file("no-folder/x.avi")} + target, "-o"},
        {QStringList{vob(), "-o", vob()} + target, "-o"},
        {QStringList{file("missing.vob"), "-o", out} + target, "FILM"},
        {QStringList{home.path(), "-o", out} + target, "FILM"},
        {QStringList{file("registry.reg"), "-o", out} + target, "FILM"},
        // Found once the film is open: the crop beyond the dialog's bounds, a track the film
        // lacks, a target the sound fills.
        {base + target + QStringList{"--crop", "290,0,0,0"}, "--crop"},
        {base + target + QStringList{"--audio", "9"}, "--audio"},
        {base + QStringList{"--target-kb", "200", "--audio", "1:copy"}, "--target-kb"},
    };
    const QByteArray before = fileBytes(store());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CliRun r = encode(c.args);
        EXPECT_EQ(r.status, 2) << qPrintable(r.err);
        const QString last = r.err.trimmed().section(QLatin1Char('\n'), -1);
        EXPECT_TRUE(last.startsWith(QLatin1String(c.named) + QLatin1Char(':'))) << qPrintable(r.err);
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(fileBytes(store()), before);
}

TEST_F(EncodeCli, AFailedEncodeIsOneLineAndAnInterruptLeavesTheEarlierFile) {
    const QString out = file("film.avi");
    ASSERT_TRUE(writeBytes(out, "the earlier film"));
    const QStringList args = {vob(), "-o", out, "--target-kb", "3000"};

    const CliRun failed = encode(args, QStringLiteral("/bin/false"));
    EXPECT_EQ(failed.status, 1) << qPrintable(failed.err);
    EXPECT_TRUE(failed.err.trimmed().section(QLatin1Char('\n'), -1).startsWith(QLatin1String("encode: ")))
        << qPrintable(failed.err);
    EXPECT_TRUE(failed.out.isEmpty());

    const QStringList present = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
    const CliRun interrupted = encode(args, {}, "Pass 1 of 2");
    EXPECT_EQ(interrupted.status, 3) << qPrintable(interrupted.err);
    EXPECT_TRUE(interrupted.err.endsWith(QLatin1String("encode: cancelled; nothing is written\n")))
        << qPrintable(interrupted.err);
    EXPECT_TRUE(interrupted.out.isEmpty());
    EXPECT_EQ(fileBytes(out), QByteArray("the earlier film"));
    // Nothing half-written beside it.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), present);
}

TEST_F(EncodeCli, TheOptimizersScriptIsWhatThePassesEncode) {
    const QString out = file("optimized.avi");
    const CliRun r = encode({vob(), "-o", out, "--target-kb", "3000", "--optimize", "classic"});
    ASSERT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QLatin1String("analysing the first-pass statistics"))) << qPrintable(r.err);
    EXPECT_NEAR(static_cast<double>(QFileInfo(out).size()) / 1024, 3000, 3000 * 0.015);
}

}  // namespace
}  // namespace enc::test
