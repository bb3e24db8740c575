#pragma once
// avs2avi's sound tracks (--audio): checked before the passes, so that a bad track stops the run
// before hours of encoding; the passes then write the pictures beside the output, and the tracks
// and the pictures are muxed into the output at the end.
#include <QTextStream>
#include <atomic>

#include "encode/avs2avi_options.h"
#include "platform/files.h"

namespace enc {

class Avs2AviSound {
public:
    explicit Avs2AviSound(const Avs2AviOptions& options) : options_(options) {}
    ~Avs2AviSound();  // removes the picture file
    Avs2AviSound(const Avs2AviSound&) = delete;
    Avs2AviSound& operator=(const Avs2AviSound&) = delete;

    bool active() const { return !options_.audio.empty(); }
    // Checks every track for a picture of PICTURE_SECONDS; false with one line on ERR.
    bool check(double pictureSeconds, QTextStream& err);
    // Where the passes write the pictures: the output itself without sound, else a temporary file
    // beside it. Empty with ERROR set when none can be made.
    QString picturePath(QString* error);
    // Adds the sound: step lines on OUT (human ones on ERR unless quiet), the output written whole.
    // Returns an avs2avi exit status.
    int finish(double pictureSeconds, QTextStream& out, QTextStream& err, const std::atomic_bool* cancel);

private:
    const Avs2AviOptions& options_;
    QString picturePath_;
    PartFileLock pictureLock_;
};

}  // namespace enc
