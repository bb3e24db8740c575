// encuadrometro-cli optimize FILM --method classic|new --video-kb V --width W --height H
//   [--crop T,B,L,R] [--credits A,B,C,D] [--sample P] [--api 3|4] --out OUT.avs
// The optimizer without a window: the first-pass script the optimizer window writes for these
// inputs (with the save window's default choices), our avs2avi first pass, the analysis, and the
// optimized script written as a whole to OUT. The first pass reads a private copy of the user's
// codec settings, which stay as they are. Progress on stderr; on success the one line
// "script=OUT" on stdout.
#include <QCoreApplication>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

#include "avs/avs.h"
#include "commands.h"
#include "film_input.h"
#include "media/d2v_decoder.h"
#include "media/ffmpeg.h"
#include "optimizer/optimized_script.h"
#include "optimizer/optimizer_run.h"
#include "optimizer/optimizer_scripts.h"
#include "optimizer/profiles.h"
#include "optimizer_road.h"
#include "options.h"
#include "platform/files.h"
#include "source/renderable_script.h"

namespace {

using cli::BadOption;

const QStringList kValued = {"--method",  "--video-kb", "--width", "--height", "--crop",
                             "--credits", "--sample",   "--api",   "--out"};

std::atomic_bool stopAsked{false};
extern "C" void askStop(int) { stopAsked = true; }

struct Request {
    QString film;
    enc::OptimizerInputs inputs;
    QString out;
};

QString number(std::int64_t v) { return QString::number(static_cast<qlonglong>(v)); }

void cropOption(const QString& value, enc::ScriptSourceValues& s) {
    const QStringList parts = value.split(QLatin1Char(','));
    if (parts.size() != 4)
        throw BadOption{QStringLiteral("--crop"),
                        QStringLiteral("expected four values T,B,L,R, got ") + value};
    std::int64_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = cli::wholeNumber(QStringLiteral("--crop"), parts[i], 0, 4096);
    s.cropTop = v[0];
    s.cropBottom = v[1];
    s.cropLeft = v[2];
    s.cropRight = v[3];
}

// The film's frame count, or a message when it cannot be opened.
std::int64_t filmFrames(const QString& path, QString* why) {
    enc::media::quietLog();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("d2v")) {
        enc::media::D2vDecoder decoder;
        if (!decoder.open(path, why)) return 0;
        return decoder.info().frameCount;
    }
    std::shared_ptr<avs::Script> script;
    if (suffix == QLatin1String("avi")) script = enc::openRenderableAvi(path, *why);
    if (suffix == QLatin1String("avs")) script = enc::openRenderableScript(path, *why);
    if (suffix != QLatin1String("avi") && suffix != QLatin1String("avs")) {
        *why = QStringLiteral("cannot read .%1 files; give a .d2v, .avi or .avs file")
                   .arg(suffix.isEmpty() ? QStringLiteral("(none)") : suffix);
        return 0;
    }
    return script ? script->info().frames : 0;
}

