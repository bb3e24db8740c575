// encuadrometro-cli probe FILE / frame FILE N OUT.png: a film as the program's source sees it.
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "app/aspect.h"
#include "commands.h"
#include "media/d2v_decoder.h"
#include "media/film_duration.h"
#include "platform/numbers.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

void printLine(const char* key, const QString& value) { std::printf("%s=%s\n", key, qPrintable(value)); }

int badInput(const QString& why) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 2;
}

// Only DVD2AVI projects for now; scripts and AVI files are read by the script engine.
bool isProject(const QString& path, QString* why) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("d2v")) return true;
    *why = QStringLiteral("%1: cannot read .%2 files; give a .d2v project").arg(path, suffix.isEmpty() ? QStringLiteral("(none)") : suffix);
    return false;
}

std::unique_ptr<enc::media::D2vDecoder> openProject(const QString& path, QString* why) {
    if (!isProject(path, why)) return nullptr;
    av_log_set_level(AV_LOG_FATAL);  // damage is reported as this program's own error line
    auto decoder = std::make_unique<enc::media::D2vDecoder>();
    if (!decoder->open(path, why)) return nullptr;
    return decoder;
}

}  // namespace

int cli::runProbe(const QStringList& args) {
    QString path;
    enc::FrameShape shape = enc::FrameShape::SixteenNine;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--frame-shape") || a.startsWith(QLatin1String("--frame-shape="))) {
            const QString value = a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1) : (i + 1 < args.size() ? args[++i] : QString());
            if (value == QLatin1String("4:3")) shape = enc::FrameShape::FourThree;
            else if (value == QLatin1String("16:9")) shape = enc::FrameShape::SixteenNine;
            else return badInput(QStringLiteral("--frame-shape: must be 4:3 or 16:9"));
        } else if (a.startsWith(QLatin1String("--"))) {
            return badInput(QStringLiteral("%1: unknown option").arg(a));
        } else if (path.isEmpty()) {
            path = a;
        } else {
            return badInput(QStringLiteral("usage: encuadrometro-cli probe FILE [--frame-shape 4:3|16:9]"));
        }
    }
    if (path.isEmpty()) return badInput(QStringLiteral("usage: encuadrometro-cli probe FILE [--frame-shape 4:3|16:9]"));
    QString why;
    const auto decoder = openProject(path, &why);
    if (!decoder) return badInput(why);
    const enc::media::D2vVideoInfo& info = decoder->info();
    const double fps = static_cast<double>(info.rateNumerator) / static_cast<double>(info.rateDenominator);
    printLine("width", QString::number(info.width));
    printLine("height", QString::number(info.height));
    printLine("frames", QString::number(info.frameCount));
    printLine("fps", enc::formatScriptReal(fps));
    printLine("seconds", QString::number(enc::media::filmSeconds(info.frameCount, fps)));
    const auto aspect = enc::d2vSourceAspect(shape, info.height, 0, 0);
    printLine("aspect", aspect ? enc::formatScriptReal(*aspect) : QString());
    return 0;
}

int cli::runFrame(const QStringList& args) {
    if (args.size() != 3) return badInput(QStringLiteral("usage: encuadrometro-cli frame FILE N OUT.png"));
    bool ok = false;
    const int n = args[1].trimmed().toInt(&ok);
    if (!ok || n < 0) return badInput(QStringLiteral("N: not a frame number: %1").arg(args[1]));
    QString why;
    const auto decoder = openProject(args[0], &why);
    if (!decoder) return badInput(why);
    const std::uint8_t* bgr = decoder->frame(n, &why);
    if (!bgr) return badInput(why);
    const auto& info = decoder->info();
    const QImage image(bgr, info.width, info.height, info.width * 3, QImage::Format_BGR888);
    QSaveFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly)) return badInput(QStringLiteral("cannot write %1: %2").arg(args[2], out.errorString()));
    QImageWriter writer(&out, "png");
    writer.setCompression(1);  // a quick write: the frame is looked at, not archived
    if (!writer.write(image) || !out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
