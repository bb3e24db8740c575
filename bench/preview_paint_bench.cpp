// Stepping the film preview: presses of ">" on a .d2v film, each frame fetched as the preview page
// fetches it and drawn scaled into the preview area as it draws it. Prints the median fetch and
// paint per step beside the decode alone (the same frames as 4:2:0 pictures), so the cost of
// turning a decoded picture into a shown one can be read off.
//   bench_preview_paint FILM.d2v [STEPS]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "media/d2v_decoder.h"
#include "source/d2v_frame_source.h"
#include "source/preview_geometry.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double msSince(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_preview_paint FILM.d2v [STEPS]\n");
        return 2;
    }
    const QString project = QString::fromLocal8Bit(argv[1]);
    const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    QString error;
    auto source = enc::D2vFrameSource::open(project, error);
    enc::media::D2vDecoder decoder;
    if (!source || !decoder.open(project, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    const int first = source->frameCount() / 4;
    const int last = std::min(source->frameCount() - 1, first + steps);
    const double scale = std::max(static_cast<double>(source->width()) / enc::kPreviewAreaWidth,
                                  static_cast<double>(source->height()) / enc::kPreviewAreaHeight);
    const QRect shown(0, 0, static_cast<int>(source->width() / scale),
                      static_cast<int>(source->height() / scale));
    QImage surface(enc::kPreviewAreaWidth, enc::kPreviewAreaHeight, QImage::Format_RGB32);
    QImage picture;
    std::vector<double> decode, fetch, paint;
    for (int n = first; n <= last; ++n) {
        QElapsedTimer clock;
        clock.start();
        enc::media::D2vDecoder::YuvPicture yuv;
        if (!decoder.frameYuv(n, yuv, &error)) break;
        decode.push_back(msSince(clock));
        clock.restart();
        if (!source->frame(n, picture, error)) break;
        fetch.push_back(msSince(clock));
        clock.restart();
        QPainter painter(&surface);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(shown, picture);
        painter.end();
        paint.push_back(msSince(clock));
    }
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
    const double d = median(decode), f = median(fetch), p = median(paint);
    std::printf(
        "%d steps of a %dx%d film into %dx%d: decode %.2f ms, fetch %.2f ms (decode + %.2f), paint %.2f "
        "ms; shown step %.2f ms, %.0f%% of it beyond the decode\n",
        static_cast<int>(fetch.size()), source->width(), source->height(), shown.width(), shown.height(), d,
        f, f - d, p, f + p, 100.0 * (f + p - d) / (f + p));
    return 0;
}
