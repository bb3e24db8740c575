#pragma once
// Readers of the codec's first-pass statistics as the optimizer's analyses see them: one entry per
// frame line (text form of xvidcore 1.x, "Dev-Api-4") or per record (binary form of the Dev-Api-3
// codec builds), holding the frame type, the intra block count and the frame size. Both forms give
// the same entries for the same first pass.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/work_control.h"

namespace enc {

enum class StatsApi { DevApi3, DevApi4 };

// Field flags of a text line that holds something other than a decimal integer in that field.
inline constexpr std::uint8_t kStatsBadBlocks = 1;
inline constexpr std::uint8_t kStatsBadSize = 2;

struct StatsEntry {
    char type = 0;            // 'i', 'p', 's', 'b'; a text line's first character as it stands
    std::int32_t blocks = 0;  // 16x16 blocks coded without prediction
    std::int32_t size = 0;    // coded bytes
    std::uint8_t bad = 0;     // kStatsBad* of fields that are not numbers (text only)

    bool isFrame() const { return type == 'i' || type == 'p' || type == 's' || type == 'b'; }
    bool isPredicted() const { return type == 'p' || type == 's' || type == 'b'; }
};

struct FirstPassStats {
    StatsApi api = StatsApi::DevApi4;
    std::vector<StatsEntry> entries;  // the first frame line or record first

    std::int64_t frameCount() const { return static_cast<std::int64_t>(entries.size()); }
};

struct StatsReadResult {
    std::optional<FirstPassStats> stats;  // empty on failure or cancel
    bool cancelled = false;
    QString error;  // why it failed, naming the file and the line or record
};

// The generation whose format the bytes show: the Dev-Api-3 version word -20, else text.
StatsApi detectStatsApi(const QByteArray& bytes);

// Parsers of the whole file's bytes; progress counts entries read. NAME only labels the messages.
StatsReadResult parseDevApi3Entries(const QByteArray& bytes, const QString& name,
                                    const WorkControl& control = {});
StatsReadResult parseDevApi4Entries(const QByteArray& bytes, const QString& name,
                                    const WorkControl& control = {});

// Reads PATH in the format of API, or the format its content shows when API is empty.
StatsReadResult readFirstPassStats(const QString& path, std::optional<StatsApi> api,
                                   const WorkControl& control = {});

}  // namespace enc
