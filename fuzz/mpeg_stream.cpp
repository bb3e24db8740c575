// Fuzz target: the MPEG-2 stream reader (program stream or elementary stream), read through and
// after a jump into the middle, as the indexer and the decoder read it.
#include <QStringList>

#include "fuzz_files.h"
#include "media/mpeg_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::scratchFile(QStringLiteral("film.vob"), data, size);
    enc::media::ConcatenatedFiles files;
    if (!files.open({path}, nullptr)) return 0;
    for (const bool programStream : {true, false}) {
        enc::media::PictureReader reader(files, programStream);
        enc::media::PictureUnit unit;
        for (int n = 0; n < 10000 && reader.next(unit); ++n)
            if (unit.sequenceHeaderBytes > unit.bytes.size()) __builtin_trap();
        reader.seek(files.size() / 2);
        for (int n = 0; n < 100 && reader.next(unit); ++n) {}
    }
    return 0;
}
