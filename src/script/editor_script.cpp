#include "script/editor_script.h"

#include "script/script_builder.h"

namespace enc {

QStringList editorPreviewLines(const QStringList& editorLines) {
    return editorLines + QStringList{QStringLiteral("Converttorgb32")};
}

QStringList withoutMisspeltConversion(const QStringList& lines, int* removed) {
    QStringList kept;
    int count = 0;
    for (const QString& line : lines) {
        if (line == QLatin1String("ConvertToYUV2()"))
            ++count;
        else
            kept << line;
    }
    if (removed) *removed = count;
    return kept;
}

QStringList classicOptimizerScript(const QStringList& editorLines) {
    QStringList lines = editorLines.mid(0, std::max<qsizetype>(0, editorLines.size() - 1));
    lines << QString();
    return lines;
}

QStringList newOptimizerScript(const QStringList& editorLines, const NewOptimizerInputs& in) {
    QStringList lines{QStringLiteral("SetMemoryMax(100)")};
    if (!in.saveWindowUnfilter) lines << loadPluginLine(in.pluginFolder, QStringLiteral("unfilter.dll"));
    if (!in.saveWindowCleaning) lines << loadPluginLine(in.pluginFolder, QStringLiteral("Fluxsmooth.dll"));
    lines << loadPluginLine(in.pluginFolder, QStringLiteral("MipSmooth.dll"));
    lines << editorLines;
    const bool start = in.startCreditsLast != QLatin1String("0");
    const bool end = in.endCreditsLast != QLatin1String("0");
    const int trimmed = !start && !end ? 1 : (start && end ? 4 : 3);
    for (int i = 0; i < trimmed && !lines.isEmpty(); ++i) lines.removeLast();
    lines << QString() << QStringLiteral("clip=last") << QString();
    lines << in.profileLines.mid(0, 10);
    lines << QString();
    return lines;
}

}  // namespace enc
