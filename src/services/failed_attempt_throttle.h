#pragma once

#include <QDateTime>
#include <QString>

#include "utils/service_support.h"

namespace qpos {

class AppDatabase;

// Throttles repeated failed sign-in or PIN attempts on this terminal: after
// maxFailures failures in a row, attempts are refused for lockSeconds.
//
// Built over the database, the count and its times (first and last failure,
// end of the lock) live in one failed_attempt_throttles row per key and are
// read back at every question, so closing and reopening the application does
// not lift a lock or forget the failures so far. A lock never lasts longer
// than lockSeconds from now, even when the clock was set back or the stored
// end lies further ahead. When the database cannot be read or written the
// throttle keeps counting in memory for this run.
class FailedAttemptThrottle {
public:
    static constexpr const char* kSignInKey = "sign_in";

    // In memory only (this run).
    explicit FailedAttemptThrottle(NowFn now = systemNow, int maxFailures = 5, int lockSeconds = 30);
    // Kept in the database under key.
    explicit FailedAttemptThrottle(AppDatabase& db, QString key = QString::fromLatin1(kSignInKey),
                                   NowFn now = systemNow, int maxFailures = 5, int lockSeconds = 30);

    bool isLocked() const { return secondsRemaining() > 0; }
    int secondsRemaining() const;
    void recordFailure();
    void recordSuccess();
    int failures() const;
    QString lockMessage() const;

private:
    struct State {
        int failures = 0;
        QDateTime firstFailureAt;
        QDateTime lastFailureAt;
        QDateTime lockedUntil;
    };
    State current() const;
    State read() const;
    void store(const State& state) const;

    AppDatabase* db_ = nullptr;
    QString key_;
    NowFn now_;
    int maxFailures_;
    int lockSeconds_;
    mutable State memory_;
    // The last write failed: memory_ is ahead of the stored row.
    mutable bool unsaved_ = false;
};

}  // namespace qpos
