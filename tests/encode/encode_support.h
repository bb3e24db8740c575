#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "encode/xvid_encoder.h"

namespace enc::test {

// A moving gradient with a fixed grain texture, so that every frame costs real bits and the
// quantizer makes a visible difference in size.
class GradientSource : public Yv12FrameSource {
public:
    GradientSource(int width, int height, int frames, int fpsNum = 25, int fpsDen = 1, int sarNum = 1,
                   int sarDen = 1);
    int width() const override { return width_; }
    int height() const override { return height_; }
    int frameCount() const override { return frames_; }
    int fpsNum() const override { return fpsNum_; }
    int fpsDen() const override { return fpsDen_; }
    int sarNum() const override { return sarNum_; }
    int sarDen() const override { return sarDen_; }
    bool frame(int n, Yv12Frame& out, QString& error) override;

    int failAt = -1;  // frame() fails at this frame

private:
    int width_, height_, frames_, fpsNum_, fpsDen_, sarNum_, sarDen_;
    std::vector<uint8_t> grain_;
};

// What libavformat reads back from an AVI file.
struct AviProbe {
    bool opened = false;
    QString fourcc;
    int codecId = 0;
    int width = 0, height = 0;
    int rateNum = 0, rateDen = 0;
    int sarNum = 0, sarDen = 0;
    int64_t headerFrames = 0;      // frame count the AVI header declares
    std::vector<int> packetSizes;  // every video packet read, in order
    std::vector<bool> keyFrames;
    int64_t fileSize = 0;
};
AviProbe probeAvi(const QString& path);

}  // namespace enc::test
