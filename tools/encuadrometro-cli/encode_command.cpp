// encuadrometro-cli encode FILM -o OUT.avi (--target-kb K | --cds N [--cd-size MB])
//   [--audio N[:copy|:mp3=KBPS]]... [--crop auto|none|T,B,L,R] [--width W --height H]
//   [--optimize classic|new]
// The whole road of the windows in one command: the film indexed (a current project is used as
// it is), the crop found as "Autocrop" finds it, the plan of "Calcular" (the sound's sizes from
// the chosen tracks), the script the save window writes with its default choices, optionally the
// optimizer's script in its place, and our avs2avi's two passes into OUT. The passes read a
// private copy of the codec settings; the user's store is only read. Progress on stderr; on
// success the last stdout lines are "output=OUT" and "bytes=N".
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "audio/sound_track.h"
#include "avs/avs.h"
#include "commands.h"
#include "encode/avs2avi_options.h"
#include "encode/film_road.h"
#include "film_input.h"
#include "media/ffmpeg.h"
#include "optimizer/run_codec_settings.h"
#include "optimizer_road.h"
#include "options.h"
#include "platform/files.h"
#include "platform/process_runner.h"
#include "platform/registry.h"
#include "platform/stop_signals.h"
#include "script/avs2avi_command.h"
#include "script/script_builder.h"
#include "source/d2v_rgb32_frames.h"
#include "source/renderable_script.h"
#include "xvid/xvid_settings.h"

namespace {

using cli::BadOption;

constexpr int kCancelled = 3;  // the status of a cancel, as the other tools give it

enum class CropMode { Auto, None, Given };

struct Request {
    QString film;
    QString output;
    std::optional<std::int64_t> targetKb;  // --target-kb
    QString cds;                           // --cds
    int cdSizeMb = 700;                    // --cd-size
    std::vector<enc::AudioChoice> audio;
    CropMode cropMode = CropMode::Auto;
    enc::CropEdges crop;
    int width = 0;  // --width / --height; 0 = the plan's
    int height = 0;
    std::optional<enc::OptimizerMode> optimize;
};

// "--audio" may be given more than once (one per track) and "-o" is the short name of
// "--output": both are taken out before the common parser sees the rest.
QStringList takeRepeatedOptions(const QStringList& args, QStringList& audio) {
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--")) {
            rest += args.mid(i);
            break;
        }
        if (a == QLatin1String("--audio") || a == QLatin1String("-o")) {
            if (i + 1 >= args.size()) throw BadOption{a, QStringLiteral("needs a value")};
            if (a == QLatin1String("-o"))
                rest << QStringLiteral("--output") << args[++i];
            else
                audio << args[++i];
        } else if (a.startsWith(QLatin1String("--audio="))) {
            audio << a.mid(8);
        } else {
            rest << a;
        }
    }
    return rest;
}

enc::CropEdges cropValues(const QString& value) {
    const QStringList parts = value.split(QLatin1Char(','));
    if (parts.size() != 4)
        throw BadOption{QStringLiteral("--crop"),
                        QStringLiteral("expected auto, none or four values T,B,L,R, got ") + value};
    int v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = static_cast<int>(cli::wholeNumber(QStringLiteral("--crop"), parts[i], 0, 4096));
        // The crop dialog moves in steps of 2: odd edges would split the chroma of a 4:2:0 picture.
        if (v[i] % 2 != 0)
            throw BadOption{QStringLiteral("--crop"),
                            QStringLiteral("every value must be even, got ") + value};
    }
    return {v[0], v[1], v[2], v[3]};
}

void checkOutput(Request& r) {
    if (r.output.isEmpty()) throw BadOption{QStringLiteral("-o"), QStringLiteral("needs a file name")};
    if (const QString why = enc::whyNotAnOutput(r.output); !why.isEmpty())
        throw BadOption{QStringLiteral("-o"), r.output + QStringLiteral(": ") + why};
    if (QFileInfo::exists(r.film) && enc::sameFile(r.output, r.film))
        throw BadOption{QStringLiteral("-o"), r.output + QStringLiteral(" is the film itself")};
    // Known before hours of encoding are spent: the folder must take the new file.
    const QFileInfo folder(QFileInfo(r.output).absolutePath());
    if (!folder.isDir())
        throw BadOption{QStringLiteral("-o"),
                        QStringLiteral("the folder %1 does not exist").arg(folder.filePath())};
    if (!folder.isWritable() && !enc::isStreamOutput(r.output))
        throw BadOption{QStringLiteral("-o"),
                        QStringLiteral("the folder %1 is write-protected").arg(folder.filePath())};
}

