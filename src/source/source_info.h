#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

namespace enc {

// Source pixels per preview pixel, two decimals, so the frame fits a 601 x 369 box.
double previewScaleFor(int width, int height);

// Aspect ratio of a cropped AVI or script source: width / height to two decimals.
double croppedAspectRatio(int width, int height, int cropLeft, int cropRight, int cropTop, int cropBottom);

// The work script "openavi.avs" through which a non-project source is opened: for an ".avi" the
// two-line form, for a script its own lines followed by a conversion to RGB.
QStringList openAviScriptLines(const QString& sourcePath, const QStringList& scriptLines);

// Lower-cased extension with its dot (".d2v"), empty when the name has none.
QString lowerExtension(const QString& path);

}  // namespace enc
