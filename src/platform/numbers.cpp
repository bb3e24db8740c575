#include "platform/numbers.h"

#include <QLocale>

namespace enc {

namespace {
QString trimmedZeros(QString text, QChar decimalPoint) {
    if (text.contains(decimalPoint)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(decimalPoint)) text.chop(1);
    }
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}
}  // namespace

std::optional<std::int64_t> parseInteger(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    int start = 0;
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) start = 1;
    if (start == t.size()) return std::nullopt;
    for (int i = start; i < t.size(); ++i)
        if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const qlonglong value = t.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<double> parseReal(const QString& text) {
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return value;
}

QString formatInteger(std::int64_t value) { return QString::number(static_cast<qlonglong>(value)); }

QString formatReal(double value, int significantDigits) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return trimmedZeros(locale.toString(value, 'g', significantDigits), locale.decimalPoint().at(0));
}

QString formatScriptReal(double value, int significantDigits) {
    return trimmedZeros(QString::number(value, 'g', significantDigits), QLatin1Char('.'));
}

}  // namespace enc
