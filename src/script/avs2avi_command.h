#pragma once
// The avs2avi command lines: the texts the program shows and logs, the argument lists it runs
// our avs2avi tool with, where that tool is found, and the progress lines the tool prints.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "audio/sound_track.h"

namespace enc {

// What to do with a codec-parameter file ("-s" saves the codec settings to it, "-l" loads them).
enum class ParameterFileUse { None, Save, Load };

// The launcher window's choices, as plain values.
struct Avs2AviLaunch {
    QString scriptPath;
    QString outputPath;
    bool twoPass = false;         // "-2 "
    bool quiet = false;           // "-q "
    std::optional<int> priority;  // "-p n ": only 1 (normal) or 2 (above normal) are ever written
    ParameterFileUse parameterFileUse = ParameterFileUse::None;
    QString parameterFile;
    // The sound tracks muxed into the finished AVI ("--audio FILE:copy|:mp3=KBPS", "--audio-delay
    // MS"), in order; none: a picture-only AVI, as the classic line makes.
    std::vector<audio::SoundTrackRequest> audio;
};

// The priority option for the launcher's priority list: written only when the box is checked and
// position 1 ("Normal") or 2 ("Media") is selected; "Baja", "Alta" and a typed text add nothing.
std::optional<int> launcherPriority(bool priorityChecked, int listPosition);

// The options part of the launcher's line, e.g. "-w -2 -q -p 2 -s \"C:\x.cfg\" " (final blank).
QString launcherOptionsText(const Avs2AviLaunch& launch);
// "avs2avi \"SCRIPT\" \"OUT\" " + options, then the sound options, each followed by a blank
// ("--audio \"FILE:copy\" --audio-delay 190 "). Paths are quoted, never escaped.
QString launcherCommandLine(const Avs2AviLaunch& launch);
// The same run as arguments for the tool (without the program).
QStringList launcherArguments(const Avs2AviLaunch& launch);

// The optimizer's first pass: "\"P" + "avs2avi.exe\" \"Ptemporal.avs\" \"Ptemporal.avi\" -w -c xvid",
// P being the program folder with its trailing separator.
QString firstPassCommandLine(const QString& folder);
QStringList firstPassArguments(const QString& folder);
// The compressibility test: the same with "test.avs" and "test.avi".
QString compressibilityTestCommandLine(const QString& folder);
QStringList compressibilityTestArguments(const QString& folder);

// Where our avs2avi tool is run from, first match wins:
//  1. the environment variable ENCUADROMETRO_AVS2AVI (tests point it at a stand-in);
//  2. "avs2avi" in the program folder;
//  3. "avs2avi" beside the running executable (the build tree's bin folder);
//  4. "avs2avi" found on PATH;
//  otherwise the bare name "avs2avi", which then fails to start like any missing program.
QString avs2aviProgram();

// One progress report of the tool. Its stdout carries, at most once a second and at the end of
// each pass, lines of the form
//   progress pass=1 passes=2 frame=120 frames=500 fps=87.30
// (space-separated key=value fields; fps with a point; frame counts the frames done in the pass).
struct Avs2AviProgress {
    int pass = 0;
    int passes = 0;
    int frame = 0;
    int frames = 0;
    double fps = 0;
};
// The report in LINE, or nullopt for any other line (or a malformed one).
std::optional<Avs2AviProgress> parseAvs2AviProgressLine(const QString& line);

// One step after the passes when the run adds sound: a track made ready, or the mux. Its stdout
// carries, at most once a second and at the start and end of every step, lines of the form
//   step name=audio track=1 tracks=2 percent=40
//   step name=mux percent=55
struct Avs2AviStep {
    bool mux = false;
    int track = 0;  // 1-based, for name=audio
    int tracks = 0;
    int percent = 0;
};
// The step in LINE, or nullopt for any other line (or a malformed one).
std::optional<Avs2AviStep> parseAvs2AviStepLine(const QString& line);

// True for a stderr line in which avs2avi tells the user something about the encode ("avs2avi:
// the file is N KB, ...", a profile that caps the planned bitrate), as opposed to its progress.
bool isAvs2AviNotice(const QString& line);
// Seconds the encode still needs at the current speed, counting the passes still to come;
// nullopt while the speed is unknown (zero) or so low that the answer would be over a century.
std::optional<long long> secondsLeft(const Avs2AviProgress& progress);
// "h:mm:ss".
QString formatDuration(long long seconds);

// PATH with ".avi" appended unless its lower-cased extension already is ".avi"
// (so "film" and "film.mp4" get it, "FILM.AVI" keeps its name).
QString withAviExtension(const QString& path);

}  // namespace enc
