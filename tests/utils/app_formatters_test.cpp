/*
 * Pins down the text the formatters produce for money, quantities, dates and times, using tables
 * of inputs and expected strings. Most rows sit at an edge: halves that binary numbers cannot hold
 * exactly, negative values that round to zero, values that are not finite, noon and midnight, and
 * an invalid date.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <limits>

#include "utils/app_formatters.h"

using namespace qpos;

TEST(AppFormattersTest, CurrencyAndRoundMoney) {
    struct Case {
        double amount;
        const char* text;
    };
    // 1.005 is stored slightly below its written value, so multiplying by 100 and rounding would
    // give 1.00 and not the expected 1.01. 999.995 rounds up into a new thousands group. The sign
    // is decided after rounding: -0.004 shows no minus.
    const Case cases[] = {
        {1234.5, "PHP 1,234.50"},
        {-5, "-PHP 5.00"},
        {0, "PHP 0.00"},
        {-0.0, "PHP 0.00"},
        {-0.004, "PHP 0.00"},
        {1.005, "PHP 1.01"},
        {2.675, "PHP 2.68"},
        {999.995, "PHP 1,000.00"},
        {12, "PHP 12.00"},
        {100, "PHP 100.00"},
        {1000, "PHP 1,000.00"},
        {1234567.891, "PHP 1,234,567.89"},
        {-1234567.5, "-PHP 1,234,567.50"},
        {0.1 + 0.2, "PHP 0.30"},
        {std::nan(""), "PHP 0.00"},
        {std::numeric_limits<double>::infinity(), "PHP 0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppFormatters::currency(c.amount), QString::fromUtf8(c.text)) << c.text;

    struct Round {
        double in, out;
    };
    const Round rounds[] = {{1.005, 1.01}, {2.675, 2.68},    {-2.675, -2.68},
                            {0.285, 0.29}, {10.0 / 3, 3.33}, {-0.001, 0}};
    // Compared exactly, so the result must be the very double that the literal 1.01 or 2.68 gives,
    // not one close to it.
    for (const auto& r : rounds) EXPECT_EQ(roundMoney(r.in), r.out) << r.in;
}

TEST(AppFormattersTest, Quantity) {
    struct Case {
        double value;
        const char* text;
    };
    // At most three decimals, without trailing zeros or thousands separators: 0.1235 becomes
    // "0.124", 0.9999 becomes "1" and 1000000 stays ungrouped.
    const Case cases[] = {
        {2, "2"},         {1.5, "1.5"},   {1234.5, "1234.5"}, {0.1234, "0.123"},    {0.1235, "0.124"},   {0, "0"},
        {-1.25, "-1.25"}, {-0.0001, "0"}, {0.9999, "1"},      {1000000, "1000000"}, {std::nan(""), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppFormatters::quantity(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(AppFormattersTest, DatesAndTimes) {
    struct Case {
        QDateTime time;
        const char* date;
        const char* dateTime;
        const char* time12;
    };
    // Hour 0 shows as 12 AM and hour 12 as 12 PM. Seconds are cut, not rounded: 12:30:59 stays
    // 12:30. An invalid time gives empty strings.
    const Case cases[] = {
        {QDateTime(QDate(2025, 1, 5), QTime(13, 5)), "Jan 05, 2025", "Jan 05, 2025 01:05 PM", "01:05 PM"},
        {QDateTime(QDate(2024, 12, 31), QTime(0, 0)), "Dec 31, 2024", "Dec 31, 2024 12:00 AM", "12:00 AM"},
        {QDateTime(QDate(2025, 9, 15), QTime(12, 30, 59)), "Sep 15, 2025", "Sep 15, 2025 12:30 PM", "12:30 PM"},
        {QDateTime(QDate(2025, 3, 1), QTime(23, 59)), "Mar 01, 2025", "Mar 01, 2025 11:59 PM", "11:59 PM"},
        {QDateTime(), "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppFormatters::date(c.time), QString::fromLatin1(c.date));
        EXPECT_EQ(AppFormatters::dateTime(c.time), QString::fromLatin1(c.dateTime));
        EXPECT_EQ(AppFormatters::time(c.time), QString::fromLatin1(c.time12));
    }
    EXPECT_EQ(AppFormatters::date(QDate(2025, 1, 5)), QStringLiteral("Jan 05, 2025"));
    EXPECT_EQ(AppFormatters::time(QTime(9, 7)), QStringLiteral("09:07 AM"));
}
