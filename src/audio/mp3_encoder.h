#pragma once
// Encodes the sound of any file FFmpeg reads into a constant-bit-rate MP3 elementary stream with
// LAME (libavcodec's libmp3lame), down-mixed to stereo when it has more channels, moved by a delay
// and made as long as a picture.
#include <QString>
#include <atomic>
#include <functional>

namespace enc::audio {

struct Mp3EncodeRequest {
    QString inputPath;
    QString outputPath;  // the MP3 frames, one after the other
    int kbps = 128;
    // The input's start after the picture's, in seconds: silence in front when positive, sound cut
    // at the start when negative. LAME's own start delay is taken off too, so the decoded MP3 plays
    // each sound at its time.
    double delaySeconds = 0;
    double pictureSeconds = 0;  // the sound fed in ends here (silence after the input's end)
    const std::atomic_bool* cancel = nullptr;
    std::function<void(double)> progress;  // part done, 0..1
    bool checkOnly = false;                // only open the input and the encoder, write nothing
};

struct Mp3EncodeResult {
    bool ok = false;
    bool cancelled = false;
    QString error;  // one line, without the file's name
    int sampleRate = 0;
    int channels = 0;
    QString inputDescription;  // "ac3 6 ch 48000 Hz"
};

Mp3EncodeResult encodeMp3(const Mp3EncodeRequest& request);

}  // namespace enc::audio