Request parseRequest(const QStringList& arguments) {
    QStringList audio;
    const QStringList args = takeRepeatedOptions(arguments, audio);
    QStringList positional;
    const QMap<QString, QString> o = cli::parseOptions(
        args,
        {"--output", "--target-kb", "--cds", "--cd-size", "--crop", "--width", "--height", "--optimize"}, {},
        &positional);
    if (positional.size() != 1)
        throw BadOption{QStringLiteral("FILM"), positional.isEmpty() ? QStringLiteral("is required")
                                                                     : QStringLiteral("give one film, not ") +
                                                                           positional.join(QLatin1Char(' '))};
    Request r;
    r.film = positional.front();
    if (!o.contains(QStringLiteral("--output")))
        throw BadOption{QStringLiteral("-o"), QStringLiteral("is required")};
    r.output = o.value(QStringLiteral("--output"));

    const bool byCds = o.contains(QStringLiteral("--cds"));
    if (o.contains(QStringLiteral("--target-kb")) == byCds)
        throw BadOption{QStringLiteral("--target-kb"),
                        QStringLiteral("give either --target-kb K or --cds N")};
    if (o.contains(QStringLiteral("--cd-size")) && !byCds)
        throw BadOption{QStringLiteral("--cd-size"), QStringLiteral("goes with --cds")};
    if (byCds) {
        if (o.contains(QStringLiteral("--cd-size")))
            r.cdSizeMb = static_cast<int>(cli::wholeNumber(QStringLiteral("--cd-size"),
                                                           o.value(QStringLiteral("--cd-size")), 1, 100000));
        r.cds = o.value(QStringLiteral("--cds"));
        QString why;
        r.targetKb = enc::targetForCds(o.value(QStringLiteral("--cds")), r.cdSizeMb, &why);
        if (!r.targetKb)
            throw BadOption{why.startsWith(QLatin1String("not a CD size")) ? QStringLiteral("--cd-size")
                                                                           : QStringLiteral("--cds"),
                            why};
    } else {
        r.targetKb = cli::wholeNumber(QStringLiteral("--target-kb"), o.value(QStringLiteral("--target-kb")),
                                      1, enc::kLargestPlanInteger);
    }

    for (const QString& text : audio) {
        QString why;
        const auto choice = enc::parseAudioChoice(text, &why);
        if (!choice) throw BadOption{QStringLiteral("--audio"), why};
        for (const enc::AudioChoice& earlier : r.audio)
            if (earlier.track == choice->track)
                throw BadOption{QStringLiteral("--audio"),
                                QStringLiteral("track %1 is chosen twice").arg(choice->track)};
        r.audio.push_back(*choice);
    }
    // The plan holds Audio 1 and Audio 2.
    if (r.audio.size() > 2)
        throw BadOption{QStringLiteral("--audio"),
                        QStringLiteral("the finished file takes two tracks at most")};

    if (o.contains(QStringLiteral("--crop"))) {
        const QString crop = o.value(QStringLiteral("--crop")).trimmed();
        if (crop == QLatin1String("auto")) {
            r.cropMode = CropMode::Auto;
        } else if (crop == QLatin1String("none")) {
            r.cropMode = CropMode::None;
        } else {
            r.cropMode = CropMode::Given;
            r.crop = cropValues(crop);
        }
    }
    if (o.contains(QStringLiteral("--width")) != o.contains(QStringLiteral("--height")))
        throw BadOption{
            o.contains(QStringLiteral("--width")) ? QStringLiteral("--height") : QStringLiteral("--width"),
            QStringLiteral("give --width and --height together")};
    if (o.contains(QStringLiteral("--width"))) {
        r.width = static_cast<int>(
            cli::wholeNumber(QStringLiteral("--width"), o.value(QStringLiteral("--width")), 16, 8192));
        r.height = static_cast<int>(
            cli::wholeNumber(QStringLiteral("--height"), o.value(QStringLiteral("--height")), 16, 8192));
        if (r.width % 2 != 0) throw BadOption{QStringLiteral("--width"), QStringLiteral("must be even")};
        if (r.height % 2 != 0) throw BadOption{QStringLiteral("--height"), QStringLiteral("must be even")};
    }
    if (o.contains(QStringLiteral("--optimize"))) {
        const QString method = o.value(QStringLiteral("--optimize"));
        if (method != QLatin1String("classic") && method != QLatin1String("new"))
            throw BadOption{QStringLiteral("--optimize"),
                            QStringLiteral("must be classic or new, got ") + method};
        r.optimize = method == QLatin1String("new") ? enc::OptimizerMode::New : enc::OptimizerMode::Classic;
    }
    checkOutput(r);
    return r;
}

