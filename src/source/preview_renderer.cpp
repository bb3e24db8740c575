#include "source/preview_renderer.h"

#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>

#include "avs/avs.h"
#include "source/mpeg2_source_filter.h"
#include "source/script_frame_source.h"

namespace enc {

PreviewOpen openPreviewScript(const QString& path) {
    registerProgramSourceFunctions();
    PreviewOpen result;
    avs::OpenResult opened = avs::openScript(path);
    if (!opened.ok()) {
        result.error = QString::fromStdString(opened.error);
        result.errorFile = QString::fromStdString(opened.errorFile);
        result.errorLine = opened.errorLine;
        return result;
    }
    const avs::VideoInfo& info = opened.script->info();
    if (info.width <= 0 || info.height <= 0 || info.frames <= 0) {
        result.error = QStringLiteral("%1: the script's clip has no frames").arg(path);
        return result;
    }
    result.script = std::move(opened.script);
    result.opened = true;
    return result;
}

int previewFrameFor(int position, int scriptFrames) {
    if (scriptFrames <= 0) return 0;
    return std::clamp(position, 0, scriptFrames - 1);
}

PreviewRenderer::PreviewRenderer(QObject* parent) : QObject(parent), worker_([this] { run(); }) {}

PreviewRenderer::~PreviewRenderer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void PreviewRenderer::setScript(std::shared_ptr<avs::Script> script) {
    std::lock_guard lock(mutex_);
    ++generation_;
    pending_ = -1;
    frames_ = script ? script->info().frames : 0;
    width_ = script ? script->info().width : 0;
    height_ = script ? script->info().height : 0;
    script_ = std::move(script);
}

void PreviewRenderer::request(int position) {
    {
        std::lock_guard lock(mutex_);
        if (!script_) return;
        pending_ = std::max(0, position);
    }
    wake_.notify_all();
}

bool PreviewRenderer::busy() const {
    std::lock_guard lock(mutex_);
    return pending_ >= 0 || rendering_ || undelivered_ > 0;
}

void PreviewRenderer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || (pending_ >= 0 && script_); });
        if (stop_) return;
        const int position = pending_;
        pending_ = -1;
        rendering_ = true;
        std::shared_ptr<avs::Script> script = script_;
        const std::uint64_t generation = generation_;
        const int shown = previewFrameFor(position, script->info().frames);
        lock.unlock();
        QImage image;
        QString error;
        try {
            image = rgb32Image(avs::toRGB32(script->frame(shown)));
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        script.reset();
        lock.lock();
        rendering_ = false;
        // A frame of a script replaced meanwhile, or one a newer request supersedes, is dropped.
        if (generation != generation_ || pending_ >= 0) continue;
        ++undelivered_;
        QMetaObject::invokeMethod(
            this,
            [this, position, shown, image, error] {
                {
                    std::lock_guard guard(mutex_);
                    --undelivered_;
                }
                emit frameReady(position, shown, image, error);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace enc

// Its meta-object code here rather than in the shared moc file, which the command-line tools link:
// the frames it signals are QImages, and the tools need no Qt GUI library.
#include "moc_preview_renderer.cpp"
