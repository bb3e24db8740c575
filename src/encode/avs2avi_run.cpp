#include "encode/avs2avi_run.h"

#include <sys/resource.h>
#include <QElapsedTimer>
#include <QFileInfo>

namespace enc {

int runAvs2Avi(const Avs2AviOptions& options, Yv12FrameSource& source, const XvidEncodeSettings& settings,
               QTextStream& out, QTextStream& err, const std::atomic_bool* cancel,
               const QString& workFolder) {
    if (QFileInfo::exists(options.outputPath) && !options.overwrite) {
        err << "avs2avi: " << options.outputPath << " exists (-w replaces it)\n";
        err.flush();
        return kAvs2AviBadInput;
    }
    EncodeOptions encode;
    encode.twoPass = options.twoPass;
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
    const EncodeResult result = encodeXvidAvi(source, settings, options.outputPath, encode);
    if (result.cancelled) {
        err << "avs2avi: cancelled\n";
        err.flush();
        return kAvs2AviCancelled;
    }
    if (!result.ok) {
        err << "avs2avi: " << result.error << '\n';
        err.flush();
        return kAvs2AviFailed;
    }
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
