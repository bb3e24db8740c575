#include "av_sync.h"

#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace enc::test {

namespace {

// Runs ffmpeg with a filter that prints KEY of every frame of stream MAP of FILE; the pairs of
// presentation time and value, in order. Infinite values (silence) read as -1000.
bool printedValues(const QString& file, const QString& map, const QString& filter, const QString& key,
                   std::vector<std::pair<double, double>>& values, QString* error) {
    QProcess ffmpeg;
    const bool audio = map.contains(QLatin1String(":a:"));
    const QString print = QStringLiteral("%1metadata=mode=print:key=%2:file=-")
                              .arg(audio ? QStringLiteral("a") : QString(), key);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-nostdin", "-copyts", "-i", file, "-map", map, audio ? "-af" : "-vf",
                  filter + QLatin1Char(',') + print, "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        if (error) *error = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
        return false;
    }
    static const QRegularExpression time(QStringLiteral("pts_time:(-?[0-9.e+-]+)"));
    double at = 0;
    for (const QString& line : QString::fromUtf8(ffmpeg.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (const auto m = time.match(line); m.hasMatch()) {
            at = m.captured(1).toDouble();
        } else if (line.startsWith(key + QLatin1Char('='))) {
            bool ok = false;
            const double v = line.section(QLatin1Char('='), 1).toDouble(&ok);
            values.emplace_back(at, ok && std::isfinite(v) ? v : -1000.0);
        }
    }
    if (values.empty() && error) *error = QStringLiteral("no frames of %1 in %2").arg(map, file);
    return !values.empty();
}

}  // namespace

bool flashTimes(const QString& file, StreamTimes& times, QString* error) {
    std::vector<std::pair<double, double>> luma;
    if (!printedValues(file, QStringLiteral("0:v:0"), QStringLiteral("signalstats"),
                       QStringLiteral("lavfi.signalstats.YAVG"), luma, error))
        return false;
    times = {};
    times.start = luma.front().first;
    const double frame = luma.size() > 1 ? luma[1].first - luma[0].first : 0.04;
    times.end = luma.back().first + frame;
    for (size_t i = 0; i < luma.size(); ++i)
        if (luma[i].second > 150 && (i == 0 || luma[i - 1].second <= 150))
            times.events.push_back(luma[i].first);
    return true;
}

bool toneBurstTimes(const QString& file, int audioIndex, StreamTimes& times, QString* error) {
    std::vector<std::pair<double, double>> level;
    // 5 ms windows at 48 kHz (240 samples); other rates get windows of the same sample count.
    if (!printedValues(file, QStringLiteral("0:a:%1").arg(audioIndex),
                       QStringLiteral("aresample=48000,asetnsamples=n=240:p=0,astats=metadata=1:reset=1"),
                       QStringLiteral("lavfi.astats.Overall.RMS_level"), level, error))
        return false;
    times = {};
    times.start = level.front().first;
    times.end = level.back().first + 240.0 / 48000.0;
    bool quiet = true;
    for (const auto& [at, db] : level) {
        if (quiet && db > -30) {
            times.events.push_back(at);
            quiet = false;
        } else if (db < -50) {
            quiet = true;
        }
    }
    return true;
}

std::vector<double> syncOffsets(const std::vector<double>& flashes, const std::vector<double>& bursts) {
    std::vector<double> offsets;
    for (const double flash : flashes) {
        double best = 1e9;
        for (const double burst : bursts) best = std::min(best, std::abs(burst - flash));
        offsets.push_back(best);
    }
    return offsets;
}

}  // namespace enc::test
