#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>

namespace qpos::bench {

// The result of a future, this thread's event loop turned until it is in
// (a benchmark's own wait; the application continues from a future instead).
// The loop sleeps until an event comes, the watcher's own when the future
// finishes, so the wait adds no polling to the thread's CPU time.
template <typename T>
T turnedUntilResult(QFuture<T> future) {
    if (!future.isFinished()) {
        QFutureWatcher<T> watcher;
        watcher.setFuture(future);
        while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return future.result();
}

}  // namespace qpos::bench
