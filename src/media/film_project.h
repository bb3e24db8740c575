#pragma once
// Opening a DVD film directly: which MPEG-2 files make the film (a file, or a DVD title set), where
// its DVD2AVI project goes (beside the film, or in the user's cache folder when the film's folder
// does not take it), and whether a project found there can be used again.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "media/audio_track.h"
#include "media/d2v_indexer.h"
#include "media/dvd_audio.h"

namespace enc::media {

// Whether PATH names an MPEG-2 file the program indexes before opening (.vob, .mpg, .m2v, any case).
bool isMpegFilmFile(const QString& path);

// One title set of a DVD folder: VTS_nn_1.VOB, VTS_nn_2.VOB ... in order, up to the first missing
// part; the menus (VTS_nn_0.VOB) are not part of the film.
struct DvdTitleSet {
    int number = 0;
    QStringList vobs;
    std::int64_t bytes = 0;
};
std::vector<DvdTitleSet> dvdTitleSets(const QString& folder);

// The VOBs of FOLDER's main title set (FOLDER, or the VIDEO_TS folder inside it): the one with the most VOB
// bytes (the lower number on a tie). Empty with ERROR when the folder holds no title set.
QStringList mainTitleSetVobs(const QString& folder, QString* error);

// The files a chosen file stands for: a part of a title set (VTS_nn_k.VOB, k from 1) stands for its
// whole title set, so picking any VOB of the film opens all of it; any other file for itself.
QStringList filmInputs(const QString& chosenFile);

// The project's path beside the film: "film.d2v" for "film.vob", "VTS_01.d2v" for title set 1.
QString projectPathBeside(const QStringList& inputs);
// The project's path in CACHE_FOLDER: the film's name and a digest of the inputs' full paths, so
// two films of the same name never share a project.
QString projectPathInCache(const QStringList& inputs, const QString& cacheFolder);
// $XDG_CACHE_HOME/encuadrometro, or ~/.cache/encuadrometro when the variable is unset or relative.
QString defaultProjectCacheFolder();

enum class ProjectState {
    Missing,  // no file there
    Foreign,  // another program's project, one with other settings, or one for other files
    Stale,    // ours for these files, but a file changed after it was written
    Current,  // ours for these files, newer than each of them: it can be opened as it is
};
ProjectState projectStateFor(const QString& projectPath, const QStringList& inputs);

struct FilmProjectResult {
    QString path;  // the project to open; empty on failure or cancel
    QString error;
    bool cancelled = false;
    bool reused = false;  // a current project was found and nothing was indexed
    // The film's sound tracks in stream-id order, with a path for those demultiplexed beside the
    // project (for a reused project, the tracks found there).
    std::vector<AudioTrackInfo> audioTracks;
};

// The project for INPUTS: a current one beside the film or in CACHE_FOLDER is used as it is;
// otherwise the files are indexed and the project written atomically beside the film (over a stale
// one of ours, never over another file), or in CACHE_FOLDER when the film's folder does not take
// it. The sound tracks AUDIO asks for are demultiplexed in the same pass, into the project's folder
// under the project's name. A cancel or failure leaves no project and no track behind.
FilmProjectResult makeFilmProject(const QStringList& inputs, const QString& cacheFolder,
                                  const IndexProgress& progress = {},
                                  const DvdAudioSelection& audio = DvdAudioSelection::all());

}  // namespace enc::media
