#include <gtest/gtest.h>

#include <utility>

#include "local_db/app_database.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

qint64 readTransactionProbes(AppDatabase& db) {
    return db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM app_metadata WHERE key LIKE 'read.probe.%'"))
        .first()
        .value(QStringLiteral("n"))
        .toLongLong();
}

void addReadTransactionProbe(AppDatabase& db, const QString& name) {
    db.execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES (?, 'x')"),
               {QStringLiteral("read.probe.") + name});
}

}  // namespace

// Every read inside sees the one moment its first read saw, while another
// connection commits; once it has ended, the commit is seen.
TEST(AppDatabaseReadTransaction, EveryReadSeesOneMomentWhileAnotherConnectionWrites) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    AppDatabase writer(db.databasePath());
    writer.openForWorker();
    addReadTransactionProbe(writer, QStringLiteral("1"));

    const auto [first, again] = db.readTransaction([&] {
        const qint64 before = readTransactionProbes(db);
        addReadTransactionProbe(writer, QStringLiteral("2"));
        return std::pair{before, readTransactionProbes(db)};
    });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(again, 1);
    EXPECT_EQ(readTransactionProbes(db), 2);
    // Without one, each read sees the latest commit.
    addReadTransactionProbe(writer, QStringLiteral("3"));
    EXPECT_EQ(readTransactionProbes(db), 3);
    EXPECT_FALSE(db.inTransaction());
}

// Inside a write transaction, or another read transaction, it runs in that
// one: the own writes are seen and the outer commit still takes them.
TEST(AppDatabaseReadTransaction, InsideAnOpenTransactionRunsInIt) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    db.transaction([&] {
        addReadTransactionProbe(db, QStringLiteral("own"));
        EXPECT_EQ(db.readTransaction([&] { return readTransactionProbes(db); }), 1);
        addReadTransactionProbe(db, QStringLiteral("after"));
    });
    EXPECT_EQ(readTransactionProbes(db), 2);

    AppDatabase writer(db.databasePath());
    writer.openForWorker();
    const qint64 inner = db.readTransaction([&] {
        readTransactionProbes(db);
        addReadTransactionProbe(writer, QStringLiteral("late"));
        return db.readTransaction([&] { return readTransactionProbes(db); });
    });
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(readTransactionProbes(db), 3);
}

// A failure inside ends the read transaction and reaches the caller; the
// connection is left with nothing open, so a write transaction follows.
TEST(AppDatabaseReadTransaction, AFailureEndsItAndIsRethrown) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    AppDatabase writer(db.databasePath());
    writer.openForWorker();
    EXPECT_THROW(db.readTransaction([&]() -> qint64 {
        readTransactionProbes(db);
        throw AppError::plain(QStringLiteral("stopped"));
    }),
                 AppError);
    addReadTransactionProbe(writer, QStringLiteral("1"));
    EXPECT_EQ(readTransactionProbes(db), 1);
    db.transaction([&] { addReadTransactionProbe(db, QStringLiteral("2")); });
    EXPECT_EQ(readTransactionProbes(writer), 2);
}
