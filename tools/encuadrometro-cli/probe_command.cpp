// encuadrometro-cli probe FILE / frame FILE N OUT.png|-: a film as the program's source sees it.
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "avs/avs.h"
#include "commands.h"
#include "film_input.h"
#include "media/d2v_decoder.h"
#include "media/dvd_audio.h"
#include "media/ffmpeg.h"
#include "media/film_duration.h"
#include "media/png_writer.h"
#include "plan/aspect.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "source/renderable_script.h"
#include "source/source_info.h"

namespace {

void printLine(const char* key, const QString& value) { std::printf("%s=%s\n", key, qPrintable(value)); }

int badInput(const QString& why) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 2;
}

// A DVD film: its project, made first for MPEG-2 files and DVD folders (PROJECT gets its path).
std::unique_ptr<enc::media::D2vDecoder> openProject(const QString& path, QString* why,
                                                    QString* projectPath = nullptr) {
    enc::media::quietLog();  // damage is reported as this program's own error line
    const QString project = cli::projectFor(path, why);
    if (project.isEmpty()) return nullptr;
    if (projectPath) *projectPath = project;
    auto decoder = std::make_unique<enc::media::D2vDecoder>();
    if (!decoder->open(project, why)) return nullptr;
    decoder->setCacheCapacity(3);  // one frame is fetched: few buffers, reused
    return decoder;
}

// An AVI file or a script, rendered by the script engine.
std::shared_ptr<avs::Script> openOther(const QString& path, QString* why) {
    enc::media::quietLog();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("avi")) return enc::openRenderableAvi(path, *why);
    if (suffix == QLatin1String("avs")) return enc::openRenderableScript(path, *why);
    *why = QStringLiteral(
               "%1: cannot read .%2 files; give a .d2v, .avi, .avs, .vob, .mpg or .m2v file or a VIDEO_TS "
               "folder")
               .arg(path, suffix.isEmpty() ? QStringLiteral("(none)") : suffix);
    return nullptr;
}

