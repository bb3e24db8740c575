#pragma once
// The credits marks of the preview page: the checks each marking entry makes, and the XviD zones
// the marks give (zone kinds and start frames).
#include <QString>
#include <cstdint>

#include "xvid/xvid_settings.h"

namespace enc {

// First and last frame of the start credits (a, b) and of the end credits (c, d); 0 = not marked.
struct CreditsMarks {
    std::int64_t a = 0, b = 0, c = 0, d = 0;
};

// The zones the marks give for a film of FRAMECOUNT frames, whose last slider position is
// FRAMECOUNT - 1. Start credits from frame 0 make zone 0 a credits zone; every later mark starts
// a zone of the other kind; end credits that reach the end of the film close the list without a
// normal zone after them (unless the start credits begin after frame 0, where a last normal
// zone starts at d). Incomplete marks give no zone for the credits they belong to.
ZonePlan planCreditsZones(const CreditsMarks& marks, std::int64_t frameCount);

// The four marking entries of the credits menu, in menu order.
enum class CreditsMark { StartFirst, StartLast, EndFirst, EndLast };

// What marking the current frame with ENTRY meets: accepted, a warning by message key (the
// earlier mark lies after the current frame), or a box that holds no integer.
struct CreditsMarkCheck {
    enum class Outcome { Accept, Warn, NotANumber } outcome = Outcome::Accept;
    QString messageKey;  // "M07", "M08" or "M09" with Warn
    QString text;        // the box text with NotANumber
};

// EARLIERMARKTEXT is the box the entry compares with (a for the start credits' last frame, b for
// the end credits' first frame, c for their last frame; unused for the first entry).
CreditsMarkCheck checkCreditsMark(CreditsMark entry, const QString& earlierMarkText, std::int64_t current);

}  // namespace enc
