#include "script_source.h"

#include <cstring>
#include <future>

#include "avs/avs.h"
#include "source/script_frame_source.h"

namespace avs2avi {

namespace {

// Renders frame n + 1 on a second thread while the encoder works on frame n, so the two cores
// share the work. Only one thread touches the script at a time.
class ScriptYv12Source : public enc::Yv12FrameSource {
public:
    explicit ScriptYv12Source(std::shared_ptr<avs::Script> script) : script_(std::move(script)) {}
    ~ScriptYv12Source() override {
        if (ahead_.valid()) ahead_.wait();
    }
    ScriptYv12Source(const ScriptYv12Source&) = delete;
    ScriptYv12Source& operator=(const ScriptYv12Source&) = delete;

    int width() const override { return script_->info().width; }
    int height() const override { return script_->info().height; }
    int frameCount() const override { return script_->info().frames; }
    int fpsNum() const override { return static_cast<int>(script_->info().fpsNum); }
    int fpsDen() const override { return static_cast<int>(script_->info().fpsDen); }

    bool frame(int n, enc::Yv12Frame& out, QString& error) override {
        Rendered rendered;
        if (ahead_.valid() && aheadFrame_ == n) {
            rendered = ahead_.get();
        } else {
            if (ahead_.valid()) ahead_.wait();
            rendered = render(n);
        }
        if (n + 1 < frameCount()) {
            aheadFrame_ = n + 1;
            ahead_ = std::async(std::launch::async, [this, next = n + 1] { return render(next); });
        }
        if (!rendered.frame) {
            error = rendered.error;
            return false;
        }
        copyPlanes(*rendered.frame, out);
        return true;
    }

private:
    struct Rendered {
        avs::FramePtr frame;
        QString error;
    };

    Rendered render(int n) {
        try {
            return {avs::toYV12(script_->frame(n)), {}};
        } catch (const std::exception& e) {
            return {nullptr, QStringLiteral("frame %1: %2").arg(n).arg(QString::fromStdString(e.what()))};
        }
    }

    static void copyPlanes(const avs::Frame& frame, enc::Yv12Frame& out) {
        out.allocate(frame.width, frame.height);
        std::uint8_t* planes[3] = {out.y(), out.u(), out.v()};
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = frame.planeHeight(plane);
            const auto bytes = static_cast<size_t>(frame.rowBytes(plane));
            for (int y = 0; y < rows; ++y)
                std::memcpy(planes[plane] + static_cast<size_t>(y) * bytes, frame.row(plane, y), bytes);
        }
    }

    std::shared_ptr<avs::Script> script_;
    std::future<Rendered> ahead_;
    int aheadFrame_ = -1;
};

}  // namespace

std::unique_ptr<enc::Yv12FrameSource> openScriptForEncoding(const QString& path, QString& error) {
    std::shared_ptr<avs::Script> script = enc::openRenderableScript(path, error);
    if (!script) return nullptr;
    const avs::VideoInfo& info = script->info();
    if (info.width % 2 || info.height % 2) {
        error = QStringLiteral("%1: the clip is %2x%3; XviD needs an even width and height")
                    .arg(path)
                    .arg(info.width)
                    .arg(info.height);
        return nullptr;
    }
    return std::make_unique<ScriptYv12Source>(std::move(script));
}

}  // namespace avs2avi