int failure(const QString& why) {
    std::fprintf(stderr, "encode: %s\n", qPrintable(why));
    return 1;
}

int cancelled() {
    std::fputs("encode: cancelled; nothing is written\n", stderr);
    return kCancelled;
}

// The opened film: its figures and its frames for the automatic crop.
struct OpenedFilm {
    QString path;  // what the script opens: the project, the AVI or the script
    bool isProject = false;
    int width = 0;
    int height = 0;
    int frames = 0;
    double fps = 0;
    enc::FrameShape shape = enc::FrameShape::SixteenNine;
    enc::FetchFramePixels fetch;
};

// The project's frames, held while the crop is looked for.
struct ProjectFrames {
    enc::D2vRgb32Frames frames;
    std::vector<std::uint8_t> rows;
};
// An AVI's or a script's frames.
struct ScriptFrames {
    std::shared_ptr<avs::Script> script;
    avs::PackedImage image;
};

std::optional<OpenedFilm> openProject(const QString& project, std::shared_ptr<ProjectFrames>& holder,
                                      QString* why) {
    holder = std::make_shared<ProjectFrames>();
    if (!holder->frames.open(project, *why)) return std::nullopt;
    holder->frames.decoder().setCacheCapacity(3);  // the crop's samples lie GOPs apart
    const enc::media::D2vVideoInfo& info = holder->frames.info();
    OpenedFilm film;
    film.path = QFileInfo(project).absoluteFilePath();
    film.isProject = true;
    film.width = info.width;
    film.height = info.height;
    film.frames = info.frameCount;
    film.fps = static_cast<double>(info.rateNumerator) / static_cast<double>(info.rateDenominator);
    const auto sar = holder->frames.decoder().sampleAspect();
    film.shape = enc::frameShapeOf(sar.num, sar.den, info.width, info.height);
    holder->rows.resize(static_cast<size_t>(info.width) * 4 * static_cast<size_t>(info.height));
    ProjectFrames* p = holder.get();
    film.fetch = [p](int n, enc::FramePixels& pixels, QString& error) {
        const int width = p->frames.info().width;
        if (!p->frames.frame(n, p->rows.data(), width * 4, error)) return false;
        pixels = {p->rows.data(), width, p->frames.info().height, std::ptrdiff_t{width} * 4, 4};
        return true;
    };
    return film;
}

std::optional<OpenedFilm> openScriptFilm(const QString& path, std::shared_ptr<ScriptFrames>& holder,
                                         QString* why) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    holder = std::make_shared<ScriptFrames>();
    if (suffix == QLatin1String("avi"))
        holder->script = enc::openRenderableAvi(path, *why);
    else if (suffix == QLatin1String("avs"))
        holder->script = enc::openRenderableScript(path, *why);
    else
        *why = QStringLiteral(
                   "cannot read .%1 files; give a .d2v, .avi, .avs, .vob, .mpg or .m2v file or a "
                   "VIDEO_TS folder")
                   .arg(suffix.isEmpty() ? QStringLiteral("(none)") : suffix);
    if (!holder->script) return std::nullopt;
    const avs::VideoInfo& info = holder->script->info();
    OpenedFilm film;
    film.path = QFileInfo(path).absoluteFilePath();
    film.width = info.width;
    film.height = info.height;
    film.frames = info.frames;
    film.fps = info.fps();
    ScriptFrames* s = holder.get();
    film.fetch = [s](int n, enc::FramePixels& pixels, QString& error) {
        try {
            s->image = avs::toBGR24(s->script->frame(n));
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
            return false;
        }
        pixels = {s->image.pixels.data(), s->image.width, s->image.height, s->image.stride, 3};
        return true;
    };
    return film;
}

