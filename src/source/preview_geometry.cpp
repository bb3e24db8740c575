#include "source/preview_geometry.h"

#include "platform/rounding.h"

namespace enc {

namespace {
int rounded(double x) { return static_cast<int>(roundHalfEven(x)); }

void centre(PreviewBox& box) {
    box.top = (kPreviewAreaHeight - box.height) / 2;
    box.left = (kPreviewAreaWidth - box.width) / 2 + kPreviewAreaLeft;
}
}  // namespace

PreviewBox plainPreviewBox(int sourceWidth, int sourceHeight, double scale) {
    PreviewBox box;
    box.width = rounded(sourceWidth / scale);
    box.height = rounded(sourceHeight / scale);
    centre(box);
    return box;
}

PreviewBox resultPreviewBox(double aspect, int outWidth, int outHeight) {
    PreviewBox box;
    const double v = kPreviewAreaWidth / aspect;
    const double k = v > kPreviewAreaHeight ? v / kPreviewAreaHeight : 1.0;
    box.width = rounded(kPreviewAreaWidth / k);
    const double outAspect = static_cast<double>(outWidth) / outHeight;
    box.height = rounded(box.width / outAspect);
    if (box.height > kPreviewAreaHeight) {
        box.height = kPreviewAreaHeight;
        box.width = rounded(outAspect * kPreviewAreaHeight);
    }
    centre(box);
    return box;
}

CropBands cropBands(int boxWidth, int boxHeight, double scale, int left, int right, int top, int bottom) {
    const int w = boxWidth;
    const int h = boxHeight;
    return {{0, 0, w, rounded(top / scale)},
            {0, 0, rounded(left / scale), h},
            {w - rounded(right / scale), 0, w, h},
            {0, h - rounded(bottom / scale), w, h}};
}

}  // namespace enc
