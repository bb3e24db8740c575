#include "optimizer_road.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdio>

#include "optimizer/profiles.h"

namespace cli {

QString buildOptimizerScripts(enc::OptimizerInputs& in) {
    in.choices = enc::ScriptChoices();
    QStringList profileLines;
    if (in.mode == enc::OptimizerMode::New) {
        const enc::ProfileResolution profile =
            enc::applyProfileResolution(enc::defaultProfile(), in.source.width, in.source.height);
        if (!profile.ok()) return profile.error;
        profileLines = profile.text;
    }
    const enc::OptimizerStartScripts scripts =
        enc::optimizerStartScripts(in.mode, in.choices, in.source, profileLines);
    in.baseScript = scripts.base;
    in.finalScript = scripts.final;
    return scripts.error;
}

enc::OptimizerOutcome runOptimizer(const enc::OptimizerInputs& in, const std::atomic_bool* stop) {
    enc::OptimizerRun run(enc::Registry::user());
    run.setStopFlag(stop);
    QEventLoop loop;
    QObject::connect(&run, &enc::OptimizerRun::finished, &loop, &QEventLoop::quit);
    QObject::connect(&run, &enc::OptimizerRun::encodeProgress, &run, [](const enc::Avs2AviProgress& p) {
        std::fprintf(stderr, "first pass: frame %d of %d (%.1f fps)\n", p.frame, p.frames, p.fps);
    });
    // No dialog to open here: the user is told the first pass runs on the codec's defaults.
    run.setKeyMissingHandler([](const QString&) {
        std::fputs(
            "note: no XviD codec settings are stored yet (the settings dialog was never "
            "confirmed); the first pass uses the codec's defaults\n",
            stderr);
    });
    QObject::connect(&run, &enc::OptimizerRun::stageChanged, &run, [](enc::OptimizerStage stage) {
        if (stage == enc::OptimizerStage::Analysing)
            std::fputs("analysing the first-pass statistics\n", stderr);
    });
    // A signal only sets STOP: the event loop passes it on to the run, which stops our avs2avi too.
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &run, [&run, stop] {
        if (stop && *stop) run.cancel();
    });
    stopCheck.start(100);
    std::fprintf(stderr, "first pass of %s (%lld frames)\n", qPrintable(in.source.sourcePath),
                 static_cast<long long>(in.frameCount));
    run.start(in);
    if (run.isRunning()) loop.exec();
    return run.outcome();
}

}  // namespace cli
