#pragma once
// Conversions between xvidcore's text first-pass statistics and the binary statistics of the
// Dev-Api-3 codec builds (a 4-byte version word -20, then one 68-byte record per frame).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace enc {

// One frame of first-pass statistics.
struct XvidStatsFrame {
    char type = 'p';  // 'i', 'p', 'b' or 's'
    int quant = 2;
    int kblocks = 0;     // intra macroblocks
    int mblocks = 0;     // inter macroblocks
    int ublocks = 0;     // not-coded macroblocks
    int64_t length = 0;  // frame bytes
    int64_t headerLength = 0;
    std::optional<int64_t> scaledLength;  // the optional 8th column: a target size set by another program
};

inline constexpr int kDevApi3StatsVersion = -20;
inline constexpr int kDevApi3RecordSize = 68;
inline constexpr uint32_t kDevApi3KeyFrameFlag = 0x80000000u;  // in the quantizer word
inline constexpr uint32_t kDevApi3BFrameFlag = 1u << 30;       // in the frame-kind word
inline constexpr uint32_t kDevApi3SkipFrameFlag = 1u << 29;
inline constexpr uint32_t kDevApi3PadFrameFlag = 1u << 28;
inline constexpr uint32_t kDevApi3DelayFrameFlag = 1u << 27;

// One line of an xvidcore text statistics file: a frame (FRAME filled), a line to skip (comment
// with #, ; or %, or empty) or anything else.
enum class StatsLine { Frame, Skip, Bad };
StatsLine parseXvidStatsLine(const QByteArray& line, XvidStatsFrame& frame);

// Frames of an xvidcore text statistics file; comment (#, ;, %) and empty lines are skipped.
std::optional<std::vector<XvidStatsFrame>> parseXvidTextStats(const QByteArray& text, QString* error);
// The text form xvidcore itself writes (header naming VERSION, e.g. "1.3.7"; LF line ends).
QByteArray formatXvidTextStats(const std::vector<XvidStatsFrame>& frames, const QString& version);

// Frames of a Dev-Api-3 binary file; records marked skipped, padded or delayed are left out.
std::optional<std::vector<XvidStatsFrame>> parseDevApi3Stats(const QByteArray& bytes, QString* error);
QByteArray formatDevApi3Stats(const std::vector<XvidStatsFrame>& frames);

}  // namespace enc
