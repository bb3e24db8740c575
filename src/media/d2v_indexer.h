#pragma once
// Writes a classic DVD2AVI project ("DVD2AVIProjectFile") for MPEG-2 program streams (.vob, .mpg)
// or video elementary streams (.m2v): one GOP line per I picture with the sector that holds its
// headers and one pulldown flag per picture, in display order.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "media/audio_track.h"
#include "media/dvd_audio.h"

namespace enc::media {

struct D2vIndexOptions {
    bool forcedFilm = false;  // Field_Operation=1 and four fifths of the stream's rate
    // The sound tracks demultiplexed while the film is read (a program stream's; all by default).
    DvdAudioSelection audio = DvdAudioSelection::all();
    // Where buildD2vProject writes them, as "BASE T80 2_0ch 192Kbps DELAY 190ms.ac3"; with no folder
    // the tracks are only found and measured. writeD2vProject puts them beside its project.
    QString audioFolder = {};
    QString audioBaseName = {};
};

// Called now and then with the bytes read and the total; returning false cancels.
using IndexProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

struct D2vIndexResult {
    std::optional<QByteArray> project;  // the project's bytes
    QString error;                      // one line when project is empty
    bool cancelled = false;
    std::int64_t pictures = 0;
    std::int64_t gops = 0;
    // Every sound track found, in stream-id order, with its delay and language; path set for those
    // demultiplexed into files.
    std::vector<AudioTrackInfo> audioTracks;
    std::int64_t bytesRead = 0;  // of the film, while indexing: its size when read once
};

// The lines our projects start with, up to the blank line before the GOP lines: the files (full
// paths, in order) and the fixed settings, with FRAME_RATE_1000 as written and the size of the last
// file.
QStringList d2vProjectHead(const QStringList& paths, bool programStream, const D2vIndexOptions& options,
                           int frameRate1000, std::int64_t lastFileBytes);

// Indexes INPUTS (one film, in order) and returns the project text.
D2vIndexResult buildD2vProject(const QStringList& inputs, const D2vIndexOptions& options = {},
                               const IndexProgress& progress = {});

// Indexes INPUTS and replaces OUT_PATH atomically with the project; the sound tracks asked for go
// beside it, named after it (their files too are complete or absent).
D2vIndexResult writeD2vProject(const QString& outPath, const QStringList& inputs,
                               const D2vIndexOptions& options = {}, const IndexProgress& progress = {});

// Whether the file at PATH starts like a program stream (true) or a video elementary stream
// (false); empty with ERROR when it is neither.
std::optional<bool> sniffProgramStream(const QString& path, QString* error);

}  // namespace enc::media
