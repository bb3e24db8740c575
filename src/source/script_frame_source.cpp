#include "source/script_frame_source.h"

namespace enc {

std::unique_ptr<FrameSource> openScriptSource(const QString& scriptPath, QString& error) {
    error = QStringLiteral("%1: this build has no script engine").arg(scriptPath);
    return nullptr;
}

}  // namespace enc
