#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>

namespace qpos::bench {

// The result of a future, this thread's event loop turned until it is in
// (a benchmark's own wait; the application continues from a future instead).
template <typename T>
T turnedUntilResult(QFuture<T> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return future.result();
}

}  // namespace qpos::bench
