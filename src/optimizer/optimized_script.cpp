#include "optimizer/optimized_script.h"

#include <QFile>

#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/paths.h"

namespace enc {

namespace {

const QString kZero = QStringLiteral("0");

QString number(std::int64_t value) { return QString::number(static_cast<qlonglong>(value)); }

// A credits box as a frame number; ERROR names the text otherwise.
std::optional<std::int64_t> creditsFrame(const QString& text, QString* error) {
    const std::optional<std::int64_t> value = parseInteger(text);
    if (value && *value >= INT32_MIN && *value <= INT32_MAX) return value;
    if (error) *error = QStringLiteral("'%1' is not a valid integer value").arg(text);
    return std::nullopt;
}

QString bilinear(const ScriptSourceValues& s) {
    return QStringLiteral("BilinearResize(") + s.width + QLatin1Char(',') + s.height + QLatin1Char(')');
}

// The main part and end credits of the first pass (Resize set, credits marked), with the join.
bool appendFirstPassCredits(const ScriptChoices& c, const ScriptSourceValues& s, QStringList& lines,
                            QString* error) {
    const bool startCredits = s.startCreditsLast != kZero;
    const bool endCredits = s.endCreditsFirst != kZero;
    QString first = kZero;
    if (startCredits) {
        const auto value = creditsFrame(s.startCreditsLast, error);
        if (!value) return false;
        first = number(*value + 1);
    }
    QString last = kZero;
    if (endCredits) {
        const auto value = creditsFrame(s.endCreditsFirst, error);
        if (!value) return false;
        last = number(*value - 1);
    }
    lines << QStringLiteral("b=trim(") + first + QLatin1Char(',') + last + QStringLiteral(").") +
                 resizeCall(c.resizeFilter, s.width, s.height);
    if (endCredits)
        lines << QStringLiteral("c=trim(") + s.endCreditsFirst + QLatin1Char(',') + s.endCreditsLast +
                     QStringLiteral(").blur(0.5,0.5).") + bilinear(s);
    if (startCredits && endCredits)
        lines << QStringLiteral("a+b+c");
    else if (startCredits)
        lines << QStringLiteral("a+b");
    else
        lines << QStringLiteral("b+c");
    return true;
}

}  // namespace

QString firstPassScriptPath() { return programFile(QStringLiteral("temporal.avs")); }
QString firstPassOutputPath() { return programFile(QStringLiteral("temporal.avi")); }
QString firstPassLogPath() { return programFile(QStringLiteral("firstpass.log")); }
QString optimizerStatsPath() { return programFile(QStringLiteral("optimo.stats")); }
QString optimizerResultsPath() { return programFile(QStringLiteral("Resultados.dat")); }
QString resumeCodecPath() { return programFile(QStringLiteral("resume.codec")); }

void removeOptimizerWorkFiles() {
    for (const QString& path : {resumeCodecPath(), firstPassOutputPath(), firstPassScriptPath(),
                                firstPassLogPath(), optimizerStatsPath()})
        QFile::remove(path);
}

void removeFirstPassFiles() {
    for (const QString& path : {firstPassOutputPath(), firstPassScriptPath(), resumeCodecPath()})
        QFile::remove(path);
}

QString sampleLine(int samplePercent) {
    if (samplePercent >= 100 || samplePercent <= 0) return {};
    if (samplePercent >= 90) return QStringLiteral("SelectRangeEvery(3000,2700)");
    return QStringLiteral("SelectRangeEvery(%1,14)").arg(1400 / samplePercent);
}

QString clipResize(const ScriptChoices& choices, const ScriptSourceValues& source) {
    if (!choices.resize) return {};
    const QString call = resizeCall(choices.resizeFilter, source.width, source.height);
    return call.isEmpty() ? QString() : QLatin1Char('.') + call;
}

QString levelBlur(int level) {
    static const struct {
        int level;
        const char* blur;
    } ladder[] = {{5, "0.1"},  {10, "0.2"}, {15, "0.3"}, {20, "0.4"}, {25, "0.5"}, {30, "0.6"}, {35, "0.7"},
                  {40, "0.8"}, {50, "0.9"}, {60, "1"},   {70, "1.1"}, {80, "1.2"}, {90, "1.3"}};
    for (const auto& step : ladder)
        if (step.level == level) {
            const QString v = QLatin1String(step.blur);
            return QStringLiteral(".blur(") + v + QLatin1Char(',') + v + QLatin1Char(')');
        }
    return {};
}

QString startCreditsLine(const ScriptChoices& choices, const ScriptSourceValues& source, QString* error) {
    if (source.startCreditsLast == kZero) return {};
    const auto last = creditsFrame(source.startCreditsLast, error);
    if (!last) return {};
    QString line = QStringLiteral("a=trim(") + source.startCreditsFirst + QLatin1Char(',') +
                   number(*last - 1) + QLatin1Char(')');
    if (choices.resize) line += QLatin1Char('.') + bilinear(source);
    return line;
}

ClassicFirstPass classicFirstPass(const QStringList& base, const ScriptChoices& choices,
                                  const ScriptSourceValues& source) {
    ClassicFirstPass pass;
    pass.base = base;
    const QString credits = startCreditsLine(choices, source, &pass.error);
    if (!pass.ok()) return pass;
    if (!credits.isEmpty()) pass.base << credits;
    pass.script = pass.base;
    const bool marked = source.startCreditsLast != kZero ||
                        (source.endCreditsFirst != kZero && source.endCreditsLast != kZero);
    if (choices.resize && marked) {
        if (!appendFirstPassCredits(choices, source, pass.script, &pass.error)) return pass;
    } else if (choices.resize) {
        pass.script << resizeCall(choices.resizeFilter, source.width, source.height);
    }
    if (choices.classicVirtualDub) pass.script << QStringLiteral("ConvertToYUY2");
    return pass;
}

QStringList newFirstPass(const QStringList& base, const ScriptChoices& choices, int samplePercent) {
    QStringList lines = base;
    if (choices.classicVirtualDub) lines << QStringLiteral("ConvertToYUY2");
    const QString sampling = sampleLine(samplePercent);
    if (!sampling.isEmpty()) lines << sampling;
    return lines;
}

QStringList classicOptimizedLines(const ClassicResult& result, const ScriptChoices& choices,
                                  const ScriptSourceValues& source) {
    QStringList lines;
    const QString resize = clipResize(choices, source);
    for (const ClassicClip& clip : result.clips) {
        const QString trim = clip.name + QStringLiteral("=trim(") + number(clip.first) + QLatin1Char(',') +
                             number(clip.last) + QLatin1Char(')');
        switch (clip.kind) {
        case ClipKind::StartCredits: break;  // written when the run started
        case ClipKind::Main: lines << trim + levelBlur(clip.level) + resize; break;
        case ClipKind::EndCredits:
            lines << trim +
                         (choices.resize ? QStringLiteral(".blur(0.5,0.5).") + bilinear(source) : QString());
            break;
        }
    }
    lines << result.joinLine();
    appendSubtitleLine(choices.subtitles, choices.subtitlePath, choices.subtitleDialogFile, lines);
    if (choices.classicVirtualDub) lines << QStringLiteral("ConvertToYUY2");
    return lines;
}

QStringList newOptimizedScript(const QStringList& finalScript, const QString& joinLine) {
    QStringList lines = finalScript;
    lines << joinLine;
    return lines;
}

bool writeOptimizedScript(const QString& path, const QStringList& lines, QString* error) {
    return writeLinesAtomically(path, lines, error);
}

}  // namespace enc
