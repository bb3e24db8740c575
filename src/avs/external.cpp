#include "avs/environment.h"

namespace avs {

void registerExternalFunctions(Environment&) {}

}  // namespace avs
