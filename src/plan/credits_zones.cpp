#include "plan/credits_zones.h"

#include "platform/numbers.h"

namespace enc {

ZonePlan planCreditsZones(const CreditsMarks& m, std::int64_t frameCount) {
    using K = ZoneKind;
    constexpr K P = K::Normal;
    constexpr K C = K::Credits;
    const auto [a, b, c, d] = m;
    // The slider stops at the last frame, frameCount - 1: marking it is running to the end.
    const bool toEnd = d != 0 && d >= frameCount - 1;
    const bool beforeEnd = d > 0 && !toEnd;
    if (a == 0 && b == 0 && c != 0 && toEnd) return {{P, C}, {c}};
    if (a == 0 && b != 0 && c == 0 && d == 0) return {{C, P}, {b}};
    if (a == 0 && b != 0 && c != 0 && toEnd) return {{C, P, C}, {b, c}};
    if (a != 0 && b != 0 && c == 0 && d == 0) return {{P, C, P}, {a, b}};
    if (a == 0 && b == 0 && c != 0 && beforeEnd) return {{P, C, P}, {c, d}};
    if (a == 0 && b != 0 && c != 0 && beforeEnd) return {{C, P, C, P}, {b, c, d}};
    if (a != 0 && b != 0 && c != 0 && d != 0) return {{P, C, P, C, P}, {a, b, c, d}};
    // End credits without their last frame would give a normal zone from frame 0 after the
    // credits zones, out of order: they give no zone, like the other incomplete marks.
    if (a == 0 && b != 0 && c != 0 && d == 0) return {{C, P}, {b}};
    return {};
}

CreditsMarkCheck checkCreditsMark(CreditsMark entry, const QString& earlierMarkText, std::int64_t current) {
    if (entry == CreditsMark::StartFirst) return {};
    const std::optional<std::int64_t> earlier = parseInteger(earlierMarkText);
    if (!earlier) return {CreditsMarkCheck::Outcome::NotANumber, QString(), earlierMarkText};
    if (*earlier <= current) return {};
    const char* key = entry == CreditsMark::StartLast  ? "M07"
                      : entry == CreditsMark::EndFirst ? "M08"
                                                       : "M09";
    return {CreditsMarkCheck::Outcome::Warn, QString::fromLatin1(key), QString()};
}

}  // namespace enc
