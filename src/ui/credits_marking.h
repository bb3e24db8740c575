#pragma once
// The credits entries of the preview page's pop-up menu: marking the current frame as the first
// or last frame of the start or end credits.
#include <array>
#include <functional>

#include "plan/credits_zones.h"

class QAction;
class QLineEdit;
class QSlider;
class QWidget;

namespace enc {

// The widgets the marking works on, in menu order (start first, start last, end first, end last).
struct CreditsMarkingWidgets {
    std::array<QAction*, 4> entries;
    std::array<QLineEdit*, 4> boxes;  // Edit23 … Edit26
    QSlider* slider;                  // the current frame
    QWidget* parent;                  // of the warnings
};

using EventRunner = std::function<void(const std::function<void()>&)>;

// Connects the four entries to markCredits, each run as one event through RUNEVENT.
void connectCreditsMarking(const CreditsMarkingWidgets& widgets, const EventRunner& runEvent);

// Marks the current frame with ENTRY: checks it against the earlier mark (a warning and nothing
// written when the current frame lies before it), writes the frame into the entry's box and
// ticks the entry. A tick is never taken away. A box that holds no integer ends the event with
// the conversion error.
void markCredits(const CreditsMarkingWidgets& widgets, CreditsMark entry);

}  // namespace enc
