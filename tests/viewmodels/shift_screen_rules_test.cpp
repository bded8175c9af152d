/*
 * Checks the shift and cash drawer rules as plain functions: values go in, and text, figures or a
 * verdict come out, with no database or event loop. Most tests walk a table of inputs and expected
 * results, with the edge cases placed beside the ordinary ones. Amounts are doubles in pesos but
 * are judged in whole centavos, which is why many rows sit just beside a centavo boundary. Times
 * are built as local date-times and passed to the rules as ISO text, so unreadable text is a
 * normal input too.
 */
#include "viewmodels/shift_screen_rules.h"

#include <gtest/gtest.h>

#include "utils/iso_time.h"

using namespace qpos;
using namespace qpos::shift_rules;

namespace {

// Builds a closed shift with fixed times, from 08:00 to 16:05. The stored difference is left
// unset, so a test that needs one must assign it. Passing no counted amount gives a closed shift
// whose cash was never counted.
CashierShift closedShift(double opening, double cashSales, double cashIn, double cashOut,
                         std::optional<double> counted) {
    CashierShift s;
    s.id = QStringLiteral("s1");
    s.status = QStringLiteral("closed");
    s.openingCash = opening;
    s.cashSalesTotal = cashSales;
    s.cashInTotal = cashIn;
    s.cashOutTotal = cashOut;
    s.closingCash = counted;
    s.openedAt = QStringLiteral("2026-03-02T08:00:00.000");
    s.closedAt = QStringLiteral("2026-03-02T16:05:00.000");
    return s;
}

QString iso(const QDateTime& t) { return isoTimestamp(t); }

}  // namespace

TEST(ShiftCashText, TypedAmountsWithGroupingCommas) {
    struct Case {
        const char* text;
        std::optional<double> want;
    };
    // Surrounding blanks are dropped, and commas are accepted only as proper thousands groups:
    // "1,250.50" gives 1250.5, while "1,00" has a group of two digits and is refused. Signs,
    // exponents, "nan" and "inf" are refused as well, although general number parsers often take
    // them. Refused text gives no value instead of zero, so a typed "0" stays distinct from a
    // mistake.
    for (const Case& c : std::vector<Case>{{"1500", 1500.0},
                                           {"  20.5 ", 20.5},
                                           {"0", 0.0},
                                           {"", std::nullopt},
                                           {"abc", std::nullopt},
                                           {"-1", std::nullopt},
                                           {"1,000", 1000.0},
                                           {"1,250.50", 1250.5},
                                           {"1,00", std::nullopt},
                                           {"1e3", std::nullopt},
                                           {"nan", std::nullopt},
                                           {"inf", std::nullopt},
                                           {".", std::nullopt},
                                           {"9999999999999.99", 9999999999999.99},
                                           // Twenty digits cannot be held in centavos.
                                           {"12345678901234567890", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseCashText(QString::fromLatin1(c.text)), c.want);
    }
}

TEST(ShiftBalance, ComparedInWholeCentavos) {
    struct Case {
        double d;
        Balance want;
    };
    // The difference is rounded to centavos before its sign is read: 0.004 is 0.4 centavo and
    // counts as zero, while 0.01 is one full centavo and counts as over. This also absorbs
    // floating-point residue such as 0.1 + 0.2 - 0.3, which is not exactly zero. NaN counts as
    // balanced.
    for (const Case& c : std::vector<Case>{{0, Balance::balanced},
                                           {-0.004, Balance::balanced},
                                           {0.004, Balance::balanced},
                                           {-0.01, Balance::shortage},
                                           {-0.5, Balance::shortage},
                                           {0.01, Balance::over},
                                           {0.5, Balance::over},
                                           {0.1 + 0.2 - 0.3, Balance::balanced},
                                           {std::nan(""), Balance::balanced}}) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(balanceOf(c.d), c.want);
    }
}