Request parseRequest(const QStringList& args) {
    QStringList positional;
    const QMap<QString, QString> o = cli::parseOptions(args, kValued, {}, &positional);
    if (positional.size() != 1)
        throw BadOption{QStringLiteral("FILM"), positional.isEmpty() ? QStringLiteral("is required")
                                                                     : QStringLiteral("give one film, not ") +
                                                                           positional.join(QLatin1Char(' '))};
    Request r;
    r.film = positional.front();
    enc::OptimizerInputs& in = r.inputs;
    const QString method = cli::required(o, QStringLiteral("--method"));
    if (method != QLatin1String("classic") && method != QLatin1String("new"))
        throw BadOption{QStringLiteral("--method"), QStringLiteral("must be classic or new, got ") + method};
    in.mode = method == QLatin1String("new") ? enc::OptimizerMode::New : enc::OptimizerMode::Classic;
    in.videoKb = cli::wholeNumber(QStringLiteral("--video-kb"),
                                  cli::required(o, QStringLiteral("--video-kb")), 1, INT32_MAX / 1024);
    in.source.width = number(
        cli::wholeNumber(QStringLiteral("--width"), cli::required(o, QStringLiteral("--width")), 16, 8192));
    in.source.height = number(
        cli::wholeNumber(QStringLiteral("--height"), cli::required(o, QStringLiteral("--height")), 16, 8192));
    if (o.contains(QStringLiteral("--crop"))) cropOption(o.value(QStringLiteral("--crop")), in.source);
    if (o.contains(QStringLiteral("--credits"))) {
        const enc::CreditsFrames c = cli::creditsOption(o.value(QStringLiteral("--credits")));
        in.source.startCreditsFirst = number(c.start);
        in.source.startCreditsLast = number(c.startEnd);
        in.source.endCreditsFirst = number(c.endStart);
        in.source.endCreditsLast = number(c.end);
    }
    if (o.contains(QStringLiteral("--sample"))) {
        in.samplePercent = static_cast<int>(
            cli::wholeNumber(QStringLiteral("--sample"), o.value(QStringLiteral("--sample")), 10, 100));
        if (in.samplePercent % 10 != 0)
            throw BadOption{QStringLiteral("--sample"), QStringLiteral("must be a multiple of 10")};
        if (in.mode == enc::OptimizerMode::Classic && in.samplePercent != 100)
            throw BadOption{QStringLiteral("--sample"),
                            QStringLiteral("samples only the new method's first pass")};
    }
    if (o.contains(QStringLiteral("--api"))) {
        const QString api = o.value(QStringLiteral("--api")).trimmed();
        if (api != QLatin1String("3") && api != QLatin1String("4"))
            throw BadOption{QStringLiteral("--api"), QStringLiteral("must be 3 or 4, got ") + api};
        in.generation =
            api == QLatin1String("3") ? enc::XvidGeneration::DevApi3 : enc::XvidGeneration::DevApi4;
        if (in.mode == enc::OptimizerMode::New && in.generation == enc::XvidGeneration::DevApi3)
            throw BadOption{QStringLiteral("--api"),
                            QStringLiteral("the new method runs only with XviD 1.x (4)")};
    }
    r.out = cli::required(o, QStringLiteral("--out"));
    if (r.out.isEmpty()) throw BadOption{QStringLiteral("--out"), QStringLiteral("needs a file name")};
    r.out = enc::withAvsExtension(r.out);
    if (enc::sameFile(r.out, r.film))
        throw BadOption{QStringLiteral("--out"), r.out + QStringLiteral(" is the film itself")};
    if (QFileInfo(r.out).isDir())
        throw BadOption{QStringLiteral("--out"), r.out + QStringLiteral(" is a folder")};
    // Known before the first pass is spent: the script's folder must take a new file.
    const QFileInfo folder(QFileInfo(r.out).absolutePath());
    if (!folder.isDir())
        throw BadOption{QStringLiteral("--out"),
                        QStringLiteral("the folder %1 does not exist").arg(folder.filePath())};
    if (!folder.isWritable())
        throw BadOption{QStringLiteral("--out"),
                        QStringLiteral("the folder %1 is write-protected").arg(folder.filePath())};
    return r;
}

int failure(const QString& why) {
    std::fprintf(stderr, "optimize: %s\n", qPrintable(why));
    return 1;
}

}  // namespace

namespace cli {

int runOptimize(const QStringList& args) {
    Request request;
    try {
        request = parseRequest(args);
    } catch (const BadOption& bad) {
        return reportBadOption(bad);
    }
    enc::OptimizerInputs& in = request.inputs;
    QString why;
    // MPEG-2 files and DVD folders: the scripts name their project, as the window's do.
    if (cli::isDvdFilm(request.film)) request.film = cli::projectFor(request.film, &why);
    if (request.film.isEmpty()) return reportBadOption({QStringLiteral("FILM"), why});
    in.frameCount = filmFrames(request.film, &why);
    if (in.frameCount <= 0)
        return reportBadOption({QStringLiteral("FILM"), request.film + QStringLiteral(": ") + why});
    in.source.sourcePath = request.film;
    in.source.sourceIsD2v = QFileInfo(request.film).suffix().toLower() == QLatin1String("d2v");
    if (const QString problem = cli::buildOptimizerScripts(in); !problem.isEmpty()) return failure(problem);

    // An interrupt or a closed terminal cancels the first pass, which stops our avs2avi too.
    std::signal(SIGINT, askStop);
    std::signal(SIGTERM, askStop);
    std::signal(SIGHUP, askStop);
    const enc::OptimizerOutcome outcome = cli::runOptimizer(in, &stopAsked);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);

    switch (outcome.status) {
    case enc::OptimizerStatus::Succeeded: break;
    case enc::OptimizerStatus::Cancelled:
        return failure(QStringLiteral("cancelled") +
                       (outcome.error.isEmpty() ? QString() : QStringLiteral("; ") + outcome.error));
    default: return failure(outcome.error);
    }
    if (!enc::writeOptimizedScript(request.out, outcome.script, &why))
        return failure(QStringLiteral("cannot write %1: %2").arg(request.out, why));
    std::printf("script=%s\n", qPrintable(request.out));
    return 0;
}

}  // namespace cli
