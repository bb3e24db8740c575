// The filter preview's step: 50 presses of ">" on a PAL DVD film through crop + FluxSmooth +
// Lanczos resize, each frame rendered by the preview's renderer thread and handed back to the
// event loop. Prints the median and slowest step, and ffmpeg's time per frame for a comparable
// chain (crop, hqdn3d, lanczos scale) on the same film.
//   bench_preview_step [FILM.d2v]   (without a film, a PAL MPEG-2 film is made with ffmpeg)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "media/d2v_indexer.h"
#include "platform/files.h"
#include "script/filter_preview_script.h"
#include "source/preview_renderer.h"

namespace {

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString project = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QString film;
    if (project.isEmpty()) {
        film = dir.filePath(QStringLiteral("pal.m2v"));
        project = dir.filePath(QStringLiteral("pal.d2v"));
        if (!run(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-frames:v",
                  "120", "-c:v", "mpeg2video", "-b:v", "6M", "-g", "12", "-bf", "2", film}) ||
            !enc::media::writeD2vProject(project, {film}).project) {
            std::fprintf(stderr, "could not make the PAL film\n");
            return 2;
        }
    }

    enc::FilterPreviewChoices choices;
    choices.denoise = true;
    choices.temporal = QStringLiteral("7");
    choices.spatial = QStringLiteral("7");
    choices.resizeFilter = 4;
    enc::ScriptSourceValues source;
    source.sourcePath = project;
    source.sourceIsD2v = true;
    source.width = QStringLiteral("640");
    source.height = QStringLiteral("352");
    source.cropLeft = source.cropRight = 8;
    source.cropTop = source.cropBottom = 72;
    QStringList lines = enc::filterPreviewScript(choices, source, dir.path() + QLatin1Char('/')).lines;
    lines << QStringLiteral("ConverttoRGB32");
    const QString script = dir.filePath(QStringLiteral("prv.avs"));
    enc::writeLinesAtomically(script, lines);

    enc::PreviewOpen opened = enc::openPreviewScript(script);
    if (!opened.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error));
        return 2;
    }
    enc::PreviewRenderer renderer;
    renderer.setScript(opened.script);
    opened.script.reset();

    std::vector<double> steps;
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&renderer, &enc::PreviewRenderer::frameReady, &loop, [&] {
        steps.push_back(double(clock.nsecsElapsed()) / 1e6);
        loop.quit();
    });
    const int start = 10;
    for (int i = 0; i <= 50; ++i) {
        clock.start();
        renderer.request(start + i);
        loop.exec();
    }
    steps.erase(steps.begin());  // the first frame decodes its GOP from the start
    std::printf("steps=%zu\nstep_median_ms=%.1f\nstep_max_ms=%.1f\n", steps.size(), median(steps),
                *std::max_element(steps.begin(), steps.end()));

    if (!film.isEmpty()) {
        QElapsedTimer ff;
        ff.start();
        run(QStringLiteral("ffmpeg"),
            {"-v", "error", "-threads", "1", "-filter_threads", "1", "-i", film, "-frames:v", "60", "-vf",
             "crop=704:432:8:72,hqdn3d=7:7:7:7,scale=640:352:flags=lanczos,format=bgra", "-f", "null", "-"});
        std::printf("ffmpeg_frame_ms=%.1f\n", double(ff.nsecsElapsed()) / 1e6 / 60);
    }
    return 0;
}
