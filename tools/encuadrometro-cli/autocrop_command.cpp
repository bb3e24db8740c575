// encuadrometro-cli autocrop FILE: the crop the automatic detection proposes for a film.
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

#include "commands.h"
#include "media/ffmpeg.h"
#include "source/autocrop.h"
#include "source/d2v_frame_source.h"

namespace {

int badInput(const QString& why) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 2;
}

}  // namespace

int cli::runAutocrop(const QStringList& args) {
    if (args.size() != 1) return badInput(QStringLiteral("usage: encuadrometro-cli autocrop FILE"));
    const QString& path = args[0];
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Scripts and AVI files are read by the script engine, which this command does not use yet.
    if (suffix != QLatin1String("d2v"))
        return badInput(QStringLiteral("%1: cannot read .%2 files; give a .d2v project")
                            .arg(path, suffix.isEmpty() ? QStringLiteral("(none)") : suffix));
    enc::media::quietLog();  // damage is reported as this program's own error line
    QString why;
    // The detection's own first sample tells whether the films can be decoded.
    const auto source = enc::D2vFrameSource::open(path, why, enc::D2vFrameSource::FirstFetch::Skip);
    if (!source) return badInput(QStringLiteral("%1: %2").arg(path, why));
    const auto crop = enc::detectCrop(*source, why);
    if (!crop) return badInput(QStringLiteral("%1: %2").arg(path, why));
    std::printf("top=%d\nbottom=%d\nleft=%d\nright=%d\n", crop->top, crop->bottom, crop->left, crop->right);
    return 0;
}
