#include "encode/stats_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/files.h"

namespace enc {

namespace {

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// No frame line is anywhere near this long; a longer line is damage, not statistics.
constexpr qint64 kLongestLine = 4096;

std::optional<std::vector<XvidStatsFrame>> readTextStats(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    std::vector<XvidStatsFrame> frames;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(kLongestLine + 1);
        ++lineNumber;
        XvidStatsFrame frame;
        const StatsLine kind = line.size() > kLongestLine ? StatsLine::Bad : parseXvidStatsLine(line, frame);
        if (kind == StatsLine::Bad) {
            fail(error,
                 QStringLiteral("%1: statistics line %2 is not a frame line").arg(path).arg(lineNumber));
            return std::nullopt;
        }
        if (kind == StatsLine::Frame) frames.push_back(frame);
    }
    if (file.error() != QFileDevice::NoError) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return frames;
}

}  // namespace

QString statsFileIn(const QString& workFolder, const QString& setting, QString* error) {
    QString name = setting.trimmed();
    name = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    const bool plain = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
                       !name.contains(QLatin1Char(':')) &&
                       std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; });
    if (!plain) {
        fail(error,
             QStringLiteral("the statistics file setting \"%1\" holds no plain file name").arg(setting));
        return {};
    }
    const QDir base(workFolder.isEmpty() ? QDir::currentPath() : workFolder);
    return QDir::cleanPath(base.absoluteFilePath(name));
}

std::optional<std::vector<XvidStatsFrame>> readStatsFile(const QString& path, StatsFormat format,
                                                         QString* error) {
    const QString why = whyNotARegularFile(path);
    if (!why.isEmpty()) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(path, why));
        return std::nullopt;
    }
    if (QFileInfo(path).size() > kStatsFileLimitBytes) {
        fail(error, QStringLiteral("%1 is larger than %2 MB, more than any statistics file; it is not read")
                        .arg(path)
                        .arg(kStatsFileLimitBytes / kMegabyte));
        return std::nullopt;
    }
    if (format != StatsFormat::DevApi3Binary) return readTextStats(path, error);
    QByteArray bytes;
    if (!readRegularFile(path, kStatsFileLimitBytes, QStringLiteral("statistics file"), bytes, error))
        return std::nullopt;
    QString problem;
    auto frames = parseDevApi3Stats(bytes, &problem);
    if (!frames) fail(error, QStringLiteral("%1: %2").arg(path, problem));
    return frames;
}

std::optional<std::vector<XvidStatsFrame>> checkFirstPassStats(const QString& textPath, int frameCount,
                                                               const QString& keptPath, QString* error) {
    QString problem;
    auto frames = readStatsFile(textPath, StatsFormat::XvidText, &problem);
    if (frames && static_cast<qint64>(frames->size()) == frameCount) return frames;
    const QString kept = QFileInfo::exists(keptPath)
                             ? QStringLiteral("; the earlier statistics file %1 is kept").arg(keptPath)
                             : QString();
    const QString folder = QFileInfo(textPath).absolutePath();
    if (diskFull(folder))
        fail(error, QStringLiteral("disk full: the first pass could not write its statistics in %1%2")
                        .arg(folder, kept));
    else if (frames)
        fail(error, QStringLiteral("the first pass wrote statistics for %1 of %2 frames%3")
                        .arg(frames->size())
                        .arg(frameCount)
                        .arg(kept));
    else
        fail(error, QStringLiteral("the first pass wrote damaged statistics (%1)%2").arg(problem, kept));
    return std::nullopt;
}

bool mayReplaceStatsFile(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return true;
    if (info.isSymLink() || !info.isFile())
        return fail(error, QStringLiteral("%1 is not a statistics file; it is left as it is").arg(path));
    if (info.size() == 0) return true;
    if (readStatsFile(path, StatsFormat::DevApi3Binary, nullptr)) return true;
    const auto text = readStatsFile(path, StatsFormat::XvidText, nullptr);
    if (text && !text->empty()) return true;
    return fail(error, QStringLiteral("%1 is not a statistics file; it is left as it is").arg(path));
}

}  // namespace enc
