#include "source/script_frame_source.h"

#include <QFileInfo>
#include <vector>

#include "avs/avs.h"
#include "platform/files.h"
#include "source/mpeg2_source_filter.h"

namespace enc {

namespace {

class ScriptFrameSource : public FrameSource {
public:
    explicit ScriptFrameSource(std::shared_ptr<avs::Script> script) : script_(std::move(script)) {}

    int width() const override { return script_->info().width; }
    int height() const override { return script_->info().height; }
    int frameCount() const override { return script_->info().frames; }
    double fps() const override { return script_->info().fps(); }

    bool frame(int n, QImage& picture, QString& error) override {
        try {
            picture = rgb32Image(avs::toRGB32(script_->frame(n)));
            return true;
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
            return false;
        }
    }

private:
    std::shared_ptr<avs::Script> script_;
};

}  // namespace

QImage rgb32Image(avs::PackedImage&& packed) {
    auto* pixels = new std::vector<std::uint8_t>(std::move(packed.pixels));
    return QImage(
        pixels->data(), packed.width, packed.height, packed.stride, QImage::Format_RGB32,
        [](void* owner) { delete static_cast<std::vector<std::uint8_t>*>(owner); }, pixels);
}

namespace {
std::shared_ptr<avs::Script> renderable(avs::OpenResult opened, const QString& scriptPath, QString& error) {
    if (!opened.ok()) {
        error = QString::fromStdString(opened.error);
        return nullptr;
    }
    const avs::VideoInfo& info = opened.script->info();
    if (info.width <= 0 || info.height <= 0 || info.frames <= 0) {
        error = QStringLiteral("%1: the script's clip has no frames").arg(scriptPath);
        return nullptr;
    }
    return opened.script;
}

std::unique_ptr<FrameSource> sourceFrom(std::shared_ptr<avs::Script> script) {
    if (!script) return nullptr;
    return std::make_unique<ScriptFrameSource>(std::move(script));
}
}  // namespace

std::shared_ptr<avs::Script> openRenderableScript(const QString& scriptPath, QString& error) {
    registerProgramSourceFunctions();
    return renderable(avs::openScript(scriptPath), scriptPath, error);
}

std::unique_ptr<FrameSource> openScriptSource(const QString& scriptPath, QString& error) {
    return sourceFrom(openRenderableScript(scriptPath, error));
}

std::unique_ptr<FrameSource> openAviSource(const QString& aviPath, QString& error) {
    // Said here in one line, not from inside a script.
    if (const QString why = whyNotARegularFile(aviPath); !why.isEmpty()) {
        error = QStringLiteral("cannot read %1: %2").arg(aviPath, why);
        return nullptr;
    }
    // A triple-quoted string takes any path, quotes included.
    const std::string text = "AviSource(\"\"\"" + aviPath.toStdString() + "\"\"\", false)\n";
    return sourceFrom(renderable(
        avs::openScriptText(text, QFileInfo(aviPath).absolutePath(), aviPath.toStdString()), aviPath, error));
}

}  // namespace enc
