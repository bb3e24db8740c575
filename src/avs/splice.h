#pragma once
#include "avs/clip.h"

namespace avs {

// AviSynth's UnalignedSplice (`+`) / AlignedSplice (`++`): identical for video (there is no audio).
// Chains of splices become one node, so a join of thousands of stretches stays shallow.
ClipPtr spliceClips(const ClipPtr& a, const ClipPtr& b, bool aligned);

}  // namespace avs
