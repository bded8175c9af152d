/*
 * Checks the X and Z reading records against the real table layout, then their number parsing and
 * map round trips. Column lists are compared with those of a freshly created table, so a schema
 * change that the records do not follow fails here. Reading a row never fails on odd values: they
 * fall back to 0, to text or to a default.
 */
#include <gtest/gtest.h>

#include "models/x_reading.h"
#include "models/z_reading.h"
#include "support/temp_app_data.h"

using namespace qpos;

namespace {

// The stored column order with the named columns moved right after `after`.
QStringList moved(QStringList columns, const QStringList& names, const QString& after) {
    // The names must go before the position of `after` is looked up, because removing earlier
    // columns shifts it.
    for (const QString& n : names) columns.removeAll(n);
    // If `after` is not in the list, indexOf gives -1 and the names land at the front.
    qsizetype at = columns.indexOf(after) + 1;
    // Advancing the position keeps the names in the order given; a fixed position would reverse
    // them.
    for (const QString& n : names) columns.insert(at++, n);
    return columns;
}

TEST(ReadingRecordsTest, MapsHoldEveryColumnInTheDocumentedOrder) {
    const QStringList x = test::freshTableColumns(QStringLiteral("x_readings"));
    EXPECT_EQ(XReading::columns().size(), 57);
    // The record's order differs from the table's for the three drawer counts, so the expected
    // list is the table's with those moved.
    EXPECT_EQ(XReading::columns(),
              moved(x, {"drawer_open_count", "manual_drawer_open_count", "no_sale_drawer_open_count"},
                    QStringLiteral("shift_transactions")));

    QStringList z = test::freshTableColumns(QStringLiteral("z_readings"));
    // The Z record leaves out the two row timestamps, so they are removed before comparing. The X
    // comparison needs no such step.
    z.removeAll(QStringLiteral("created_at"));
    z.removeAll(QStringLiteral("updated_at"));
    EXPECT_EQ(ZReading::columns().size(), 57);
    EXPECT_EQ(ZReading::columns(),
              moved(z, {"drawer_open_count", "manual_drawer_open_count"}, QStringLiteral("no_sale_drawer_open_count")));
    EXPECT_EQ(XReading{}.toMap().keys().size(), 57);
    EXPECT_EQ(ZReading{}.toMap().keys().size(), 57);
}

TEST(ReadingRecordsTest, NumbersReadLeniently) {
    struct Case {
        QVariant value;
        double decimal;
        int integer;
    };
    // A real number is cut toward zero, so -3.9 gives -3. A text must itself be a whole number to
    // count as an integer: "12.5" gives 0, not 12, while " 42 " is trimmed and gives 42.
    const Case cases[] = {
        {QVariant(12.5), 12.5, 12},
        {QVariant(-3.9), -3.9, -3},
        {QVariant(7), 7, 7},
        {QVariant(QStringLiteral("12.5")), 12.5, 0},
        {QVariant(QStringLiteral(" 42 ")), 42, 42},
        {QVariant(QStringLiteral("abc")), 0, 0},
        {QVariant(), 0, 0},
        {QVariant(QStringLiteral("")), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(XReading::_decimal(c.value), c.decimal) << c.value.toString().toStdString();
        EXPECT_EQ(XReading::_integer(c.value), c.integer) << c.value.toString().toStdString();
        EXPECT_DOUBLE_EQ(ZReading::_decimal(c.value), c.decimal);
        EXPECT_EQ(ZReading::_integer(c.value), c.integer);
    }
}

TEST(ReadingRecordsTest, RowsReadBackAndOddValuesNeverFail) {
    XReading x;
    x.id = QStringLiteral("x1");
    x.xReadingNumber = QStringLiteral("XR-2026-000001");
    x.itemCount = 3.5;
    x.voidCount = 2;
    x.cashTotal = 10.25;
    EXPECT_EQ(XReading::fromMap(x.toMap()), x);

    // Unreadable numbers become 0, and a number in a text column becomes its text, so 123 reads as
    // "123".
    const XReading odd = XReading::fromMap({{"void_count", "many"}, {"cash_total", "n/a"}, {"tin", 123}});
    EXPECT_EQ(odd.voidCount, 0);
    EXPECT_EQ(odd.cashTotal, 0);
    EXPECT_EQ(odd.tin, QStringLiteral("123"));
    EXPECT_EQ(odd.branchName, QString(""));

    ZReading z;
    z.id = QStringLiteral("z1");
    // A negative amount must keep its sign through the round trip.
    z.shortOverAmount = -5;
    z.status = QStringLiteral("closed");
    EXPECT_EQ(ZReading::fromMap(z.toMap()), z);
    // An empty status is replaced just like a missing one, so a Z reading does not end up with a
    // blank status.
    EXPECT_EQ(ZReading::fromMap({{"status", ""}}).status, QStringLiteral("closed"));
    EXPECT_EQ(ZReading::fromMap({}).status, QStringLiteral("closed"));
}

}  // namespace
