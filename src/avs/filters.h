#pragma once
// Internal declarations shared by the built-in filter files.
#include <string>
#include <utility>
#include <vector>

#include "avs/clip.h"
#include "avs/splice.h"

namespace avs {

class Environment;

ClipPtr separateFields(const ClipPtr& clip);
ClipPtr convertClip(const ClipPtr& clip, PixelFormat target, bool interlaced = false,
                    const std::string& matrix = "rec601");
FramePtr convertFrame(const FramePtr& frame, PixelFormat target, bool interlaced = false,
                      const std::string& matrix = "rec601");

// libavfilter's drawtext over CLIP with OPTIONS (text, x, y, fontsize ...); NAME for messages.
ClipPtr drawTextClip(const ClipPtr& clip, std::vector<std::pair<std::string, std::string>> options,
                     const std::string& name);

void registerPixelFilters(Environment& env);
void registerConvertFunctions(Environment& env);

}  // namespace avs
