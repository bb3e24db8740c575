// The sound tracks of a DVD film: found, measured and demultiplexed while the film is indexed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

#include "media/d2v_indexer.h"
#include "media/dvd_audio.h"
#include "media/film_project.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace enc::media {
namespace {

using test::readBytes;
using test::writeBytes;

// ---- the parts ----

TEST(DvdAudioHeaders, ChannelsRatesAndSizesComeFromTheFrameHeaders) {
    // AC3: 48 kHz, frmsizecod 30 (448 kbit/s), bsid 8, acmod 7 (3/2) with the LFE on.
    const std::uint8_t ac3_51[] = {0x0B, 0x77, 0, 0, 0x1E, 0x40, 0xE0 | 0x01, 0x40};
    // acmod 2 (stereo) carries a Dolby Surround field before lfeon: 192 kbit/s, no LFE.
    const std::uint8_t ac3_20[] = {0x0B, 0x77, 0, 0, 0x14, 0x40, 0x40 | 0x08, 0x00};
    // MPEG-1 layer II, 128 kbit/s, 48 kHz, mono; MPEG-1 layer III, 320 kbit/s, 44.1 kHz, stereo.
    const std::uint8_t mp2[] = {0xFF, 0xFD, 0x84, 0xC0};
    const std::uint8_t mp3[] = {0xFF, 0xFB, 0xE0, 0x00};
    // DTS core: 16 blocks of 32, frame 2013 bytes, amode 9 (3/2), 48 kHz, rate 24 (1536), LFE.
    std::uint8_t dts[16] = {0x7F, 0xFE, 0x80, 0x01};
    {
        std::uint64_t bits = 0;
        int n = 0;
        const auto put = [&](std::uint64_t v, int width) {
            bits = bits << width | v;
            n += width;
        };
        put(1, 1), put(31, 5), put(0, 1), put(15, 7), put(2012, 14), put(9, 6), put(13, 4), put(24, 5);
        put(0, 10), put(1, 2);
        bits <<= 64 - n;
        for (int i = 0; i < 8; ++i) dts[4 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    const struct {
        std::optional<AudioFrameHeader> header;
        AudioCodec codec;
        int channels, kbps, sampleRate, frameBytes;
    } cases[] = {
        {parseAc3Header(ac3_51, sizeof ac3_51), AudioCodec::Ac3, 6, 448, 48000, 1792},
        {parseAc3Header(ac3_20, sizeof ac3_20), AudioCodec::Ac3, 2, 192, 48000, 768},
        {parseMpegAudioHeader(mp2, sizeof mp2), AudioCodec::Mp2, 1, 128, 48000, 384},
        {parseMpegAudioHeader(mp3, sizeof mp3), AudioCodec::Mp3, 2, 320, 44100, 1044},
        {parseDtsHeader(dts, sizeof dts), AudioCodec::Dts, 6, 1536, 48000, 2013},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.header.has_value()) << c.kbps;
        EXPECT_EQ(c.header->codec, c.codec) << c.kbps;
        EXPECT_EQ(c.header->channels, c.channels) << c.kbps;
        EXPECT_EQ(c.header->kbps, c.kbps);
        EXPECT_EQ(c.header->sampleRate, c.sampleRate) << c.kbps;
        EXPECT_EQ(c.header->frameBytes, c.frameBytes) << c.kbps;
    }
    // Reserved values and E-AC3 are not headers.
    const std::uint8_t eac3[] = {0x0B, 0x77, 0, 0, 0x14, 0x80, 0x40, 0};
    const std::uint8_t badRate[] = {0xFF, 0xFD, 0xF4, 0xC0};
    EXPECT_FALSE(parseAc3Header(eac3, sizeof eac3));
    EXPECT_FALSE(parseMpegAudioHeader(badRate, sizeof badRate));
    EXPECT_FALSE(parseAc3Header(ac3_51, 5));
}

TEST(DvdAudioLpcm, SamplesTurnLittleEndianAndShortGroupsWait) {
    std::vector<std::uint8_t> out;
    // 16-bit stereo: each word swapped; a trailing odd byte waits for the next packet.
    const std::uint8_t s16[] = {0x12, 0x34, 0xAB, 0xCD, 0x01};
    EXPECT_EQ(lpcmToWavSamples({16, 48000, 2}, s16, sizeof s16, out), 4u);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x34, 0x12, 0xCD, 0xAB}));
    // 24-bit mono: a group of two samples is their high words, then their low bytes.
    out.clear();
    const std::uint8_t s24[] = {0x11, 0x22, 0x33, 0x44, 0xA1, 0xB2};
    EXPECT_EQ(lpcmToWavSamples({24, 48000, 1}, s24, sizeof s24, out), 6u);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xA1, 0x22, 0x11, 0xB2, 0x44, 0x33}));
    // 20-bit mono: the low bits are two nibbles of one byte, kept in the top of the low byte.
    out.clear();
    const std::uint8_t s20[] = {0x11, 0x22, 0x33, 0x44, 0x9C};
    EXPECT_EQ(lpcmToWavSamples({20, 48000, 1}, s20, sizeof s20, out), 5u);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x90, 0x22, 0x11, 0xC0, 0x44, 0x33}));

    // A 6-channel 24-bit header is the extensible kind, with 20 valid bits when so coded.
    const auto header = wavHeader({20, 96000, 6}, 1000);
    ASSERT_EQ(header.size(), 68u);
    EXPECT_EQ(header[20] | header[21] << 8, 0xFFFE);
    EXPECT_EQ(header[34], 24);  // container bits
    EXPECT_EQ(header[38], 20);  // valid bits
    EXPECT_EQ(wavHeader({16, 48000, 2}, 0).size(), 44u);
    const auto format = parseLpcmFormat(std::array<std::uint8_t, 3>{0, 0x81, 0x80}.data());
    ASSERT_TRUE(format);
    EXPECT_EQ(format->bits, 24);
    EXPECT_EQ(format->channels, 2);
    EXPECT_EQ(format->kbps(), 2304);
}

