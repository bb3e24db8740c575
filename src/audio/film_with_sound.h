#pragma once
// The last step of an encode with sound: the tracks made ready one after the other, then muxed
// with the finished pictures into the output, which is replaced only when the new file is whole.
#include <QString>
#include <atomic>
#include <functional>
#include <vector>

#include "audio/sound_track.h"

namespace enc::audio {

struct FilmWithSoundProgress {
    bool mux = false;  // false: track TRACK is being made ready
    int track = 0;     // 1-based
    int tracks = 0;
    double done = 0;  // 0..1 of this step
};

struct FilmWithSoundRequest {
    QString pictureAvi;  // the picture-only AVI (left as it is)
    std::vector<SoundTrackRequest> tracks;
    double pictureSeconds = 0;
    QString outputPath;
    const std::atomic_bool* cancel = nullptr;
    std::function<void(const FilmWithSoundProgress&)> progress;
    // Each track once it is ready: what it is and the delay it got.
    std::function<void(int track, const PreparedSoundTrack&)> trackReady;
    int64_t riffLimitBytes = int64_t{1} << 30;
};

struct FilmWithSoundResult {
    bool ok = false;
    bool cancelled = false;
    QString error;  // one line
    int64_t bytes = 0;
};

FilmWithSoundResult muxFilmWithSound(const FilmWithSoundRequest& request);

}  // namespace enc::audio
