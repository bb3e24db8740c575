#pragma once
#include <QApplication>
#include <QString>
#include <cstdint>

namespace enc {

// The hourglass for the life of the object.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Conversions that no handler guards: a failure ends the event with the general error box,
// showing the conversion's own text.
std::int64_t integerOrThrow(const QString& text);
double realOrThrow(const QString& text);

}  // namespace enc