TEST(DvdAudioSelection, AllNoneOrHexStreamIds) {
    QString why;
    EXPECT_EQ(parseDvdAudioSelection("all", &why)->mode, DvdAudioSelection::Mode::All);
    EXPECT_EQ(parseDvdAudioSelection("NONE", &why)->mode, DvdAudioSelection::Mode::None);
    for (const char* text : {"80,c0", "0x80,0xC0", " 80 , C0 ", "80,c0,80"}) {
        const auto s = parseDvdAudioSelection(text, &why);
        ASSERT_TRUE(s) << text;
        EXPECT_EQ(s->streamIds, (std::vector<int>{0x80, 0xC0})) << text;
        EXPECT_TRUE(s->wants(0xC0));
        EXPECT_FALSE(s->wants(0x81));
    }
    for (const char* text : {"", "7f", "80,,c0", "c8", "0x800", "1"}) {
        EXPECT_FALSE(parseDvdAudioSelection(text, &why)) << text;
        EXPECT_TRUE(why.contains("not a DVD sound stream id")) << qPrintable(why);
    }
}

TEST(DvdAudioDelay, MillisecondsAcrossTheClockWrap) {
    EXPECT_EQ(ptsDelayMs(66120, 48600), 195);  // 194.67 rounded
    EXPECT_EQ(ptsDelayMs(45000, 54902), -110);
    constexpr std::int64_t wrap = std::int64_t{1} << 33;
    EXPECT_EQ(ptsDelayMs(900, wrap - 900), 20);
    EXPECT_EQ(ptsDelayMs(wrap - 900, 900), -20);
}

// A title set's IFO with the audio table filled in: languages by stream.
QByteArray ifoWithLanguages() {
    QByteArray ifo(4096, '\0');
    ifo.replace(0, 12, "DVDVIDEO-VTS");
    ifo[0x203] = 5;
    const struct {
        int mode;
        const char* lang;
    } streams[] = {{0, "en"}, {6, "es"}, {4, "fr"}, {4, nullptr}, {2, "de"}};
    for (int i = 0; i < 5; ++i) {
        const qsizetype at = 0x204 + 8 * i;
        ifo[at] = static_cast<char>(streams[i].mode << 5 | (streams[i].lang ? 1 << 2 : 0));
        if (streams[i].lang) ifo.replace(at + 2, 2, streams[i].lang);
    }
    return ifo;
}

