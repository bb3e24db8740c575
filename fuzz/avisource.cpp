// Fuzz target: AVISource on an AVI file of any content: opened, then frames fetched by a jump
// back and by steps, in every pixel type the scripts ask for.
#include <QFileInfo>
#include <algorithm>

#include "avs/avs.h"
#include "fuzz_files.h"
#include "media/ffmpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enc::media::quietLog();
    const QString path = fuzz::scratchFile(QStringLiteral("film.avi"), data, size);
    const std::string folder = QFileInfo(path).absolutePath().toStdString();
    for (const char* script :
         {"AVISource(\"film.avi\", false)", "AVISource(\"film.avi\").ConvertToRGB32()"}) {
        avs::OpenResult r = avs::openScriptText(script, QString::fromStdString(folder));
        if (!r.ok()) continue;
        const int frames = std::min(r.script->info().frames, 50);
        if (frames <= 0) continue;
        try {
            r.script->frame(frames - 1);
            for (int n = 0; n < frames; ++n) r.script->frame(n);
        } catch (const avs::Error&) {}
    }
    return 0;
}
