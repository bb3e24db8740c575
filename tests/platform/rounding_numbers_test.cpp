/*
 * Checks ties-to-even rounding and the conversions between text and numbers, with the process-wide
 * default locale switched to show which of them follow it.
 */
#include <gtest/gtest.h>
#include <QLocale>

#include "platform/numbers.h"
#include "platform/rounding.h"

namespace {

// Only an exact tie goes to the even side: 30.5 gives 30 and 31.5 gives 32, while 16.5000001 is
// past the tie and gives 17.
TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
    const struct {
        double in;
        long long out;
    } cases[] = {{30.5, 30},          {31.5, 32},          {0.5, 0},   {1.5, 2},    {2.5, 2},
                 {-0.5, 0},           {-1.5, -2},          {-2.5, -2}, {16.17, 16}, {16.5000001, 17},
                 {238933.33, 238933}, {221866.67, 221867}, {0.0, 0}};
    for (const auto& c : cases) EXPECT_EQ(enc::roundHalfEven(c.in), c.out) << c.in;
}

TEST(Numbers, IntegersAcceptOnlyDigitsWithAnOptionalSign) {
    EXPECT_EQ(enc::parseInteger(QStringLiteral("716800")), 716800);
    EXPECT_EQ(enc::parseInteger(QStringLiteral(" -12 ")), -12);
    EXPECT_EQ(enc::parseInteger(QStringLiteral("+7")), 7);
    // The last entry has twenty digits, beyond 64 bits, so overflow must give no value, just as
    // malformed text does.
    for (const char* bad : {"", " ", "x", "1.5", "1,5", "1e3", "12a", "-", "99999999999999999999"})
        EXPECT_FALSE(enc::parseInteger(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(Numbers, RealsFollowTheLocaleAndScriptsUseAPoint) {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    EXPECT_EQ(enc::formatReal(2.35), QStringLiteral("2,35"));
    EXPECT_EQ(enc::formatReal(25.0), QStringLiteral("25"));
    EXPECT_EQ(enc::parseReal(QStringLiteral("1,25")), 1.25);
    // Grouping points are refused, not skipped, even where the locale writes them.
    EXPECT_FALSE(enc::parseReal(QStringLiteral("1.250,5")).has_value());
    EXPECT_EQ(enc::formatScriptReal(0.333), QStringLiteral("0.333"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(enc::formatReal(2.35), QStringLiteral("2.35"));
    // Fifteen significant digits are kept.
    EXPECT_EQ(enc::formatReal(1.0 / 0.55), QStringLiteral("1.81818181818182"));
    EXPECT_EQ(enc::parseReal(QStringLiteral("1.25")), 1.25);
    // Put back so that later tests in this process do not inherit the locale.
    QLocale::setDefault(QLocale::system());
}

}  // namespace