QString cropText(const enc::CropEdges& c) {
    return QStringLiteral("top %1, bottom %2, left %3, right %4")
        .arg(c.top)
        .arg(c.bottom)
        .arg(c.left)
        .arg(c.right);
}

// The chosen tracks, found beside the film; a missing track is the --audio option's fault.
std::vector<enc::media::AudioTrackInfo> chosenTracks(const Request& r, const QString& film) {
    if (r.audio.empty()) return {};
    const std::vector<enc::media::AudioTrackInfo> tracks = enc::tracksBeside(film);
    std::vector<enc::media::AudioTrackInfo> chosen;
    for (const enc::AudioChoice& choice : r.audio) {
        if (choice.track > static_cast<int>(tracks.size()))
            throw BadOption{
                QStringLiteral("--audio"),
                tracks.empty()
                    ? QStringLiteral(
                          "no sound tracks were found beside %1 (demuxed files named \"%2 T.. DELAY "
                          "Nms.ext\")")
                          .arg(QDir::toNativeSeparators(film), QFileInfo(film).completeBaseName())
                    : QStringLiteral("track %1 asked for, but the film has %2 sound track%3")
                          .arg(choice.track)
                          .arg(tracks.size())
                          .arg(tracks.size() == 1 ? QString() : QStringLiteral("s"))};
        const enc::media::AudioTrackInfo& track = tracks[static_cast<size_t>(choice.track - 1)];
        // An AVI takes DVD sound as it is only in compressed form.
        if (choice.copy && track.codec == enc::media::AudioCodec::Lpcm)
            throw BadOption{
                QStringLiteral("--audio"),
                QStringLiteral("track %1 is uncompressed LPCM sound, which is not copied into an AVI; "
                               "give %1:mp3=KBPS")
                    .arg(choice.track)};
        chosen.push_back(track);
    }
    return chosen;
}

QString trackText(const enc::media::AudioTrackInfo& t) {
    QString text = enc::media::audioCodecName(t.codec);
    if (t.channels > 0) text += QStringLiteral(" %1ch").arg(t.channels);
    if (t.kbps > 0) text += QStringLiteral(" %1 kbit/s").arg(t.kbps);
    return text + QStringLiteral(", delay %1 ms").arg(t.delayMs);
}

// The chosen tracks as our avs2avi's sound options, each with the delay its file's name gives.
QStringList soundArguments(const std::vector<enc::AudioChoice>& choices,
                           const std::vector<enc::media::AudioTrackInfo>& tracks) {
    QStringList args;
    for (size_t i = 0; i < tracks.size(); ++i) {
        enc::audio::SoundTrackRequest request;
        request.path = tracks[i].path;
        request.handling = choices[i].copy ? enc::audio::SoundHandling::Copy : enc::audio::SoundHandling::Mp3;
        if (!choices[i].copy) request.mp3Kbps = choices[i].mp3Kbps;
        args << QStringLiteral("--audio") << enc::audioArgument(request) << QStringLiteral("--audio-delay")
             << QString::number(tracks[i].delayMs);
    }
    return args;
}

// Our avs2avi's two passes of SCRIPT into OUTPUT with the settings of CODEC; its progress lines
// pass through to stderr. The outcome of the run.
enc::ProcessOutcome runPasses(const QString& script, const QString& output,
                              const enc::RunCodecSettings& codec, const QStringList& soundArguments) {
    enc::ProcessRunner runner;
    QObject::connect(&runner, &enc::ProcessRunner::errorLineRead, &runner,
                     [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &runner, [&runner] {
        if (enc::stopRequested()) runner.cancel();
    });
    stopCheck.start(100);
    // "--" keeps an output named like an option a file name.
    return runner.run(enc::avs2aviProgram(), QStringList{QStringLiteral("-w"), QStringLiteral("-2")} +
                                                 codec.avs2aviArguments() + soundArguments +
                                                 QStringList{QStringLiteral("--"), script, output});
}

}  // namespace

