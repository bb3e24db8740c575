#pragma once
#include <QString>
#include <cstdint>
#include <optional>

#include "plan/aspect.h"

namespace enc {

// A real rounded to three decimals (ties to even), as the advanced data box shows its ratios.
double round3(double value);

// The modulo lists' items "2", "4", "8", "16", "32" by index; empty for any other index.
std::optional<int> moduloForIndex(int index);
inline constexpr int kWidthModuloDefaultIndex = 4;   // "32"
inline constexpr int kHeightModuloDefaultIndex = 3;  // "16"

// The source frame the advanced data describe.
struct SourceFrame {
    int width = 0;
    int height = 0;
    int cropLeft = 0;
    int cropRight = 0;
    int cropTop = 0;
    int cropBottom = 0;
    FrameShape shape = FrameShape::SixteenNine;
    double fps = 0;
};

// The figures of the advanced data box for one source frame.
struct AdvancedData {
    QString originalAspectText;      // "1.333 (4:3)" or "1.777 (16:9)", the same in every language
    double originalPixelAspect = 0;  // shape of one source pixel: PAL (exactly 25 fps) or NTSC
    double exactAspect = 0;          // the frame shape stretched over the lines left by the crop, 3 decimals
    int croppedWidth = 0;
    int croppedHeight = 0;
    double usedPixelAspect = 0;  // display shape of the cropped picture, 3 decimals: the target of the error
};

// Empty when the crop leaves no picture, or the source has none.
std::optional<AdvancedData> advancedData(const SourceFrame& frame);

// "414720    (720 x 576)": the pixel count, four blanks and the size.
QString pixelCountText(int width, int height);

// WIDTH / HEIGHT to three decimals; empty when HEIGHT is 0.
std::optional<double> ratio3(std::int64_t width, std::int64_t height);

// Aspect error of a WIDTH x HEIGHT picture against TARGET (the used pixel aspect ratio), percent
// to three decimals: positive when the picture is narrower than the target, negative when wider.
// Empty when HEIGHT or TARGET is 0.
std::optional<double> aspectErrorPercent(double target, std::int64_t width, std::int64_t height);

// How the error box is coloured: black for no error at all, green within 3 %, red beyond.
enum class ErrorColour { Black, Green, Red };
ErrorColour errorColour(double errorPercent);

// The result height after one step of the result-width arrows: one height modulo up or down
// (the aspect ratio is not consulted).
std::int64_t heightAfterWidthStep(std::int64_t height, int heightModulo, bool up);

}  // namespace enc
