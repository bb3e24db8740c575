#pragma once
#include <QImage>
#include <memory>

#include "source/frame_source.h"

namespace enc {

// The film open in the main window, shared by the window and the widgets it is made of.
struct OpenFilm {
    bool sourceOpen = false;
    bool sourceIsD2v = false;
    int sourceWidth = 0, sourceHeight = 0, frameCount = 0;
    double sourceFps = 0, sourceSeconds = 0;
    int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
    std::unique_ptr<FrameSource> source;
    QImage frameBitmap;  // the last frame fetched
};

}  // namespace enc
