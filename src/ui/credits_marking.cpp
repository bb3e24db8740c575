#include "ui/credits_marking.h"

#include <QAction>
#include <QLineEdit>
#include <QSlider>

#include "lang/language.h"
#include "platform/numbers.h"
#include "ui/dialogs.h"
#include "ui/event_helpers.h"

namespace enc {

void connectCreditsMarking(const CreditsMarkingWidgets& widgets, const EventRunner& runEvent) {
    for (size_t i = 0; i < widgets.entries.size(); ++i) {
        QAction* entry = widgets.entries[i];
        QObject::connect(entry, &QAction::triggered, widgets.parent,
                         [widgets, runEvent, entry, i](bool checkedNow) {
                             // The menu flips a tick on every use; only a successful mark may set it, and a
                             // tick once set stays.
                             entry->setChecked(!checkedNow);
                             runEvent([&widgets, i] { markCredits(widgets, static_cast<CreditsMark>(i)); });
                         });
    }
}

void markCredits(const CreditsMarkingWidgets& widgets, CreditsMark entry) {
    const auto index = static_cast<size_t>(entry);
    const int current = widgets.slider->value();
    const QString earlier = index > 0 ? widgets.boxes[index - 1]->text() : QString();
    const CreditsMarkCheck check = checkCreditsMark(entry, earlier, current);
    switch (check.outcome) {
    case CreditsMarkCheck::Outcome::NotANumber: integerOrThrow(check.text); return;
    case CreditsMarkCheck::Outcome::Warn:
        showMessage(MessageKind::Warning, messageText(check.messageKey), QString(), widgets.parent);
        return;
    case CreditsMarkCheck::Outcome::Accept: break;
    }
    widgets.boxes[index]->setText(formatInteger(current));
    widgets.entries[index]->setChecked(true);
}

}  // namespace enc
