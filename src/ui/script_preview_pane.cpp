#include "ui/script_preview_pane.h"

#include <QLabel>
#include <QPixmap>

#include "lang/language.h"

namespace enc {

ScriptPreviewPane::ScriptPreviewPane(QLabel* image, QLabel* status, QObject* parent)
    : QObject(parent), image_(image), status_(status) {
    connect(&renderer_, &PreviewRenderer::frameReady, this, &ScriptPreviewPane::show);
}

PreviewOpen ScriptPreviewPane::open(const QString& path) {
    release();
    PreviewOpen opened = openPreviewScript(path);
    if (opened.ok()) renderer_.setScript(opened.script);
    opened.script.reset();  // the renderer's thread is its only user
    return opened;
}

void ScriptPreviewPane::release() {
    renderer_.setScript(nullptr);
    shown_ = -1;
}

void ScriptPreviewPane::paint(int position) { renderer_.request(position); }

void ScriptPreviewPane::show(int position, int shown, const QImage& image, const QString& error) {
    if (image.isNull()) {
        status_->setText(error);
        return;
    }
    picture_ = image;
    shown_ = shown;
    image_->setPixmap(QPixmap::fromImage(image));
    if (shown == position)
        status_->setText(messageText(QStringLiteral("PreviewFrame"), QStringLiteral("Frame %1")).arg(shown));
    else
        status_->setText(messageText(QStringLiteral("PreviewLastFrame"),
                                     QStringLiteral("Frame %1: el script no tiene el frame %2, se muestra su "
                                                    "ultimo frame"))
                             .arg(shown)
                             .arg(position));
    emit painted();
}

}  // namespace enc