TEST(DvdAudioLanguages, TheIfoNamesTheLanguageOfEachStream) {
    const auto languages = dvdAudioLanguagesFromIfo(ifoWithLanguages());
    EXPECT_EQ(languages, (std::map<int, QString>{{0x80, "en"}, {0x89, "es"}, {0xA2, "fr"}, {0xC4, "de"}}));
    EXPECT_TRUE(dvdAudioLanguagesFromIfo(QByteArray(4096, '\0')).empty());
    EXPECT_TRUE(dvdAudioLanguagesFromIfo("DVDVIDEO-VTS").empty());
}

// ---- a whole film ----

// Every stream's first packet time stamp, by stream id, as ffprobe reads the file.
std::map<int, std::int64_t> firstTimeStamps(const QString& path) {
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=index,id:packet=stream_index,pts", "-of",
                            "csv=p=0", path});
    probe.waitForFinished(60000);
    std::map<int, int> idOfIndex;
    std::map<int, std::int64_t> first;
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n');
    for (const QString& line : lines)
        if (const QStringList f = line.split(','); f.size() >= 2 && f[1].startsWith("0x"))
            idOfIndex[f[0].toInt()] = f[1].mid(2).toInt(nullptr, 16) & 0xFF;
    for (const QString& line : lines)
        if (const QStringList f = line.split(','); f.size() == 2 && !f[1].startsWith("0x") && f[1] != "N/A") {
            const int id = idOfIndex.count(f[0].toInt()) ? idOfIndex[f[0].toInt()] : -1;
            if (!first.count(id)) first[id] = f[1].toLongLong();
        }
    return first;
}

// A DVD title set of 2 s of PAL picture with five sound tracks: AC3 5.1, DTS 5.1 and two LPCM
// tracks starting 0.2 s after the picture, MPEG audio 0.1 s before it.
class DvdFilm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        disc = new QTemporaryDir;
        QDir(disc->path()).mkpath("VIDEO_TS");
        const QString vob = disc->filePath("VIDEO_TS/VTS_01_1.VOB");
        QString why;
        ASSERT_TRUE(test::runFfmpeg({"-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc2=size=352x288:rate=25:duration=2",
                                     "-itsoffset",
                                     "0.2",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=f=440:r=48000:d=2",
                                     "-itsoffset",
                                     "-0.1",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=f=880:r=48000:d=2",
                                     "-map",
                                     "0:v",
                                     "-map",
                                     "1:a",
                                     "-map",
                                     "1:a",
                                     "-map",
                                     "2:a",
                                     "-map",
                                     "1:a",
                                     "-map",
                                     "1:a",
                                     "-c:v",
                                     "mpeg2video",
                                     "-b:v",
                                     "3M",
                                     "-g",
                                     "12",
                                     "-bf",
                                     "2",
                                     "-c:a:0",
                                     "ac3",
                                     "-b:a:0",
                                     "448k",
                                     "-filter:a:0",
                                     "aformat=channel_layouts=5.1",
                                     "-c:a:1",
                                     "dca",
                                     "-strict",
                                     "-2",
                                     "-filter:a:1",
                                     "aformat=channel_layouts=5.1",
                                     "-c:a:2",
                                     "mp2",
                                     "-b:a:2",
                                     "128k",
                                     "-c:a:3",
                                     "pcm_dvd",
                                     "-sample_fmt:a:3",
                                     "s32",
                                     "-filter:a:3",
                                     "aformat=channel_layouts=stereo",
                                     "-c:a:4",
                                     "pcm_dvd",
                                     "-filter:a:4",
                                     "aformat=channel_layouts=stereo",
                                     "-f",
                                     "dvd",
                                     vob},
                                    &why))
            << qPrintable(why);
        ASSERT_TRUE(writeBytes(disc->filePath("VIDEO_TS/VTS_01_0.IFO"), ifoWithLanguages()));
    }
    static void TearDownTestSuite() { delete disc; }
    static QString vob() { return disc->filePath("VIDEO_TS/VTS_01_1.VOB"); }
    QStringList written() const { return QDir(out.path()).entryList(QDir::Files | QDir::Hidden); }

    static QTemporaryDir* disc;
    QTemporaryDir out;
};
QTemporaryDir* DvdFilm::disc = nullptr;

