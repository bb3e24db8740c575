/*
 * Turns the requested tracks into ready ones, one after the other, then hands them with the
 * picture AVI to the muxer. The first track that fails or is cancelled ends the run before
 * anything is muxed, and its error becomes the result's. Progress of both stages goes through one
 * callback, told apart by the mux flag.
 */
#include "audio/film_with_sound.h"

namespace enc::audio {

FilmWithSoundResult muxFilmWithSound(const FilmWithSoundRequest& request) {
    FilmWithSoundResult result;
    const auto tracks = static_cast<int>(request.tracks.size());
    std::vector<PreparedSoundTrack> prepared;
    for (int i = 0; i < tracks; ++i) {
        SoundOptions options;
        options.cancel = request.cancel;
        options.temporaryBeside = request.outputPath;
        options.progress = [&](double done) {
            if (request.progress) request.progress({false, i + 1, tracks, done});
        };
        if (request.progress) request.progress({false, i + 1, tracks, 0});
        SoundPreparation p =
            prepareSoundTrack(request.tracks[static_cast<size_t>(i)], request.pictureSeconds, options);
        if (p.cancelled) {
            result.cancelled = true;
            result.error = p.error;
            return result;
        }
        if (!p.track) {
            result.error = p.error;
            return result;
        }
        if (request.progress) request.progress({false, i + 1, tracks, 1});
        if (request.trackReady) request.trackReady(i + 1, *p.track);
        prepared.push_back(std::move(*p.track));
    }
    std::vector<media::AviAudioTrack> streams;
    // The muxer gets copies; prepared itself lives until muxAvi has returned, and with it whatever
    // the tracks own.
    for (const PreparedSoundTrack& p : prepared) streams.push_back(p.track);
    media::AviMuxOptions mux;
    mux.cancel = request.cancel;
    mux.riffLimitBytes = request.riffLimitBytes;
    // A report needs a known frame count, which keeps the division off zero: frame 250 of 1000
    // gives 0.25.
    mux.progress = [&](const media::AviMuxProgress& p) {
        if (request.progress && p.frames > 0)
            request.progress({true, 0, tracks, static_cast<double>(p.frame) / static_cast<double>(p.frames)});
    };
    const media::AviMuxResult muxed = media::muxAvi(request.pictureAvi, streams, request.outputPath, mux);
    result.ok = muxed.ok;
    result.cancelled = muxed.cancelled;
    result.error = muxed.error;
    result.bytes = muxed.bytes;
    return result;
}

}  // namespace enc::audio