int cli::runEncode(const QStringList& args) {
    // Until the work begins a signal ends the program at once: nothing is written yet.
    enc::installStopSignals("encode: cancelled; nothing is written\n", kCancelled);
    Request request;
    try {
        request = parseRequest(args);
    } catch (const BadOption& bad) {
        return reportBadOption(bad);
    }
    enc::media::quietLog();  // damage in the film is reported in one line of our own
    // A store that cannot be read is not guessed at: the passes would run on other settings.
    if (const QString& why = enc::Registry::user().loadMessage(); !why.isEmpty()) return failure(why);

    // 1. The film, indexed when it is MPEG-2 (a current project is used as it is).
    enc::beginStoppableWork();
    QString why;
    if (!QFileInfo::exists(request.film))
        return reportBadOption(
            {QStringLiteral("FILM"), request.film + QStringLiteral(": no such file or folder")});
    std::optional<OpenedFilm> film;
    std::shared_ptr<ProjectFrames> projectFrames;
    std::shared_ptr<ScriptFrames> scriptFrames;
    if (cli::isDvdFilm(request.film)) {
        const QString project = cli::projectFor(request.film, &why, &enc::stopRequested());
        if (enc::stopRequested()) return cancelled();
        // What cannot be indexed or opened is no film: the argument's fault, as a missing file is.
        if (project.isEmpty()) return reportBadOption({QStringLiteral("FILM"), why});
        film = openProject(project, projectFrames, &why);
    } else {
        film = openScriptFilm(request.film, scriptFrames, &why);
    }
    if (!film)
        return reportBadOption({QStringLiteral("FILM"), QStringLiteral("%1: %2").arg(request.film, why)});
    if (film->frames <= 0 || !(film->fps > 0))
        return reportBadOption(
            {QStringLiteral("FILM"), request.film + QStringLiteral(": the film has no pictures")});
    std::fprintf(stderr, "film: %s, %dx%d, %d frames at %s fps\n", qPrintable(film->path), film->width,
                 film->height, film->frames, qPrintable(QString::number(film->fps, 'g', 6)));

    // 2. The crop: found as "Autocrop" finds it and held within the crop dialog's bounds.
    enc::CropEdges crop;
    if (request.cropMode == CropMode::Auto) {
        const auto found = enc::detectCrop(film->width, film->height, film->frames, film->fetch, why,
                                           [](int, int) { return !enc::stopRequested(); });
        if (enc::stopRequested()) return cancelled();
        if (!found) return failure(QStringLiteral("the automatic crop failed: ") + why);
        crop = enc::clampedCrop(*found, film->width, film->height);
    } else if (request.cropMode == CropMode::Given) {
        crop = request.crop;
        if (crop != enc::clampedCrop(crop, film->width, film->height))
            return reportBadOption(
                {QStringLiteral("--crop"),
                 QStringLiteral("a %1x%2 film takes at most %3 at the top and bottom and %4 at the sides")
                     .arg(film->width)
                     .arg(film->height)
                     .arg(enc::largestVerticalCrop(film->height))
                     .arg(enc::largestHorizontalCrop(film->width))});
    }
    projectFrames.reset();  // the frames were only needed for the crop
    scriptFrames.reset();
    std::fprintf(stderr, "crop: %s\n", qPrintable(cropText(crop)));

    // 3. The plan of "Calcular", the sound's sizes from the chosen tracks.
    const auto aspect = enc::filmAspect(film->isProject, film->shape, film->width, film->height, crop);
    if (!aspect) return failure(QStringLiteral("the crop leaves no picture"));
    std::vector<enc::media::AudioTrackInfo> tracks;
    try {
        tracks = chosenTracks(request, film->path);
    } catch (const BadOption& bad) {
        return reportBadOption(bad);
    }
    enc::PlanInputs in = enc::filmPlanInputs(film->frames, film->fps, *aspect, 0, *request.targetKb);
    for (size_t i = 0; i < tracks.size(); ++i) {
        const double kb = enc::audioChoiceKb(request.audio[i], tracks[i], in.seconds);
        in.audioKb += kb;
        std::fprintf(stderr, "sound %zu: track %d (%s), %s, %.0f KB\n", i + 1, request.audio[i].track,
                     qPrintable(trackText(tracks[i])),
                     request.audio[i].copy
                         ? "copied"
                         : qPrintable(QStringLiteral("MP3 %1 kbit/s").arg(request.audio[i].mp3Kbps)),
                     kb);
    }
    const auto plan = enc::computePlan(in);
    if (!plan)
        return reportBadOption(
            {request.cds.isEmpty() ? QStringLiteral("--target-kb") : QStringLiteral("--cds"),
             QStringLiteral("%1 KB leave no room for the picture after the sound (%2 KB) and the overhead")
                 .arg(in.targetKb)
                 .arg(qRound64(in.audioKb))});
    const int width = request.width > 0 ? request.width : plan->width;
    const int height = request.height > 0 ? request.height : plan->height;
    if (height <= 0) return failure(QStringLiteral("the plan gives no picture height"));
    std::fprintf(stderr,
                 "plan: %dx%d, %lld kbit/s, video %lld KB, sound %lld KB, overhead %lld KB, total %lld KB\n",
                 width, height, static_cast<long long>(plan->bitrateKbps),
                 static_cast<long long>(plan->videoKb), static_cast<long long>(plan->audioKb),
                 static_cast<long long>(plan->overheadKb), static_cast<long long>(plan->totalKb));
    // 4. The script of the save window with its default choices, in a private work folder.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/encuadrometro-encode-XXXXXX"));
    if (!work.isValid()) return failure(QStringLiteral("no work folder: ") + work.errorString());
    enc::ScriptSourceValues source;
    source.sourcePath = film->path;
    source.sourceIsD2v = film->isProject;
    source.width = QString::number(width);
    source.height = QString::number(height);
    source.cropTop = crop.top;
    source.cropBottom = crop.bottom;
    source.cropLeft = crop.left;
    source.cropRight = crop.right;
    QStringList script;
    if (request.optimize) {
        enc::OptimizerInputs optimizer;
        optimizer.mode = *request.optimize;
        optimizer.generation = request.optimize == enc::OptimizerMode::New
                                   ? enc::XvidGeneration::DevApi4
                                   : enc::readXvidGeneration(enc::Registry::user());
        optimizer.source = source;
        optimizer.frameCount = film->frames;
        optimizer.videoKb = plan->videoKb;
        if (const QString problem = cli::buildOptimizerScripts(optimizer); !problem.isEmpty())
            return failure(problem);
        const enc::OptimizerOutcome outcome = cli::runOptimizer(optimizer, &enc::stopRequested());
        if (outcome.status == enc::OptimizerStatus::Cancelled || enc::stopRequested()) return cancelled();
        if (outcome.status != enc::OptimizerStatus::Succeeded)
            return failure(QStringLiteral("the optimizer failed: ") + outcome.error);
        script = outcome.script;
    } else {
        bool previewMode = false;
        const enc::ScriptBuild build = enc::crearscript(enc::ScriptChoices(), source, previewMode);
        if (!build.ok()) return failure(build.error);
        script = build.lines;
    }
    const QString scriptPath = work.filePath(QStringLiteral("film.avs"));
    if (!enc::writeLinesAtomically(scriptPath, script, &why))
        return failure(QStringLiteral("cannot write the script: ") + why);

    // 5. The two passes, on a private copy of the codec settings aimed at the planned video size.
    enc::RunCodecSettings codec(enc::Registry::user());
    if (!enc::prepareFinalPassSettings(codec, plan->videoKb, &why)) return failure(why);
    std::fprintf(stderr, "encoding %s in two passes%s\n", qPrintable(request.output),
                 tracks.empty() ? "" : ", then the sound");
    const enc::ProcessOutcome outcome =
        runPasses(scriptPath, request.output, codec, soundArguments(request.audio, tracks));
    if (outcome.cancelled || enc::stopRequested()) return cancelled();
    if (!outcome.started)
        return failure(QStringLiteral("avs2avi could not be started: ") + outcome.errorText);
    if (!outcome.succeeded()) {
        const QString reason = enc::failureReasonOf(outcome.errorText);
        return failure(reason.isEmpty() ? QStringLiteral("avs2avi failed (status %1)").arg(outcome.exitCode)
                                        : reason.section(QLatin1Char('\n'), 0, 0));
    }
    std::printf("output=%s\nbytes=%lld\n", qPrintable(request.output),
                static_cast<long long>(QFileInfo(request.output).size()));
    return 0;
}