TEST_F(DvdFilm, EveryTrackIsFoundMeasuredAndWrittenInOnePass) {
    const auto result = writeD2vProject(out.filePath("film.d2v"), {vob()});
    ASSERT_TRUE(result.project) << qPrintable(result.error);
    EXPECT_EQ(result.bytesRead, QFileInfo(vob()).size()) << "the film is read once";

    const auto stamps = firstTimeStamps(vob());
    ASSERT_TRUE(stamps.count(0xE0)) << "ffprobe gave no video time stamp";
    const auto delayOf = [&](int id) {
        return static_cast<int>(std::llround((stamps.at(id) - stamps.at(0xE0)) / 90.0));
    };
    const struct {
        int id;
        AudioCodec codec;
        int channels, kbps, offsetMs, frameMs;
        const char* language;
        const char* suffix;
    } expected[] = {
        {0x80, AudioCodec::Ac3, 6, 448, 200, 32, "en", "ac3"},
        {0x88, AudioCodec::Dts, 6, 1411, 200, 11, "", "dts"},
        {0xA0, AudioCodec::Lpcm, 2, 2304, 200, 2, "", "wav"},
        {0xA1, AudioCodec::Lpcm, 2, 1536, 200, 2, "", "wav"},
        {0xC0, AudioCodec::Mp2, 1, 128, -100, 24, "", "mpa"},
    };
    ASSERT_EQ(result.audioTracks.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const AudioTrackInfo& t = result.audioTracks[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(t.streamId, e.id);
        EXPECT_EQ(t.codec, e.codec);
        EXPECT_EQ(t.channels, e.channels);
        EXPECT_EQ(t.kbps, e.kbps);
        EXPECT_EQ(t.sampleRate, 48000);
        EXPECT_EQ(t.delayMs, delayOf(e.id));
        EXPECT_LE(std::abs(t.delayMs - e.offsetMs), e.frameMs) << t.delayMs;
        EXPECT_EQ(t.path, out.filePath(audioTrackFileName("film", t)));
        EXPECT_TRUE(t.path.endsWith(e.suffix));
        EXPECT_TRUE(QFile::exists(t.path));
    }
    // The languages need the title set's IFO beside the VOBs: the project in the DVD's folder.
    const auto beside = makeFilmProject({vob()}, out.filePath("cache"));
    ASSERT_EQ(beside.audioTracks.size(), 5u);
    EXPECT_EQ(beside.audioTracks[0].language, "en");
    EXPECT_EQ(beside.audioTracks[1].language, "");  // the IFO's stream 1 is DTS 0x89
    EXPECT_EQ(beside.audioTracks[0].path, disc->filePath("VIDEO_TS/VTS_01 T80 3_2ch 448Kbps DELAY " +
                                                         QString::number(delayOf(0x80)) + "ms.ac3"));
    const auto listed = demuxedAudioTracks(beside.path);
    ASSERT_EQ(listed.size(), 5u);
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].channels, beside.audioTracks[i].channels) << i;  // 6, though the name says 3_2
        EXPECT_EQ(listed[i].kbps, beside.audioTracks[i].kbps) << i;
        EXPECT_EQ(listed[i].language, beside.audioTracks[i].language) << i;
    }
}

