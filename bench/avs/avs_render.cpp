// Renders a script the way an encoder pulls it (every frame in order) and, optionally, a number of
// random frames; prints "frames=", "seconds=", "fps=" and "random_ms=" lines.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "avs/avs.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: avs_render SCRIPT [RANDOM_FRAMES]\n");
        return 2;
    }
    int randomFrames = argc > 2 ? std::atoi(argv[2]) : 0;
    avs::OpenResult r = avs::openScript(QString::fromLocal8Bit(argv[1]));
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const int frames = r.script->info().frames;
    try {
        auto t0 = Clock::now();
        std::uint64_t checksum = 0;
        for (int n = 0; n < frames; ++n) checksum += r.script->frame(n)->row(0, 0)[0];
        double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("frames=%d\nseconds=%.3f\nfps=%.2f\nchecksum=%llu\n", frames, seconds, frames / seconds,
                    static_cast<unsigned long long>(checksum));
        if (randomFrames > 0) {
            avs::OpenResult fresh = avs::openScript(QString::fromLocal8Bit(argv[1]));
            std::mt19937 rng(12345);
            std::uniform_int_distribution<int> pick(0, frames - 1);
            auto t1 = Clock::now();
            for (int i = 0; i < randomFrames; ++i) (void)fresh.script->frame(pick(rng));
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t1).count() / randomFrames;
            std::printf("random_ms=%.2f\n", ms);
        }
    } catch (const avs::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
