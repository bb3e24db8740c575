#pragma once
// The sound a window encode adds to the film's AVI: the main window's Audio 1 / Audio 2 track
// choice, turned into avs2avi's sound tracks, and the test that a script is one of that film's (the
// tracks of one film never go into another's AVI).
#include <QString>
#include <QStringList>
#include <vector>

#include "audio/sound_track.h"

namespace enc {

// One of the main window's sound boxes as the encode reads it.
struct SoundBoxChoice {
    QString trackPath;         // the demuxed track chosen in the box; empty when none is
    bool encodeToMp3 = false;  // the box's MP3 tab is the one in force
    int mp3RatePosition = -1;  // the selection of the box's MP3 rate list (-1: none)
};

// The sound tracks for BOXES, in their order (Audio 1, Audio 2). A box without a track adds
// nothing; so does a track to be encoded with no MP3 rate chosen, which the plan counts as no sound.
// The delay stays the one the track's file name carries.
std::vector<audio::SoundTrackRequest> soundTracksOf(const std::vector<SoundBoxChoice>& boxes);

// Whether SCRIPT_LINES open the film at FILM_PATH the way our scripts name their source: a
// Mpeg2Source or AviSource call on the film's quoted full path (comment lines do not count).
bool scriptReadsFilm(const QStringList& scriptLines, const QString& filmPath);

}  // namespace enc
