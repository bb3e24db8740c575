#include "xvid/xvid_stats_convert.h"

#include <QList>
#include <cstring>

namespace enc {

namespace {

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

uint32_t readU32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
    return v;
}

void appendU32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool parseNumber(const QByteArray& field, int64_t& out) {
    bool ok = false;
    out = field.toLongLong(&ok);
    return ok;
}

bool parseFrameLine(const QByteArray& line, XvidStatsFrame& frame) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() != 7 && fields.size() != 8) return false;
    if (fields[0].size() != 1) return false;
    const char type = static_cast<char>(QChar::fromLatin1(fields[0][0]).toLower().toLatin1());
    if (type != 'i' && type != 'p' && type != 'b' && type != 's') return false;
    int64_t n[7] = {};
    for (int i = 1; i < fields.size(); ++i)
        if (!parseNumber(fields[i], n[i - 1]) || n[i - 1] < 0 || n[i - 1] > INT32_MAX) return false;
    frame.type = type;
    frame.quant = static_cast<int>(n[0]);
    frame.kblocks = static_cast<int>(n[1]);
    frame.mblocks = static_cast<int>(n[2]);
    frame.ublocks = static_cast<int>(n[3]);
    frame.length = n[4];
    frame.headerLength = n[5];
    if (fields.size() == 8) frame.scaledLength = n[6];
    return true;
}

}  // namespace

StatsLine parseXvidStatsLine(const QByteArray& raw, XvidStatsFrame& frame) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith(';') || line.startsWith('%'))
        return StatsLine::Skip;
    return parseFrameLine(line, frame) ? StatsLine::Frame : StatsLine::Bad;
}

std::optional<std::vector<XvidStatsFrame>> parseXvidTextStats(const QByteArray& text, QString* error) {
    std::vector<XvidStatsFrame> frames;
    int lineNumber = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++lineNumber;
        XvidStatsFrame frame;
        const StatsLine kind = parseXvidStatsLine(raw, frame);
        if (kind == StatsLine::Bad) {
            fail(error, QStringLiteral("statistics line %1 is not a frame line").arg(lineNumber));
            return std::nullopt;
        }
        if (kind == StatsLine::Frame) frames.push_back(frame);
    }
    return frames;
}

QByteArray formatXvidTextStats(const std::vector<XvidStatsFrame>& frames, const QString& version) {
    QByteArray out = "# XviD 2pass stat file (core version " + version.toLatin1() +
                     ")\n# Please do not modify this file\n\n";
    for (const XvidStatsFrame& f : frames) {
        out += f.type;
        out += ' ' + QByteArray::number(f.quant) + ' ' + QByteArray::number(f.kblocks) + ' ' +
               QByteArray::number(f.mblocks) + ' ' + QByteArray::number(f.ublocks) + ' ' +
               QByteArray::number(f.length) + ' ' + QByteArray::number(f.headerLength);
        if (f.scaledLength) out += ' ' + QByteArray::number(*f.scaledLength);
        out += '\n';
    }
    return out;
}

std::optional<std::vector<XvidStatsFrame>> parseDevApi3Stats(const QByteArray& bytes, QString* error) {
    if (bytes.size() < 4 || static_cast<int32_t>(readU32(bytes.constData())) != kDevApi3StatsVersion) {
        fail(error, QStringLiteral("not a statistics file of this codec generation (wrong version word)"));
        return std::nullopt;
    }
    if ((bytes.size() - 4) % kDevApi3RecordSize != 0) {
        fail(error, QStringLiteral("the statistics file ends in the middle of a frame record"));
        return std::nullopt;
    }
    std::vector<XvidStatsFrame> frames;
    for (qsizetype at = 4; at + kDevApi3RecordSize <= bytes.size(); at += kDevApi3RecordSize) {
        const char* r = bytes.constData() + at;
        const uint32_t kind = readU32(r + 16);
        if (kind & (kDevApi3SkipFrameFlag | kDevApi3PadFrameFlag | kDevApi3DelayFrameFlag)) continue;
        const uint32_t quantWord = readU32(r + 44);
        XvidStatsFrame f;
        f.type = (quantWord & kDevApi3KeyFrameFlag) ? 'i' : (kind & kDevApi3BFrameFlag) ? 'b' : 'p';
        f.quant = static_cast<int>(quantWord & 127u);
        if (f.quant == 0) f.quant = 2;
        f.length = readU32(r);
        f.kblocks = static_cast<int>(readU32(r + 48) & 0x7fffffffu);
        f.mblocks = static_cast<int>(readU32(r + 52) & 0x7fffffffu);
        f.ublocks = static_cast<int>(readU32(r + 56) & 0x7fffffffu);
        frames.push_back(f);
    }
    return frames;
}

QByteArray formatDevApi3Stats(const std::vector<XvidStatsFrame>& frames) {
    QByteArray out;
    out.reserve(4 + static_cast<qsizetype>(frames.size()) * kDevApi3RecordSize);
    appendU32(out, static_cast<uint32_t>(kDevApi3StatsVersion));
    uint32_t one = 0;
    const float oneFloat = 1.0f;
    std::memcpy(&one, &oneFloat, sizeof one);
    for (const XvidStatsFrame& f : frames) {
        appendU32(out, static_cast<uint32_t>(f.length));
        for (int i = 0; i < 3; ++i) appendU32(out, 0);            // unused sizes
        appendU32(out, f.type == 'b' ? kDevApi3BFrameFlag : 0u);  // frame kind
        for (int i = 0; i < 6; ++i) appendU32(out, 0);            // unused
        appendU32(out, (static_cast<uint32_t>(f.quant) & 127u) | (f.type == 'i' ? kDevApi3KeyFrameFlag : 0u));
        appendU32(out, static_cast<uint32_t>(f.kblocks));
        appendU32(out, static_cast<uint32_t>(f.mblocks));
        appendU32(out, static_cast<uint32_t>(f.ublocks));
        appendU32(out, one);  // noise figures, unused
        appendU32(out, one);
    }
    return out;
}

}  // namespace enc
