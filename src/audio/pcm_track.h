#pragma once
// PCM sound from a WAV file (a DVD's LPCM track as it is demuxed) copied into the AVI: moved by a
// delay to the exact sample and made as long as the picture, in blocks of a fiftieth of a second.
#include <QByteArray>
#include <QString>
#include <optional>

#include "media/avi_muxer.h"

namespace enc::audio {

struct WavLayout {
    uint16_t formatTag = 1;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;  // bytes of one sample of every channel
    uint16_t bitsPerSample = 0;
    int64_t dataOffset = 0;
    int64_t dataBytes = 0;  // whole samples only
};

// The layout of the WAV file whose first bytes are HEAD and whose size is FILE_SIZE; nothing with
// ERROR set when it is no PCM WAV file. A data size of 0 or 0xFFFFFFFF (a file written as a
// stream) means "to the end of the file".
std::optional<WavLayout> readWavLayout(const QByteArray& head, int64_t fileSize, QString* error);

// The track of the WAV file at PATH with LAYOUT, its first sample at DELAY_SECONDS, as long as the
// picture.
media::AviAudioTrack pcmTrack(const QString& path, const WavLayout& layout, double delaySeconds,
                              double pictureSeconds);

}  // namespace enc::audio
