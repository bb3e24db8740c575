// Times the last step of an encode with sound: a copied track made ready, then muxed with the
// pictures. Usage: bench_mux PICTURE.avi SOUND OUT.avi [RUNS]; prints one line per run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

#include "audio/sound_track.h"
#include "media/avi_muxer.h"
#include "media/ffmpeg.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_mux PICTURE.avi SOUND OUT.avi [RUNS]\n");
        return 2;
    }
    enc::media::quietLog();
    const int runs = args.size() > 4 ? args[4].toInt() : 3;
    const double seconds = 60;  // the picture's length is only needed to trim the sound
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const auto sound =
            enc::audio::prepareSoundTrack({args[2], enc::audio::SoundHandling::Copy, 0, 190}, seconds);
        if (!sound.track) {
            std::fprintf(stderr, "%s\n", qPrintable(sound.error));
            return 1;
        }
        const qint64 prepared = clock.elapsed();
        const auto mux = enc::media::muxAvi(args[1], {sound.track->track}, args[3]);
        if (!mux.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(mux.error));
            return 1;
        }
        const double total = static_cast<double>(clock.elapsed()) / 1000.0;
        std::printf("prepare_ms=%lld mux_ms=%lld bytes=%lld mb_per_s=%.1f\n",
                    static_cast<long long>(prepared), static_cast<long long>(clock.elapsed() - prepared),
                    static_cast<long long>(mux.bytes), static_cast<double>(mux.bytes) / 1e6 / total);
    }
    return 0;
}
