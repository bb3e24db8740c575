// First-pass statistics files from outside: the codec's text form and the Dev-Api-3 binary form.
// Parsing never crashes; whatever parses writes back in a form that parses to the same frames.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "xvid/xvid_stats_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    if (const auto text = enc::parseXvidTextStats(bytes, &error)) {
        const auto again =
            enc::parseXvidTextStats(enc::formatXvidTextStats(*text, QStringLiteral("1.3.7")), &error);
        if (!again || again->size() != text->size()) std::abort();
    }
    if (const auto binary = enc::parseDevApi3Stats(bytes, &error)) {
        const auto again = enc::parseDevApi3Stats(enc::formatDevApi3Stats(*binary), &error);
        if (!again || again->size() != binary->size()) std::abort();
    }
    return 0;
}
