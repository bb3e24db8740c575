// avs2avi: encodes an AviSynth script with xvidcore into an AVI, with the codec settings of the
// registry store (or of a settings file), in one or two passes.
//   avs2avi SCRIPT OUT.avi -w [-c FOURCC] [-2] [-q] [-p N] [-s FILE | -l FILE] [-n]
//           [--audio FILE[:copy|:mp3=KBPS] [--audio-delay MS]]...
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "encode/avs2avi_options.h"
#include "encode/avs2avi_run.h"
#include "media/ffmpeg.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program_info.h"
#include "platform/regedit4.h"
#include "platform/registry.h"
#include "platform/stop_signals.h"
#include "script/registry_snapshot.h"
#include "script_source.h"
#include "xvid/xvid_encode_settings.h"

namespace {

const char* const kHelp =
    "usage: avs2avi SCRIPT OUT.avi -w [-c FOURCC] [-2] [-q] [-p N] [-s FILE | -l FILE] [-n]\n"
    "               [--audio FILE[:copy|:mp3=KBPS] [--audio-delay MS]]... [--]\n"
    "Encodes an AviSynth script into an MPEG-4 AVI with XviD, using the stored codec settings.\n\n"
    "  -w         replace OUT.avi when it exists\n"
    "  -c FOURCC  the codec (only xvid)\n"
    "  -2         two passes (the first writes the statistics file)\n"
    "  -q         quiet: no human progress lines on stderr\n"
    "  -p N       priority: 0 low, 1 normal, 2 high\n"
    "  -s FILE    save the codec settings to FILE (REGEDIT4 text)\n"
    "  -l FILE    encode with the codec settings of FILE\n"
    "  -n         no corrective pass when a second pass misses the target size by more than 1 %\n"
    "  --audio FILE[:copy|:mp3=KBPS]\n"
    "             a sound track for OUT.avi, after the pictures (up to two, in this order): copied\n"
    "             (AC3, DTS, MPEG audio, PCM WAV) or encoded to CBR MP3 at KBPS kbit/s, down-mixed\n"
    "             to stereo; without a mode .ac3 .dts .mpa .mp2 .mp3 are copied, other files\n"
    "             encoded at 128\n"
    "  --audio-delay MS\n"
    "             the start of the --audio before it after the picture's (negative: earlier);\n"
    "             by default the \"DELAY Nms\" of its name, else 0\n"
    "  --         the words that follow are file names, even when they start with -\n"
    "  -h, --help this text\n"
    "  --version  the version\n"
    "Progress lines go to stdout (\"progress pass=... frame=... fps=...\", with sound \"step name=audio\n"
    "track=... percent=...\" and \"step name=mux percent=...\", then \"done ...\"); messages to stderr.\n"
    "OUT.avi is replaced only by a whole file. Exit status: 0 done, 2 bad input, other values a\n"
    "failure or a cancel.\n";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (const auto status = enc::answerHelpOrVersion(app.arguments().mid(1), QStringLiteral("avs2avi"),
                                                     QString::fromLatin1(kHelp)))
        return *status;
    if (const QString bad = enc::undecodableArgument(argc, argv); !bad.isEmpty()) {
        err << "avs2avi: " << bad << '\n';
        return enc::kAvs2AviBadInput;
    }
    const auto parsed = enc::parseAvs2AviArguments(app.arguments().mid(1));
    if (!parsed.options) {
        err << parsed.error << '\n' << enc::avs2aviUsage() << '\n';
        return enc::kAvs2AviBadInput;
    }
    const enc::Avs2AviOptions& options = *parsed.options;
    // An output that is also an input would destroy what the run reads.
    const bool savesSettings = options.parameterFileMode == enc::CodecParameterFile::Save;
    if (enc::sameFile(options.outputPath, options.scriptPath) ||
        (savesSettings && (enc::sameFile(options.parameterFile, options.scriptPath) ||
                           enc::sameFile(options.parameterFile, options.outputPath)))) {
        err << "avs2avi: an output names the same file as an input; nothing is written\n";
        return enc::kAvs2AviBadInput;
    }
    if (options.priority) enc::applyProcessPriority(*options.priority);
    // A closed terminal (SIGHUP) stops the encode cleanly, like SIGTERM and Ctrl-C.
    enc::installStopSignals("avs2avi: cancelled\n", enc::kAvs2AviCancelled);

    // A store that cannot be read is left exactly as it is: no encode with guessed settings.
    enc::Registry& user = enc::Registry::user();
    if (!user.loadMessage().isEmpty()) {
        err << user.loadMessage() << '\n';
        return enc::kAvs2AviBadInput;
    }
    // -l: the settings of a file, read into a store of our own so the user's stays untouched.
    QTemporaryDir scratch;
    std::unique_ptr<enc::Registry> loaded;
    const enc::Registry* settingsStore = &user;
    if (options.parameterFileMode == enc::CodecParameterFile::Load) {
        loaded = std::make_unique<enc::Registry>(scratch.filePath(QStringLiteral("settings.reg")));
        QString error;
        if (!enc::importRegedit4File(*loaded, options.parameterFile, &error, enc::Regedit4Reading::Strict)) {
            err << "cannot read the settings file " << options.parameterFile << ": " << error << '\n';
            return enc::kAvs2AviBadInput;
        }
        settingsStore = loaded.get();
    }
    // A settings file that names its generation (the optimizer's and the test's copies) is read
    // as that generation; otherwise the user's answer holds.
    const bool fileNamesGeneration =
        loaded && loaded->value(enc::RegRoot::CurrentUser, enc::kOwnKeyPath, enc::kGenerationValueName);
    const enc::XvidGeneration generation = enc::readXvidGeneration(fileNamesGeneration ? *loaded : user);
    const QString unknown = enc::unknownXvidChoice(*settingsStore, generation);
    if (!unknown.isEmpty()) {
        const QString from = loaded ? options.parameterFile : user.filePath();
        err << "the codec settings in " << from << " hold " << unknown
            << ", which the codec does not know; nothing is encoded\n";
        return enc::kAvs2AviBadInput;
    }
    QString saveError;
    if (options.parameterFileMode == enc::CodecParameterFile::Save &&
        !enc::ExportarClave(user, enc::RegRoot::CurrentUser, enc::kXvidKeyPath, options.parameterFile,
                            &saveError)) {
        err << "cannot write the settings file " << options.parameterFile << ": " << saveError << '\n';
        return enc::kAvs2AviFailed;
    }

    const enc::XvidEncodeSettings settings = enc::readEncodeSettings(*settingsStore, generation);

    QString error;
    enc::media::quietLog();  // damage in the film is reported in one line of our own
    auto source = avs2avi::openScriptForEncoding(options.scriptPath, error);
    if (!source) {
        err << error << '\n';
        return enc::kAvs2AviBadInput;
    }
    enc::beginStoppableWork();
    return enc::runAvs2Avi(options, *source, settings, out, err, &enc::stopRequested(), enc::programFolder());
}
