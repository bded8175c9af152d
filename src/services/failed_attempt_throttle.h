#pragma once

#include <QDateTime>
#include <QString>

#include "services/service_support.h"

namespace qpos {

// Throttles repeated failed sign-in or PIN attempts on this terminal: after
// maxFailures failures in a row, attempts are refused for lockSeconds.
class FailedAttemptThrottle {
public:
    explicit FailedAttemptThrottle(NowFn now = systemNow, int maxFailures = 5, int lockSeconds = 30)
        : now_(std::move(now)), maxFailures_(maxFailures), lockSeconds_(lockSeconds) {}

    bool isLocked() const { return secondsRemaining() > 0; }
    int secondsRemaining() const {
        if (!lockedUntil_.isValid()) return 0;
        const qint64 ms = now_().msecsTo(lockedUntil_);
        return ms > 0 ? static_cast<int>((ms + 999) / 1000) : 0;
    }
    void recordFailure() {
        if (lockedUntil_.isValid() && !isLocked()) {
            lockedUntil_ = QDateTime();
            failures_ = 0;
        }
        if (++failures_ >= maxFailures_) lockedUntil_ = now_().addSecs(lockSeconds_);
    }
    void recordSuccess() {
        failures_ = 0;
        lockedUntil_ = QDateTime();
    }
    int failures() const { return failures_; }
    QString lockMessage() const {
        return QStringLiteral("Too many failed attempts. Try again in %1 seconds.").arg(secondsRemaining());
    }

private:
    NowFn now_;
    int maxFailures_;
    int lockSeconds_;
    int failures_ = 0;
    QDateTime lockedUntil_;
};

}  // namespace qpos