TEST_F(DvdFilm, TheFilesHoldTheStreamsOwnBytes) {
    const auto result = writeD2vProject(out.filePath("film.d2v"), {vob()});
    ASSERT_TRUE(result.project) << qPrintable(result.error);
    std::map<int, QString> path;
    for (const auto& t : result.audioTracks) path[t.streamId] = t.path;
    // FFmpeg's own demuxer copies the same frames; its PCM decoder gives the same samples.
    const struct {
        int id;
        QStringList output;
        qsizetype skip;  // our WAV header
    } streams[] = {
        {0x80, {"-c", "copy", "-f", "ac3"}, 0},           {0x88, {"-c", "copy", "-f", "dts"}, 0},
        {0xC0, {"-c", "copy", "-f", "mp2"}, 0},           {0xA0, {"-c:a", "pcm_s24le", "-f", "s24le"}, 68},
        {0xA1, {"-c:a", "pcm_s16le", "-f", "s16le"}, 44},
    };
    for (const auto& s : streams) {
        SCOPED_TRACE(s.id);
        const QString theirs = out.filePath(QString::number(s.id));
        // FFmpeg names MPEG audio by its whole start code (0x1c0), private streams by substream.
        const int ffmpegId = s.id >= 0xC0 ? 0x100 | s.id : s.id;
        ASSERT_TRUE(test::runFfmpeg(
            QStringList{"-i", vob(), "-map", QStringLiteral("0:i:0x%1").arg(ffmpegId, 0, 16)} + s.output +
            QStringList{theirs}));
        const QByteArray ours = readBytes(path[s.id]);
        const QByteArray expected = readBytes(theirs);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(ours.mid(s.skip) == expected)
            << ours.size() - s.skip << " bytes, not " << expected.size();
        if (s.skip > 0) {
            EXPECT_TRUE(ours.startsWith("RIFF"));
            const auto dataBytes =
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(ours[s.skip - 4])) |
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(ours[s.skip - 3])) << 8 |
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(ours[s.skip - 2])) << 16;
            EXPECT_EQ(dataBytes, static_cast<std::uint32_t>(expected.size()));
        }
    }
}

TEST_F(DvdFilm, OnlyTheTracksAskedForAreWrittenAndACancelLeavesNothing) {
    D2vIndexOptions options;
    options.audio = *parseDvdAudioSelection("a1,c0", nullptr);
    options.audioFolder = out.path();
    options.audioBaseName = "film";
    auto result = buildD2vProject({vob()}, options);
    ASSERT_TRUE(result.project) << qPrintable(result.error);
    EXPECT_EQ(result.audioTracks.size(), 5u) << "every track is found";
    QStringList names = written();
    ASSERT_EQ(names.size(), 2) << qPrintable(names.join('|'));
    EXPECT_TRUE(names[0].startsWith("film TA1 2_0ch 1536Kbps DELAY "));
    EXPECT_TRUE(names[1].startsWith("film TC0 1_0ch 128Kbps DELAY "));

    // Indexed again with other choices: the earlier tracks of this project go.
    options.audio = *parseDvdAudioSelection("80", nullptr);
    result = buildD2vProject({vob()}, options);
    ASSERT_TRUE(result.project);
    names = written();
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].startsWith("film T80 3_2ch 448Kbps DELAY "));

    int calls = 0;
    result = buildD2vProject({vob()}, {.audioFolder = out.path(), .audioBaseName = "other"},
                             [&](std::int64_t, std::int64_t) { return ++calls < 8; });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(written(), names) << "no track and no temporary file of a cancelled run";

    options.audio = DvdAudioSelection::none();
    result = buildD2vProject({vob()}, options);
    ASSERT_TRUE(result.project);
    EXPECT_EQ(result.audioTracks.size(), 5u);
    EXPECT_TRUE(result.audioTracks[0].path.isEmpty());
    EXPECT_EQ(written(), names) << "none writes nothing and leaves the files alone";

    // A folder that takes no file: the indexing fails and says so.
    options.audio = DvdAudioSelection::all();
    options.audioFolder = out.filePath("missing/folder");
    result = buildD2vProject({vob()}, options);
    EXPECT_FALSE(result.project);
    EXPECT_TRUE(result.error.startsWith("cannot write the sound track")) << qPrintable(result.error);
}

