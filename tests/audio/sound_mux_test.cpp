// Sound tracks copied and encoded into the finished AVI, read back the way players read it
// (ffprobe and ffmpeg's decoders): where the sound starts, how long it plays, the OpenDML RIFFs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>

#include "audio/sound_track.h"
#include "generated_film.h"
#include "media/avi_muxer.h"
#include "media/ffmpeg.h"

namespace enc::audio {
namespace {

// Tracks are prepared with prepareSoundTrack, joined to a generated 10 s picture by muxAvi, and
// the resulting AVI is measured through ffprobe and ffmpeg. The helpers turn those tools' output
// into start times, end times, the moment a tone begins and checksums of the pictures. All tests
// share this one scratch folder, which must exist before path() is used. Several write the same
// out.avi in turn, so they cannot run side by side in it. The last tests cover cancelling, writing
// to a FIFO and input that must be refused.
QTemporaryDir* scratch = nullptr;
QString path(const QString& name) { return scratch->filePath(name); }

constexpr double kPictureSeconds = 10.0;  // 250 pictures at 25 fps

// The sources are generated once and then only read; tests write their results under other names.
class SoundMux : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch = new QTemporaryDir;
        media::quietLog();
        // The picture: MPEG-4 in an AVI of its own, as the encoder leaves it.
        ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "10", "-c:v",
                                     "mpeg4", "-q:v", "2", "-vtag", "XVID", path("picture.avi")}));
        // Sound: silence for half a second, then a tone, so its onset shows where it plays.
        const QString tone = QStringLiteral(
            "aevalsrc=if(gte(t\\,0.5)\\,0.5*sin(2*PI*1000*t)\\,0)|"
            "if(gte(t\\,0.5)\\,0.5*sin(2*PI*1000*t)\\,0):d=10.4:s=48000");
        ASSERT_TRUE(
            test::runFfmpeg({"-f", "lavfi", "-i", tone, "-c:a", "ac3", "-b:a", "192k", path("tone.ac3")}));
        ASSERT_TRUE(test::runFfmpeg(
            {"-f", "lavfi", "-i", tone, "-c:a", "mp2", "-b:a", "192k", "-f", "mp2", path("tone.mpa")}));
        // ffmpeg counts its DTS encoder as experimental and refuses to use it without -strict -2.
        ASSERT_TRUE(
            test::runFfmpeg({"-f", "lavfi", "-i", tone, "-c:a", "dca", "-strict", "-2", path("tone.dts")}));
        // -q:a asks for a quality instead of a fixed rate, which gives frames of varying size.
        ASSERT_TRUE(
            test::runFfmpeg({"-f", "lavfi", "-i", tone, "-c:a", "libmp3lame", "-q:a", "2", path("vbr.mp3")}));
        // One sine is sent to all six channels, giving a source that must be mixed down for a
        // stereo MP3.
        ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "sine=f=440:d=10:r=48000", "-af",
                                     "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0", "-c:a", "ac3", "-b:a",
                                     "448k", path("surround.ac3")}));
    }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
};

// The defaults stand when the stream is not there, so an empty codec or zero packets makes the
// caller's check fail.
struct StreamFacts {
    QString codec;
    int channels = 0;
    int64_t bitRate = 0;
    double firstTime = 0;  // the first packet's time
    double endTime = 0;    // the last packet's end
    int packets = 0;
};

// What ffprobe reads of stream SELECTOR ("v:0", "a:1") of FILE.
StreamFacts probe(const QString& file, const QString& selector) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {"-v", "error", "-select_streams", selector, "-show_entries",
             "stream=codec_name,channels,bit_rate:packet=pts_time,duration_time", "-of", "json", file});
    p.waitForFinished(60000);
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    StreamFacts f;
    const QJsonArray streams = root.value("streams").toArray();
    if (streams.isEmpty()) return f;
    const QJsonObject s = streams.first().toObject();
    f.codec = s.value("codec_name").toString();
    f.channels = s.value("channels").toInt();
    f.bitRate = s.value("bit_rate").toString().toLongLong();
    const QJsonArray packets = root.value("packets").toArray();
    f.packets = static_cast<int>(packets.size());
    if (!packets.isEmpty()) {
        f.firstTime = packets.first().toObject().value("pts_time").toString().toDouble();
        const QJsonObject last = packets.last().toObject();
        // A packet's time is its start, so the length of the last one is added to get the end of
        // the stream.
        f.endTime =
            last.value("pts_time").toString().toDouble() + last.value("duration_time").toString().toDouble();
    }
    return f;
}

