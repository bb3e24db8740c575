#include "source/source_info.h"

#include <QFileInfo>
#include <cmath>

#include "platform/rounding.h"

namespace enc {

double previewScaleFor(int width, int height) {
    double scale = std::floor(height / 369.0 * 100) / 100;
    if (scale <= 0 || width / scale > 601) scale = std::floor(width / 601.0 * 100) / 100;
    // A picture smaller than the box is shown at its own size.
    return scale > 0 ? scale : 1.0;
}

double croppedAspectRatio(int width, int height, int cropLeft, int cropRight, int cropTop, int cropBottom) {
    const int w = width - cropLeft - cropRight;
    const int h = height - cropTop - cropBottom;
    if (w <= 0 || h <= 0) return 0;
    return static_cast<double>(roundHalfEven(static_cast<double>(w) / h * 100)) / 100;
}

QString lowerExtension(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

QStringList openAviScriptLines(const QString& sourcePath, const QStringList& scriptLines) {
    if (lowerExtension(sourcePath) == QLatin1String(".avi"))
        return {QStringLiteral("AviSource(\"") + sourcePath + QStringLiteral("\",false)"),
                QStringLiteral("converttorgb32")};
    QStringList lines = scriptLines;
    lines << QStringLiteral("Converttorgb32");
    return lines;
}

}  // namespace enc
