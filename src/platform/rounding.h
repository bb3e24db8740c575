#pragma once
#include <cstdint>

namespace enc {

// Rounds to the nearest integer; an exact half goes to the even neighbour (30.5 -> 30, 31.5 -> 32).
// Every rounding of a real to an integer in the program goes through here.
std::int64_t roundHalfEven(double value);

}  // namespace enc