// The time of the first loud sample of the decoded stream SELECTOR, counted from its first packet.
double toneOnset(const QString& file, const QString& selector) {
    QProcess p;
    // One channel of 32-bit floats at a fixed 48000 Hz makes the sample index divided by 48000 the
    // time in seconds, whatever the source was.
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-i", file, "-map", "0:" + selector, "-ac",
                                       "1", "-ar", "48000", "-f", "f32le", "-"});
    p.waitForFinished(60000);
    const QByteArray pcm = p.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const float*>(pcm.constData());
    const qsizetype n = pcm.size() / 4;
    // The tone has an amplitude of 0.5 and follows silence, so 0.1 lies well above coding noise
    // but is crossed within the first wave.
    for (qsizetype i = 0; i < n; ++i)
        if (std::fabs(samples[i]) > 0.1f) return static_cast<double>(i) / 48000.0;
    // No loud sample gives -1, a time that cannot pass for a real onset.
    return -1;
}

// A failed preparation is recorded without stopping the test, and an empty track is returned so
// that there is still something to hand on.
PreparedSoundTrack prepared(const SoundTrackRequest& request) {
    const SoundPreparation p = prepareSoundTrack(request, kPictureSeconds, {nullptr, {}, path("out.avi")});
    EXPECT_TRUE(p.track) << qPrintable(p.error);
    return p.track ? *p.track : PreparedSoundTrack{};
}

TEST_F(SoundMux, CopiedTracksStartAtTheirDelayAndEndWithThePicture) {
    struct Case {
        const char* file;
        int delayMs;
        double firstTime;  // of the sound stream: what is left of the delay after whole frames
        double syncTolerance;
        const char* codec;
    };
    // Whole frames move the sound: AC3 frames play 32 ms, MPEG audio 24 ms at 48 kHz. Without a
    // silent frame of its kind (DTS) a later start is all in the stream's start. A variable-rate
    // MP3 counts its start in frames, so it is placed to the nearest frame. PCM moves to the sample.
    for (const Case c :
         {Case{"tone.ac3", 190, 0.030, 0.002, "ac3"}, Case{"tone.ac3", -40, 0.024, 0.002, "ac3"},
          Case{"tone.ac3", 0, 0, 0.002, "ac3"}, Case{"tone.mpa", 190, 0.022, 0.002, "mp2"},
          Case{"tone.mpa", -40, 0.008, 0.002, "mp2"}, Case{"tone.dts", 190, 0.190, 0.002, "dts"},
          Case{"tone.dts", -40, 0.0027, 0.002, "dts"}, Case{"vbr.mp3", 190, 0.024, 0.012, "mp3"},
          Case{"vbr.mp3", -40, 0, 0.012, "mp3"}}) {
        // Names the file and delay in each failure message, since all cases run through the same
        // checks.
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.delayMs));
        const PreparedSoundTrack track = prepared({path(c.file), SoundHandling::Copy, 0, c.delayMs});
        const media::AviMuxResult r = media::muxAvi(path("picture.avi"), {track.track}, path("out.avi"));
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        const StreamFacts video = probe(path("out.avi"), "v:0");
        const StreamFacts sound = probe(path("out.avi"), "a:0");
        EXPECT_EQ(video.packets, 250);
        EXPECT_EQ(sound.codec, c.codec);
        // A positive delay is filled with silent frames as far as whole ones fit: 190 ms is 5 AC3
        // frames (160) with 30 left, or 7 MPEG frames (168) with 22 left. A negative one drops
        // frames until the cut is covered and starts the stream later by the surplus: -40 ms drops
        // 2 AC3 frames (64), so it starts at 24 ms. DTS frames last 10.67 ms, so 4 go and 2.7 ms
        // remain.
        EXPECT_NEAR(sound.firstTime, c.firstTime, 0.001);
        EXPECT_NEAR(sound.endTime, kPictureSeconds, 0.3);
        // A player hears the tone where it was in the source (0.5 s, plus the encoder's own lead
        // in), moved by the delay.
        const double onset = toneOnset(path("out.avi"), "a:0");
        // The onset counts from the first packet, so the stream's own start is added to get the
        // time in the film. The wider tolerance for the MP3 is half a 24 ms frame: -40 ms becomes
        // 2 frames, 48 ms, which is 8 ms off.
        EXPECT_NEAR(sound.firstTime + onset, toneOnset(path(c.file), "a:0") + c.delayMs / 1000.0,
                    c.syncTolerance + 0.001);
    }
}

