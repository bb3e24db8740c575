#include "platform/rounding.h"

#include <cmath>

namespace enc {

std::int64_t roundHalfEven(double value) {
    // nearbyint follows the current rounding mode, which is round-to-nearest-even unless someone
    // changed it; do it by hand so no global state can alter the result.
    const double floorValue = std::floor(value);
    const double diff = value - floorValue;
    double result = floorValue;
    if (diff > 0.5) {
        result = floorValue + 1.0;
    } else if (diff == 0.5) {
        result = std::fmod(floorValue, 2.0) == 0.0 ? floorValue : floorValue + 1.0;
    }
    return static_cast<std::int64_t>(result);
}

}  // namespace enc
