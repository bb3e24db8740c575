#include "avs/avs.h"

#include <QFileInfo>
#include <cstring>

#include "avs/filters.h"

namespace avs {

namespace {

OpenResult finish(const std::shared_ptr<Environment>& env, const std::function<Value()>& evaluate,
                  const std::string& file) {
    OpenResult r;
    try {
        Value v = evaluate();
        if (!v.isClip()) {
            r.error =
                std::string("The script's return value was not a video clip, (Is ") + v.typeName() + ").";
            if (!v.defined() && env->endedInAssignment())
                r.error +=
                    "\nThe script ends with an assignment (name = ...), which gives no clip: add a line with "
                    "the clip's name after it.";
            r.errorFile = file;
            return r;
        }
        if (v.asClip()->info().frames <= 0) {
            r.error = "The script's clip has no frames.";
            r.errorFile = file;
            return r;
        }
        r.script = std::make_shared<Script>(env, v.asClip());
    } catch (const ScriptError& e) {
        r.error = e.what();
        r.errorFile = e.file();
        r.errorLine = e.line();
    } catch (const Error& e) {
        r.error = e.what();
        r.errorFile = file;
    } catch (const std::bad_alloc&) {
        r.error = "Out of memory while opening the script.";
        r.errorFile = file;
    }
    return r;
}

}  // namespace

OpenResult openScript(const QString& path, const EnvironmentOptions& options) {
    auto env = Environment::create(options);
    std::string p = QFileInfo(path).absoluteFilePath().toStdString();
    return finish(
        env, [&] { return env->evaluateFile(p); }, p);
}

OpenResult openScriptText(const std::string& text, const QString& directory, const std::string& name,
                          const EnvironmentOptions& options) {
    auto env = Environment::create(options);
    return finish(
        env, [&] { return env->evaluateText(text, name, directory.toStdString()); }, name);
}

static PackedImage pack(const FramePtr& frame, int bytes) {
    FramePtr rgb = convertFrame(frame, PixelFormat::RGB32);
    PackedImage img;
    img.width = rgb->width;
    img.height = rgb->height;
    img.bytesPerPixel = bytes;
    img.stride = img.width * bytes;
    img.pixels.resize(std::size_t(img.stride) * std::size_t(img.height));
    for (int y = 0; y < img.height; ++y) {
        const std::uint8_t* s = rgb->row(0, y);
        std::uint8_t* d = img.pixels.data() + std::size_t(y) * std::size_t(img.stride);
        if (bytes == 4) {
            std::memcpy(d, s, std::size_t(img.stride));
        } else {
            for (int x = 0; x < img.width; ++x) {
                d[3 * x] = s[4 * x];
                d[3 * x + 1] = s[4 * x + 1];
                d[3 * x + 2] = s[4 * x + 2];
            }
        }
    }
    return img;
}

PackedImage toBGR24(const FramePtr& frame) { return pack(frame, 3); }
PackedImage toRGB32(const FramePtr& frame) { return pack(frame, 4); }

FramePtr toYV12(const FramePtr& frame) {
    if (frame->format == PixelFormat::YV12) return frame;
    if ((frame->width | frame->height) & 1) throw Error("The picture size must be even for YV12");
    return convertFrame(frame, PixelFormat::YV12);
}

}  // namespace avs
