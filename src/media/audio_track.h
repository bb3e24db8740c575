#pragma once
// One sound track of a film as our tools pass it around: what it is, where its demuxed file lives and
// how late it starts against the first picture shown. Demuxed files are named the way DVD users' tools
// name them ("film T80 2_0ch 192Kbps DELAY 190ms.ac3"), so files made elsewhere carry their delay too.
#include <QString>
#include <optional>

namespace enc::media {

enum class AudioCodec { Ac3, Dts, Lpcm, Mp2, Mp3 };

struct AudioTrackInfo {
    int streamId = 0;  // the DVD's id: 0x80.. AC3, 0x88.. DTS, 0xA0.. LPCM, 0xC0.. MPEG audio
    AudioCodec codec = AudioCodec::Ac3;
    int channels = 0;    // every channel, LFE included (6 for 5.1); 0 when unknown
    int kbps = 0;        // nominal bit rate; 0 when unknown
    int sampleRate = 0;  // Hz; 0 when unknown
    int delayMs = 0;     // first sound minus first picture shown; negative when the sound starts first
    QString language;    // ISO 639-1 ("es"), empty when unknown
    QString path;        // the demuxed file
};

// "ac3", "dts", "lpcm", "mp2", "mp3": the words `probe` prints.
QString audioCodecName(AudioCodec codec);
// The demuxed file's extension: "ac3", "dts", "wav", "mpa", "mp3".
QString audioFileSuffix(AudioCodec codec);
// "BASE T80 2_0ch 192Kbps DELAY 190ms.ac3" for BASE (a project's name without its extension).
QString audioTrackFileName(const QString& base, const AudioTrackInfo& track);
// What a demuxed file's name says of its track (codec from the extension, stream id, channels, bit rate,
// delay); empty when the name holds no "DELAY Nms". The channels read are front + rear: a name does not
// say whether an LFE channel is there.
std::optional<AudioTrackInfo> audioTrackFromFileName(const QString& path);

}  // namespace enc::media
