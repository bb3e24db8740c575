#include "script/avs2avi_command.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

#include "platform/paths.h"
#include "platform/rounding.h"

namespace enc {

namespace {

const QString kProgramName = QStringLiteral("avs2avi");

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// The classic tool line of the optimizer and the test: the program and both files named with the
// folder, the program by its Windows file name.
QString workRunCommandLine(const QString& folder, const QString& script, const QString& output) {
    return quoted(folder + QStringLiteral("avs2avi.exe")) + QLatin1Char(' ') + quoted(folder + script) +
           QLatin1Char(' ') + quoted(folder + output) + QStringLiteral(" -w -c ") + QStringLiteral("xvid");
}

QStringList workRunArguments(const QString& folder, const QString& script, const QString& output) {
    return {folder + script, folder + output, QStringLiteral("-w"), QStringLiteral("-c"),
            QStringLiteral("xvid")};
}

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

}  // namespace

std::optional<int> launcherPriority(bool priorityChecked, int listPosition) {
    if (priorityChecked && (listPosition == 1 || listPosition == 2)) return listPosition;
    return std::nullopt;
}

QString launcherOptionsText(const Avs2AviLaunch& launch) {
    QString text = QStringLiteral("-w ");
    if (launch.twoPass) text += QStringLiteral("-2 ");
    if (launch.quiet) text += QStringLiteral("-q ");
    if (launch.priority) text += QStringLiteral("-p ") + QString::number(*launch.priority) + QLatin1Char(' ');
    if (launch.parameterFileUse != ParameterFileUse::None) {
        text +=
            launch.parameterFileUse == ParameterFileUse::Save ? QStringLiteral("-s ") : QStringLiteral("-l ");
        text += quoted(launch.parameterFile) + QLatin1Char(' ');
    }
    return text;
}

namespace {

QString audioArgument(const audio::SoundTrackRequest& track) {
    if (track.handling == audio::SoundHandling::Mp3)
        return track.path + QStringLiteral(":mp3=%1").arg(track.mp3Kbps);
    return track.path + QStringLiteral(":copy");
}

}  // namespace

QString launcherCommandLine(const Avs2AviLaunch& launch) {
    QString line = kProgramName + QLatin1Char(' ') + quoted(launch.scriptPath) + QLatin1Char(' ') +
                   quoted(launch.outputPath) + QLatin1Char(' ') + launcherOptionsText(launch);
    for (const audio::SoundTrackRequest& track : launch.audio) {
        line += QStringLiteral("--audio ") + quoted(audioArgument(track)) + QLatin1Char(' ');
        if (track.delayMs) line += QStringLiteral("--audio-delay %1 ").arg(*track.delayMs);
    }
    return line;
}

QStringList launcherArguments(const Avs2AviLaunch& launch) {
    QStringList args{launch.scriptPath, launch.outputPath, QStringLiteral("-w")};
    if (launch.twoPass) args << QStringLiteral("-2");
    if (launch.quiet) args << QStringLiteral("-q");
    if (launch.priority) args << QStringLiteral("-p") << QString::number(*launch.priority);
    if (launch.parameterFileUse != ParameterFileUse::None) {
        args << (launch.parameterFileUse == ParameterFileUse::Save ? QStringLiteral("-s")
                                                                   : QStringLiteral("-l"))
             << launch.parameterFile;
    }
    for (const audio::SoundTrackRequest& track : launch.audio) {
        args << QStringLiteral("--audio") << audioArgument(track);
        if (track.delayMs) args << QStringLiteral("--audio-delay") << QString::number(*track.delayMs);
    }
    return args;
}

QString firstPassCommandLine(const QString& folder) {
    return workRunCommandLine(folder, QStringLiteral("temporal.avs"), QStringLiteral("temporal.avi"));
}
QStringList firstPassArguments(const QString& folder) {
    return workRunArguments(folder, QStringLiteral("temporal.avs"), QStringLiteral("temporal.avi"));
}
QString compressibilityTestCommandLine(const QString& folder) {
    return workRunCommandLine(folder, QStringLiteral("test.avs"), QStringLiteral("test.avi"));
}
QStringList compressibilityTestArguments(const QString& folder) {
    return workRunArguments(folder, QStringLiteral("test.avs"), QStringLiteral("test.avi"));
}

QString avs2aviProgram() {
    const QString chosen = QString::fromLocal8Bit(qgetenv("ENCUADROMETRO_AVS2AVI"));
    if (!chosen.isEmpty()) return chosen;
    const QString inProgramFolder = programFolder() + kProgramName;
    if (isExecutableFile(inProgramFolder)) return inProgramFolder;
    if (QCoreApplication::instance()) {
        const QString besideExecutable =
            QCoreApplication::applicationDirPath() + QLatin1Char('/') + kProgramName;
        if (isExecutableFile(besideExecutable)) return besideExecutable;
    }
    const QString onPath = QStandardPaths::findExecutable(kProgramName);
    return onPath.isEmpty() ? kProgramName : onPath;
}

std::optional<Avs2AviStep> parseAvs2AviStepLine(const QString& line) {
    const QStringList fields = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 2 || fields.first() != QLatin1String("step")) return std::nullopt;
    Avs2AviStep step;
    QString name;
    bool hasPercent = false;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const qsizetype eq = fields[i].indexOf(QLatin1Char('='));
        if (eq <= 0) return std::nullopt;
        const QString key = fields[i].left(eq);
        const QString value = fields[i].mid(eq + 1);
        if (key == QLatin1String("name")) {
            name = value;
            continue;
        }
        bool ok = false;
        const int number = value.toInt(&ok);
        if (key == QLatin1String("track") || key == QLatin1String("tracks") ||
            key == QLatin1String("percent")) {
            if (!ok || number < 0) return std::nullopt;
        }
        if (key == QLatin1String("track")) step.track = number;
        if (key == QLatin1String("tracks")) step.tracks = number;
        if (key == QLatin1String("percent")) {
            step.percent = std::min(number, 100);
            hasPercent = true;
        }
        // Unknown fields are left for newer tools to add.
    }
    if (!hasPercent) return std::nullopt;
    if (name == QLatin1String("mux")) {
        step.mux = true;
        return step;
    }
    if (name == QLatin1String("audio") && step.track >= 1 && step.track <= step.tracks) return step;
    return std::nullopt;
}

