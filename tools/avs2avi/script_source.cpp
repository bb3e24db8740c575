#include "script_source.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "avs/avs.h"
#include "media/ffmpeg.h"
#include "source/renderable_script.h"

namespace avs2avi {

namespace {

// Renders the script on one long-lived thread, a few frames ahead of the encoder, so the two cores
// share the work. The rendered planes go to the codec as they are; only the render thread touches
// the script. A request out of order (a new pass starting at frame 0) drops the frames queued and
// starts rendering there.
class ScriptYv12Source : public enc::Yv12FrameSource {
public:
    explicit ScriptYv12Source(std::shared_ptr<avs::Script> script)
        : script_(std::move(script)), frames_(script_->info().frames) {
        thread_ = std::thread([this] { renderLoop(); });
    }
    ~ScriptYv12Source() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    ScriptYv12Source(const ScriptYv12Source&) = delete;
    ScriptYv12Source& operator=(const ScriptYv12Source&) = delete;

    int width() const override { return script_->info().width; }
    int height() const override { return script_->info().height; }
    int frameCount() const override { return frames_; }
    int fpsNum() const override { return static_cast<int>(script_->info().fpsNum); }
    int fpsDen() const override { return static_cast<int>(script_->info().fpsDen); }
    int renderThreads() const override { return 1; }

    bool frame(int n, enc::Yv12Frame& out, QString& error) override {
        if (n < 0 || n >= frames_) {
            error = QStringLiteral("no frame %1").arg(n);
            return false;
        }
        Rendered rendered;
        {
            std::unique_lock lock(mutex_);
            if (queue_.empty() || queue_.front().n != n) {
                if (!(rendering_ == n && queue_.empty())) {
                    queue_.clear();
                    next_ = n;
                    ++generation_;  // a frame being rendered for the old position is dropped
                    wake_.notify_all();
                }
            }
            ready_.wait(lock, [&] { return !queue_.empty() && queue_.front().n == n; });
            rendered = std::move(queue_.front());
            queue_.pop_front();
        }
        wake_.notify_all();
        if (!rendered.frame) {
            error = rendered.error;
            return false;
        }
        const avs::Frame& f = *rendered.frame;
        out.show(f.width, f.height, {f.data[0], f.data[1], f.data[2]},
                 {f.stride[0], f.stride[1], f.stride[2]}, rendered.frame);
        return true;
    }

private:
    // Frames rendered ahead of the encoder: enough to ride out a slow frame, few enough to keep
    // the memory small.
    static constexpr size_t kQueueDepth = 3;

    struct Rendered {
        int n = -1;
        avs::FramePtr frame;
        QString error;
    };

    void renderLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || (queue_.size() < kQueueDepth && next_ < frames_); });
            if (stop_) return;
            const int n = next_++;
            const unsigned generation = generation_;
            rendering_ = n;
            lock.unlock();
            Rendered rendered = render(n);
            lock.lock();
            rendering_ = -1;
            if (generation != generation_) continue;
            queue_.push_back(std::move(rendered));
            ready_.notify_all();
        }
    }

    Rendered render(int n) {
        try {
            return {n, avs::toYV12(script_->frame(n)), {}};
        } catch (const std::exception& e) {
            // The encoder names the frame.
            return {n, nullptr, QString::fromStdString(e.what())};
        }
    }

    std::shared_ptr<avs::Script> script_;
    const int frames_;
    std::mutex mutex_;
    std::condition_variable wake_;   // the render thread: room in the queue, a new position, stop
    std::condition_variable ready_;  // the encoder: a frame is queued
    std::deque<Rendered> queue_;
    int next_ = 0;        // the next frame to render
    int rendering_ = -1;  // the frame being rendered now
    unsigned generation_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<enc::Yv12FrameSource> openScriptForEncoding(const QString& path, QString& error) {
    // The film is decoded on the render thread alone: with the codec's thread beside it, that is
    // a core each, and slice threads would only wait for a core and wake each other per picture.
    enc::media::decodeOnCallingThread(true);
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