// Channel count and bit rate are read from the finished file, so they prove what was encoded and
// not merely what was asked for.
TEST_F(SoundMux, SurroundIsEncodedToStereoMp3AtItsRate) {
    const PreparedSoundTrack track = prepared({path("surround.ac3"), SoundHandling::Mp3, 128, 0});
    const media::AviMuxResult r = media::muxAvi(path("picture.avi"), {track.track}, path("out.avi"));
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    const StreamFacts sound = probe(path("out.avi"), "a:0");
    EXPECT_EQ(sound.codec, "mp3");
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.bitRate, 128000);
    EXPECT_NEAR(sound.firstTime, 0, 0.001);
    EXPECT_NEAR(sound.endTime, kPictureSeconds, 0.3);
}

TEST_F(SoundMux, EncodedTrackKeepsItsDelay) {
    for (const int delayMs : {190, -40}) {
        SCOPED_TRACE(delayMs);
        const PreparedSoundTrack track = prepared({path("tone.ac3"), SoundHandling::Mp3, 128, delayMs});
        const media::AviMuxResult r = media::muxAvi(path("picture.avi"), {track.track}, path("out.avi"));
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        const StreamFacts sound = probe(path("out.avi"), "a:0");
        EXPECT_NEAR(sound.endTime, kPictureSeconds, 0.3);
        // The tone is expected at an absolute time, 0.690 s or 0.460 s, not relative to the
        // source. Lead-in added by decoding and encoding therefore has to be made up for to within
        // half an MP3 frame, 12 ms.
        EXPECT_NEAR(sound.firstTime + toneOnset(path("out.avi"), "a:0"), 0.5 + delayMs / 1000.0, 0.012);
    }
}

// The two sources differ in codec and channel count, so a swap of the streams would show in either
// check.
TEST_F(SoundMux, TwoTracksKeepTheirOrder) {
    const PreparedSoundTrack first = prepared({path("tone.mpa"), SoundHandling::Copy, 0, 0});
    const PreparedSoundTrack second = prepared({path("surround.ac3"), SoundHandling::Copy, 0, 0});
    const media::AviMuxResult r =
        media::muxAvi(path("picture.avi"), {first.track, second.track}, path("out.avi"));
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    EXPECT_EQ(probe(path("out.avi"), "a:0").codec, "mp2");
    const StreamFacts ac3 = probe(path("out.avi"), "a:1");
    EXPECT_EQ(ac3.codec, "ac3");
    EXPECT_EQ(ac3.channels, 6);
}

