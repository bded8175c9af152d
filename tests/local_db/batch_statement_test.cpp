/*
 * Checks that BatchStatement stores the same data whether a row is bound as it runs or prepared
 * earlier as a BoundRow. Each sample value goes into one table three times, tagged by the path it
 * took. SQLite's own typeof and quote then describe what was stored, so a change of storage class
 * fails the comparison just as a change of content does.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "local_db/sql_runner.h"
#include "support/temp_app_data.h"

namespace qpos {
namespace {

// A row bound ahead stores what binding its values stores, value for value
// with each value's storage class, and reads back as values that bind so.
TEST(BatchStatementTest, ARowBoundAheadStoresWhatItsValuesStore) {
    // Close neighbours sit side by side: an invalid variant, a null string and an empty one. The
    // three-byte blob is given its length, since its zero byte would otherwise end it after the a.
    const QVariantList values = {QVariant(),
                                 QVariant(QString()),
                                 QString(""),
                                 QStringLiteral("Señora \u2615 \U0001F600"),
                                 QString(QChar(0xD800)) + QStringLiteral("x"),
                                 QByteArray("a\0b", 3),
                                 QByteArray(""),
                                 true,
                                 -7,
                                 4000000000u,
                                 std::numeric_limits<qlonglong>::max(),
                                 0.1,
                                 QDate(2025, 1, 2)};
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    db.execute(QStringLiteral("CREATE TABLE bound (way TEXT, at INTEGER, v)"));
    QSqlDatabase& connection = db.instance().connection();
    BatchStatement insert(connection, QStringLiteral("INSERT INTO bound (way, at, v) VALUES (?, ?, ?)"));
    for (qsizetype i = 0; i < values.size(); ++i) {
        insert.run({QStringLiteral("values"), i, values.at(i)});
        const BoundRow ahead({QStringLiteral("ahead"), i, values.at(i)});
        const BoundRow* rows[] = {&ahead};
        insert.runRows(rows, 1);
        // values() feeds a second BoundRow here, so anything lost on reading a row back shows up
        // under this tag.
        const BoundRow back(BoundRow({QStringLiteral("back"), i, values.at(i)}).values());
        const BoundRow* backRows[] = {&back};
        insert.runRows(backRows, 1);
    }
    const auto stored = [&](const char* way) {
        QStringList out;
        for (const QVariantMap& row :
             db.rawQuery(QStringLiteral("SELECT typeof(v) || ':' || quote(v) AS r FROM bound WHERE way = ? ORDER BY at"),
                         {QString::fromLatin1(way)}))
            out << row.value(QStringLiteral("r")).toString();
        return out;
    };
    const QStringList expected = stored("values");
    // Without this check, two empty lists would compare equal and prove nothing.
    ASSERT_EQ(expected.size(), values.size());
    EXPECT_EQ(stored("ahead"), expected);
    EXPECT_EQ(stored("back"), expected);
    EXPECT_EQ(expected.first(), QStringLiteral("null:NULL"));
}

}  // namespace
}  // namespace qpos
