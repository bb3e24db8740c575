#pragma once
#include <optional>

namespace enc {

// Frame shape of a DVD film, as the "AR Original" buttons choose it.
enum class FrameShape { FourThree = 1, SixteenNine = 2 };

// Display aspect ratio of a `.d2v` film for the source box: the frame shape stretched over the
// lines left after the vertical crop, snapped up to the next entry of the aspect table (2.66 at
// most). The width and the horizontal crop do not enter: a DVD frame's shape is fixed by its
// height. Empty when the crop leaves no lines.
std::optional<double> d2vSourceAspect(FrameShape shape, int sourceHeight, int cropTop, int cropBottom);

}  // namespace enc
