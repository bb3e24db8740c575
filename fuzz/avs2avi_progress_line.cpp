// Fuzz target: any bytes read as the stdout of avs2avi, line by line, as the progress window does
// (pass progress and the sound steps after the passes).
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "script/avs2avi_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& line : bytes.split('\n')) {
        const QString text = QString::fromLocal8Bit(line);
        if (const auto step = enc::parseAvs2AviStepLine(text);
            step && (step->percent < 0 || step->percent > 100))
            __builtin_trap();
        const auto progress = enc::parseAvs2AviProgressLine(text);
        if (!progress) continue;
        if (const auto left = enc::secondsLeft(*progress)) (void)enc::formatDuration(*left);
    }
    return 0;
}
