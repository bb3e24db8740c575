#include "encode/avs2avi_sound.h"

#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <optional>

#include "audio/film_with_sound.h"
#include "encode/avs2avi_run.h"

namespace enc {

Avs2AviSound::~Avs2AviSound() {
    pictureLock_.unlock();
    if (!picturePath_.isEmpty()) QFile::remove(picturePath_);
}

bool Avs2AviSound::check(double pictureSeconds, QTextStream& err) {
    for (const audio::SoundTrackRequest& track : options_.audio) {
        const QString problem = audio::soundTrackProblem(track, pictureSeconds);
        if (problem.isEmpty()) continue;
        err << "avs2avi: " << problem << '\n';
        err.flush();
        return false;
    }
    return true;
}

QString Avs2AviSound::picturePath(QString* error) {
    if (!active()) return options_.outputPath;
    if (picturePath_.isEmpty()) {
        removeStalePartFiles(options_.outputPath);  // what a killed run left beside the output
        picturePath_ = temporaryNameBeside(options_.outputPath, error);
        if (!picturePath_.isEmpty()) pictureLock_.lock(picturePath_);
    }
    return picturePath_;
}

int Avs2AviSound::finish(double pictureSeconds, QTextStream& out, QTextStream& err,
                         const std::atomic_bool* cancel) {
    // The passes renamed their file over the picture's name: the lock goes to the new file.
    pictureLock_.lock(picturePath_);
    audio::FilmWithSoundRequest request;
    request.pictureAvi = picturePath_;
    request.tracks = options_.audio;
    request.pictureSeconds = pictureSeconds;
    request.outputPath = options_.outputPath;
    request.cancel = cancel;
    // As the passes' lines: at most once a second, and at the start and end of every step.
    std::optional<SoundStep> last;
    QElapsedTimer sinceLast;
    request.progress = [&](const audio::FilmWithSoundProgress& p) {
        const SoundStep step{p.mux, p.track, p.tracks, static_cast<int>(std::floor(p.done * 100))};
        const bool newStep = !last || last->mux != step.mux || last->track != step.track;
        if (!newStep && (step.percent == last->percent || (step.percent < 100 && sinceLast.elapsed() < 1000)))
            return;
        last = step;
        sinceLast.start();
        out << machineStepLine(step) << '\n';
        out.flush();
        if (!options_.quiet) {
            err << humanStepLine(step) << '\n';
            err.flush();
        }
    };
    request.trackReady = [&](int track, const audio::PreparedSoundTrack& p) {
        out << "sound track=" << track << " delay_ms=" << p.delayMs << ' ' << p.description << '\n';
        out.flush();
    };
    const audio::FilmWithSoundResult result = audio::muxFilmWithSound(request);
    if (const auto end = avs2aviStepEnd(result.cancelled, result.ok, result.error, err)) return *end;
    return kAvs2AviOk;
}

}  // namespace enc
