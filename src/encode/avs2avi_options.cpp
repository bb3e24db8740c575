#include "encode/avs2avi_options.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace enc {

namespace {

Avs2AviParseResult parseError(const QString& error) { return {std::nullopt, error}; }

}  // namespace

Avs2AviParseResult parseAvs2AviArguments(const QStringList& arguments) {
    Avs2AviOptions o;
    QStringList files;
    bool optionsEnded = false;  // after "--" every argument is a file name, "-film.avs" too
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded) {
            files << arg;
            continue;
        }
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) return std::nullopt;
            return arguments[++i];
        };
        if (optionsEnded || arg.size() < 2 || !arg.startsWith(QLatin1Char('-'))) {
            files << arg;
            continue;
        }
        const QString option = arg.toLower();
        if (option == QLatin1String("--audio")) {
            const auto text = value();
            if (!text) return parseError(QStringLiteral("option --audio needs a sound file"));
            QString error;
            const auto track = parseAudioArgument(*text, &error);
            if (!track) return parseError(error);
            o.audio.push_back(*track);
        } else if (option == QLatin1String("--audio-delay")) {
            const auto text = value();
            if (!text) return parseError(QStringLiteral("option --audio-delay needs a delay in ms"));
            bool ok = false;
            const int ms = text->toInt(&ok);
            if (!ok || ms < -600000 || ms > 600000)
                return parseError(
                    QStringLiteral("--audio-delay %1: the delay is a whole number of ms (-600000 to 600000)")
                        .arg(*text));
            if (o.audio.empty() || o.audio.back().delayMs)
                return parseError(
                    QStringLiteral("--audio-delay %1 follows no --audio of its own").arg(*text));
            o.audio.back().delayMs = ms;
        } else if (option == QLatin1String("-w")) {
            o.overwrite = true;
        } else if (option == QLatin1String("-2")) {
            o.twoPass = true;
        } else if (option == QLatin1String("-q")) {
            o.quiet = true;
        } else if (option == QLatin1String("-n")) {
            o.correctSize = false;
        } else if (option == QLatin1String("-c")) {
            const auto fourcc = value();
            if (!fourcc) return parseError(QStringLiteral("option -c needs a codec FourCC"));
            if (fourcc->size() != 4)
                return parseError(QStringLiteral("-c %1: a FourCC has four characters").arg(*fourcc));
            o.fourcc = fourcc->toUpper();
            if (o.fourcc != QLatin1String("XVID"))
                return parseError(
                    QStringLiteral("-c %1: only the XviD codec (xvid) is available").arg(*fourcc));
        } else if (option == QLatin1String("-p")) {
            const auto text = value();
            if (!text) return parseError(QStringLiteral("option -p needs a priority (0, 1 or 2)"));
            bool ok = false;
            const int p = text->toInt(&ok);
            if (!ok || p < 0 || p > 2)
                return parseError(QStringLiteral("-p %1: the priority is 0, 1 or 2").arg(*text));
            o.priority = p;
        } else if (option == QLatin1String("-s") || option == QLatin1String("-l")) {
            const auto file = value();
            if (!file) return parseError(QStringLiteral("option %1 needs a codec-parameter file").arg(arg));
            const auto mode =
                option == QLatin1String("-s") ? CodecParameterFile::Save : CodecParameterFile::Load;
            if (o.parameterFileMode != CodecParameterFile::None && o.parameterFileMode != mode)
                return parseError(QStringLiteral("options -s and -l cannot be used together"));
            o.parameterFileMode = mode;
            o.parameterFile = *file;
        } else {
            return parseError(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    if (o.audio.size() > 2) return parseError(QStringLiteral("at most two --audio tracks"));
    if (files.size() < 2) return parseError(QStringLiteral("a script and an output AVI file are needed"));
    if (files.size() > 2) return parseError(QStringLiteral("unexpected argument %1").arg(files[2]));
    o.scriptPath = files[0];
    o.outputPath = files[1];
    return {o, {}};
}

QString avs2aviUsage() {
    return QStringLiteral(
        "usage: avs2avi SCRIPT OUT.avi -w [-c FOURCC] [-2] [-q] [-p N] [-s FILE | -l FILE] [-n]\n"
        "               [--audio FILE[:copy|:mp3=KBPS] [--audio-delay MS]]... [--]\n"
        "  -n  no corrective pass when a second pass misses the target size by more than 1 %");
}

int niceValueForPriority(int priority) { return priority <= 0 ? 19 : 0; }

QString machineProgressLine(const EncodeProgress& p) {
    return QStringLiteral("progress pass=%1 passes=%2 frame=%3 frames=%4 fps=%5")
        .arg(p.pass)
        .arg(p.passCount)
        .arg(p.frame)
        .arg(p.frameCount)
        .arg(QString::number(p.fps, 'f', 2));
}

QString humanProgressLine(const EncodeProgress& p) {
    const int percent =
        p.frameCount > 0 ? static_cast<int>(static_cast<long long>(p.frame) * 100 / p.frameCount) : 100;
    const long long left = p.fps > 0 ? std::llround((p.frameCount - p.frame) / p.fps) : 0;
    const QString eta = QStringLiteral("%1:%2:%3")
                            .arg(left / 3600)
                            .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                            .arg(left % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Pass %1 of %2: frame %3 of %4 (%5%), %6 fps, %7 left")
        .arg(p.pass)
        .arg(p.passCount)
        .arg(p.frame)
        .arg(p.frameCount)
        .arg(percent)
        .arg(QString::number(p.fps, 'f', 1))
        .arg(eta);
}

std::optional<audio::SoundTrackRequest> parseAudioArgument(const QString& text, QString* error) {
    audio::SoundTrackRequest track;
    static const QRegularExpression mp3(QStringLiteral(":mp3=([^:]*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString file = text;
    if (const auto m = mp3.match(text); m.hasMatch()) {
        bool ok = false;
        const int kbps = m.captured(1).toInt(&ok);
        if (!ok || kbps < 32 || kbps > 320) {
            if (error) *error = QStringLiteral("--audio %1: the MP3 bit rate is 32 to 320 kbit/s").arg(text);
            return std::nullopt;
        }
        track.handling = audio::SoundHandling::Mp3;
        track.mp3Kbps = kbps;
        file = text.left(m.capturedStart());
    } else if (text.endsWith(QLatin1String(":copy"), Qt::CaseInsensitive)) {
        file = text.chopped(5);
    } else {
        // Without a mode: what can be copied is copied, the rest encoded.
        static const QStringList copied = {"ac3", "dts", "mpa", "mp2", "mp3"};
        if (!copied.contains(QFileInfo(text).suffix().toLower())) track.handling = audio::SoundHandling::Mp3;
    }
    if (file.isEmpty()) {
        if (error) *error = QStringLiteral("--audio %1: no sound file named").arg(text);
        return std::nullopt;
    }
    track.path = file;
    return track;
}

QString audioArgument(const audio::SoundTrackRequest& track) {
    if (track.handling == audio::SoundHandling::Mp3)
        return track.path + QStringLiteral(":mp3=%1").arg(track.mp3Kbps);
    return track.path + QStringLiteral(":copy");
}

QString machineStepLine(const SoundStep& step) {
    if (step.mux) return QStringLiteral("step name=mux percent=%1").arg(step.percent);
    return QStringLiteral("step name=audio track=%1 tracks=%2 percent=%3")
        .arg(step.track)
        .arg(step.tracks)
        .arg(step.percent);
}

QString humanStepLine(const SoundStep& step) {
    if (step.mux) return QStringLiteral("Mux: %1%").arg(step.percent);
    return QStringLiteral("Sound %1 of %2: %3%").arg(step.track).arg(step.tracks).arg(step.percent);
}

}  // namespace enc
