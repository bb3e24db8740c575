#include "source/mpeg2_source_filter.h"

#include <QString>
#include <mutex>

#include "avs/clip.h"
#include "avs/environment.h"
#include "avs/value.h"
#include "media/d2v_decoder.h"
#include "media/d2v_project.h"

namespace enc {

namespace {

// The field order the project states: its first picture's flag (DVD video is mostly top field first,
// so that is the answer when the project cannot say).
bool projectTopFieldFirst(const QString& path) {
    const media::D2vParseResult parsed = media::readD2vProject(path);
    if (!parsed.project) return true;
    const auto frames = media::buildFrameList(*parsed.project);
    return !frames || frames->topFieldFirst;
}

// Mpeg2Source: the decoder's 4:2:0 pictures as a YV12 clip, with the project's field order.
class Mpeg2SourceClip : public avs::Clip {
public:
    explicit Mpeg2SourceClip(const std::string& path) : Clip(avs::VideoInfo{}) {
        QString error;
        const media::D2vVideoInfo* info = decoder_.open(QString::fromStdString(path), &error);
        if (!info) throw avs::Error("MPEG2Source: " + error.toStdString());
        media::D2vDecoder::YuvPicture first;
        if (!decoder_.frameYuv(0, first, &error)) throw avs::Error("MPEG2Source: " + error.toStdString());
        if (first.width % 2 || first.height % 2)
            throw avs::Error("MPEG2Source: the picture size is not even");
        vi_.width = first.width;
        vi_.height = first.height;
        vi_.frames = info->frameCount;
        vi_.format = avs::PixelFormat::YV12;
        topFieldFirst_ = projectTopFieldFirst(QString::fromStdString(path));
        avs::setRate(vi_, static_cast<std::uint64_t>(info->rateNumerator),
                     static_cast<std::uint64_t>(info->rateDenominator));
    }

    bool parity(int) const override { return topFieldFirst_; }

protected:
    avs::FramePtr render(int n) override {
        media::D2vDecoder::YuvPicture picture;
        QString error;
        if (!decoder_.frameYuv(n, picture, &error)) throw avs::Error("MPEG2Source: " + error.toStdString());
        if (picture.width != vi_.width || picture.height != vi_.height)
            throw avs::Error("MPEG2Source: the picture size changes within the film");
        // The decoded picture itself, shared: the frame keeps it alive.
        auto frame = std::make_shared<avs::Frame>();
        frame->format = avs::PixelFormat::YV12;
        frame->width = vi_.width;
        frame->height = vi_.height;
        for (int plane = 0; plane < 3; ++plane) {
            frame->data[static_cast<size_t>(plane)] = const_cast<std::uint8_t*>(picture.planes[plane]);
            frame->stride[static_cast<size_t>(plane)] = picture.strides[plane];
        }
        frame->storage = std::shared_ptr<std::uint8_t[]>(picture.owner, frame->data[0]);
        return frame;
    }

private:
    media::D2vDecoder decoder_;
    bool topFieldFirst_ = true;
};

}  // namespace

void registerProgramSourceFunctions() {
    static std::once_flag once;
    std::call_once(once, [] {
        avs::registerSourceFunction(
            "MPEG2Source",
            "[d2v]s[cpu]i[idct]i[iPP]b[moderate_h]i[moderate_v]i[showQ]b[fastMC]b[cpu2]s[info]i[upConv]b["
            "i420]b",
            [](avs::CallArgs& a) {
                if (!a.has(0)) throw avs::Error("MPEG2Source: no project file given");
                if (!a.env().fileAccessAllowed()) throw avs::Error("MPEG2Source: file access is disabled");
                return avs::Value(avs::ClipPtr(std::make_shared<Mpeg2SourceClip>(a.path(0))));
            });
    });
}

}  // namespace enc
