#pragma once
// The films the subcommands open: a .d2v project, an .avi or .avs file, or MPEG-2 files (.vob,
// .mpg, .m2v, a DVD's VIDEO_TS folder), indexed first into a project as the window does.
#include <QString>
#include <atomic>

namespace cli {

// Whether PATH is opened through a DVD2AVI project: a .d2v, MPEG-2 files or a DVD folder.
bool isDvdFilm(const QString& path);

// The project PATH stands for: PATH itself for a .d2v; for MPEG-2 files or a DVD folder, the
// project beside the film or in the user's cache folder, made now when none is current (progress
// on a terminal's stderr). Empty with WHY when the film cannot be indexed, or when STOP is set
// meanwhile (the indexing then leaves no project behind).
QString projectFor(const QString& path, QString* why, const std::atomic_bool* stop = nullptr);

}  // namespace cli
