#include "encode/avs2avi_run.h"

#include <sys/resource.h>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

#include "encode/avs2avi_sound.h"

namespace enc {

std::optional<int> avs2aviStepEnd(bool cancelled, bool ok, const QString& error, QTextStream& err) {
    if (cancelled) {
        err << "avs2avi: cancelled\n";
        err.flush();
        return kAvs2AviCancelled;
    }
    if (!ok) {
        err << "avs2avi: " << error << '\n';
        err.flush();
        return kAvs2AviFailed;
    }
    return std::nullopt;
}

int runAvs2Avi(const Avs2AviOptions& options, Yv12FrameSource& source, const XvidEncodeSettings& settings,
               QTextStream& out, QTextStream& err, const std::atomic_bool* cancel,
               const QString& workFolder) {
    if (QFileInfo::exists(options.outputPath) && !options.overwrite) {
        err << "avs2avi: " << options.outputPath << " exists (-w replaces it)\n";
        err.flush();
        return kAvs2AviBadInput;
    }
    // A profile whose VBV caps the rate below the plan makes the file smaller than planned.
    const double seconds =
        static_cast<double>(source.frameCount()) * source.fpsDen() / std::max(1, source.fpsNum());
    const double planned = plannedSecondPassBitrate(settings, seconds, options.twoPass);
    if (const int cap = profileCapBelow(settings, planned)) {
        err << "avs2avi: the profile \"" << settings.profileName << "\" caps the bitrate at " << cap / 1000
            << " kbit/s, below the planned " << qRound64(planned / 1000)
            << " kbit/s: the file will be smaller than planned (choose \"(unrestricted)\" to reach it)\n";
        err.flush();
    }
    // Sound tracks are checked before the passes: a bad one must not cost an encode.
    Avs2AviSound sound(options);
    if (sound.active() && !sound.check(seconds, err)) return kAvs2AviBadInput;
    QString pictureError;
    const QString picturePath = sound.picturePath(&pictureError);
    if (picturePath.isEmpty()) {
        err << "avs2avi: cannot write beside " << options.outputPath << ": " << pictureError << '\n';
        err.flush();
        return kAvs2AviFailed;
    }
    EncodeOptions encode;
    encode.twoPass = options.twoPass;
    encode.correctSize = options.correctSize;
    encode.cancel = cancel;
    encode.workFolder = workFolder;
    encode.progress = [&](const EncodeProgress& p) {
        out << machineProgressLine(p) << '\n';
        out.flush();
        if (!options.quiet) {
            err << humanProgressLine(p) << '\n';
            err.flush();
        }
    };
    QElapsedTimer clock;
    clock.start();
    const EncodeResult result = encodeXvidAvi(source, settings, picturePath, encode);
    if (const auto end = avs2aviStepEnd(result.cancelled, result.ok, result.error, err)) return *end;
    if (result.limit != QuantizerLimit::None) {
        const bool over = result.limit == QuantizerLimit::Maximum;
        err << "avs2avi: the planned size, " << result.targetBytes / 1024 << " KB, asks for "
            << (over ? "fewer" : "more") << " bits than quantizer " << result.limitQuantizer
            << (over ? ", the largest allowed," : ", the smallest allowed,") << " gives: the file is "
            << result.fileBytes / 1024 << " KB ("
            << QString::number(100.0 * static_cast<double>(result.fileBytes - result.targetBytes) /
                                   static_cast<double>(result.targetBytes),
                               'f', 1)
            << " %)\n";
        err.flush();
    }
    // Any other miss is told too, so that no file is silently off its plan.
    if (result.limit == QuantizerLimit::None && result.targetBytes > 0 &&
        std::abs(static_cast<double>(result.fileBytes - result.targetBytes)) >
            kSizeTolerance * static_cast<double>(result.targetBytes)) {
        err << "avs2avi: the file is " << result.fileBytes / 1024 << " KB, "
            << QString::number(100.0 * static_cast<double>(result.fileBytes - result.targetBytes) /
                                   static_cast<double>(result.targetBytes),
                               'f', 1)
            << " % from the planned size, " << result.targetBytes / 1024 << " KB\n";
        err.flush();
    }
    if (sound.active())
        if (const int status = sound.finish(seconds, out, err, cancel); status != kAvs2AviOk) return status;
    out << "done frames=" << result.framesWritten << " bytes=" << result.videoBytes
        << " seconds=" << QString::number(static_cast<double>(clock.elapsed()) / 1000.0, 'f', 2)
        << " output=" << QFileInfo(options.outputPath).absoluteFilePath() << '\n';
    out.flush();
    return kAvs2AviOk;
}

void applyProcessPriority(int priority) {
    const int nice = niceValueForPriority(priority);
    if (nice > 0) setpriority(PRIO_PROCESS, 0, nice);
}

}  // namespace enc
