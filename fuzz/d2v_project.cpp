// Fuzz target: the project-file parser and the frame list built from what it accepts.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "media/d2v_project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = enc::media::parseD2vProject(text, QStringLiteral("/projects"));
    if (parsed.project) {
        QString error;
        const auto list = enc::media::buildFrameList(*parsed.project, &error);
        if (list) {
            // Every frame names pictures the project lists.
            const auto pictures = static_cast<std::int64_t>(parsed.project->pictureFlags.size());
            for (const auto& f : list->frames)
                if (f.top < 0 || f.bottom < 0 || f.top >= pictures || f.bottom >= pictures) __builtin_trap();
        }
    }
    return 0;
}
