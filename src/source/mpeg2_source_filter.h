#pragma once

namespace enc {

// Makes the scripts' "Mpeg2Source" open DVD2AVI projects through our .d2v decoder. Programs call
// it once before they open scripts.
void registerProgramSourceFunctions();

}  // namespace enc
