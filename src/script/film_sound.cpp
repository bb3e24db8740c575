#include "script/film_sound.h"

#include "plan/plan.h"
#include "platform/paths.h"
#include "script/script_builder.h"

namespace enc {

std::vector<audio::SoundTrackRequest> soundTracksOf(const std::vector<SoundBoxChoice>& boxes) {
    std::vector<audio::SoundTrackRequest> tracks;
    for (const SoundBoxChoice& box : boxes) {
        if (box.trackPath.isEmpty()) continue;
        audio::SoundTrackRequest track;
        track.path = box.trackPath;
        if (box.encodeToMp3) {
            const auto position = static_cast<size_t>(box.mp3RatePosition);
            if (box.mp3RatePosition < 0 || position >= kMp3RateKbps.size()) continue;
            track.handling = audio::SoundHandling::Mp3;
            track.mp3Kbps = kMp3RateKbps[position];
        }
        tracks.push_back(track);
    }
    return tracks;
}

namespace {

bool isNameCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Whether LINE calls the function NAME (any case, a whole name) with ARGUMENT first, as written.
bool callsWithFirstArgument(const QString& line, QLatin1String name, const QString& argument) {
    for (qsizetype at = line.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = line.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        if (at > 0 && isNameCharacter(line[at - 1])) continue;
        qsizetype next = at + name.size();
        const auto skipBlanks = [&] {
            while (next < line.size() && line[next].isSpace()) ++next;
        };
        skipBlanks();
        if (next >= line.size() || line[next] != QLatin1Char('(')) continue;
        ++next;
        skipBlanks();
        if (QStringView(line).mid(next).startsWith(argument)) return true;
    }
    return false;
}

}  // namespace

bool scriptReadsFilm(const QStringList& scriptLines, const QString& filmPath) {
    // The script builder writes the film's canonical path, quoted as a script string.
    const QString film = existingPath(filmPath);
    if (film.isEmpty()) return false;
    const QString argument = scriptString(film);
    for (const QString& raw : scriptLines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('#'))) continue;
        if (callsWithFirstArgument(line, QLatin1String("mpeg2source"), argument) ||
            callsWithFirstArgument(line, QLatin1String("avisource"), argument))
            return true;
    }
    return false;
}

}  // namespace enc
