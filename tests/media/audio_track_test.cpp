#include "media/audio_track.h"

#include <gtest/gtest.h>

using namespace enc::media;

TEST(AudioTrackName, WrittenAsDvdToolsNameTheirTracks) {
    AudioTrackInfo ac3{0x80, AudioCodec::Ac3, 2, 192, 48000, 190, {}, {}};
    EXPECT_EQ(audioTrackFileName("film", ac3), "film T80 2_0ch 192Kbps DELAY 190ms.ac3");
    AudioTrackInfo dts{0x89, AudioCodec::Dts, 6, 768, 48000, -40, {}, {}};
    EXPECT_EQ(audioTrackFileName("a b", dts), "a b T89 3_2ch 768Kbps DELAY -40ms.dts");
    AudioTrackInfo lpcm{0xA0, AudioCodec::Lpcm, 2, 1536, 48000, 0, {}, {}};
    EXPECT_EQ(audioTrackFileName("x", lpcm), "x TA0 2_0ch 1536Kbps DELAY 0ms.wav");
}

TEST(AudioTrackName, ReadBackFromNamesOursAndOthers) {
    struct Case {
        const char* path;
        bool known;
        AudioCodec codec;
        int id, channels, kbps, delay;
    } cases[] = {
        {"/d/film T80 2_0ch 192Kbps DELAY 190ms.ac3", true, AudioCodec::Ac3, 0x80, 2, 192, 190},
        {"/d/VTS_01_1 T81 3_2ch 448Kbps DELAY -40ms.AC3", true, AudioCodec::Ac3, 0x81, 5, 448, -40},
        {"/d/t TC0 2_0ch 224Kbps DELAY 0ms.mpa", true, AudioCodec::Mp2, 0xC0, 2, 224, 0},
        {"/d/sound DELAY 12ms.mp3", true, AudioCodec::Mp3, 0, 0, 0, 12},
        {"/d/film T80 2_0ch 192Kbps.ac3", false, AudioCodec::Ac3, 0, 0, 0, 0},
        {"/d/film DELAY 10ms.txt", false, AudioCodec::Ac3, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto track = audioTrackFromFileName(QString::fromUtf8(c.path));
        ASSERT_EQ(track.has_value(), c.known) << c.path;
        if (!track) continue;
        EXPECT_EQ(track->codec, c.codec) << c.path;
        EXPECT_EQ(track->streamId, c.id) << c.path;
        EXPECT_EQ(track->channels, c.channels) << c.path;
        EXPECT_EQ(track->kbps, c.kbps) << c.path;
        EXPECT_EQ(track->delayMs, c.delay) << c.path;
    }
}
