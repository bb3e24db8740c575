#pragma once
// The avs2avi command line and its progress lines.
//
//   avs2avi SCRIPT OUT.avi -w [-c FOURCC] [-2] [-q] [-p N] [-s FILE | -l FILE] [-n]
//           [--audio FILE[:copy|:mp3=KBPS] [--audio-delay MS]]...
//
//   -w        replace OUT.avi when it exists (without -w an existing OUT.avi is an error)
//   -c FOURCC codec to use; only the XviD codec ("xvid", any case) is available
//   -2        two passes in one run: a first pass writing the statistics file, then the second
//             pass aiming at the stored target size, whatever the stored mode says
//   -q        quiet: no human progress line on stderr (the stdout progress lines stay)
//   -p N      process priority: 0 low, 1 normal, 2 above normal
//   -s FILE   save the codec settings used for this run to FILE
//   -l FILE   load the codec settings for this run from FILE instead of the stored ones
//   -n        no corrective pass: by default a second pass that misses the stored target size by
//             more than 1 % runs once more ("pass 3 of 3") with the target scaled by the miss
//   --audio FILE[:copy|:mp3=KBPS]
//             a sound track for the finished AVI (repeatable; the tracks keep this order): copied
//             (AC3, DTS, MPEG audio, PCM WAV) or encoded to constant-bit-rate MP3 at KBPS; without a mode,
//             copied when the file's extension is one of those (.ac3 .dts .mpa .mp2 .mp3), else
//             encoded at 128 kbit/s
//   --audio-delay MS
//             the sound's start after the picture's for the --audio before it (negative: earlier);
//             without it the delay in the file's name ("DELAY 190ms"), else 0
//
// Options may come in any order after or between the two file names; "--" ends them, so that a
// file name may start with "-".
//
// Progress, one line on stdout at most once per second and at the end of every pass:
//   progress pass=1 passes=2 frame=120 frames=500 fps=87.30
// (space-separated key=value fields in this order; fps always with a point and two decimals;
// frame counts the frames done in the pass). Unless -q, a human line goes to stderr:
//   Pass 1 of 2: frame 120 of 500 (24%), 87.3 fps, 0:00:04 left
// With sound tracks, after the passes, the steps that add them, at most once per percent:
//   step name=audio track=1 tracks=2 percent=40
//   step name=mux percent=55
// (human lines "Sound 1 of 2: 40%", "Mux: 55%"), and one line per track once it is ready:
//   sound track=1 delay_ms=190 AC3 6 ch 448 kbit/s 48000 Hz, copied
#include <QString>
#include <QStringList>
#include <optional>

#include "audio/sound_track.h"
#include "encode/xvid_encoder.h"

namespace enc {

enum class CodecParameterFile { None, Save, Load };

struct Avs2AviOptions {
    QString scriptPath;
    QString outputPath;
    bool overwrite = false;       // -w
    QString fourcc;               // -c, upper-cased; empty when not given
    bool twoPass = false;         // -2
    bool quiet = false;           // -q
    bool correctSize = true;      // cleared by -n
    std::optional<int> priority;  // -p
    CodecParameterFile parameterFileMode = CodecParameterFile::None;
    QString parameterFile;                        // -s / -l
    std::vector<audio::SoundTrackRequest> audio;  // --audio, --audio-delay
};

struct Avs2AviParseResult {
    std::optional<Avs2AviOptions> options;
    QString error;  // one line naming the problem when options is empty
};

// ARGUMENTS without the program name.
Avs2AviParseResult parseAvs2AviArguments(const QStringList& arguments);
QString avs2aviUsage();

// The nice value a priority asks for (Linux raises priority only with privileges, so "above
// normal" stays at the normal value).
int niceValueForPriority(int priority);

QString machineProgressLine(const EncodeProgress& progress);
QString humanProgressLine(const EncodeProgress& progress);

// "FILE", "FILE:copy", "FILE:mp3=KBPS" of --audio; nullopt with ERROR set for a bad mode.
std::optional<audio::SoundTrackRequest> parseAudioArgument(const QString& text, QString* error);
// The same track as an --audio argument (the mode always written).
QString audioArgument(const audio::SoundTrackRequest& track);

// The steps after the passes that add the sound: getting each track ready, then the mux.
struct SoundStep {
    bool mux = false;
    int track = 0;  // 1-based, for a track's step
    int tracks = 0;
    int percent = 0;
};
QString machineStepLine(const SoundStep& step);
QString humanStepLine(const SoundStep& step);

}  // namespace enc
