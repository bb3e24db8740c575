// encuadrometro-d2v OUT.d2v IN...: writes a DVD2AVI project for MPEG-2 files (one film, in order).
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "media/d2v_indexer.h"
#include "platform/files.h"
#include "platform/program_info.h"
#include "platform/stop_signals.h"
#include "platform/terminal_progress.h"

namespace {
const char* const kHelp =
    "usage: encuadrometro-d2v [--forced-film] [--audio all|none|LIST] [-q] [--] OUT.d2v\n"
    "                         IN.vob|IN.mpg|IN.m2v...\n"
    "Writes a DVD2AVI project for MPEG-2 files that make one film, in the order given, and puts the\n"
    "film's sound tracks beside it, read in the same pass (\"OUT T80 2_0ch 192Kbps DELAY 190ms.ac3\").\n\n"
    "  --forced-film  mark the project as forced film\n"
    "  --audio WHICH  the sound tracks to write: all (the default), none, or a comma-separated list\n"
    "                 of stream ids in hexadecimal, such as 80,c0 or 0x80,0xC0 (80-87 AC3,\n"
    "                 88-8f DTS, a0-a7 LPCM written as WAV, c0-c7 MPEG audio)\n"
    "  -q, --quiet    no progress line\n"
    "  --             the words that follow are file names, even when they start with -\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "Progress (on a terminal) and the summary go to stderr. Exit status: 0 done, 1 cannot write,\n"
    "2 bad input, 3 cancelled.\n";

int usage() {
    std::fputs(
        "usage: encuadrometro-d2v [--forced-film] [--audio all|none|LIST] [-q] [--] OUT.d2v "
        "IN.vob|IN.mpg|IN.m2v...\n",
        stderr);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (const auto status =
            enc::answerHelpOrVersion(args, QStringLiteral("encuadrometro-d2v"), QString::fromLatin1(kHelp)))
        return *status;
    if (const QString bad = enc::undecodableArgument(argc, argv); !bad.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(bad));
        return 2;
    }
    enc::media::D2vIndexOptions options;
    bool quiet = false;
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (optionsEnded || a.size() < 2 || !a.startsWith(QLatin1Char('-')))
            files << a;
        else if (a == QLatin1String("--"))
            optionsEnded = true;
        else if (a == QLatin1String("--audio") || a.startsWith(QLatin1String("--audio="))) {
            const bool joined = a.contains(QLatin1Char('='));
            if (!joined && i + 1 >= args.size()) {
                std::fputs("--audio: needs all, none or a list of stream ids (80,c0)\n", stderr);
                return 2;
            }
            QString why;
            const auto selection =
                enc::media::parseDvdAudioSelection(joined ? a.section(QLatin1Char('='), 1) : args[++i], &why);
            if (!selection) {
                std::fprintf(stderr, "--audio: %s\n", qPrintable(why));
                return 2;
            }
            options.audio = *selection;
        } else if (a == QLatin1String("--forced-film"))
            options.forcedFilm = true;
        else if (a == QLatin1String("-q") || a == QLatin1String("--quiet"))
            quiet = true;
        else {
            std::fprintf(stderr, "%s: unknown option\n", qPrintable(a));
            return usage();
        }
    }
    if (files.size() < 2) return usage();
    const QString out = files.takeFirst();
    if (!out.endsWith(QLatin1String(".d2v"), Qt::CaseInsensitive)) {
        std::fprintf(stderr, "%s: the project's name must end in .d2v\n", qPrintable(out));
        return 2;
    }
    for (const QString& in : files)
        if (enc::sameFile(in, out)) {
            std::fprintf(stderr, "%s: the project would overwrite its own film; nothing is written\n",
                         qPrintable(out));
            return 2;
        }
    // An interrupt stops the indexing as a cancel does: nothing is written.
    enc::installStopSignals("encuadrometro-d2v: cancelled; nothing is written\n", 3);
    enc::beginStoppableWork();
    enc::TerminalProgress progressLine(quiet);
    const auto progress = [&](std::int64_t done, std::int64_t total) {
        if (enc::stopRequested()) return false;
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        progressLine.show(QStringLiteral("indexing: %1%").arg(percent, 3));
        return true;
    };
    const auto result = enc::media::writeD2vProject(out, files, options, progress);
    progressLine.finish();
    if (result.cancelled) {
        std::fputs("encuadrometro-d2v: cancelled; nothing is written\n", stderr);
        return 3;
    }
    if (!result.project) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error));
        return result.error.startsWith(QLatin1String("cannot write")) ? 1 : 2;
    }
    std::fprintf(stderr, "wrote %s: %lld pictures in %lld GOPs\n", qPrintable(out),
                 static_cast<long long>(result.pictures), static_cast<long long>(result.gops));
    for (const auto& track : result.audioTracks)
        if (!track.path.isEmpty()) std::fprintf(stderr, "wrote %s\n", qPrintable(track.path));
    return 0;
}
