/*
 * Fills a row store with values of many types and reads each cell back, checking that type, null
 * state and value survive. The same list goes in as a full row and as an overlong row, with a
 * short row between them. It ends by clearing the store and filling it again.
 */
#include "services/report_row_store.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <cmath>
#include <limits>

using namespace qpos;

// Every value reads back as appended: its type, its text (empty apart from
// null), numbers to the bit; repeated texts, short rows and stray cells.
TEST(ReportRowStore, CellsReadBackAsAppended) {
    // The integer is -(2^53 + 1), which no double can hold: a detour through double would return
    // ...992 instead of ...993. The last entry is a null that still has the type double.
    const QList<QVariant> values = {
        QVariant(),
        QStringLiteral("SI-0000001"),
        QString(QLatin1String("")),
        QVariant(QString()),
        QStringLiteral("Ñora 😀, \"quoted\"\nline"),
        QVariant(100.25),
        QVariant(-0.0),
        QVariant(std::numeric_limits<double>::quiet_NaN()),
        QVariant(0.1 + 0.2),
        QVariant::fromValue<qint64>(-9'007'199'254'740'993LL),
        QVariant(7),
        QVariant(true),
        QVariant(QByteArray("\x00\x01", 2)),
        QVariant(QMetaType::fromType<double>()),
    };
    ReportRowStore store;
    store.reserve(3, values.size());
    store.append(values);
    store.append({QStringLiteral("SI-0000001"), QStringLiteral("Yes")});  // short: the rest empty
    QVariantList stray = values;
    stray << QStringLiteral("dropped");
    store.append(stray);
    ASSERT_EQ(store.size(), 3);
    ASSERT_EQ(store.columnCount(), values.size());
    for (qsizetype row : {0, 2})
        for (qsizetype c = 0; c < values.size(); ++c) {
            const QVariant got = store.cell(row, c), want = values.at(c);
            EXPECT_EQ(got.typeId(), want.typeId()) << row << "," << c;
            EXPECT_EQ(got.isNull(), want.isNull()) << row << "," << c;
            // Plain equality is not enough for doubles: NaN differs from itself, and -0.0 equals
            // 0.0, so the sign bit is compared as well.
            if (want.typeId() == QMetaType::Double && !want.isNull()) {
                const double a = got.toDouble(), b = want.toDouble();
                EXPECT_TRUE(std::isnan(b) ? std::isnan(a) : std::signbit(a) == std::signbit(b) && a == b) << c;
            } else {
                EXPECT_EQ(got, want) << row << "," << c;
            }
        }
    EXPECT_EQ(store.row(1).mid(0, 2), (QVariantList{QStringLiteral("SI-0000001"), QStringLiteral("Yes")}));
    EXPECT_FALSE(store.cell(1, 2).isValid());
    // Indexes just past the last row or column give an invalid QVariant.
    EXPECT_FALSE(store.cell(3, 0).isValid());
    EXPECT_FALSE(store.cell(0, values.size()).isValid());

    store.clear();
    EXPECT_EQ(store.size(), 0);
    store.append({QStringLiteral("again")});
    EXPECT_EQ(store.cell(0, 0), QVariant(QStringLiteral("again")));
}