TEST_F(SoundMux, LargeFilesGoOnInOpenDmlRiffs) {
    const PreparedSoundTrack track = prepared({path("tone.ac3"), SoundHandling::Copy, 0, 190});
    media::AviMuxOptions options;
    // The real limit would need a huge film; this small one makes the muxer open new RIFFs several
    // times within a 10 s picture.
    options.riffLimitBytes = 200 * 1024;  // the film is about 900 KB
    const media::AviMuxResult r = media::muxAvi(path("picture.avi"), {track.track}, path("big.avi"), options);
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    EXPECT_GE(r.riffs, 4);
    // The reported size must match the finished file, including what is written when the last RIFF
    // is closed.
    EXPECT_EQ(r.bytes, QFileInfo(path("big.avi")).size());
    const StreamFacts video = probe(path("big.avi"), "v:0");
    const StreamFacts sound = probe(path("big.avi"), "a:0");
    EXPECT_EQ(video.packets, 250);
    EXPECT_NEAR(video.endTime, kPictureSeconds, 0.001);
    // The delay is the same as in a small file: 5 silent frames of 32 ms leave 0.030 s.
    EXPECT_NEAR(sound.firstTime, 0.190 - 5 * 0.032, 0.002);
    EXPECT_NEAR(sound.endTime, kPictureSeconds, 0.3);
    // Every picture decodes: the AVIX RIFFs are read through their indexes.
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=nb_read_frames", "-of", "csv=p=0", path("big.avi")});
    p.waitForFinished(60000);
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), "250");
    // The muxer reads its own OpenDML output back as a picture source too.
    const media::AviMuxResult again = media::muxAvi(path("big.avi"), {}, path("again.avi"));
    ASSERT_TRUE(again.ok) << qPrintable(again.error);
    EXPECT_EQ(probe(path("again.avi"), "v:0").packets, 250);
}

// The pictures' MD5s, in order, as ffmpeg decodes them.
QByteArray pictureSums(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-map", "0:v", "-f", "framemd5", "-"});
    p.waitForFinished(60000);
    QByteArray sums;
    // Header lines start with # and are skipped. Only the last field, the checksum, is kept,
    // because times and other columns may change with the container while the picture stays the
    // same.
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty() && !line.startsWith('#')) sums += line.mid(line.lastIndexOf(',') + 1) + '\n';
    return sums;
}

TEST_F(SoundMux, ThePicturesAreCopiedUnchanged) {
    // The encoder's file has the classic index only; the OpenDML file read back has AVIX parts.
    const PreparedSoundTrack track = prepared({path("tone.ac3"), SoundHandling::Copy, 0, 0});
    media::AviMuxOptions split;
    split.riffLimitBytes = 200 * 1024;
    ASSERT_TRUE(media::muxAvi(path("picture.avi"), {track.track}, path("split.avi"), split).ok);
    // The second pass starts from a file with several RIFFs, so a picture lost or repeated at a
    // boundary would change the list of sums.
    ASSERT_TRUE(media::muxAvi(path("split.avi"), {}, path("rejoined.avi")).ok);
    const QByteArray original = pictureSums(path("picture.avi"));
    // This count has to be checked: if ffmpeg failed, all three lists would be empty and would
    // compare as equal.
    EXPECT_EQ(original.count('\n'), 250);
    EXPECT_EQ(pictureSums(path("split.avi")), original);
    EXPECT_EQ(pictureSums(path("rejoined.avi")), original);
}

