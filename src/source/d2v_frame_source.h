#pragma once
#include <memory>

#include "source/d2v_rgb32_frames.h"
#include "source/frame_source.h"

namespace enc {

// A DVD2AVI project opened through our .d2v decoder.
class D2vFrameSource : public FrameSource {
public:
    // Opens PATH; null with ERROR set when the project cannot be opened or its first fetch fails.
    static std::unique_ptr<D2vFrameSource> open(const QString& path, QString& error);

    int width() const override { return frames_.info().width; }
    int height() const override { return frames_.info().height; }
    int frameCount() const override { return frames_.info().frameCount; }
    double fps() const override;
    bool frame(int n, QImage& picture, QString& error) override;

private:
    D2vRgb32Frames frames_;
};

}  // namespace enc
