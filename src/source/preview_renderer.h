#pragma once
// Renders a preview script's frames away from the event loop: the newest request supersedes any
// older one still waiting, and each finished frame comes back as a queued signal.
#include <QImage>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace avs {
class Script;
}

namespace enc {

// A preview script opened by the engine, or why it could not be.
struct PreviewOpen {
    std::shared_ptr<avs::Script> script;
    QString error;        // the engine's message with its "(file, line N)" lines
    QString errorFile;    // the innermost file of the error, when known
    int errorLine = 0;    // its line there (1-based), 0 when unknown
    bool opened = false;  // stays true when the script is handed on to a renderer
    bool ok() const { return opened; }
};
PreviewOpen openPreviewScript(const QString& path);

// The frame a script shows for a track-bar position: the position itself, or the script's last
// frame when it has fewer frames (trims and selections shorten a film).
int previewFrameFor(int position, int scriptFrames);

class PreviewRenderer : public QObject {
    Q_OBJECT
public:
    explicit PreviewRenderer(QObject* parent = nullptr);
    ~PreviewRenderer() override;

    // Takes over SCRIPT (the renderer's thread is its only user from now on); null closes.
    void setScript(std::shared_ptr<avs::Script> script);
    bool hasScript() const { return frames_ > 0; }
    int frameCount() const { return frames_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Asks for the frame at track-bar POSITION; a request still waiting is dropped.
    void request(int position);
    // True while a request is queued, being rendered or on its way to the event loop.
    bool busy() const;

signals:
    // POSITION was asked for; SHOWN is the frame rendered (see previewFrameFor). A failed render
    // gives a null image and ERROR.
    void frameReady(int position, int shown, const QImage& image, const QString& error);

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<avs::Script> script_;
    std::uint64_t generation_ = 0;  // bumped by setScript: frames of an older script are dropped
    int pending_ = -1;
    int undelivered_ = 0;  // frames rendered whose signal has not reached the event loop yet
    bool rendering_ = false;
    bool stop_ = false;
    int frames_ = 0, width_ = 0, height_ = 0;
    std::thread worker_;
};

}  // namespace enc
