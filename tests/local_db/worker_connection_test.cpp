/*
 * Checks that runOnWorkerConnection runs work on another thread with a separate AppDatabase for
 * the same file, then brings the result or the error back to the calling thread. Delivery goes
 * through the event loop and depends on a guard object, so the tests pump the loop to receive an
 * answer and destroy the guard to see it dropped.
 */
#include "local_db/worker_connection.h"

#include <gtest/gtest.h>
#include <QObject>
#include <QThread>
#include <memory>

#include "support/event_loop.h"
#include "support/temp_app_data.h"

using namespace qpos;

namespace {

// Returns an empty string when the probe row is absent. The first test waits for a non-empty
// answer, so a worker that could not see the row would make that wait fail.
QString storeNameOn(AppDatabase& db) {
    const auto rows = db.rawQuery(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'worker.probe'"));
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("value")).toString();
}

}  // namespace

// The work runs on a worker thread on a connection of its own, and what it
// read reaches the event loop's thread.
TEST(RunOnWorkerConnection, WorksOnAnotherThreadWithItsOwnConnection) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    // Written on the test's connection and read on the worker's, so the value has to travel
    // through the database file.
    db.execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES ('worker.probe', 'Aling Nena')"));
    QObject guard;
    // The thread and database pointers are recorded for comparison only and are not followed after
    // the work has ended.
    QThread* workedOn = nullptr;
    AppDatabase* workedWith = nullptr;
    QThread* answeredOn = nullptr;
    QString answer;
    QFuture<void> job = runOnWorkerConnection(
        &guard, QStringLiteral("probe read"), db.databasePath(),
        [&](AppDatabase& own) {
            workedOn = QThread::currentThread();
            workedWith = &own;
            return storeNameOn(own);
        },
        [&](QString read) {
            answeredOn = QThread::currentThread();
            answer = std::move(read);
        });
    // The answer arrives through this thread's event loop, which waitFor keeps running. Blocking
    // on the job alone would leave the answer undelivered.
    ASSERT_TRUE(test::waitFor([&] { return !answer.isEmpty(); }));
    job.waitForFinished();
    EXPECT_EQ(answer, QStringLiteral("Aling Nena"));
    EXPECT_NE(workedOn, QThread::currentThread());
    EXPECT_NE(workedWith, &db);
    EXPECT_EQ(answeredOn, QThread::currentThread());
}

// A guard destroyed while the work runs drops the answer and the failure alike.
TEST(RunOnWorkerConnection, DropsTheResultOnceTheGuardIsGone) {
    test::FreshDatabase fresh;
    bool delivered = false;
    bool failed = false;
    // One round returns a value and the other throws, so both the result callback and the error
    // callback are put to the test.
    for (const bool throws : {false, true}) {
        auto guard = std::make_unique<QObject>();
        QFuture<void> job = runOnWorkerConnection(
            guard.get(), QStringLiteral("late read"), fresh.db().databasePath(),
            [throws](AppDatabase& own) {
                if (throws) throw AppError::state(QStringLiteral("Gone."));
                return storeNameOn(own);
            },
            [&](const QString&) { delivered = true; }, [&](const AppError&) { failed = true; });
        job.waitForFinished();  // the answer is queued now
        // The order matters: the delivery is already queued but has not run, the guard then goes,
        // and only afterwards is the queue drained. A delivery not tied to the guard would set one
        // of the flags.
        guard.reset();
        test::drainQueuedCalls();
    }
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(failed);
}

// The caller receives the AppError thrown on the worker as it was thrown; a
// database failure arrives as an AppError too.
TEST(RunOnWorkerConnection, CarriesTheErrorToTheCaller) {
    test::FreshDatabase fresh;
    QObject guard;
    std::optional<AppError> stated;
    bool done = false;
    // The work states int as its return type because a body that only throws would be deduced as
    // void, which does not fit a result callback taking an int.
    runOnWorkerConnection(
        &guard, QStringLiteral("full disk"), fresh.db().databasePath(),
        [](AppDatabase&) -> int { throw AppError::http(QStringLiteral("Backend refused."), 503); },
        [&](int) { done = true; }, [&](const AppError& e) { stated = e; });
    ASSERT_TRUE(test::waitFor([&] { return stated.has_value(); }));
    EXPECT_EQ(stated->message(), QStringLiteral("Backend refused."));
    EXPECT_EQ(stated->kind(), AppError::Kind::Http);
    EXPECT_EQ(stated->httpStatus(), 503);
    EXPECT_FALSE(done);

    std::optional<AppError> sqlFailure;
    // This work returns nothing, so its success callback takes no argument.
    runOnWorkerConnection(
        &guard, QStringLiteral("missing table"), fresh.db().databasePath(),
        [](AppDatabase& own) { own.rawQuery(QStringLiteral("SELECT * FROM no_such_table")); }, [&] { done = true; },
        [&](const AppError& e) { sqlFailure = e; });
    ASSERT_TRUE(test::waitFor([&] { return sqlFailure.has_value(); }));
    // The wording comes from the database layer, so the test asks only that there is some.
    EXPECT_FALSE(sqlFailure->message().isEmpty());
    EXPECT_FALSE(done);
}