TEST(ShiftFiguresRule, AddsUpAndShowsTheChip) {
    // 100 + 250.10 + 50 - 20.05 = 380.05 expected.
    const CashierShift shortBy = closedShift(100, 250.10, 50, 20.05, 330.05);
    // The difference is actual minus expected, 330.05 - 380.05 = -50, so a negative figure means
    // money is missing.
    const ShiftFigures f = shiftFigures(shortBy);
    EXPECT_DOUBLE_EQ(f.expected, 380.05);
    EXPECT_DOUBLE_EQ(f.actual, 330.05);
    EXPECT_DOUBLE_EQ(f.difference, -50);
    EXPECT_EQ(f.balance, Balance::shortage);
    EXPECT_EQ(shiftStatusChip(shortBy).label, QStringLiteral("Short"));
    EXPECT_EQ(shiftStatusChip(shortBy).tone, StatusChip::Tone::red);

    struct Case {
        double counted;
        const char* label;
        StatusChip::Tone tone;
    };
    // Only the opening 100 is expected here. Counting 99.996 is off by 0.4 centavo and stays
    // balanced, while 99.99 is a whole centavo short.
    for (const Case& c : std::vector<Case>{{99.996, "Balanced", StatusChip::Tone::green},
                                           {99.5, "Short", StatusChip::Tone::red},
                                           {99.99, "Short", StatusChip::Tone::red},
                                           {100.5, "Over", StatusChip::Tone::orange}}) {
        SCOPED_TRACE(c.counted);
        const StatusChip chip = shiftStatusChip(closedShift(100, 0, 0, 0, c.counted));
        EXPECT_EQ(chip.label, QString::fromLatin1(c.label));
        EXPECT_EQ(chip.tone, c.tone);
    }

    // While a shift is open its figures show no difference and no actual cash, so the stored -7
    // must not leak through.
    CashierShift open = closedShift(100, 10, 0, 0, std::nullopt);
    open.status = QStringLiteral("open");
    open.differenceAmount = -7;
    EXPECT_EQ(shiftStatusChip(open).label, QStringLiteral("Open Active"));
    EXPECT_DOUBLE_EQ(shiftFigures(open).difference, 0);
    EXPECT_DOUBLE_EQ(shiftFigures(open).actual, 0);

    // With no counted cash there is nothing to subtract from, so a closed shift falls back to its
    // stored difference.
    CashierShift uncounted = closedShift(100, 0, 0, 0, std::nullopt);
    uncounted.differenceAmount = -3;
    EXPECT_DOUBLE_EQ(shiftFigures(uncounted).difference, -3);
}

