#include "media/film_duration.h"

#include "platform/rounding.h"

namespace enc::media {

std::int64_t filmSeconds(std::int64_t frames, double fps) {
    if (!(fps > 0)) return 0;
    return roundHalfEven(static_cast<double>(frames) / fps);
}

DurationParts durationParts(std::int64_t seconds) {
    DurationParts p;
    const std::int64_t totalMinutes = seconds / 60;
    p.hours = totalMinutes / 60;
    p.minutes = totalMinutes - 60 * p.hours;
    p.seconds = seconds - 60 * totalMinutes;
    return p;
}

}  // namespace enc::media
