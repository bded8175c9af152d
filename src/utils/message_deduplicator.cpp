/*
 * Compares each non-blank text with the last accepted one, replacing text and time together on
 * acceptance.
 */
#include "utils/message_deduplicator.h"

namespace qpos {

bool MessageDeduplicator::accept(const QString& text) {
    if (text.trimmed().isEmpty()) return true;
    const LocalTimestamp now = clock_->now();
    if (lastShown_.isValid() && text == lastText_) {
        const qint64 elapsed = now.microsSinceEpoch() - lastShown_.microsSinceEpoch();
        // After 2,999,999 microseconds a repeat is still dropped; at 3,000,000 it shows.
        if (elapsed >= 0 && elapsed < kWindowMicros) return false;
    }
    lastText_ = text;
    lastShown_ = now;
    return true;
}

void MessageDeduplicator::reset() {
    lastText_.clear();
    lastShown_ = LocalTimestamp();
}

}  // namespace qpos
