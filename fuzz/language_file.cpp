// Fuzz target: any bytes read as a language file, then looked up.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "lang/language.h"
#include "lang/language_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const enc::LanguageFile file = enc::LanguageFile::fromBytes(bytes);
    for (const QString& section : file.sectionNames())
        for (const QString& key : file.keyNames(section)) {
            (void)file.hasKey(section, key);
            (void)enc::expandLineBreakMarkers(file.value(section, key));
        }
    (void)file.value(QStringLiteral("misc"), QStringLiteral("m01"), QStringLiteral("fsdef"));
    return 0;
}
