// Fuzz target: the subtitle readers. The input is a text subtitle file for TextSub (libass), and
// a VobSub pair for VobSub: the .idx text up to the first zero byte, the .sub after it.
#include <QFileInfo>
#include <algorithm>

#include "avs/avs.h"
#include "fuzz_files.h"
#include "media/ffmpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enc::media::quietLog();
    const QString srt = fuzz::scratchFile(QStringLiteral("subs.srt"), data, size);
    const uint8_t* zero = std::find(data, data + size, uint8_t{0});
    const auto idxSize = static_cast<size_t>(zero - data);
    fuzz::scratchFile(QStringLiteral("subs.idx"), data, idxSize);
    fuzz::scratchFile(QStringLiteral("subs.sub"), zero + (idxSize < size ? 1 : 0),
                      size - idxSize - (idxSize < size ? 1 : 0));
    const QString folder = QFileInfo(srt).absolutePath();
    for (const char* script :
         {"BlankClip(length=30, width=160, height=120, pixel_type=\"YV12\", fps=25).TextSub(\"subs.srt\")",
          "BlankClip(length=30, width=160, height=120, pixel_type=\"YV12\", fps=25).VobSub(\"subs\")"}) {
        avs::OpenResult r = avs::openScriptText(script, folder);
        if (!r.ok()) continue;
        try {
            for (const int n : {0, 3, 29, 12}) r.script->frame(n);
        } catch (const avs::Error&) {}
    }
    return 0;
}
