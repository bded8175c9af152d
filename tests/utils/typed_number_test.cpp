/*
 * Checks how numbers typed by a user are read, as amounts with a decimal point and as whole
 * numbers. Commas are accepted only as proper thousands separators, and anything doubtful gives no
 * value instead of a guess. Signs, exponents, currency marks and digits of other scripts are
 * refused by both the strictness and the plain character set these rows pin.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "utils/typed_number.h"

using namespace qpos;

TEST(TypedNumberTest, ReadsDigitsWithOnePointAndGroupsOfThree) {
    // Kept in a named string because the table stores only a pointer to its characters.
    const std::string tooLarge(400, '9');  // beyond a double
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Commas are optional, but once used they must be right: one to three digits first, then
    // groups of exactly three, all before the point. So "12,50" is refused rather than read as
    // 1250 or 12.5.
    const Case cases[] = {
        {"0", 0},
        {"12", 12},
        {"12.5", 12.5},
        {"1250.50", 1250.5},
        {"1,250.50", 1250.5},
        {"1,250", 1250},
        {"12,345,678.25", 12345678.25},
        {"999,999", 999999},
        {".5", 0.5},
        {"5.", 5},
        {"  42.75 ", 42.75},
        {"0.01", 0.01},
        {"007", 7},
        // Refused: not a typed amount.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1,5", std::nullopt},
        {"12,50", std::nullopt},
        {"1,2500", std::nullopt},
        {"1234,567", std::nullopt},
        {",250", std::nullopt},
        {"1,250,", std::nullopt},
        {"1,,250", std::nullopt},
        {"1,250.5,0", std::nullopt},
        {"1.250,50", std::nullopt},
        {"1.2.3", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1 250", std::nullopt},
        {"\u0661\u0662", std::nullopt},  // digits of another script
        {"₱100", std::nullopt},
        {tooLarge.c_str(), std::nullopt},
    };
    for (const Case& c : cases) {
        // Some rows hold characters outside Latin-1, such as the peso sign, so the text has to be
        // decoded as UTF-8.
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(readTypedNumber(text), c.value) << c.text;
    }
}

TEST(TypedNumberTest, WholeNumbersTakeTheSameGroupsAndNoPoint) {
    struct Case {
        const char* text;
        std::optional<qint64> value;
    };
    // The largest qint64 is still read, and one more is refused instead of wrapping round. A point
    // is refused even where the value is whole, as in "30.0".
    const Case cases[] = {
        {"30", 30},
        {" 1,000 ", 1000},
        {"0", 0},
        {"9,223,372,036,854,775,807", Q_INT64_C(9223372036854775807)},
        {"9223372036854775808", std::nullopt},
        {"30.0", std::nullopt},
        {"3.5", std::nullopt},
        {"1,00", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(readTypedWholeNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}