TEST(ShiftTexts, DurationsAndTimes) {
    struct Case {
        qint64 minutes;
        const char* compact;
        const char* full;
    };
    // The compact form leaves out the hours below 60 minutes; the full form keeps them as "0h".
    // Negative spans print without a sign.
    for (const Case& c : std::vector<Case>{{0, "0m", "0h 0m"},
                                           {45, "45m", "0h 45m"},
                                           {59, "59m", "0h 59m"},
                                           {60, "1h 0m", "1h 0m"},
                                           {125, "2h 5m", "2h 5m"},
                                           {485, "8h 5m", "8h 5m"},
                                           {-125, "2h 5m", "2h 5m"}}) {
        SCOPED_TRACE(c.minutes);
        // Both functions take seconds. The extra 30 seconds, added away from zero, must be cut off
        // and not rounded up: -125 minutes becomes -7530 seconds, which is 125.5 minutes in size
        // and prints as "2h 5m".
        EXPECT_EQ(compactDuration(c.minutes * 60 + (c.minutes < 0 ? -30 : 30)), QString::fromLatin1(c.compact));
        EXPECT_EQ(hoursMinutes(c.minutes * 60), QString::fromLatin1(c.full));
    }
    const QDateTime at(QDate(2026, 3, 2), QTime(13, 7));
    EXPECT_EQ(shiftDateTime(iso(at), QStringLiteral("-")), QStringLiteral("Mar 02, 2026 01:07 PM"));
    // The second argument is returned as it stands when the text can't be read as a time; it isn't
    // a format.
    EXPECT_EQ(shiftDateTime(QStringLiteral("soon"), QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(shiftDateTime(QStringLiteral("soon"), QStringLiteral("soon")), QStringLiteral("soon"));
    EXPECT_EQ(moneyMetric(QStringLiteral("Opening"), 1500), QStringLiteral("Opening: PHP 1,500.00"));
    EXPECT_EQ(hoursText(8), QStringLiteral("8.00 hrs"));
}

TEST(ShiftDayWindow, IncludesTheWholeLastSecond) {
    const DayWindow w = dayWindow(QDate(2026, 3, 5));
    EXPECT_EQ(w.from, QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    // The end is inclusive and reaches the last millisecond. Ending at 23:59:59 exactly would lose
    // a shift opened half a second later.
    EXPECT_EQ(w.to, QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59, 999)));
}

TEST(DrawerClosingTicket, TenLines) {
    // Filled by position: cashier, transaction count, total, cash, non-cash. The three amounts are
    // all doubles, so swapping two would still compile.
    const DrawerClosingSummary summary{QStringLiteral("Ana"), 3, 1250.5, 1000, 250.5};
    // The date is formatted by the function, but the time arrives as finished text and is printed
    // unchanged.
    const QStringList lines =
        drawerClosingTicket(QStringLiteral("Sari Store"), summary, QDate(2026, 3, 2), QStringLiteral("12:05 AM"));
    EXPECT_EQ(lines, (QStringList{"CASH DRAWER CLOSING", "Sari Store", "Cashier: Ana", "Date: Mar 02, 2026",
                                  "Time: 12:05 AM", QString(30, QLatin1Char('-')), "Transactions: 3",
                                  "Total Sales: PHP 1,250.50", "Cash Sales: PHP 1,000.00", "Non-Cash: PHP 250.50"}));
}

TEST(ShiftHistoryFilterRule, TextAndDateTests) {
    auto shift = [](const char* name, const char* user, const char* device, const char* deviceId,
                    const QString& opened) {
        CashierShift s;
        s.cashierName = QString::fromUtf8(name);
        s.cashierUserId = QString::fromLatin1(user);
        s.deviceName = QString::fromLatin1(device);
        s.deviceId = QString::fromLatin1(deviceId);
        s.openedAt = opened;
        return s;
    };
    const QDate day(2026, 3, 5);
    const CashierShift ana = shift("Ana Cruz", "u-ana", "Front Counter", "dev-1", iso(QDateTime(day, QTime(8, 0))));
    // Opened half a second into the day's last second, to catch an end limit that stops at whole
    // seconds.
    const CashierShift late = shift("Ben", "u-ben", "Back", "dev-2", iso(QDateTime(day, QTime(23, 59, 59, 500))));
    const CashierShift early = shift("Ben", "u-ben", "Back", "dev-2", iso(QDateTime(day, QTime(0, 0))));
    // Midnight of the following day is the first moment outside the window, the counterpart of the
    // shift above at midnight of the day itself.
    const CashierShift next = shift("Ben", "u-ben", "Back", "dev-2", iso(QDateTime(day.addDays(1), QTime(0, 0))));
    const CashierShift unreadable = shift("Cy", "u-cy", "Back", "dev-2", QStringLiteral("garbage"));

    struct Case {
        const char* what;
        ShiftHistoryFilter filter;
        CashierShift shift;
        bool kept;
    };
    // Filter fields left out set no limit. Cashier and terminal text is trimmed or compared
    // without regard to case, and a part is enough: "u-an" finds the user id "u-ana". Each text is
    // tried against both the name and the id. The last row uses a range that ends before it
    // starts, which no readable time could satisfy, so it proves that an unreadable opening time
    // skips the date tests.
    const std::vector<Case> cases{
        {"no filter", {}, ana, true},
        {"cashier name any case", {.cashier = QStringLiteral(" CRUZ ")}, ana, true},
        {"cashier user id", {.cashier = QStringLiteral("u-an")}, ana, true},
        {"cashier other", {.cashier = QStringLiteral("ben")}, ana, false},
        {"blank cashier is none", {.cashier = QStringLiteral("   ")}, ana, true},
        {"terminal name", {.terminal = QStringLiteral("front")}, ana, true},
        {"terminal id", {.terminal = QStringLiteral("DEV-1")}, ana, true},
        {"terminal other", {.terminal = QStringLiteral("dev-2")}, ana, false},
        {"same day from and to", {.from = day, .to = day}, ana, true},
        {"last second of the to day", {.to = day}, late, true},
        {"midnight of the from day", {.from = day}, early, true},
        {"next day after to", {.to = day}, next, false},
        {"before from", {.from = day.addDays(1)}, ana, false},
        {"unreadable passes dates", {.from = day, .to = day.addDays(-3)}, unreadable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(matchesShiftFilter(c.shift, c.filter), c.kept);
    }
    // The late shift stays with the first one; only the shift from the next midnight is dropped.
    EXPECT_EQ(filterShifts({ana, late, next}, {.to = day}).size(), 2);
}

TEST(DrawerLogRules, LabelsCountsAndCards) {
    struct Label {
        const char* type;
        const char* label;
    };
    // Types without a label of their own still get readable text: underscores turn into spaces and
    // the letter case is kept, so "drawer_jam_x" becomes "drawer jam x".
    for (const Label& l : std::vector<Label>{{"sale_trigger", "Sale Trigger Open"},
                                             {"manual_open", "Manual Open"},
                                             {"no_sale_open", "No Sale Open"},
                                             {"test_open", "Test Open"},
                                             {"forced_open", "Forced Open"},
                                             {"permission_denied", "Permission Denied"},
                                             {"drawer_jam_x", "drawer jam x"},
                                             {"", ""}}) {
        EXPECT_EQ(drawerActionLabel(QString::fromLatin1(l.type)), QString::fromLatin1(l.label));
    }
    // Stops the test on a wrong size, so first() below is never called on an empty list.
    ASSERT_EQ(drawerActionChoices().size(), 6);
    EXPECT_EQ(drawerActionChoices().first().value, QString());

    // Counts may arrive as numbers or as text. Fractions are cut, not rounded, so 2.9 gives 2;
    // text that isn't a number, a null value and a missing key all give 0.
    const QVariantMap summary{
        {"a", 3}, {"b", 2.9}, {"c", QStringLiteral("7")}, {"d", QStringLiteral("x")}, {"e", QVariant()}};
    EXPECT_EQ(summaryCount(summary, "a"), 3);
    EXPECT_EQ(summaryCount(summary, "b"), 2);
    EXPECT_EQ(summaryCount(summary, "c"), 7);
    EXPECT_EQ(summaryCount(summary, "d"), 0);
    EXPECT_EQ(summaryCount(summary, "e"), 0);
    EXPECT_EQ(summaryCount(summary, "missing"), 0);

    const QDateTime at(QDate(2026, 3, 2), QTime(9, 30));
    const DrawerLogCard failed = drawerLogCard({{"action_type", "test_open"},
                                                {"status", "failed"},
                                                {"cashier_name", "Ana"},
                                                {"terminal_id", "T-1"},
                                                {"reason", "Drawer test"},
                                                {"opened_at", iso(at)}});
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.title, QStringLiteral("Test Open"));
    EXPECT_EQ(failed.subtitle, QStringLiteral("Ana • T-1\nDrawer test"));
    EXPECT_EQ(failed.trailing, QStringLiteral("Mar 02, 2026\n09:30 AM"));
    // Shows the fallbacks: no cashier gives "System", no terminal gives "-", and without a reason
    // the subtitle has no second line. The opening time is unreadable, so the trailing text shows
    // the status in capitals instead of a date.
    const DrawerLogCard bare = drawerLogCard({{"status", "success"}, {"opened_at", "later"}});
    EXPECT_TRUE(bare.success);
    EXPECT_EQ(bare.subtitle, QStringLiteral("System • -"));
    EXPECT_EQ(bare.trailing, QStringLiteral("SUCCESS"));
}