bool isAvs2AviNotice(const QString& line) {
    const QLatin1String prefix("avs2avi: ");
    return line.size() > prefix.size() && line.startsWith(prefix);
}

std::optional<Avs2AviProgress> parseAvs2AviProgressLine(const QString& line) {
    const QStringList fields = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.isEmpty() || fields.first() != QLatin1String("progress")) return std::nullopt;
    Avs2AviProgress p;
    int seen = 0;  // one bit per field, so each must appear
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const qsizetype eq = fields[i].indexOf(QLatin1Char('='));
        if (eq <= 0) return std::nullopt;
        const QString key = fields[i].left(eq);
        const QString value = fields[i].mid(eq + 1);
        bool ok = false;
        if (key == QLatin1String("fps")) {
            const double fps = value.toDouble(&ok);  // always with a point, whatever the locale
            if (!ok || !std::isfinite(fps) || fps < 0) return std::nullopt;
            p.fps = fps;
            seen |= 16;
            continue;
        }
        const int number = value.toInt(&ok);
        if (!ok || number < 0) return std::nullopt;
        if (key == QLatin1String("pass")) {
            p.pass = number;
            seen |= 1;
        } else if (key == QLatin1String("passes")) {
            p.passes = number;
            seen |= 2;
        } else if (key == QLatin1String("frame")) {
            p.frame = number;
            seen |= 4;
        } else if (key == QLatin1String("frames")) {
            p.frames = number;
            seen |= 8;
        }
        // Unknown fields are left for newer tools to add.
    }
    if (seen != 31) return std::nullopt;
    return p;
}

std::optional<long long> secondsLeft(const Avs2AviProgress& p) {
    if (!(p.fps > 0)) return std::nullopt;
    const long long framesThisPass = std::max(0, p.frames - p.frame);
    const long long laterPasses = std::max(0, p.passes - p.pass);
    const double frames =
        static_cast<double>(framesThisPass + laterPasses * static_cast<long long>(p.frames));
    const double seconds = frames / p.fps;
    // A crawling speed would give a time beyond any meaning (and beyond the integer range).
    constexpr double kLongestShown = 100.0 * 365 * 24 * 3600;
    if (!(seconds <= kLongestShown)) return std::nullopt;
    return roundHalfEven(seconds);
}

QString formatDuration(long long seconds) {
    if (seconds < 0) seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString withAviExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    if (extension.toLower() == QLatin1String(".avi")) return path;
    return path + QStringLiteral(".avi");
}

}  // namespace enc
