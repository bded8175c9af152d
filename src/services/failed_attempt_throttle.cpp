/*
 * Counts failed attempts and sets a lock once the limit is reached, kept in a database row or,
 * without a database, in memory only. Public calls read through current, which also corrects a
 * lock end too far ahead, and changes go through store. The copy in memory stands in whenever the
 * database fails. Nothing here refuses an attempt: the caller has to ask secondsRemaining first
 * and report the outcome afterwards.
 */
#include "services/failed_attempt_throttle.h"

#include <QDebug>
#include <exception>

#include "local_db/app_database.h"
#include "utils/app_error.h"
#include "utils/iso_time.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

const QString kTable = QStringLiteral("failed_attempt_throttles");

QVariant timeValue(const QDateTime& t) { return t.isValid() ? QVariant(isoTimestamp(t)) : QVariant(QString()); }

QDateTime readTime(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    return parseTimestamp(v.toString());
}

}  // namespace

FailedAttemptThrottle::FailedAttemptThrottle(NowFn now, int maxFailures, int lockSeconds)
    : now_(std::move(now)), maxFailures_(maxFailures), lockSeconds_(lockSeconds) {
    if (!now_) now_ = systemNow;
}

// The key names the row, so throttles with the same key and database share one count, also after a
// restart.
FailedAttemptThrottle::FailedAttemptThrottle(AppDatabase& db, QString key, NowFn now, int maxFailures, int lockSeconds)
    : db_(&db), key_(std::move(key)), now_(std::move(now)), maxFailures_(maxFailures), lockSeconds_(lockSeconds) {
    if (!now_) now_ = systemNow;
}

// The stored state, with a lock end beyond the longest lock from now (the
// clock was set back, or the row was edited) pulled back to that longest lock.
FailedAttemptThrottle::State FailedAttemptThrottle::current() const {
    State s = read();
    const QDateTime latest = now_().addSecs(lockSeconds_);
    if (s.lockedUntil.isValid() && s.lockedUntil > latest) {
        s.lockedUntil = latest;
        // Saved at once, because the limit moves with the clock: left unsaved, the lock end would
        // slide forward on every call and never arrive.
        store(s);
    }
    return s;
}

FailedAttemptThrottle::State FailedAttemptThrottle::read() const {
    // After a failed save the row is older than memory, so it is not read until a save succeeds.
    if (!db_ || unsaved_) return memory_;
    try {
        db_->ensureSignInGuardSchema();
        const auto rows = db_->query(kTable, {}, QStringLiteral("id = ?"), {key_}, {}, 1);
        State s;
        if (!rows.isEmpty()) {
            const QVariantMap& r = rows.first();
            // A negative stored count would allow extra attempts, so it is taken as 0.
            s.failures = qMax(0, r.value(QStringLiteral("failure_count")).toInt());
            s.firstFailureAt = readTime(r.value(QStringLiteral("first_failure_at")));
            s.lastFailureAt = readTime(r.value(QStringLiteral("last_failure_at")));
            s.lockedUntil = readTime(r.value(QStringLiteral("locked_until")));
        }
        memory_ = s;
        return s;
    } catch (const std::exception& e) {
        qCDebug(lcAuth).noquote() << "Sign-in throttle could not be read: " + errorText(e);
        // Returns the last known state, not an empty one, so a read error doesn't lift a lock this
        // object knows of.
        return memory_;
    }
}

void FailedAttemptThrottle::store(const State& s) const {
    // Set before the write, so the state counts even when the write fails.
    memory_ = s;
    if (!db_) return;
    try {
        db_->ensureSignInGuardSchema();
        db_->execute(QStringLiteral("INSERT INTO failed_attempt_throttles "
                                    "(id, failure_count, first_failure_at, last_failure_at, locked_until, updated_at) "
                                    "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
                                    "failure_count = excluded.failure_count, "
                                    "first_failure_at = excluded.first_failure_at, "
                                    "last_failure_at = excluded.last_failure_at, "
                                    "locked_until = excluded.locked_until, updated_at = excluded.updated_at"),
                     {key_, s.failures, timeValue(s.firstFailureAt), timeValue(s.lastFailureAt),
                      timeValue(s.lockedUntil), isoTimestamp(now_())});
        unsaved_ = false;
    } catch (const std::exception& e) {
        unsaved_ = true;
        qCDebug(lcAuth).noquote() << "Sign-in throttle could not be saved: " + errorText(e);
    }
}

int FailedAttemptThrottle::secondsRemaining() const {
    const State s = current();
    if (!s.lockedUntil.isValid()) return 0;
    const qint64 ms = now_().msecsTo(s.lockedUntil);
    // Rounded up: 1 ms left gives 1 and 1001 ms give 2, so 0 means that no lock is running.
    return ms > 0 ? static_cast<int>((ms + 999) / 1000) : 0;
}

void FailedAttemptThrottle::recordFailure() {
    State s = current();
    const QDateTime now = now_();
    // A lock that has run out starts a fresh count.
    if (s.lockedUntil.isValid() && now.msecsTo(s.lockedUntil) <= 0) s = State{};
    if (s.failures == 0) s.firstFailureAt = now;
    ++s.failures;
    s.lastFailureAt = now;
    // A failure during a lock is counted too and moves its end to a full lock time from now.
    if (s.failures >= maxFailures_) s.lockedUntil = now.addSecs(lockSeconds_);
    store(s);
}

// Overwrites the row with zeros, which ends a running lock as well.
void FailedAttemptThrottle::recordSuccess() { store(State{}); }

// After a lock has run out this still gives the old count, until the next failure starts afresh.
int FailedAttemptThrottle::failures() const { return current().failures; }

// Without a running lock this reads "0 seconds", so it is meant for use while secondsRemaining is
// above 0.
QString FailedAttemptThrottle::lockMessage() const {
    return QStringLiteral("Too many failed attempts. Try again in %1 seconds.").arg(secondsRemaining());
}

}  // namespace qpos
