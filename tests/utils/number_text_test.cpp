/*
 * Checks writing doubles as text, rounding them to fixed places, and reading decimals back. Both
 * writing and rounding start from the shortest decimal that round-trips, not from the exact binary
 * value. Reading is strict: the whole text must be one finite decimal number, or there is no
 * value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "utils/number_text.h"

using namespace qpos;

TEST(NumberTextTest, ShortestRoundTripWithPointZero) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    // Plain notation runs from 0.000001 up to just below 1e21, and a whole number gets ".0" there.
    // Outside that range an exponent is written, without ".0" and without padding zeros: "1e-7",
    // "1e+21".
    const Case cases[] = {
        {12, "12.0"},
        {0.1, "0.1"},
        {-3, "-3.0"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {1234.5, "1234.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.005, "1.005"},
        {100, "100.0"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {-2e22, "-2e+22"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.25e-7, "1.25e-7"},
        {123456789012.25, "123456789012.25"},
        {std::nan(""), "NaN"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(NumberTextTest, FixedTextRoundsHalfAwayFromZeroOnTheDecimalForm) {
    struct Case {
        double value;
        int places;
        const char* text;
        double rounded;
    };
    // Rounding happens once, on all digits: 1.0049999 gives 1.00, whereas going through 1.005
    // first would give 1.01. A carry may lengthen the whole part, as 9.995 to 10.00. A negative
    // value that rounds to zero loses its sign in the text.
    const Case cases[] = {
        {1.005, 2, "1.01", 1.01},
        {2.675, 2, "2.68", 2.68},
        {-2.675, 2, "-2.68", -2.68},
        {0.125, 2, "0.13", 0.13},
        {0.124999, 2, "0.12", 0.12},
        {1.0049999, 2, "1.00", 1.0},
        {0.1 + 0.2, 2, "0.30", 0.3},
        {9.995, 2, "10.00", 10.0},
        {99.999, 2, "100.00", 100.0},
        {-0.001, 2, "0.00", 0.0},
        {-0.005, 2, "-0.01", -0.01},
        {0, 2, "0.00", 0.0},
        {1234.5, 2, "1234.50", 1234.5},
        {1e21, 2, "1000000000000000000000.00", 1e21},
        {0.0005, 3, "0.001", 0.001},
        {0.1234, 3, "0.123", 0.123},
        {2.5, 0, "3", 3.0},
        {-2.5, 0, "-3", -3.0},
        {1e-9, 2, "0.00", 0.0},
        {5e-3, 2, "0.01", 0.01},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixedText(c.value, c.places), QString::fromLatin1(c.text)) << c.value;
        EXPECT_EQ(roundToPlaces(c.value, c.places), c.rounded) << c.value;
    }
    // The table cannot show this, since -0.0 == 0.0 holds in a comparison; the sign bit has to be
    // looked at.
    EXPECT_FALSE(std::signbit(roundToPlaces(-0.001, 2)));
    // NaN equals nothing, itself included, so it cannot be a row with an expected value.
    EXPECT_TRUE(std::isnan(roundToPlaces(std::nan(""), 2)));
}

TEST(NumberTextTest, ParseDecimalIsStrict) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // An empty pair of braces means no value. Blanks around the number are allowed, but not within
    // it. "1e400" is well formed yet refused, because it overflows a double.
    const Case cases[] = {
        {"12.50", 12.5}, {"0", 0.0},    {" 7 ", 7.0},    {"-1", -1.0},     {"+2", 2.0},      {".5", 0.5},
        {"5.", 5.0},     {"-.5", -0.5}, {"1e3", 1000.0}, {"2.5E-1", 0.25}, {"", {}},         {"  ", {}},
        {"abc", {}},     {"1,234", {}}, {"1.2.3", {}},   {"NaN", {}},      {"Infinity", {}}, {"0x10", {}},
        {"1e", {}},      {".", {}},     {"-", {}},       {"12abc", {}},    {"1e400", {}},    {"1 2", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDecimal(QString::fromLatin1(c.text)), c.value) << c.text;
}
