#pragma once
#include <memory>

#include "media/d2v_decoder.h"
#include "media/rgb32_converter.h"
#include "source/frame_source.h"

namespace enc {

// A DVD2AVI project opened through our .d2v decoder.
class D2vFrameSource : public FrameSource {
public:
    // Whether open() decodes one frame to prove the MPEG-2 files can be read: a window opening a
    // film wants that failure at once; a caller that fetches its own frames straight away (the
    // command line's autocrop) reports the failure of its first fetch instead and saves a decode.
    enum class FirstFetch { Prove, Skip };
    // Opens PATH; null with ERROR set when the project cannot be opened or its first fetch fails.
    static std::unique_ptr<D2vFrameSource> open(const QString& path, QString& error,
                                                FirstFetch first = FirstFetch::Prove);

    int width() const override { return info_.width; }
    int height() const override { return info_.height; }
    int frameCount() const override { return info_.frameCount; }
    double fps() const override;
    bool frame(int n, QImage& picture, QString& error) override;

private:
    media::D2vDecoder decoder_;
    media::Rgb32Converter converter_;
    media::D2vVideoInfo info_;
};

}  // namespace enc