TEST_F(SoundMux, CancelLeavesTheEarlierFileUntouched) {
    QFile earlier(path("kept.avi"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("the earlier film");
    // Closing flushes the text to disk before the muxer meets the file, and allows the same object
    // to be opened again for reading below.
    earlier.close();
    const PreparedSoundTrack track = prepared({path("tone.ac3"), SoundHandling::Copy, 0, 0});
    // The muxer gets only a pointer to this flag, so it must live until muxAvi returns. The
    // callback sets it while the call is running.
    std::atomic_bool cancel{false};
    media::AviMuxOptions options;
    options.cancel = &cancel;
    options.progress = [&](const media::AviMuxProgress& p) {
        // Frame 100 of 250 is well inside the copy, so part of the new film has been produced when
        // the cancel comes.
        if (p.frame > 100) cancel = true;
    };
    const media::AviMuxResult r =
        media::muxAvi(path("picture.avi"), {track.track}, path("kept.avi"), options);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "the earlier film");
    const QStringList left = QDir(scratch->path()).entryList({"kept*"}, QDir::Files);
    // The old file must be the only one with this name in the folder, so no partial output was
    // left beside it.
    EXPECT_EQ(left, QStringList{"kept.avi"});
}

// A FIFO cannot be sought in, so nothing already sent can be corrected afterwards. Equal bytes
// mean that the headers and indexes come out complete in a single forward pass.
TEST_F(SoundMux, AFifoGetsTheSameBytesAsAFile) {
    const PreparedSoundTrack track = prepared({path("tone.mpa"), SoundHandling::Copy, 0, 190});
    ASSERT_TRUE(media::muxAvi(path("picture.avi"), {track.track}, path("file.avi")).ok);
    const QString fifo = path("pipe.avi");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess reader;
    reader.setStandardOutputFile(path("from_pipe.avi"));
    // The reader is started first because opening a FIFO for writing waits until someone opens it
    // for reading; without it muxAvi could hang.
    reader.start(QStringLiteral("cat"), {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    const media::AviMuxResult r = media::muxAvi(path("picture.avi"), {track.track}, fifo);
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    // cat ends when the writing side is closed, so waiting here makes sure that the whole copy is
    // on disk before it is compared.
    ASSERT_TRUE(reader.waitForFinished(30000));
    QFile a(path("file.avi")), b(path("from_pipe.avi"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_TRUE(QFileInfo(fifo).exists()) << "the FIFO is written into, not replaced";
}

TEST_F(SoundMux, DamagedSoundIsRefusedInOneLine) {
    QFile source(path("tone.ac3"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // A third of the track overwritten in the middle.
    for (qsizetype i = bytes.size() / 3; i < 2 * bytes.size() / 3; ++i) bytes[i] = static_cast<char>(i * 7);
    QFile damaged(path("damaged.ac3"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    damaged.close();
    QFile noise(path("noise.ac3"));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    noise.write(QByteArray(50000, '\x5a'));
    noise.close();
    struct Case {
        QString file;
        SoundHandling handling;
        const char* says;
    };
    // A copy looks for frames itself and can say what is missing. For encoding, only the file name
    // at the head of the message is checked, not the wording after it.
    for (const Case& c : {Case{path("damaged.ac3"), SoundHandling::Copy, "is damaged"},
                          Case{path("noise.ac3"), SoundHandling::Copy, "no AC3 frames"},
                          Case{path("noise.ac3"), SoundHandling::Mp3, "noise.ac3: "},
                          Case{path("missing.ac3"), SoundHandling::Copy, "does not exist"}}) {
        SCOPED_TRACE(c.file.toStdString());
        const SoundPreparation p = prepareSoundTrack({c.file, c.handling, 128, 0}, kPictureSeconds);
        EXPECT_FALSE(p.track);
        EXPECT_TRUE(p.error.contains(QLatin1String(c.says))) << qPrintable(p.error);
        EXPECT_TRUE(p.error.contains(c.file)) << qPrintable(p.error);
        // Callers print the message as one line, so even text passed on from a decoder must not
        // bring a line break with it.
        EXPECT_FALSE(p.error.contains(QLatin1Char('\n')));
    }
}

// 11000 ms is past the end of the 10 s picture, so none of the sound would be heard. Both ways of
// handling a track must refuse this instead of writing an empty stream.
TEST_F(SoundMux, ADelayBeyondThePictureIsRefused) {
    for (const SoundHandling handling : {SoundHandling::Copy, SoundHandling::Mp3}) {
        const SoundPreparation p =
            prepareSoundTrack({path("tone.ac3"), handling, 128, 11000}, kPictureSeconds);
        EXPECT_FALSE(p.track);
        EXPECT_TRUE(p.error.contains("tone.ac3: ")) << qPrintable(p.error);
        EXPECT_TRUE(p.error.contains("picture")) << qPrintable(p.error);
    }
}

// An explicit delay wins over the one in the name, 100 over -40, and with neither the delay is 0.
// The optional is what tells a delay left open from one that was chosen.
TEST_F(SoundMux, DelayComesFromTheNameUnlessGiven) {
    EXPECT_EQ(requestedDelayMs({"/f/film T80 2_0ch 192Kbps DELAY -40ms.ac3", SoundHandling::Copy, 0, {}}),
              -40);
    EXPECT_EQ(requestedDelayMs({"/f/film T80 2_0ch 192Kbps DELAY -40ms.ac3", SoundHandling::Copy, 0, 100}),
              100);
    EXPECT_EQ(requestedDelayMs({"/f/film.ac3", SoundHandling::Copy, 0, {}}), 0);
}

}  // namespace
}  // namespace enc::audio
