// encuadrometro-cli: the program's calculations without a window, one subcommand each.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <map>

#include "commands.h"
#include "platform/program_info.h"

namespace {
const char* const kHelp =
    "usage: encuadrometro-cli SUBCOMMAND [OPTIONS]\n"
    "The calculations of Encuadrometro without a window; results as key=value lines on stdout.\n"
    "A FILM is a .d2v project, an .avi, an .avs script, MPEG-2 files (.vob, .mpg, .m2v) or a DVD's\n"
    "VIDEO_TS folder; MPEG-2 films are indexed first into a project, as the window does.\n\n"
    "  plan --duration H:MM:SS --aspect A --fps F [--audio1-kb N | --audio1-mp3 KBPS | --audio1-file F]\n"
    "       [--audio2-kb N | --audio2-mp3 KBPS | --audio2-file F]\n"
    "       (--target-kb N | --cd-mode M --cd-size S --cds C)\n"
    "                            the encode plan: bitrate, width, height, sizes\n"
    "  probe FILM [--frame-shape 4:3|16:9]\n"
    "                            width, height, frames, rate, seconds, aspect; for a DVD film\n"
    "                            then one line per sound track, in stream-id order: audio=N\n"
    "                            codec=ac3|dts|lpcm|mp2|mp3 channels=C kbps=K delay_ms=D [lang=xx]\n"
    "  frame FILM N OUT.png|-    writes frame N of FILM as a PNG picture (- : to stdout)\n"
    "  autocrop FILM             the black borders found by the automatic crop (DVD films)\n"
    "  analyze --stats FILE --method classic|new --frames N [--credits A,B,C,D] [--avi]\n"
    "       [--sample P] [--api 3|4] [--width W --height H --video-kb V]\n"
    "                            the optimizer's analyses of a first-pass statistics file\n"
    "  render SCRIPT|FILM [--frames A-B|A-|-B] [-o|--output OUT.y4m|-] [-q|--quiet]\n"
    "                            renders a script's frames (to a YUV4MPEG2 file or stdout with -o);\n"
    "                            progress on a terminal's stderr unless -q; ends with frames= and\n"
    "                            fps= (on stderr with -o -)\n"
    "  optimize FILM --method classic|new --video-kb V --width W --height H [--crop T,B,L,R]\n"
    "       [--credits A,B,C,D] [--sample P] [--api 3|4] --out OUT.avs\n"
    "                            the optimizer: first pass, analysis, the optimized script\n"
    "  encode FILM -o OUT.avi (--target-kb K | --cds N [--cd-size MB]) [--audio N[:copy|:mp3=KBPS]]...\n"
    "       [--crop auto|none|T,B,L,R] [--width W --height H] [--optimize classic|new]\n"
    "                            the whole road: index, crop, plan, script, two passes with avs2avi,\n"
    "                            sound; progress on stderr, then output= and bytes= (status 3: cancelled)\n"
    "  queue add SCRIPT.avs -o OUT.avi [--settings FILE] | queue list | queue run | queue remove N\n"
    "                            the encode queue the window shows: add an encode (with a copy of\n"
    "                            the codec settings), list it, run it to the end, remove one\n\n"
    "  --                       the words that follow are file names, even when they start with -\n"
    "  -h, --help               this text\n"
    "  --version                the version\n"
    "Exit status: 0 done, 2 bad input (one line on stderr), other values a failure.\n";

const std::map<QString, std::function<int(const QStringList&)>>& subcommands() {
    static const std::map<QString, std::function<int(const QStringList&)>> table = {
        {QStringLiteral("plan"), cli::runPlan},         {QStringLiteral("probe"), cli::runProbe},
        {QStringLiteral("frame"), cli::runFrame},       {QStringLiteral("autocrop"), cli::runAutocrop},
        {QStringLiteral("analyze"), cli::runAnalyze},   {QStringLiteral("render"), cli::runRender},
        {QStringLiteral("optimize"), cli::runOptimize}, {QStringLiteral("encode"), cli::runEncode},
        {QStringLiteral("queue"), cli::runQueue},
    };
    return table;
}

void printUsage() {
    std::fputs("usage: encuadrometro-cli SUBCOMMAND [OPTIONS]\nsubcommands:", stderr);
    for (const auto& [name, run] : subcommands()) std::fprintf(stderr, " %s", qPrintable(name));
    std::fputs("\n", stderr);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (const auto status =
            enc::answerHelpOrVersion(args, QStringLiteral("encuadrometro-cli"), QString::fromLatin1(kHelp)))
        return *status;
    if (const QString bad = enc::undecodableArgument(argc, argv); !bad.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(bad));
        return 2;
    }
    if (args.isEmpty()) {
        printUsage();
        return 2;
    }
    const QString name = args.takeFirst();
    const auto it = subcommands().find(name);
    if (it == subcommands().end()) {
        std::fprintf(stderr, "unknown subcommand: %s\n", qPrintable(name));
        printUsage();
        return 2;
    }
    return it->second(args);
}
