#pragma once

#include <QDateTime>
#include <chrono>

#include "utils/iso_time.h"

namespace qpos {

// The source of the current time. Code that depends on time takes a Clock so
// tests can set and move it (FakeClock below).
class Clock {
public:
    virtual ~Clock() = default;
    // Now, with microseconds.
    virtual LocalTimestamp now() const = 0;
    // Now as a local date-time (millisecond precision).
    QDateTime nowDateTime() const { return now().toDateTime(); }

    // The process-wide system clock.
    static const Clock& system();
};

class SystemClock final : public Clock {
public:
    LocalTimestamp now() const override {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
        return LocalTimestamp::fromMicrosSinceEpoch(us.count());
    }
};

inline const Clock& Clock::system() {
    static const SystemClock clock;
    return clock;
}

// A clock that stands still until told otherwise. Usable by the tests of
// every layer; not thread-safe.
class FakeClock final : public Clock {
public:
    // Starts at 2025-01-06T08:00:00.000 local time.
    FakeClock() : now_(LocalTimestamp(QDateTime(QDate(2025, 1, 6), QTime(8, 0)))) {}
    explicit FakeClock(const QDateTime& start) : now_(LocalTimestamp(start)) {}
    explicit FakeClock(LocalTimestamp start) : now_(start) {}

    LocalTimestamp now() const override { return now_; }

    void set(LocalTimestamp time) { now_ = time; }
    void set(const QDateTime& time) { now_ = LocalTimestamp(time); }
    // Moves forward (or back, with a negative duration):
    // clock.advance(std::chrono::seconds(4)).
    void advance(std::chrono::microseconds by) { now_ = now_.addMicros(by.count()); }

private:
    LocalTimestamp now_;
};

}  // namespace qpos
