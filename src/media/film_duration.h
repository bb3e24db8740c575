#pragma once
#include <cstdint>

namespace enc::media {

// Whole seconds of a film of FRAMES frames at FPS frames per second, rounded to the nearest
// second (an exact half to the even one). 0 when FPS is not positive.
std::int64_t filmSeconds(std::int64_t frames, double fps);

// Hours, minutes (0..59) and seconds (0..59) of a duration in whole seconds.
struct DurationParts {
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
};
DurationParts durationParts(std::int64_t seconds);

}  // namespace enc::media
