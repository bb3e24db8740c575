// Profiles (".enp") come from anywhere. Any bytes parse into lines without a line end inside, and
// putting the resolution in either refuses the text (fewer than ten lines) or keeps its line count
// and leaves no placeholder in the first ten lines.
#include <cstdint>
#include <cstdlib>

#include "optimizer/profiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList lines =
        enc::parseProfileText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (const QString& line : lines)
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) std::abort();
    const enc::ProfileResolution r =
        enc::applyProfileResolution(lines, QStringLiteral("640"), QStringLiteral("272"));
    if (!r.ok()) {
        if (lines.size() >= enc::kProfileLines || r.text != lines) std::abort();
        return 0;
    }
    if (r.text.size() != lines.size()) std::abort();
    for (int k = 0; k < enc::kProfileLines; ++k)
        if (r.text[k].contains(enc::kProfilePlaceholder, Qt::CaseInsensitive)) std::abort();
    return 0;
}
