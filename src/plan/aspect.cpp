#include "plan/aspect.h"

#include <QString>

#include "plan/plan.h"
#include "platform/rounding.h"

namespace enc {

std::optional<double> d2vSourceAspect(FrameShape shape, int sourceHeight, int cropTop, int cropBottom) {
    const int lines = sourceHeight - cropTop - cropBottom;
    if (lines <= 0) return std::nullopt;
    // Eight decimals, as the shapes have always been written here (not 16/9 and 4/3).
    const double shapeRatio = shape == FrameShape::SixteenNine ? 1.77777777 : 1.33333333;
    const double exact = static_cast<double>(roundHalfEven(shapeRatio * sourceHeight)) / lines;
    // Two decimals, as the number is shown, then read back.
    const double shown = QString::number(exact, 'f', 2).toDouble();
    for (double entry : kAspectTable)
        if (entry >= shown) return entry;
    return kAspectTable.back();
}

}  // namespace enc
