// Fuzz target: a film end to end as the program opens it: indexed into a project, the project
// opened by the decoder, frames decoded by jumps and by steps.
#include <QStringList>

#include "fuzz_files.h"
#include "media/d2v_decoder.h"
#include "media/d2v_indexer.h"
#include "media/ffmpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enc::media::quietLog();
    const QString film = fuzz::scratchFile(QStringLiteral("film.vob"), data, size);
    const QString project = film + QStringLiteral(".d2v");
    if (!enc::media::writeD2vProject(project, {film}).project) return 0;
    enc::media::D2vDecoder decoder;
    QString error;
    const enc::media::D2vVideoInfo* info = decoder.open(project, &error);
    if (!info) return 0;
    const int count = info->frameCount;
    for (const int n : {count - 1, 0, count / 2, 1, 2, count - 2})
        if (n >= 0 && n < count) decoder.frame(n, &error);
    return 0;
}
