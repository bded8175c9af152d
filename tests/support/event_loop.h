#pragma once

#include <functional>

namespace qpos::test {

// Runs the event loop until every call queued so far without delay
// (QTimer::singleShot(0, ...), queued connections, posted events) has run,
// and what those calls queue in turn, `rounds` levels deep. For checks that
// something does NOT happen after work that is deferred to the next turn of
// the event loop: no fixed sleep, no guessing how long the work takes.
void drainQueuedCalls(int rounds = 3);

// Runs the event loop until pred holds or the timeout passes; false on timeout.
// Use it as ASSERT_TRUE(waitUntil(...)): unlike Qt Test's retrying compare macros, a wait that
// times out then fails the test.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// The same wait under its older name.
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs = 5000) { return waitUntil(pred, timeoutMs); }

}  // namespace qpos::test
