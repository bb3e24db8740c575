#pragma once
// Makes one sound track ready for the AVI muxer: copied as it is (AC3, DTS, MPEG layer 1/2/3) with
// its delay applied by whole frames (PCM WAV to the exact sample), or encoded to constant-bit-rate MP3 with
// LAME (down-mixed to stereo) with its delay applied by samples; in both cases cut or padded with silence to
// the picture's length at the end.
//
// Copy: a delay of D ms moves the sound by whole frames (silent frames of the same kind in front,
// or frames dropped), and what is left of it, less than one frame, goes into the AVI stream's
// start, so that the sound is where it belongs even for players that ignore the stream start by
// at most one frame (32 ms for AC3).
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "media/avi_muxer.h"
#include "platform/files.h"

namespace enc::audio {

enum class SoundHandling { Copy, Mp3 };

struct SoundTrackRequest {
    QString path;  // a demuxed track (.ac3, .dts, .mpa, .mp2, .mp3, .wav) or any file FFmpeg reads
    SoundHandling handling = SoundHandling::Copy;
    int mp3Kbps = 128;  // for Mp3: 32..320
    // The sound's start after the first picture shown, in ms; when empty, what the file's name says
    // ("DELAY 190ms", see audioTrackFromFileName), else 0.
    std::optional<int> delayMs;

    bool operator==(const SoundTrackRequest& other) const = default;
};

// A temporary file made for a track (an encoded MP3), locked while in use (so that a later run's
// clean-up of files a killed run left behind spares it) and removed when the last holder lets it go.
class TemporaryFile {
public:
    explicit TemporaryFile(QString path);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const QString& path() const { return path_; }

private:
    QString path_;
    PartFileLock lock_;
};

struct PreparedSoundTrack {
    media::AviAudioTrack track;
    std::shared_ptr<TemporaryFile> temporary;  // the encoded MP3 the frames are read from, if any
    int delayMs = 0;                           // the delay applied
    QString description;                       // "AC3 6 ch 448 kbit/s 48000 Hz, copied"
};

struct SoundPreparation {
    std::optional<PreparedSoundTrack> track;
    bool cancelled = false;
    QString error;  // one line naming the file and what is wrong with it
};

struct SoundOptions {
    const std::atomic_bool* cancel = nullptr;
    // The part done, 0..1, during an encode (at most once per percent).
    std::function<void(double)> progress;
    // An encoded track's temporary file is made beside this file (the output, so that it lands on a
    // disk with room and a later run beside the same output removes it if this one is killed);
    // empty: in the system's temporary folder.
    QString temporaryBeside;
};

// Prepares REQUEST for a picture of PICTURE_SECONDS.
SoundPreparation prepareSoundTrack(const SoundTrackRequest& request, double pictureSeconds,
                                   const SoundOptions& options = {});

// Why REQUEST cannot be made ready (one line naming the file), empty when it can: a copied track is
// read through, an encoded one opened. Run before a long encode, so a bad track stops it at once.
QString soundTrackProblem(const SoundTrackRequest& request, double pictureSeconds);

// The delay REQUEST asks for: its own, else the one in the file's name, else 0.
int requestedDelayMs(const SoundTrackRequest& request);

}  // namespace enc::audio
