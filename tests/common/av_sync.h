#pragma once
// Sound-against-picture measurements of a finished file, made the way a player sees it: the file
// is decoded by the ffmpeg program (libavformat and libavcodec) with every stream's timestamps kept
// as the container gives them, stream start offsets included. A test film carries white flash
// frames and tone bursts at the same presentation times; the helpers find both.
#include <QString>
#include <vector>

namespace enc::test {

struct StreamTimes {
    std::vector<double> events;  // seconds: flashes, or tone bursts' onsets
    double start = 0;            // presentation time of the first frame / sample
    double end = 0;              // presentation time just after the last one
};

// The frames of FILE's first video stream whose mean luma rises above 150 after a darker frame:
// a white flash over the picture, letterbox bars and all, stands out of any test pattern.
bool flashTimes(const QString& file, StreamTimes& times, QString* error);
// The onsets of tone bursts in FILE's audio stream AUDIO_INDEX (0 = the first): 5 ms windows whose
// level rises above -30 dBFS after a window below -50 dBFS (or the first window).
bool toneBurstTimes(const QString& file, int audioIndex, StreamTimes& times, QString* error);

// For each flash, the distance in seconds to the nearest burst (a flash without a burst counts as
// a miss of 1e9).
std::vector<double> syncOffsets(const std::vector<double>& flashes, const std::vector<double>& bursts);

}  // namespace enc::test
