// avs2avi with sound tracks: the options, the lines the launcher reads, and whole runs of the tool
// (a finished AVI with its tracks, a bad track refused before any encode, a cancel that leaves the
// earlier file as it was).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "encode/avs2avi_options.h"
#include "generated_film.h"
#include "script/avs2avi_command.h"
#include "test_support.h"

namespace enc {
namespace {

// The first tests check the text that passes between launcher and tool: sound options are parsed,
// written out by the launcher and parsed again, and step lines make the same round trip. The
// fixture tests then start the real avs2avi in a temporary folder with generated scripts and
// sound. They judge a run by its exit status, its output lines and what is left on disk. An
// earlier out.avi is put in place before each of those runs, so a refused or cancelled run can be
// shown to have kept it.
TEST(Avs2AviSoundOptions, TracksKeepTheirOrderModeAndDelay) {
    const auto parsed = parseAvs2AviArguments(
        {"f.avs", "o.avi", "-w", "--audio", "/a/film T80 DELAY 190ms.ac3", "--audio", "b:c.wav:mp3=160",
         "--audio-delay", "-40", "--audio", "c.dts:copy", "--audio", "x.mp3"});
    EXPECT_FALSE(parsed.options) << "three tracks";
    // Option names match in any case, and a delay belongs to the track named just before it. Only
    // the last colon part that names a mode is cut off, so b:c.wav stays whole as a path.
    const auto two = parseAvs2AviArguments({"f.avs", "o.avi", "--AUDIO", "/a/film T80 DELAY 190ms.ac3",
                                            "--audio", "b:c.wav:mp3=160", "--audio-delay", "-40"});
    ASSERT_TRUE(two.options) << qPrintable(two.error);
    ASSERT_EQ(two.options->audio.size(), 2u);
    EXPECT_EQ(two.options->audio[0].path, "/a/film T80 DELAY 190ms.ac3");
    EXPECT_EQ(two.options->audio[0].handling, audio::SoundHandling::Copy);
    EXPECT_FALSE(two.options->audio[0].delayMs);  // the name's delay holds
    EXPECT_EQ(two.options->audio[1].path, "b:c.wav");
    EXPECT_EQ(two.options->audio[1].handling, audio::SoundHandling::Mp3);
    EXPECT_EQ(two.options->audio[1].mp3Kbps, 160);
    EXPECT_EQ(two.options->audio[1].delayMs, -40);

    // Without a suffix the extension decides: .mpa is copied and .wav is encoded. The rate stays
    // at 128 unless mp3= gives one, even for a track that is copied.
    struct Case {
        const char* argument;
        audio::SoundHandling handling;
        int kbps;
    };
    for (const Case& c :
         {Case{"a.mpa", audio::SoundHandling::Copy, 128}, Case{"a.wav", audio::SoundHandling::Mp3, 128},
          Case{"a.wav:copy", audio::SoundHandling::Copy, 128},
          Case{"a.ac3:MP3=320", audio::SoundHandling::Mp3, 320}}) {
        QString error;
        const auto track = parseAudioArgument(QString::fromLatin1(c.argument), &error);
        ASSERT_TRUE(track) << c.argument << qPrintable(error);
        EXPECT_EQ(track->handling, c.handling) << c.argument;
        EXPECT_EQ(track->mp3Kbps, c.kbps) << c.argument;
    }
    // In turn: a rate that is not accepted, an empty rate, a rate with a letter in it, and a mode
    // with no path before it.
    for (const char* bad : {"a.ac3:mp3=16", "a.ac3:mp3=", "a.ac3:mp3=1k", ":copy"}) {
        QString error;
        EXPECT_FALSE(parseAudioArgument(QString::fromLatin1(bad), &error)) << bad;
        EXPECT_TRUE(error.startsWith("--audio ")) << qPrintable(error);
    }
    // A delay needs a track before it and a whole number after it, and --audio needs a value.
    for (const QStringList& bad : {QStringList{"f.avs", "o.avi", "--audio-delay", "5", "--audio", "a.ac3"},
                                   QStringList{"f.avs", "o.avi", "--audio", "a.ac3", "--audio-delay", "soon"},
                                   QStringList{"f.avs", "o.avi", "--audio"}})
        EXPECT_FALSE(parseAvs2AviArguments(bad).options) << qPrintable(bad.join(' '));
}

TEST(Avs2AviSoundOptions, TheLauncherPassesItsTracksOn) {
    Avs2AviLaunch launch;
    launch.scriptPath = "/f/film.avs";
    launch.outputPath = "/f/film.avi";
    launch.twoPass = true;
    launch.audio = {{"/f/film T80 DELAY 190ms.ac3", audio::SoundHandling::Copy, 128, {}},
                    {"/f/b.mpa", audio::SoundHandling::Mp3, 96, -40}};
    const QStringList args = launcherArguments(launch);
    // The handling is written out even where the tool would choose it by itself, so the result
    // does not hang on the extension. The first track has no delay of its own, so no --audio-delay
    // follows it and the delay in its name stays in force.
    EXPECT_EQ(args, (QStringList{"/f/film.avs", "/f/film.avi", "-w", "-2", "--audio",
                                 "/f/film T80 DELAY 190ms.ac3:copy", "--audio", "/f/b.mpa:mp3=96",
                                 "--audio-delay", "-40"}));
    EXPECT_EQ(launcherCommandLine(launch),
              "avs2avi \"/f/film.avs\" \"/f/film.avi\" -w -2 --audio \"/f/film T80 DELAY 190ms.ac3:copy\" "
              "--audio \"/f/b.mpa:mp3=96\" --audio-delay -40 ");
    // What the tool reads back is what the window chose.
    const auto parsed = parseAvs2AviArguments(args);
    ASSERT_TRUE(parsed.options);
    ASSERT_EQ(parsed.options->audio.size(), 2u);
    EXPECT_EQ(parsed.options->audio[1].delayMs, -40);
    EXPECT_EQ(parsed.options->audio[1].mp3Kbps, 96);
}

// A mux step concerns the whole film, so its line reads back with track 0.
TEST(Avs2AviSoundOptions, StepLinesReadBack) {
    const SoundStep steps[] = {{false, 1, 2, 0}, {false, 2, 2, 40}, {true, 0, 2, 100}};
    for (const SoundStep& s : steps) {
        const auto read = parseAvs2AviStepLine(machineStepLine(s));
        ASSERT_TRUE(read) << qPrintable(machineStepLine(s));
        EXPECT_EQ(read->mux, s.mux);
        EXPECT_EQ(read->percent, s.percent);
        EXPECT_EQ(read->track, s.mux ? 0 : s.track);
    }
    // Besides missing and negative figures, a track number above the track count and an unknown
    // step name are refused.
    for (const char* bad : {"step", "step name=audio percent=5", "step name=audio track=3 tracks=2 percent=5",
                            "step name=mux", "step name=mux percent=-1", "step name=copy percent=5",
                            "progress pass=1 passes=2 frame=1 frames=2 fps=1.00"})
        EXPECT_FALSE(parseAvs2AviStepLine(QString::fromLatin1(bad))) << bad;
    // A progress line is no step, and a step no progress line.
    EXPECT_FALSE(parseAvs2AviProgressLine(QStringLiteral("step name=mux percent=5")));
}

// A status of -1 means that the tool did not start or did not exit normally; its own exit codes
// never mix with that.
struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

// The folder, scripts and sound files are made once for all tests here, because generating them is
// slow. Only out.avi and the environment are renewed for each test.
class Avs2AviWithSound : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This has to come first, since path() and writeText() go through dir.
        dir = new QTemporaryDir;
        // Trim counts both ends, so this is 250 frames, 10 s at 25 fps; the script below has 3000
        // frames, 120 s.
        writeText("film.avs", "ColorBars(160,120).AssumeFPS(25).Trim(0,249).ConvertToYV12()\r\n");
        writeText("long.avs", "ColorBars(64,48).AssumeFPS(25).Trim(0,2999).ConvertToYV12()\r\n");
        // The file name matters as much as the sound: its DELAY 190ms is the delay a run uses when
        // none is given.
        ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "sine=f=440:d=10.2:r=48000", "-ac", "2", "-c:a",
                                     "ac3", "-b:a", "192k", path("film T80 2_0ch 192Kbps DELAY 190ms.ac3")}));
        ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "sine=f=440:d=120:r=48000", "-ac", "6", "-c:a",
                                     "ac3", "-b:a", "384k", path("long.ac3")}));
    }
    static void TearDownTestSuite() { delete dir; }
    void SetUp() override {
        // A child process inherits the environment as it is at its start, so both variables must
        // be set before run() is called.
        qputenv("ENCUADROMETRO_REGISTRY", path("registry.reg").toLocal8Bit());
        qputenv("ENCUADROMETRO_HOME", dir->path().toLocal8Bit());
        // A successful run replaces this file, so it is written anew for each test.
        writeText("out.avi", "the earlier film");
    }
    void TearDown() override {
        qunsetenv("ENCUADROMETRO_REGISTRY");
        qunsetenv("ENCUADROMETRO_HOME");
    }
    static QString path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }
    static void writeText(const char* name, const QByteArray& text) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A file that cannot be read gives an empty array, so comparing with the earlier text fails
    // for a missing file too.
    static QByteArray bytes(const char* name) {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs avs2avi; with CANCEL_AT, sends SIGTERM as soon as a stdout line starts with it.
    static ToolRun run(const QStringList& args, const QByteArray& cancelAt = {}) {
        QProcess tool;
        tool.setWorkingDirectory(dir->path());
        tool.start(test::binary(QStringLiteral("avs2avi")), args);
        if (!tool.waitForStarted()) return {};
        QByteArray out;
        if (!cancelAt.isEmpty()) {
            // The newline in front ties the match to the start of a line, and output gathered over
            // several reads means a line split between two of them is still found. A tool that
            // ends by itself also ends the loop.
            while (tool.state() == QProcess::Running && !out.contains("\n" + cancelAt)) {
                tool.waitForReadyRead(1000);
                out += tool.readAllStandardOutput();
            }
            tool.terminate();
        }
        tool.waitForFinished(300000);
        out += tool.readAllStandardOutput();
        // Death by the signal itself would show as -1, so the status 3 a test expects proves that
        // the tool handled the cancel and left in order.
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, QString::fromUtf8(out),
                QString::fromUtf8(tool.readAllStandardError())};
    }
    // Files of the run left in the folder besides the ones the test made.
    static QStringList leftovers() {
        // The Hidden flag is needed for names starting with a dot. The pattern out.avi.* asks for
        // something after the second dot, so the finished out.avi is not counted.
        return QDir(dir->path()).entryList({"*.part", ".*.part", "out.avi.*"}, QDir::Files | QDir::Hidden);
    }
    static QTemporaryDir* dir;
};
QTemporaryDir* Avs2AviWithSound::dir = nullptr;

