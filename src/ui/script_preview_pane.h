#pragma once
// The part the two script previews share: the open script, its frames rendered off the event
// loop into the picture box, and the line that says which frame is shown.
#include <QImage>
#include <QObject>
#include <QString>

#include "source/preview_renderer.h"

class QLabel;
class QWidget;

namespace enc {

class ScriptPreviewPane : public QObject {
    Q_OBJECT
public:
    // IMAGE shows the frames; STATUS says which frame is shown.
    ScriptPreviewPane(QLabel* image, QLabel* status, QObject* parent = nullptr);

    // Opens the script at PATH in place of the one held; on failure nothing is held and the
    // engine's message is answered.
    PreviewOpen open(const QString& path);
    // Lets go of the script ("only one preview holds an open script").
    void release();
    bool scriptOpen() const { return renderer_.hasScript(); }
    int frameWidth() const { return renderer_.width(); }
    int frameHeight() const { return renderer_.height(); }
    int scriptFrames() const { return renderer_.frameCount(); }
    // Asks for the frame at track-bar POSITION; it is drawn when it arrives.
    void paint(int position);
    bool busy() const { return renderer_.busy(); }
    // The frame drawn last (-1 before any).
    int shownFrame() const { return shown_; }
    const QImage& picture() const { return picture_; }

signals:
    // A frame arrived and was drawn.
    void painted();

private:
    void show(int position, int shown, const QImage& image, const QString& error);

    QLabel* image_;
    QLabel* status_;
    PreviewRenderer renderer_;
    QImage picture_;
    int shown_ = -1;
};

}  // namespace enc
