#pragma once
// The road from a film to the finished AVI without a window, in the steps a user takes in the
// windows: the sound tracks demuxed beside the film and what they weigh in the plan, the crop the
// crop dialog allows, the aspect the main window shows for the cropped film, the plan, and the
// codec settings the two passes read (a private copy, so the user's store is only ever read).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "media/audio_track.h"
#include "plan/aspect.h"
#include "plan/plan.h"
#include "source/autocrop.h"

namespace enc {

class RunCodecSettings;

// ---- Sound ----

// One sound track chosen for the finished file: the N-th track of the film (1 = the first in
// stream-id order), copied as it is or encoded to constant-rate MP3.
struct AudioChoice {
    int track = 1;
    bool copy = true;
    int mp3Kbps = 0;  // when encoded: one of kMp3RateKbps
};

// "N", "N:copy" or "N:mp3=KBPS"; nullopt with WHY naming what is wrong.
std::optional<AudioChoice> parseAudioChoice(const QString& text, QString* why);

// The demuxed tracks that belong to FILM (a project, an AVI or a script): the files in its folder
// named "BASE T.. ... DELAY Nms.ext" after FILM's own name, in stream-id order (then by name).
std::vector<media::AudioTrackInfo> tracksBeside(const QString& film);

// What a chosen track weighs in the plan, in KB: the file's size when it is copied (the plan's
// "file" tab), the MP3 rate over the film's SECONDS when it is encoded (the "MP3" tab).
double audioChoiceKb(const AudioChoice& choice, const media::AudioTrackInfo& track, std::int64_t seconds);

// ---- Target ----

// The target of COUNT CDs ("1" ... "4", "1/2", "1/3", "1/4") of SIZE_MB megabytes, worked as the
// CD lists work it; nullopt with WHY for another count or size.
std::optional<std::int64_t> targetForCds(const QString& count, int sizeMb, QString* why);

// ---- Crop and aspect ----

// The largest crop the crop dialog takes on each edge of a WIDTH x HEIGHT film: half the size
// less 2, top and bottom from the height, left and right from the width.
int largestVerticalCrop(int height);
int largestHorizontalCrop(int width);
// CROP held within those bounds, as the dialog's arrows hold an automatic crop.
CropEdges clampedCrop(CropEdges crop, int width, int height);

// The frame shape a DVD film's pixels give (display aspect nearer 4:3 or 16:9).
FrameShape frameShapeOf(int sarNum, int sarDen, int width, int height);

// The aspect the main window's source box shows for the cropped film: a DVD project's frame shape
// over the lines left, or the cropped pixel size of an AVI or a script.
std::optional<double> filmAspect(bool isProject, FrameShape shape, int width, int height,
                                 const CropEdges& crop);

// ---- Plan ----

// The main window's plan inputs for an opened film of FRAMES at FPS ("Calcular" on the source tab).
PlanInputs filmPlanInputs(std::int64_t frames, double fps, double aspect, double audioKb,
                          std::int64_t targetKb);

// ---- Codec settings of the passes ----

// Prepares CODEC (a private copy of the user's settings) for the two passes of the finished file:
// the planned video size in "desired_size" as the save window writes it, and the statistics file
// inside the copy's own folder, so that no other run's statistics are touched. False with ERROR.
bool prepareFinalPassSettings(RunCodecSettings& codec, std::int64_t videoKb, QString* error);

}  // namespace enc
