#pragma once
// Public face of the script engine for the rest of the program (no widget dependency).
//
//   avs::OpenResult r = avs::openScript("/path/film.avs");
//   if (!r.ok()) show(r.error);            // message with "(file, line N)" lines
//   const avs::VideoInfo& vi = r.script->info();
//   avs::FramePtr f = r.script->frame(n);  // frame-exact; throws avs::Error on a decoding failure
//   avs::PackedImage rgb = avs::toRGB32(f); // preview ("getRGBFrame")
//   avs::FramePtr yv12 = avs::toYV12(f);    // encoder input
//
// A Script is used from one thread at a time; open one per thread if needed.
#include <QString>
#include <memory>
#include <string>

#include "avs/clip.h"
#include "avs/environment.h"

namespace avs {

class Script {
public:
    Script(std::shared_ptr<Environment> env, ClipPtr clip) : env_(std::move(env)), clip_(std::move(clip)) {}
    const VideoInfo& info() const { return clip_->info(); }
    const ClipPtr& clip() const { return clip_; }
    FramePtr frame(int n) { return clip_->frame(n); }
    bool parity(int n) const { return clip_->parity(n); }

private:
    std::shared_ptr<Environment> env_;  // kept for run-time evaluation (ConditionalFilter)
    ClipPtr clip_;
};

struct OpenResult {
    std::shared_ptr<Script> script;
    std::string error;      // full text: message, then "(file, line N)" per level
    std::string errorFile;  // innermost place of the error, when known
    int errorLine = 0;
    bool ok() const { return script != nullptr; }
};

// Opens a script file the way AviSynth opens one for Video for Windows: relative paths inside it
// are relative to its folder; its value must be a clip ("The script's return value was not a
// video clip ..." otherwise).
OpenResult openScript(const QString& path, const EnvironmentOptions& options = {});
// The same for script text; DIRECTORY stands for the script's folder, NAME for its file name.
OpenResult openScriptText(const std::string& text, const QString& directory,
                          const std::string& name = "script", const EnvironmentOptions& options = {});

// A packed top-down picture: BGR24 (3 bytes a pixel) or BGRA (4 bytes, alpha 255).
struct PackedImage {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 4;
    int stride = 0;
    std::vector<std::uint8_t> pixels;
};
PackedImage toBGR24(const FramePtr& frame);
PackedImage toRGB32(const FramePtr& frame);
// Any frame as YV12 (4:2:0), the encoder's input; a YV12 frame is returned as it is.
FramePtr toYV12(const FramePtr& frame);

}  // namespace avs