// PATH "-" is standard output.
int writePng(const enc::media::PixelRows& rows, const QString& path) {
    if (path == QLatin1String("-")) {
        const QByteArray png = enc::media::encodePng(rows);
        if (png.isEmpty() ||
            std::fwrite(png.constData(), 1, static_cast<size_t>(png.size()), stdout) !=
                static_cast<size_t>(png.size()) ||
            std::fflush(stdout) != 0) {
            std::fputs("cannot write the picture to standard output\n", stderr);
            return 1;
        }
        return 0;
    }
    enc::OutputFile out(path);
    if (!out.open()) return badInput(QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
    const QByteArray png = enc::media::encodePng(rows);
    if (png.isEmpty()) {
        std::fprintf(stderr, "cannot write %s: the picture cannot be encoded as PNG\n", qPrintable(path));
        return 1;
    }
    if (!out.write(png) || !out.commit()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}

void printFigures(int width, int height, int frames, double fps, double aspect) {
    printLine("width", QString::number(width));
    printLine("height", QString::number(height));
    printLine("frames", QString::number(frames));
    printLine("fps", enc::formatScriptReal(fps));
    printLine("seconds", QString::number(enc::media::filmSeconds(frames, fps)));
    printLine("aspect", aspect > 0 ? enc::formatScriptReal(aspect) : QString());
}

// One line per sound track demultiplexed beside the project, in stream-id order.
void printAudioTracks(const QString& projectPath) {
    int number = 0;
    for (const auto& track : enc::media::demuxedAudioTracks(projectPath)) {
        std::printf("audio=%d codec=%s channels=%d kbps=%d delay_ms=%d", ++number,
                    qPrintable(enc::media::audioCodecName(track.codec)), track.channels, track.kbps,
                    track.delayMs);
        if (!track.language.isEmpty()) std::printf(" lang=%s", qPrintable(track.language));
        std::printf("\n");
    }
}

}  // namespace

int cli::runProbe(const QStringList& args) {
    QString path;
    enc::FrameShape shape = enc::FrameShape::SixteenNine;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (optionsEnded) {
            if (!path.isEmpty())
                return badInput(
                    QStringLiteral("usage: encuadrometro-cli probe FILE [--frame-shape 4:3|16:9]"));
            path = a;
        } else if (a == QLatin1String("--frame-shape") || a.startsWith(QLatin1String("--frame-shape="))) {
            const QString value = a.contains(QLatin1Char('='))
                                      ? a.section(QLatin1Char('='), 1)
                                      : (i + 1 < args.size() ? args[++i] : QString());
            if (value == QLatin1String("4:3"))
                shape = enc::FrameShape::FourThree;
            else if (value == QLatin1String("16:9"))
                shape = enc::FrameShape::SixteenNine;
            else
                return badInput(QStringLiteral("--frame-shape: must be 4:3 or 16:9"));
        } else if (a.startsWith(QLatin1String("--"))) {
            return badInput(QStringLiteral("%1: unknown option").arg(a));
        } else if (path.isEmpty()) {
            path = a;
        } else {
            return badInput(QStringLiteral("usage: encuadrometro-cli probe FILE [--frame-shape 4:3|16:9]"));
        }
    }
    if (path.isEmpty())
        return badInput(QStringLiteral("usage: encuadrometro-cli probe FILE [--frame-shape 4:3|16:9]"));
    QString why;
    if (!cli::isDvdFilm(path)) {
        // The frame shape belongs to DVD projects; other sources show their own proportions.
        const auto script = openOther(path, &why);
        if (!script) return badInput(why);
        const avs::VideoInfo& info = script->info();
        printFigures(info.width, info.height, info.frames, info.fps(),
                     enc::croppedAspectRatio(info.width, info.height, 0, 0, 0, 0));
        return 0;
    }
    QString projectPath;
    const auto decoder = openProject(path, &why, &projectPath);
    if (!decoder) return badInput(why);
    const enc::media::D2vVideoInfo& info = decoder->info();
    const double fps = static_cast<double>(info.rateNumerator) / static_cast<double>(info.rateDenominator);
    const auto aspect = enc::d2vSourceAspect(shape, info.height, 0, 0);
    printFigures(info.width, info.height, info.frameCount, fps, aspect.value_or(0));
    printAudioTracks(projectPath);
    return 0;
}

int cli::runFrame(const QStringList& arguments) {
    QStringList args = arguments;
    if (const qsizetype end = args.indexOf(QLatin1String("--")); end >= 0)
        args.removeAt(end);  // no options here
    if (args.size() != 3) return badInput(QStringLiteral("usage: encuadrometro-cli frame FILE N OUT.png|-"));
    bool ok = false;
    const int n = args[1].trimmed().toInt(&ok);
    if (!ok || n < 0) return badInput(QStringLiteral("N: not a frame number: %1").arg(args[1]));
    if (enc::sameFile(args[2], args[0]))
        return badInput(QStringLiteral("%1: the picture would overwrite the film itself").arg(args[2]));
    QString why;
    if (!cli::isDvdFilm(args[0])) {
        const auto script = openOther(args[0], &why);
        if (!script) return badInput(why);
        if (n >= script->info().frames)
            return badInput(
                QStringLiteral("frame %1 is outside 0 to %2").arg(n).arg(script->info().frames - 1));
        avs::PackedImage bgr;
        try {
            bgr = avs::toBGR24(script->frame(n));
        } catch (const std::exception& e) {
            return badInput(QString::fromStdString(e.what()));
        }
        return writePng({bgr.pixels.data(), bgr.width, bgr.height, bgr.stride, enc::media::PixelOrder::Bgr24},
                        args[2]);
    }
    const auto decoder = openProject(args[0], &why);
    if (!decoder) return badInput(why);
    const std::uint8_t* bgr = decoder->frame(n, &why);
    if (!bgr) return badInput(why);
    const auto& info = decoder->info();
    return writePng({bgr, info.width, info.height, info.width * 3, enc::media::PixelOrder::Bgr24}, args[2]);
}
