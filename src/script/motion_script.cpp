#include "script/motion_script.h"

#include "platform/paths.h"
#include "platform/user_settings.h"

namespace enc {

namespace {

constexpr int kBannerWidth = 57;

// TEXT centred between a '#' in the first and in the last column; an odd blank goes right.
QString bannerLine(const QString& text) {
    const int inner = kBannerWidth - 2;
    const int left = (inner - static_cast<int>(text.size())) / 2;
    const int right = inner - static_cast<int>(text.size()) - left;
    return QLatin1Char('#') + QString(std::max(0, left), QLatin1Char(' ')) + text +
           QString(std::max(0, right), QLatin1Char(' ')) + QLatin1Char('#');
}

bool anyGroup(const MotionFilterGroups& groups, bool MotionFilterGroup::*flag) {
    for (const MotionFilterGroup& g : groups)
        if (g.*flag) return true;
    return false;
}

bool anyDenoiser(const MotionFilterGroups& groups, bool fluxSmooth) {
    for (const MotionFilterGroup& g : groups)
        if (g.denoise && g.fluxSmooth == fluxSmooth) return true;
    return false;
}

void appendPluginLines(const ScriptChoices& c, const MotionFilterGroups& groups, const QString& folder,
                       QStringList& lines) {
    const auto plugin = [&](const char* file) { lines << loadPluginLine(folder, QLatin1String(file)); };
    plugin("mpeg2dec3.dll");
    if (c.unfilter || anyGroup(groups, &MotionFilterGroup::unfilter)) plugin("unfilter.dll");
    if (c.undot || anyGroup(groups, &MotionFilterGroup::undot)) plugin("undot.dll");
    if (c.resizeFilter == 5) plugin("SimpleResize.dll");
    if ((c.cleaningFilters && c.denoiser == Denoiser::Convolution3D) || anyDenoiser(groups, false))
        plugin("Convolution3D.dll");
    if ((c.cleaningFilters && c.denoiser == Denoiser::FluxSmooth) || anyDenoiser(groups, true))
        plugin("Fluxsmooth.dll");
    if (c.monitor) plugin("avsmon.dll");
    if (c.deinterlace && c.deinterlaceMethod == 3) plugin("TomsMoComp.dll");
    if (c.subtitles && !c.subtitlePath.isEmpty()) plugin("vsfilter.dll");
}

}  // namespace

QStringList scriptBanner() {
    const QString rule(kBannerWidth, QLatin1Char('#'));
    return {rule, bannerLine(QStringLiteral("Encuadrometro: script de Avisynth")), bannerLine(QString()),
            bannerLine(makerWebAddress()), rule};
}

MotionFilterGroups defaultMotionFilterGroups() {
    MotionFilterGroups groups;
    const char* const values[3][4] = {
        {"8", "0", "-3", "-3"}, {"7", "7", "-7", "-7"}, {"0", "8", "-10", "-10"}};
    for (int i = 0; i < 3; ++i) {
        groups[i].temporal = QLatin1String(values[i][0]);
        groups[i].spatial = QLatin1String(values[i][1]);
        groups[i].hSharp = QLatin1String(values[i][2]);
        groups[i].vSharp = QLatin1String(values[i][3]);
    }
    return groups;
}

QStringList anadirvalores(const MotionFilterGroups& groups) {
    static const char* const names[3] = {"Low_Motion_Filter", "Medium_Motion_Filter", "High_Motion_Filter"};
    QStringList lines;
    for (int i = 0; i < 3; ++i) {
        const MotionFilterGroup& g = groups[i];
        lines << QStringLiteral("function %1(clip d)").arg(QLatin1String(names[i])) << QStringLiteral("{");
        if (g.denoise) {
            if (g.fluxSmooth)
                lines << QStringLiteral("d=fluxsmooth(d,") + g.temporal + QLatin1Char(',') + g.spatial +
                             QLatin1Char(')');
            else
                lines << QStringLiteral("d=convolution3d(d,preset=") + g.preset + QLatin1Char(')');
        }
        if (g.unfilter)
            lines << QStringLiteral("d=unfilter(d,") + g.hSharp + QLatin1Char(',') + g.vSharp +
                         QLatin1Char(')');
        if (g.undot) lines << QStringLiteral("d=undot(d)");
        lines << QStringLiteral("return d") << QStringLiteral("}") << QString();
    }
    return lines;
}

ScriptBuild motionAdaptiveScript(const ScriptChoices& c, const ScriptSourceValues& source,
                                 const MotionFilterGroups& groups, const QString& pluginFolder) {
    const QString folder = pluginFolder.isEmpty() ? programFolder() : pluginFolder;
    ScriptBuild build;
    QStringList& lines = build.lines;
    lines << scriptBanner() << QString();
    appendPluginLines(c, groups, folder, lines);
    lines << QStringLiteral("Import(") + scriptString(folder + QStringLiteral("qmf.avs")) + QLatin1Char(')')
          << QString();
    lines << anadirvalores(groups) << QString();
    lines << plainSourceLine(source) << QString();
    if (c.lumaFilter) lines << QStringLiteral("LumaFilter()");
    lines << plainCropLine(source);
    appendFilterLines(c, lines);
    lines << QStringLiteral("QMF()");
    if (c.resize && !appendResizeBlock(c.resizeFilter, source, lines, build.error)) return build;
    appendSubtitleLine(c.subtitles, c.subtitlePath, c.subtitleDialogFile, lines);
    if (c.monitor) lines << QStringLiteral("monitorfilter()");
    if (c.classicVirtualDub) lines << QStringLiteral("ConvertToYUY2()");
    return build;
}

}  // namespace enc
