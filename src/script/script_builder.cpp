#include "script/script_builder.h"

#include <QFileInfo>

#include <optional>

#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/paths.h"

namespace enc {

namespace {

const QString kZero = QStringLiteral("0");

// A box's text as a frame number, as the classic integer conversion reads it.
std::optional<std::int64_t> frameNumber(const QString& text) {
    const std::optional<std::int64_t> value = parseInteger(text);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
    return value;
}

QString notAnInteger(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

QString number(std::int64_t value) { return QString::number(static_cast<qlonglong>(value)); }

QString sourceLine(const ScriptSourceValues& s, bool& previewMode) {
    const QString path = scriptString(existingPath(s.sourcePath));
    if (s.sourceIsD2v) return QStringLiteral("Mpeg2Source(") + path + QStringLiteral(")");
    if (previewMode) {
        previewMode = false;
        return QStringLiteral("Avisource(") + path + QStringLiteral(", false)");
    }
    return QStringLiteral("Avisource(") + path + QStringLiteral(",false)");
}

}  // namespace

void appendMainPluginLines(const ScriptChoices& c, const QString& folder, QStringList& lines) {
    const auto plugin = [&](const char* file) { lines << loadPluginLine(folder, QLatin1String(file)); };
    plugin("mpeg2dec3.dll");
    if (c.unfilter) plugin("unfilter.dll");
    if (c.undot) plugin("undot.dll");
    if (c.resizeFilter == 5) plugin("SimpleResize.dll");  // even when "Resize" is off
    if (c.cleaningFilters && c.denoiser == Denoiser::Convolution3D) plugin("Convolution3D.dll");
    if (c.cleaningFilters && c.denoiser == Denoiser::FluxSmooth) plugin("Fluxsmooth.dll");
    if (c.monitor) plugin("avsmon.dll");
    if (c.deinterlace && c.deinterlaceMethod == 3) plugin("TomsMoComp.dll");
    if (c.subtitles && !c.subtitlePath.isEmpty()) plugin("vsfilter.dll");
}

QString mainCropLine(const ScriptSourceValues& s) {
    if (s.cropLeft == 0 && s.cropTop == 0 && s.cropRight == 0 && s.cropBottom == 0) return {};
    return QStringLiteral("Crop(%1,%2,-%3,-%4,align=true)")
        .arg(number(s.cropLeft), number(s.cropTop), number(s.cropRight), number(s.cropBottom));
}

void appendDeinterlaceLines(const ScriptChoices& c, QStringList& lines) {
    if (!c.deinterlace) return;
    switch (c.deinterlaceMethod) {
    case 0: lines << QStringLiteral("SeparateFields") << QStringLiteral("SelectOdd"); break;
    case 1: lines << QStringLiteral("Bob()") << QStringLiteral("SelectOdd()"); break;
    case 2: lines << QStringLiteral("ReduceBy2()"); break;
    case 3: lines << QStringLiteral("TomsMoComp (1,15,1)"); break;
    default: break;
    }
}

void appendDenoiserLine(const ScriptChoices& c, QStringList& lines) {
    if (!c.cleaningFilters) return;
    if (c.denoiser == Denoiser::FluxSmooth) {
        static const char* const strengths[] = {"Fluxsmooth(5,3)", "Fluxsmooth(7,7)", "Fluxsmooth(15,15)"};
        if (c.fluxSmoothStrength >= 0 && c.fluxSmoothStrength < 3)
            lines << QLatin1String(strengths[c.fluxSmoothStrength]);
    } else {
        static const char* const presets[] = {"movieHQ", "movieLQ", "animeHQ", "animeLQ"};
        if (c.convolutionPreset >= 0 && c.convolutionPreset < 4)
            lines << QStringLiteral("Convolution3d(preset=\"%1\")")
                         .arg(QLatin1String(presets[c.convolutionPreset]));
    }
}

void appendFilterLines(const ScriptChoices& choices, QStringList& lines) {
    appendDeinterlaceLines(choices, lines);
    if (choices.unfilter) lines << QStringLiteral("UnFilter(-5,-5)");
    if (choices.undot) lines << QStringLiteral("Undot()");
    appendDenoiserLine(choices, lines);
}

bool appendResizeBlock(int resizeFilter, const ScriptSourceValues& s, QStringList& lines, QString& error) {
    const QString& e23 = s.startCreditsFirst;
    const QString& e24 = s.startCreditsLast;
    const QString& e25 = s.endCreditsFirst;
    const QString& e26 = s.endCreditsLast;
    const QString resize = resizeCall(resizeFilter, s.width, s.height);
    const bool startCredits = e24 != kZero;
    const bool endCredits = e25 != kZero;
    if (!startCredits && !(endCredits && e26 != kZero)) {
        if (!resize.isEmpty()) lines << resize;
        return true;
    }

    // The main part runs from after the start credits to before the end credits; a last frame
    // of 0 is the clip's end for trim.
    QString first = e24;
    if (startCredits) {
        const auto value = frameNumber(e24);
        if (!value) {
            error = notAnInteger(e24);
            return false;
        }
        first = number(*value + 1);
    }
    QString last = e25;
    if (endCredits) {
        const auto value = frameNumber(e25);
        if (!value) {
            error = notAnInteger(e25);
            return false;
        }
        last = number(*value - 1);
    }
    const QString bilinear =
        QStringLiteral("BilinearResize(") + s.width + QLatin1Char(',') + s.height + QLatin1Char(')');
    if (startCredits)
        lines << QStringLiteral("a=trim(") + e23 + QLatin1Char(',') + e24 + QStringLiteral(").") + bilinear;
    if (!resize.isEmpty())
        lines << QStringLiteral("b=trim(") + first + QLatin1Char(',') + last + QStringLiteral(").") + resize;
    if (endCredits)
        lines << QStringLiteral("c=trim(") + e25 + QLatin1Char(',') + e26 +
                     QStringLiteral(").blur(0.5,0.5).") + bilinear;
    if (startCredits && endCredits)
        lines << QStringLiteral("a+b+c");
    else if (endCredits)
        lines << QStringLiteral("b+c");
    else
        lines << QStringLiteral("a+b");
    return true;
}

void appendSubtitleLine(bool subtitles, const QString& path, const QString& dialogFile, QStringList& lines) {
    if (!subtitles || path.isEmpty()) return;
    const bool vobSub = QFileInfo(dialogFile).suffix().toLower() == QLatin1String("idx");
    lines << (vobSub ? QStringLiteral("VobSub(") : QStringLiteral("TextSub(")) + scriptString(path) +
                 QLatin1Char(')');
}

QString scriptString(const QString& text) {
    const QString quote = text.contains(QLatin1Char('"')) ? QStringLiteral("\"\"\"") : QStringLiteral("\"");
    return quote + text + quote;
}

QString loadPluginLine(const QString& folder, const QString& file) {
    return QStringLiteral("LoadPlugin(") + scriptString(folder + file) + QLatin1Char(')');
}

QString plainCropLine(const ScriptSourceValues& s) {
    return QStringLiteral("Crop(%1,%2,-%3,-%4)")
        .arg(number(s.cropLeft), number(s.cropTop), number(s.cropRight), number(s.cropBottom));
}

QString plainSourceLine(const ScriptSourceValues& s) {
    const QString path = scriptString(existingPath(s.sourcePath));
    if (s.sourceIsD2v) return QStringLiteral("Mpeg2Source(") + path + QLatin1Char(')');
    return QStringLiteral("AviSource(") + path + QStringLiteral(",false)");
}

QString resizeCall(int resizeFilter, const QString& width, const QString& height) {
    const QString size = width + QLatin1Char(',') + height;
    // The bicubic parameters are fixed texts: scripts always use a point.
    switch (resizeFilter) {
    case 0: return QStringLiteral("BilinearResize(") + size + QLatin1Char(')');
    case 1: return QStringLiteral("BicubicResize(") + size + QStringLiteral(",0.333,0.333)");
    case 2: return QStringLiteral("BicubicResize(") + size + QStringLiteral(",0,0.5)");
    case 3: return QStringLiteral("BicubicResize(") + size + QStringLiteral(",0,0.75)");
    case 4: return QStringLiteral("LanczosResize(") + size + QLatin1Char(')');
    case 5: return QStringLiteral("SimpleResize(") + size + QLatin1Char(')');
    default: return {};
    }
}

ScriptBuild crearscript(const ScriptChoices& choices, const ScriptSourceValues& source, bool& previewMode,
                        const QString& pluginFolder) {
    ScriptBuild build;
    QStringList& lines = build.lines;
    appendMainPluginLines(choices, pluginFolder.isEmpty() ? programFolder() : pluginFolder, lines);
    lines << QString();
    lines << sourceLine(source, previewMode);
    lines << QString();
    if (choices.lumaFilter) lines << QStringLiteral("LumaFilter()");
    lines << mainCropLine(source);
    appendFilterLines(choices, lines);
    if (choices.resize && !appendResizeBlock(choices.resizeFilter, source, lines, build.error)) return build;
    appendSubtitleLine(choices.subtitles, choices.subtitlePath, choices.subtitleDialogFile, lines);
    if (choices.monitor) lines << QStringLiteral("monitorfilter()");
    if (choices.classicVirtualDub) lines << QStringLiteral("ConvertToYUY2()");
    return build;
}

QStringList previewLines(const QStringList& built, const ScriptChoices& choices) {
    QStringList lines = built;
    if (choices.monitor) {
        // The monitor line is the last one, or the one before "ConvertToYUY2()".
        const qsizetype at = lines.size() - (choices.classicVirtualDub ? 2 : 1);
        if (at >= 0) lines.removeAt(at);
    }
    lines << QStringLiteral("converttorgb32");
    return lines;
}

PreviewScript makePreviewScript(const ScriptChoices& choices, const ScriptSourceValues& source,
                                bool& previewMode, const QString& pluginFolder) {
    PreviewScript preview;
    previewMode = true;
    preview.build = crearscript(choices, source, previewMode, pluginFolder);
    if (!preview.build.ok()) return preview;
    const QStringList lines = previewLines(preview.build.lines, choices);
    const QString path = programFile(QStringLiteral("prv.avs"));
    if (!writeLinesAtomically(path, lines, &preview.writeError)) return preview;
    preview.previewPath = path;
    // The window keeps the preview form without the colour conversion.
    preview.build.lines = lines.mid(0, lines.size() - 1);
    return preview;
}

QString withAvsExtension(const QString& fileName) {
    if (QFileInfo(fileName).suffix().toLower() == QLatin1String("avs")) return fileName;
    return fileName + QStringLiteral(".avs");
}

}  // namespace enc
