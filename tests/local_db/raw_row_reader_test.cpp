/*
 * Compares RawRowReader with the Qt SQL driver on the same database, taking the driver's answer as
 * the expected one. One test covers reading cells of each storage kind, the other covers binding
 * values, row order and failing statements. Both get the driver's side from a helper that runs the
 * same SQL with the same arguments.
 */
#include "local_db/raw_row_reader.h"

#include <gtest/gtest.h>
#include <QSqlQuery>

#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

struct RawReaderCase {
    const char* name;
    const char* sql;  // one value, "x"
    RawRowReader::Kind kind;
};

// The value the Qt driver gives for the single cell of `sql`.
QVariant rawReaderDriverValue(AppDatabase& db, const QString& sql, const QVariantList& args) {
    // Arguments are bound by position, and next() has to come before value() because a new result
    // stands before its first row.
    QSqlQuery q(db.instance().connection());
    q.prepare(sql);
    for (int i = 0; i < args.size(); ++i) q.bindValue(i, args.at(i));
    q.exec();
    q.next();
    return q.value(0);
}

}  // namespace

// Every kind of stored cell reads back as the driver reads it: same type,
// same text (a missing value a null text), whatever the characters.
TEST(RawRowReader, CellsReadAsTheDriverReadsThem) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    using K = RawRowReader::Kind;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would show up as a changed last digit. The byte FF never occurs in valid UTF-8, so that case
    // compares how both sides decode broken text.
    const RawReaderCase cases[] = {
        {"integer", "SELECT 42 AS x", K::integer},
        {"large integer", "SELECT 9007199254740993 AS x", K::integer},
        {"real", "SELECT 0.1 + 0.2 AS x", K::real},
        {"null", "SELECT NULL AS x", K::null},
        {"ascii", "SELECT 'SI-000123' AS x", K::text},
        {"empty", "SELECT '' AS x", K::text},
        {"latin", "SELECT 'Ñora Peña' AS x", K::text},
        {"astral", "SELECT 'Tinda 🛒 ng Bayan' AS x", K::text},
        {"bad utf-8", "SELECT CAST(X'41FF42' AS TEXT) AS x", K::text},
        {"blob", "SELECT X'00FF10' AS x", K::blob},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        RawRowReader q(db, sql);
        ASSERT_TRUE(q.next()) << c.name;
        EXPECT_EQ(q.kind(0), c.kind) << c.name;
        const QVariant expected = rawReaderDriverValue(db, sql, {});
        const QVariant got = q.value(0);
        EXPECT_EQ(got.typeId(), expected.typeId()) << c.name;
        EXPECT_EQ(got.isNull(), expected.isNull()) << c.name;
        EXPECT_EQ(got, expected) << c.name;
        // A null and an empty QString compare as equal, so the null state needs its own check.
        if (c.kind == K::text) EXPECT_EQ(got.toString().isNull(), expected.toString().isNull()) << c.name;
        EXPECT_FALSE(q.next()) << c.name;
    }
    RawRowReader numbers(db, QStringLiteral("SELECT 7, 2.5"));
    ASSERT_TRUE(numbers.next());
    EXPECT_EQ(numbers.integer(0), 7);
    // An integer cell can also be read as a real: 7 gives 7.0.
    EXPECT_EQ(numbers.real(0), 7.0);
    EXPECT_EQ(numbers.real(1), 2.5);
    RawRowReader text(db, QStringLiteral("SELECT 'Ñ'"));
    ASSERT_TRUE(text.next());
    // text() gives the UTF-8 bytes, so one letter comes back as two.
    EXPECT_EQ(text.text(0), QByteArrayView("\xC3\x91"));
}

// Bound values reach the statement as the driver binds them, rows come in
// order, and a statement that fails throws the database error.
TEST(RawRowReader, BindsLikeTheDriverStreamsRowsAndFailsLoudly) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    // typeof shows the storage class and quote the value, so 12 reads as "integer:12". Two
    // placeholders mean each value is bound twice.
    const QString sql = QStringLiteral("SELECT typeof(?) || ':' || quote(?)");
    for (const QVariant& v : {QVariant(QStringLiteral("Ñ-1")), QVariant(12), QVariant(qlonglong(1) << 40),
                              QVariant(2.75), QVariant(true), QVariant(), QVariant(QMetaType::fromType<QString>()),
                              QVariant(QByteArray("\x01\x02", 2))}) {
        RawRowReader q(db, sql, {v, v});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0), rawReaderDriverValue(db, sql, {v, v})) << v.typeName();
    }
    RawRowReader rows(db, QStringLiteral("SELECT value FROM json_each('[3,1,2]')"));
    QList<qint64> seen;
    while (rows.next()) seen << rows.integer(0);
    // The array is unsorted on purpose, so any reordering would be noticed.
    EXPECT_EQ(seen, (QList<qint64>{3, 1, 2}));
    // No next() is called, so the error has to come from the constructor.
    EXPECT_THROW(RawRowReader(db, QStringLiteral("SELECT * FROM no_such_table")), AppError);
}
