#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>
#include <vector>

#include "encode/xvid_encoder.h"
#include "platform/registry.h"
#include "xvid/xvid_encode_settings.h"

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

// A generated 25 fps clip of a fixed size and length.
class SyntheticSource : public Yv12FrameSource {
public:
    SyntheticSource(int width, int height, int frames) : width_(width), height_(height), frames_(frames) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    int frameCount() const override { return frames_; }
    int fpsNum() const override { return 25; }
    int fpsDen() const override { return 1; }

protected:
    // Whether N is a frame of the clip; ERROR says why not.
    bool hasFrame(int n, QString& error) const;

    int width_, height_, frames_;
};

// Still and very busy stretches by turns, SEGMENT frames each: the same picture held, then fresh
// noise in every frame. A second pass planned from the first pass's sizes misses on it.
class BimodalSource : public SyntheticSource {
public:
    BimodalSource(int width, int height, int frames, int segment)
        : SyntheticSource(width, height, frames), segment_(segment) {}
    bool frame(int n, Yv12Frame& out, QString& error) override;

private:
    int segment_;
};

// A moving gradient under fresh grain in every frame, as film grain is: each frame costs about the
// same, and its size falls with the quantizer much faster than in proportion.
class GrainySource : public SyntheticSource {
public:
    GrainySource(int width, int height, int frames, int grain)
        : SyntheticSource(width, height, frames), grain_(grain) {}
    bool frame(int n, Yv12Frame& out, QString& error) override;

private:
    int grain_;
};

// Values of the codec's key in a scratch store, kept in memory while the object lives.
class StoredValues {
public:
    StoredValues();
    StoredValues& setDword(const QString& name, uint32_t value);
    StoredValues& setString(const QString& name, const QString& value);
    StoredValues& setBinary(const QString& name, const QByteArray& value);
    const Registry& registry() const { return registry_; }

private:
    QTemporaryDir dir_;
    Registry registry_;
    std::optional<Registry::Batch> batch_;
};

// What the encoder gets from those values.
inline XvidEncodeSettings encodeSettingsOf(const StoredValues& values, XvidGeneration generation) {
    return readEncodeSettings(values.registry(), generation);
}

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
