// Fuzz target: the muxer's reader of a picture-only AVI (headers, idx1 and OpenDML indexes) on a
// file of any content, muxed alone into a scratch output.
#include <QFile>

#include "fuzz_files.h"
#include "media/avi_muxer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = fuzz::scratchFile(QStringLiteral("picture.avi"), data, size);
    const QString output = fuzz::scratchFile(QStringLiteral("out.avi"), nullptr, 0);
    enc::media::AviMuxOptions options;
    options.riffLimitBytes = 8192;  // the OpenDML parts too
    enc::media::muxAvi(input, {}, output, options);
    return 0;
}
