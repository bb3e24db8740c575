#include "xvid/xvid_stats_reader.h"

#include <QFile>
#include <string_view>

#include "xvid/xvid_stats_convert.h"

namespace enc {

namespace {

constexpr std::int64_t kCancelCheckEvery = 4096;
constexpr int kHeaderLines = 3;
constexpr int kTextFields = 7;  // type quant kblks mblks ublks length hlength

std::int32_t readI32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
    return static_cast<std::int32_t>(v);
}

bool stopped(const WorkControl& control, std::int64_t done, std::int64_t total) {
    control.report(done, total);
    return done % kCancelCheckEvery == 0 && control.cancelRequested();
}

StatsReadResult failure(const QString& text) {
    StatsReadResult r;
    r.error = text;
    return r;
}

StatsReadResult cancelledRead() {
    StatsReadResult r;
    r.cancelled = true;
    return r;
}

// A decimal integer field; an empty field counts 0. False when it is anything else.
bool parseField(std::string_view field, std::int32_t& out) {
    out = 0;
    if (field.empty()) return true;
    size_t at = 0;
    const bool negative = field[0] == '-';
    if (field[0] == '-' || field[0] == '+') ++at;
    if (at == field.size()) return false;
    std::int64_t value = 0;
    for (; at < field.size(); ++at) {
        const char c = field[at];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX + std::int64_t{1}) return false;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

// Lines of a text file, with LF, CR LF or CR ends; empty lines at the end are dropped.
std::vector<std::string_view> splitLines(const QByteArray& bytes) {
    std::vector<std::string_view> lines;
    lines.reserve(static_cast<size_t>(bytes.size() / 24 + 4));
    const char* data = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] != '\n' && data[i] != '\r') continue;
        lines.emplace_back(data + start, static_cast<size_t>(i - start));
        if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.emplace_back(data + start, static_cast<size_t>(n - start));
    while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string_view::npos)
        lines.pop_back();
    return lines;
}

// A header line never looks like a frame line ("p 2 ..."): a file without the header would
// otherwise lose its first three frames unnoticed.
bool looksLikeFrameLine(std::string_view line) {
    return line.size() > 2 && std::string_view("ipsbIPSB").find(line[0]) != std::string_view::npos &&
           line[1] == ' ';
}

}  // namespace

StatsApi detectStatsApi(const QByteArray& bytes) {
    return bytes.size() >= 4 && readI32(bytes.constData()) == kDevApi3StatsVersion ? StatsApi::DevApi3
                                                                                   : StatsApi::DevApi4;
}

StatsReadResult parseDevApi3Entries(const QByteArray& bytes, const QString& name,
                                    const WorkControl& control) {
    if (bytes.isEmpty()) return failure(QStringLiteral("%1 is empty").arg(name));
    if (bytes.size() < 4 || readI32(bytes.constData()) != kDevApi3StatsVersion)
        return failure(
            QStringLiteral("%1 is not a binary statistics file (its first word is not the version -20)")
                .arg(name));
    const qsizetype body = bytes.size() - 4;
    if (body % kDevApi3RecordSize != 0)
        return failure(QStringLiteral("%1 is cut short: it ends %2 bytes into record %3")
                           .arg(name)
                           .arg(body % kDevApi3RecordSize)
                           .arg(body / kDevApi3RecordSize + 1));
    const std::int64_t total = body / kDevApi3RecordSize;
    if (total == 0) return failure(QStringLiteral("%1 holds no frame records").arg(name));
    FirstPassStats stats;
    stats.api = StatsApi::DevApi3;
    stats.entries.resize(static_cast<size_t>(total));
    for (std::int64_t k = 0; k < total; ++k) {
        const char* r = bytes.constData() + 4 + k * kDevApi3RecordSize;
        const auto quantWord = static_cast<std::uint32_t>(readI32(r + 44));
        const auto kind = static_cast<std::uint32_t>(readI32(r + 16));
        StatsEntry& e = stats.entries[static_cast<size_t>(k)];
        e.type = (quantWord & kDevApi3KeyFrameFlag) ? 'i' : (kind & kDevApi3BFrameFlag) ? 'b' : 'p';
        e.blocks = readI32(r + 48);
        e.size = readI32(r);
        if (e.size < 0) e.bad |= kStatsBadSize;  // above 2 GB for one frame: not a real size
        if (stopped(control, k + 1, total)) return cancelledRead();
    }
    StatsReadResult result;
    result.stats = std::move(stats);
    return result;
}

StatsReadResult parseDevApi4Entries(const QByteArray& bytes, const QString& name,
                                    const WorkControl& control) {
    if (bytes.isEmpty()) return failure(QStringLiteral("%1 is empty").arg(name));
    if (bytes.contains('\0')) return failure(QStringLiteral("%1 is not a text statistics file").arg(name));
    const std::vector<std::string_view> lines = splitLines(bytes);
    for (int h = 0; h < kHeaderLines && h < static_cast<int>(lines.size()); ++h)
        if (looksLikeFrameLine(lines[static_cast<size_t>(h)]))
            return failure(
                QStringLiteral("%1 has no header: line %2 is already a frame line").arg(name).arg(h + 1));
    if (lines.size() <= kHeaderLines) return failure(QStringLiteral("%1 holds no frame lines").arg(name));
    const auto total = static_cast<std::int64_t>(lines.size()) - kHeaderLines;
    FirstPassStats stats;
    stats.api = StatsApi::DevApi4;
    stats.entries.resize(static_cast<size_t>(total));
    for (std::int64_t k = 0; k < total; ++k) {
        const std::string_view line = lines[static_cast<size_t>(k + kHeaderLines)];
        StatsEntry& e = stats.entries[static_cast<size_t>(k)];
        e.type = line.empty() ? '\0' : line[0];
        // Fields are separated by single blanks, so an empty field stays a field.
        std::string_view fields[kTextFields];
        int count = 0;
        size_t start = 0;
        while (count < kTextFields) {
            const size_t blank = line.find(' ', start);
            fields[count++] = line.substr(start, blank == std::string_view::npos ? blank : blank - start);
            if (blank == std::string_view::npos) break;
            start = blank + 1;
        }
        if (count < kTextFields)
            return failure(QStringLiteral("%1, line %2: %3 fields where a frame line has %4; the file is cut "
                                          "short or damaged")
                               .arg(name)
                               .arg(k + kHeaderLines + 1)
                               .arg(count)
                               .arg(kTextFields));
        if (!parseField(fields[2], e.blocks)) e.bad |= kStatsBadBlocks;
        if (!parseField(fields[5], e.size)) e.bad |= kStatsBadSize;
        if (stopped(control, k + 1, total)) return cancelledRead();
    }
    StatsReadResult result;
    result.stats = std::move(stats);
    return result;
}

StatsReadResult readFirstPassStats(const QString& path, std::optional<StatsApi> api,
                                   const WorkControl& control) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const StatsApi format = api ? *api : detectStatsApi(bytes);
    return format == StatsApi::DevApi3 ? parseDevApi3Entries(bytes, path, control)
                                       : parseDevApi4Entries(bytes, path, control);
}

}  // namespace enc
