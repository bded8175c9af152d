#include <gtest/gtest.h>
#include <QSqlQuery>

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "local_db/raw_row_reader.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

const QString kKeptInsert = QStringLiteral("INSERT INTO kept_probe (id, label) VALUES (?, ?)");

void makeKeptProbeTable(AppDatabase& db) {
    db.execute(QStringLiteral("CREATE TABLE kept_probe (id TEXT PRIMARY KEY, label TEXT NOT NULL)"));
}

}  // namespace

// One statement per text for the connection's life; a refused row rolls back
// with its transaction and leaves the statement ready; a change of the table
// is seen by the statement kept before it.
TEST(KeptStatement, IsPreparedOnceAndSurvivesRefusalsAndSchemaChanges) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    makeKeptProbeTable(db);
    BatchStatement& first = db.keptStatement(kKeptInsert);
    EXPECT_EQ(&first, &db.keptStatement(kKeptInsert));

    db.transaction([&] { db.keptStatement(kKeptInsert).run({QStringLiteral("a"), QStringLiteral("one")}); });
    EXPECT_EQ(db.keptStatement(kKeptInsert).changes(), 1);
    EXPECT_THROW(db.transaction([&] {
        db.keptStatement(kKeptInsert).run({QStringLiteral("b"), QStringLiteral("two")});
        db.keptStatement(kKeptInsert).run({QStringLiteral("a"), QStringLiteral("again")});  // taken id
    }),
                 AppError);
    EXPECT_EQ(db.rawQuery(QStringLiteral("SELECT id FROM kept_probe")).size(), 1);  // "b" went with it

    db.execute(QStringLiteral("ALTER TABLE kept_probe ADD COLUMN note TEXT DEFAULT 'n'"));
    db.keptStatement(kKeptInsert).run({QStringLiteral("c"), QStringLiteral("three")});
    const auto rows = db.keptRows(QStringLiteral("SELECT * FROM kept_probe WHERE id = ?"), {QStringLiteral("c")});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(QStringLiteral("note")).toString(), QStringLiteral("n"));
    EXPECT_EQ(rows.first().value(QStringLiteral("label")).toString(), QStringLiteral("three"));
}

// keptRows gives what rawQuery gives: the same keys and values, row by row,
// again on its second run and after the table gains a column.
TEST(KeptStatement, KeptRowsReadAsRawQueryReads) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    makeKeptProbeTable(db);
    db.execute(QStringLiteral("INSERT INTO kept_probe VALUES ('a', 'one'), ('b', 'two'), ('c', 'three')"));
    const QString sql = QStringLiteral(
        "SELECT id, label, length(label) AS n, 0.5 AS half, NULL AS absent, \"label\" FROM kept_probe "
        "WHERE id <> ? ORDER BY id");
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(db.keptRows(sql, {QStringLiteral("b")}), db.rawQuery(sql, {QStringLiteral("b")})) << run;
    const QString all = QStringLiteral("SELECT * FROM kept_probe ORDER BY id");
    EXPECT_EQ(db.keptRows(all), db.rawQuery(all));
    db.execute(QStringLiteral("ALTER TABLE kept_probe ADD COLUMN extra INTEGER DEFAULT 7"));
    EXPECT_EQ(db.keptRows(all), db.rawQuery(all));
    EXPECT_EQ(db.keptRows(all).first().value(QStringLiteral("extra")).toInt(), 7);
}

// Two readers of the same text at once each read their own rows; a reader
// stopped early leaves nothing behind for the next.
TEST(KeptStatement, ReadersOfOneTextRunSideBySide) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    makeKeptProbeTable(db);
    db.execute(QStringLiteral("INSERT INTO kept_probe VALUES ('a', 'one'), ('b', 'two')"));
    const QString sql = QStringLiteral("SELECT label FROM kept_probe WHERE id = ?");
    {
        RawRowReader outer(db, sql, {QStringLiteral("a")});
        ASSERT_TRUE(outer.next());
        RawRowReader inner(db, sql, {QStringLiteral("b")});
        ASSERT_TRUE(inner.next());
        EXPECT_EQ(QString::fromUtf8(outer.text(0)), QStringLiteral("one"));
        EXPECT_EQ(QString::fromUtf8(inner.text(0)), QStringLiteral("two"));
    }
    {
        RawRowReader stopped(db, QStringLiteral("SELECT label FROM kept_probe ORDER BY id"));
        ASSERT_TRUE(stopped.next());
    }
    RawRowReader again(db, QStringLiteral("SELECT label FROM kept_probe ORDER BY id"));
    ASSERT_TRUE(again.next());
    EXPECT_EQ(QString::fromUtf8(again.text(0)), QStringLiteral("one"));
    ASSERT_TRUE(again.next());
    EXPECT_EQ(QString::fromUtf8(again.text(0)), QStringLiteral("two"));
    EXPECT_FALSE(again.next());
}