// One track of each kind in a single run: the first is copied with the 190 ms from its name, the
// second goes from six channels to a stereo MP3 with the given -40 ms.
TEST_F(Avs2AviWithSound, TheFinishedFilmHoldsItsTracks) {
    const ToolRun r =
        run({"film.avs", "out.avi", "-w", "-q", "--audio", "film T80 2_0ch 192Kbps DELAY 190ms.ac3",
             "--audio", "long.ac3:mp3=128", "--audio-delay", "-40"});
    ASSERT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains("step name=audio track=2 tracks=2 percent=100\n")) << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains("step name=mux percent=100\n"));
    EXPECT_TRUE(r.out.contains("sound track=1 delay_ms=190 AC3 2 ch 192 kbit/s 48000 Hz, copied\n"));
    EXPECT_TRUE(r.out.contains("sound track=2 delay_ms=-40 MP3 128 kbit/s 2 ch"));
    EXPECT_TRUE(r.out.contains("done frames=250 "));
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,channels", "-of", "csv=p=0",
                            path("out.avi")});
    probe.waitForFinished(60000);
    // A video stream has no channel count, so its line is the codec name alone. The order of the
    // lines is the order of the streams in the file.
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"mpeg4", "ac3,2", "mp3,2"}));
    EXPECT_TRUE(leftovers().isEmpty()) << qPrintable(leftovers().join(' '));
}

