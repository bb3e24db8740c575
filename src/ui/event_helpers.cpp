#include "ui/event_helpers.h"

#include <stdexcept>

#include "platform/numbers.h"

namespace enc {

std::int64_t integerOrThrow(const QString& text) {
    const auto value = parseInteger(text);
    if (!value)
        throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return *value;
}

double realOrThrow(const QString& text) {
    const auto value = parseReal(text);
    if (!value)
        throw std::runtime_error(
            QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    return *value;
}

}  // namespace enc
