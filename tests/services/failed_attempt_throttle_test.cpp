/*
 * Checks that failed attempts are counted and locked through a database row, so a new throttle
 * object carries on where an earlier one stopped. The tests move a shared time by hand and compare
 * the remaining seconds with the times stored in the row. They also cover stored lock ends that
 * are too far off or unreadable, separate keys, and a table without the needed columns.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "local_db/app_database.h"
#include "services/failed_attempt_throttle.h"
#include "support/temp_app_data.h"
#include "utils/iso_time.h"

using namespace qpos;

namespace {

struct ThrottleTest : ::testing::Test {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    QDateTime now = QDateTime::fromString("2025-05-01T09:00:00", Qt::ISODate);
    // The lambda reads now at each call, so changing that field moves time for every throttle
    // already built on this clock.
    NowFn clock = [this] { return now; };

    // A missing row gives an empty map, because value(0) on an empty list returns a default.
    QVariantMap row(const QString& key = QStringLiteral("sign_in")) {
        return db.query("failed_attempt_throttles", {}, "id = ?", {key}).value(0);
    }
};

}  // namespace

TEST_F(ThrottleTest, TheCountAndTheLockOutliveTheObject) {
    {
        // Four failures stay one short of the lock. The inner scope then destroys the object, so
        // the count of 4 seen below can only come from storage.
        FailedAttemptThrottle first(db, FailedAttemptThrottle::kSignInKey, clock);
        for (int i = 0; i < 4; ++i) first.recordFailure();
        EXPECT_FALSE(first.isLocked());
    }
    FailedAttemptThrottle second(db, FailedAttemptThrottle::kSignInKey, clock);
    EXPECT_EQ(second.failures(), 4);
    now = now.addSecs(5);
    second.recordFailure();
    EXPECT_TRUE(second.isLocked());
    EXPECT_EQ(second.lockMessage(), "Too many failed attempts. Try again in 30 seconds.");

    // The row holds the times that decide the lock.
    const QVariantMap r = row();
    // The fifth failure came at 09:00:05, and 30 seconds on from it gives 09:00:35. The lock runs
    // from the last failure, not the first.
    EXPECT_EQ(r.value("failure_count").toInt(), 5);
    EXPECT_EQ(r.value("first_failure_at").toString(), "2025-05-01T09:00:00.000");
    EXPECT_EQ(r.value("last_failure_at").toString(), "2025-05-01T09:00:05.000");
    EXPECT_EQ(r.value("locked_until").toString(), "2025-05-01T09:00:35.000");

    FailedAttemptThrottle third(db, FailedAttemptThrottle::kSignInKey, clock);
    // At 09:00:17 there are 18 seconds left. 18 seconds later the time equals locked_until
    // exactly, and that already counts as unlocked.
    now = now.addSecs(12);
    EXPECT_EQ(third.secondsRemaining(), 18);
    now = now.addSecs(18);
    EXPECT_FALSE(third.isLocked());
    third.recordFailure();  // a lock that ran out starts a fresh count
    EXPECT_EQ(third.failures(), 1);
    third.recordSuccess();
    EXPECT_EQ(FailedAttemptThrottle(db, FailedAttemptThrottle::kSignInKey, clock).failures(), 0);
}

TEST_F(ThrottleTest, AStoredLockNeverOutlastsOneLockPeriod) {
    FailedAttemptThrottle throttle(db, FailedAttemptThrottle::kSignInKey, clock);
    for (int i = 0; i < 5; ++i) throttle.recordFailure();
    // The clock is set back a day (or the row names a far end).
    now = now.addDays(-1);
    // The row's lock end is now a day and 30 seconds ahead, yet the answer is cut to 30. The
    // shortened lock must then run down from this moment, or the check 31 seconds later would
    // still find it locked.
    EXPECT_EQ(throttle.secondsRemaining(), 30);
    now = now.addSecs(31);
    EXPECT_FALSE(throttle.isLocked());
    // The row is changed behind a live object, which has to read it again to notice. An end that
    // is no valid time counts as no lock.
    db.execute("UPDATE failed_attempt_throttles SET locked_until = '9999-12-31T23:59:59.000'");
    EXPECT_EQ(throttle.secondsRemaining(), 30);
    now = now.addSecs(30);
    EXPECT_FALSE(throttle.isLocked());
    db.execute("UPDATE failed_attempt_throttles SET locked_until = 'garbage'");
    EXPECT_FALSE(throttle.isLocked());
}

TEST_F(ThrottleTest, KeysAreSeparateAndAnUnusableTableFallsBackToMemory) {
    FailedAttemptThrottle signIn(db, FailedAttemptThrottle::kSignInKey, clock);
    FailedAttemptThrottle other(db, QStringLiteral("approval"), clock);
    for (int i = 0; i < 5; ++i) signIn.recordFailure();
    EXPECT_TRUE(signIn.isLocked());
    EXPECT_FALSE(other.isLocked());

    // A table that cannot be written: the throttle still counts for this run.
    db.execute("DROP TABLE failed_attempt_throttles");
    // The new table has the id column but none for counts or times, so the five failures below can
    // only add up in memory.
    db.execute("CREATE TABLE failed_attempt_throttles (id TEXT PRIMARY KEY)");
    FailedAttemptThrottle broken(db, QStringLiteral("broken"), clock);
    for (int i = 0; i < 5; ++i) broken.recordFailure();
    EXPECT_TRUE(broken.isLocked());
}
