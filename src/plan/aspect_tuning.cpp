#include "plan/aspect_tuning.h"

#include <array>

#include "platform/numbers.h"
#include "platform/rounding.h"

namespace enc {

namespace {
constexpr std::array<int, 5> kModulos = {2, 4, 8, 16, 32};
// Shape of one pixel of a DVD frame, by frame shape and TV system.
constexpr double kPalPixel43 = 1.094;
constexpr double kNtscPixel43 = 0.911;
constexpr double kPalPixel169 = 1.459;
constexpr double kNtscPixel169 = 1.215;
constexpr double kPalFps = 25;
}  // namespace

double round3(double value) { return static_cast<double>(roundHalfEven(value * 1000)) / 1000; }

std::optional<int> moduloForIndex(int index) {
    if (index < 0 || index >= static_cast<int>(kModulos.size())) return std::nullopt;
    return kModulos[static_cast<size_t>(index)];
}

std::optional<AdvancedData> advancedData(const SourceFrame& frame) {
    const int w = frame.width - frame.cropLeft - frame.cropRight;
    const int h = frame.height - frame.cropTop - frame.cropBottom;
    if (frame.width <= 0 || frame.height <= 0 || w <= 0 || h <= 0) return std::nullopt;
    AdvancedData d;
    const bool pal = frame.fps == kPalFps;
    double shape = 0;
    if (frame.shape == FrameShape::FourThree) {
        d.originalAspectText = QStringLiteral("1.333 (4:3)");
        d.originalPixelAspect = pal ? kPalPixel43 : kNtscPixel43;
        shape = 4.0 / 3.0;
    } else {
        d.originalAspectText = QStringLiteral("1.777 (16:9)");
        d.originalPixelAspect = pal ? kPalPixel169 : kNtscPixel169;
        shape = 16.0 / 9.0;
    }
    d.exactAspect = round3(frame.height * shape / h);
    d.croppedWidth = w;
    d.croppedHeight = h;
    d.usedPixelAspect = round3(d.originalPixelAspect * w / h);
    return d;
}

QString pixelCountText(int width, int height) {
    return formatInteger(static_cast<std::int64_t>(width) * height) + QStringLiteral("    (") +
           formatInteger(width) + QStringLiteral(" x ") + formatInteger(height) + QStringLiteral(")");
}

std::optional<double> ratio3(std::int64_t width, std::int64_t height) {
    if (height == 0) return std::nullopt;
    return round3(static_cast<double>(width) / static_cast<double>(height));
}

std::optional<double> aspectErrorPercent(double target, std::int64_t width, std::int64_t height) {
    const auto used = ratio3(width, height);
    if (!used || target == 0) return std::nullopt;
    return round3(-(*used * 100 / target - 100));
}

ErrorColour errorColour(double errorPercent) {
    if (errorPercent == 0) return ErrorColour::Black;
    if (errorPercent < -3 || errorPercent > 3) return ErrorColour::Red;
    return ErrorColour::Green;
}

std::int64_t heightAfterWidthStep(std::int64_t height, int heightModulo, bool up) {
    return up ? height + heightModulo : height - heightModulo;
}

}  // namespace enc
