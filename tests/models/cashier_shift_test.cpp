/*
 * Pins down how a cashier shift is rebuilt from a loosely typed row, how it measures its own
 * length and what a copy changes. Numbers and counts are read leniently and fall back to 0,
 * whereas the optional closing time and notes must be text or fromMap throws.
 */
#include <gtest/gtest.h>

#include "models/cashier_shift.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"

using namespace qpos;

TEST(CashierShiftTest, NumbersAndCountsReadByTheirRules) {
    struct Case {
        QVariant value;
        double asNumber;
        int asCount;
    };
    // Numeric values are cut toward zero for a count, so -3.9 gives -3. Text must be a whole
    // integer once trimmed, so "12.5" and "1e2" count as 0 although they read as 12.5 and 100.
    const QList<Case> cases = {
        {QVariant(12.7), 12.7, 12},     {QVariant(-3.9), -3.9, -3}, {QVariant("12.5"), 12.5, 0},
        {QVariant(" 42 "), 42, 42},     {QVariant("abc"), 0, 0},    {QVariant(), 0, 0},
        {QVariant(qlonglong(7)), 7, 7}, {QVariant("1e2"), 100, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(CashierShift::toDouble(c.value), c.asNumber) << c.value.toString().toStdString();
        EXPECT_EQ(CashierShift::toInt(c.value), c.asCount) << c.value.toString().toStdString();
    }
    const auto s = CashierShift::fromMap({{"transaction_count", "12.5"}, {"opening_cash", " 1000 "}});
    EXPECT_EQ(s.transactionCount, 0);
    EXPECT_EQ(s.openingCash, 1000);
    EXPECT_EQ(s.status, "open");
    EXPECT_EQ(s.syncStatus, "pending");
    EXPECT_FALSE(s.closingCash.has_value());
    EXPECT_FALSE(s.expectedHours.has_value());
}

TEST(CashierShiftTest, MapRoundTripsAndRefusesNonTextTimesAndNotes) {
    CashierShift s;
    s.id = "s1";
    s.openedAt = "2026-03-02T08:00:00.000";
    s.closedAt = "2026-03-02T16:30:00.000";
    s.closingCash = 1265;
    s.closingNotes = "ok";
    s.expectedHours = 8;
    s.status = "closed";
    const QVariantMap map = s.toMap();
    EXPECT_EQ(map.size(), 23);
    EXPECT_EQ(CashierShift::fromMap(map), s);
    EXPECT_EQ(s.durationSeconds(), 8 * 3600 + 30 * 60);
    EXPECT_FALSE(s.isOpen());

    // Each key is spoiled alone in an otherwise valid map, so the throw can only come from that
    // key.
    for (const char* key : {"closed_at", "opening_notes", "closing_notes"}) {
        QVariantMap bad = map;
        bad.insert(key, 5);
        EXPECT_THROW(CashierShift::fromMap(bad), AppError) << key;
    }
    // An opening time that cannot be parsed yields 0 seconds rather than an error.
    CashierShift unparsable;
    unparsable.openedAt = "yesterday";
    EXPECT_EQ(unparsable.durationSeconds(), 0);

    const CashierShift copy = s.copyWith(3, 50, 30, 250, 1270, 100, "2026-03-02T17:00:00.000");
    EXPECT_EQ(copy.transactionCount, 3);
    EXPECT_EQ(copy.expectedCash, 1270);
    EXPECT_EQ(copy.updatedAt, "2026-03-02T17:00:00.000");
    EXPECT_EQ(copy.closingNotes, s.closingNotes);
}