// A film cut at the start of a GOP: its open GOP's first B pictures cannot be shown, so the first
// picture shown is the I picture, which is two frames later than those B pictures' time stamps.
TEST(DvdAudioDelayCut, TheFirstPictureShownIsTheIPictureAfterTheLeadingBPictures) {
    QTemporaryDir dir;
    const QString full = dir.filePath("full.vob");
    ASSERT_TRUE(test::runFfmpeg({"-f",         "lavfi",
                                 "-i",         "testsrc2=size=352x288:rate=25:duration=3",
                                 "-itsoffset", "0.2",
                                 "-f",         "lavfi",
                                 "-i",         "sine=f=440:r=48000:d=3",
                                 "-map",       "0:v",
                                 "-map",       "1:a",
                                 "-c:v",       "mpeg2video",
                                 "-b:v",       "3M",
                                 "-g",         "12",
                                 "-bf",        "2",
                                 "-c:a",       "ac3",
                                 "-f",         "dvd",
                                 full}));
    const QByteArray bytes = readBytes(full);
    const qsizetype firstSequence = bytes.indexOf(QByteArray("\x00\x00\x01\xB3", 4));
    const qsizetype secondSequence = bytes.indexOf(QByteArray("\x00\x00\x01\xB3", 4), firstSequence + 4);
    ASSERT_GT(secondSequence, 0);
    const QString cut = dir.filePath("cut.vob");
    ASSERT_TRUE(writeBytes(cut, bytes.mid(secondSequence / 2048 * 2048)));

    const auto whole = buildD2vProject({full});
    const auto part = buildD2vProject({cut});
    ASSERT_TRUE(whole.project && part.project) << qPrintable(part.error);
    ASSERT_EQ(whole.audioTracks.size(), 1u);
    ASSERT_EQ(part.audioTracks.size(), 1u);
    // AC3 frames last 32 ms and a GOP 480 ms: both delays fall on the same 32 ms grid. Timing by
    // the leading B pictures would put the cut's delay 80 ms (two frames) off that grid.
    const int step = part.audioTracks[0].delayMs - whole.audioTracks[0].delayMs;
    const int offGrid = ((step % 32) + 32) % 32;
    EXPECT_TRUE(offGrid <= 1 || offGrid >= 31) << step;
    EXPECT_LT(std::abs(part.audioTracks[0].delayMs), 500);
}

// A first I picture whose packet carries no time stamp: a later picture of its GOP tells it.
TEST(DvdAudioDelayCut, AnIPictureWithoutATimeStampIsTimedByItsGop) {
    QTemporaryDir dir;
    const QString film = dir.filePath("film.vob");
    ASSERT_TRUE(test::runFfmpeg({"-f",         "lavfi",
                                 "-i",         "testsrc2=size=352x288:rate=25:duration=2",
                                 "-itsoffset", "0.2",
                                 "-f",         "lavfi",
                                 "-i",         "sine=r=48000:d=2",
                                 "-map",       "0:v",
                                 "-map",       "1:a",
                                 "-c:v",       "mpeg2video",
                                 "-g",         "12",
                                 "-bf",        "2",
                                 "-c:a",       "mp2",
                                 "-f",         "dvd",
                                 film}));
    QByteArray bytes = readBytes(film);
    const qsizetype video = bytes.indexOf(QByteArray("\x00\x00\x01\xE0", 4));
    ASSERT_GT(video, 0);
    ASSERT_EQ(static_cast<std::uint8_t>(bytes[video + 7]) & 0x80, 0x80) << "the packet had a PTS";
    bytes[video + 7] = static_cast<char>(bytes[video + 7] & 0x3F);  // the header's bytes stay, unread
    const QString stripped = dir.filePath("stripped.vob");
    ASSERT_TRUE(writeBytes(stripped, bytes));

    const auto whole = buildD2vProject({film});
    const auto bare = buildD2vProject({stripped});
    ASSERT_TRUE(whole.project && bare.project) << qPrintable(bare.error);
    ASSERT_EQ(bare.audioTracks.size(), 1u);
    EXPECT_EQ(bare.audioTracks[0].delayMs, whole.audioTracks[0].delayMs);
    EXPECT_NEAR(bare.audioTracks[0].delayMs, 200, 24);
}

}  // namespace
}  // namespace enc::media
