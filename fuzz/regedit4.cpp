// REGEDIT4 text from outside (snapshots, the settings file): parsing never crashes, and whatever
// parses reads back unchanged once written in the settings file's form.
#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

#include "platform/regedit4.h"
#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    enc::parseRegedit4(bytes, enc::Regedit4Reading::Strict);
    const enc::Regedit4Parse parsed = enc::parseRegedit4(bytes, enc::Regedit4Reading::Lenient);
    if (!parsed.ok) return 0;

    enc::RegKey top;
    enc::applyRegedit4(top, parsed.changes);
    const QByteArray written = enc::storeFileText(top);
    const enc::Regedit4Parse again = enc::parseRegedit4(written, enc::Regedit4Reading::Strict);
    if (!again.ok) std::abort();
    enc::RegKey reread;
    enc::applyRegedit4(reread, again.changes);
    if (enc::storeFileText(reread) != written) std::abort();
    return 0;
}