TEST_F(Avs2AviWithSound, ABadTrackStopsTheRunBeforeTheEncode) {
    // 40000 equal bytes hold no sound frame, so the file exists but cannot be used, unlike
    // none.ac3, which is not there.
    writeText("broken.ac3", QByteArray(40000, '\x33'));
    for (const QStringList& track :
         {QStringList{"--audio", "broken.ac3"}, QStringList{"--audio", "broken.ac3:mp3=128"},
          QStringList{"--audio", "none.ac3"}}) {
        const ToolRun r = run(QStringList{"film.avs", "out.avi", "-w"} + track);
        EXPECT_EQ(r.status, 2);
        // No progress line means that the tracks were checked before the first picture was
        // encoded, so a bad track costs no long encode.
        EXPECT_FALSE(r.out.contains("progress ")) << "nothing was encoded";
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        // The message has to be a single line that names the tool and the sound file.
        ASSERT_EQ(lines.size(), 1) << qPrintable(r.err);
        EXPECT_TRUE(lines[0].startsWith("avs2avi: ") && lines[0].contains(".ac3")) << qPrintable(lines[0]);
        EXPECT_EQ(bytes("out.avi"), "the earlier film");
    }
}

// Two minutes of six-channel sound take long enough to encode that the signal, sent at the first
// audio step, arrives while the work is still going on. By then the pictures are done, so this
// also shows that the finished film takes the place of the old one only at the very end.
TEST_F(Avs2AviWithSound, ACancelDuringTheSoundLeavesTheEarlierFile) {
    const ToolRun r =
        run({"long.avs", "out.avi", "-w", "-q", "--audio", "long.ac3:mp3=320"}, "step name=audio");
    EXPECT_EQ(r.status, 3) << qPrintable(r.out) << qPrintable(r.err);
    EXPECT_EQ(bytes("out.avi"), "the earlier film");
    EXPECT_TRUE(leftovers().isEmpty()) << qPrintable(leftovers().join(' '));
}

}  // namespace
}  // namespace enc
