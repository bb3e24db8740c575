#pragma once
// Joins a finished picture-only AVI and one or two sound tracks into one AVI, interleaved the way
// players read it: before each picture the sound up to the end of that picture plus a short
// preload, so that a player reading the file in order never waits for sound. Beyond the RIFF
// limit (1 GB) the file goes on in AVIX RIFFs with OpenDML indexes (a super index per stream in
// the header, a standard index per stream and RIFF); the first RIFF keeps the classic idx1 too.
//
// The whole layout is worked out before the first byte is written, so the file is written in one
// go from start to end: a regular file under a temporary name renamed over the output only when
// it is complete (an earlier output is untouched by a failure or a cancel), an existing FIFO or
// device as a stream (OutputFile).
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace enc::media {

// One piece of a sound track as it goes into the file: a frame of the codec (or, for PCM, a block
// of samples) read from the track's data file, or the track's silent frame.
struct AviAudioFrame {
    int64_t offset = -1;  // in the data file; -1: the track's silent frame
    int32_t size = 0;
};

// A sound track ready for the muxer: its wave format, its stream header's timing and its frames in
// playing order (already cut or padded to the delay and to the picture's length).
struct AviAudioTrack {
    // WAVEFORMATEX and the bytes after it (cbSize is the size of EXTRA).
    uint16_t formatTag = 0;  // 0x0055 MP3, 0x0050 MPEG layer 1/2, 0x2000 AC3, 0x2001 DTS, 0x0001 PCM
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 1;
    uint16_t bitsPerSample = 0;
    QByteArray extra;
    // Stream header timing. A byte stream (sampleSize > 0: constant bit rate, PCM) counts time by
    // bytes (scale / rate per SAMPLE_SIZE bytes); a frame stream (sampleSize 0: variable bit rate)
    // by chunks, one frame in each.
    uint32_t scale = 1;
    uint32_t rate = 0;
    uint32_t sampleSize = 1;
    uint32_t start = 0;  // dwStart, in scale/rate units: the sound's start after the first picture

    double startSeconds = 0;  // start in seconds, for interleaving
    double frameSeconds = 0;  // the playing time of one frame
    QString dataPath;         // the file the frames are read from
    std::vector<AviAudioFrame> frames;
    QByteArray silentFrame;

    double durationSeconds() const {
        return startSeconds + frameSeconds * static_cast<double>(frames.size());
    }
};

struct AviMuxProgress {
    int64_t frame = 0;  // pictures written
    int64_t frames = 0;
};

struct AviMuxOptions {
    // Largest size of one RIFF (the first one and each AVIX); lowered only by tests.
    int64_t riffLimitBytes = int64_t{1} << 30;
    double preloadSeconds = 0.5;  // sound written ahead of the pictures
    const std::atomic_bool* cancel = nullptr;
    std::function<void(const AviMuxProgress&)> progress;  // about once per 1 % of the pictures
};

struct AviMuxResult {
    bool ok = false;
    bool cancelled = false;
    QString error;  // one line
    int64_t bytes = 0;
    int riffs = 0;  // 1 for a classic AVI, more with AVIX RIFFs
};

// Writes OUTPUT_PATH from the pictures of VIDEO_AVI (an AVI of one video stream, read back by its
// index) and TRACKS in their order (stream 1, 2, ...). VIDEO_AVI and OUTPUT_PATH must differ.
AviMuxResult muxAvi(const QString& videoAvi, const std::vector<AviAudioTrack>& tracks,
                    const QString& outputPath, const AviMuxOptions& options = {});

}  // namespace enc::media
