#pragma once

#include <QString>

#include "utils/clock.h"

namespace qpos {

// Decides whether a message bar's text may show: the same text as the last
// one shown, less than 3 seconds after it was shown, is a duplicate. A blank
// text is never a duplicate and never remembered; a dropped duplicate does
// not refresh the remembered time, so a message repeated continuously shows
// at most once every 3 seconds. A clock that went back counts as a new time.
class MessageDeduplicator {
public:
    static constexpr qint64 kWindowMicros = 3'000'000;

    explicit MessageDeduplicator(const Clock& clock = Clock::system()) : clock_(&clock) {}

    // True when the text may show; it is then remembered with the current time.
    bool accept(const QString& text);

    void setClock(const Clock& clock) { clock_ = &clock; }
    void reset();

private:
    const Clock* clock_;
    QString lastText_;
    LocalTimestamp lastShown_;
};

}  // namespace qpos
