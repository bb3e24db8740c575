// The queue file may be damaged or written by hand. Any bytes either are refused or read into
// encodes that write back to a file reading into the same encodes, each with an id that names
// only a file inside the queue folder.
#include <cstdint>
#include <cstdlib>

#include "jobs/encode_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const auto encodes = enc::parseQueueFile(bytes, &error);
    if (!encodes) {
        if (error.isEmpty()) std::abort();
        return 0;
    }
    for (const enc::QueuedEncode& e : *encodes)
        if (e.id.isEmpty() || e.id.contains(QLatin1Char('/')) || e.id.contains(QLatin1Char('.')))
            std::abort();
    const auto again = enc::parseQueueFile(enc::queueFileBytes(*encodes), &error);
    if (!again || *again != *encodes) std::abort();
    return 0;
}
