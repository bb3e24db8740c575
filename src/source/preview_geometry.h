#pragma once

namespace enc {

// Where the preview picture sits on the "Preview" page: inside a 601 x 369 area that starts 24
// pixels from the left.
struct PreviewBox {
    int left = 24;
    int top = 0;
    int width = 601;
    int height = 369;
};

inline constexpr int kPreviewAreaWidth = 601;
inline constexpr int kPreviewAreaHeight = 369;
inline constexpr int kPreviewAreaLeft = 24;

// The box for the whole frame at SCALE source pixels per preview pixel, centred.
PreviewBox plainPreviewBox(int sourceWidth, int sourceHeight, double scale);

// The box for the output shape: ASPECT is the source's display aspect, OUT_WIDTH x OUT_HEIGHT the
// planned size.
PreviewBox resultPreviewBox(double aspect, int outWidth, int outHeight);

// One crop band, in box pixels.
struct Band {
    int x1, y1, x2, y2;
};
struct CropBands {
    Band top, left, right, bottom;
};
CropBands cropBands(int boxWidth, int boxHeight, double scale, int left, int right, int top, int bottom);

}  // namespace enc
