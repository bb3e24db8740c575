#pragma once
#include <QString>
#include <cstdint>
#include <optional>

namespace enc {

// Numbers as the user reads and types them: the locale's decimal separator, no grouping.
// Integers accept an optional sign and surrounding blanks, like the classic integer conversion.
std::optional<std::int64_t> parseInteger(const QString& text);
std::optional<double> parseReal(const QString& text);

QString formatInteger(std::int64_t value);
// Up to 15 significant digits without trailing zeros ("2.35", "25", "1.81818181818182"), in the
// user's locale.
QString formatReal(double value, int significantDigits = 15);

// Numbers inside AviSynth scripts always use a point.
QString formatScriptReal(double value, int significantDigits = 15);

}  // namespace enc
