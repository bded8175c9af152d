#pragma once

#include <QString>
#include <exception>
#include <functional>

class QThreadPool;

namespace qpos {

// What happens to the failure of a task that nobody waits for.
enum class FailureMode {
    DebugLine,  // one line on the debug console: "<name> failed: <error>"
    CrashLog,   // a crash-log record with the source "zone"
};

// The thread pool of every job the application starts (database reads,
// hashing, image decoding, imports). Qt's global pool stays free for Qt's
// own short jobs: the raster engine hands parts of large fills to it and
// waits for them on the UI thread, so a long read queued there would stall
// every paint until it ends. At least two threads, one per core beyond that.
QThreadPool& workerPool();

// Work run off the UI thread goes through runOnWorker / runOnWorkerConnection,
// or futureOnWorker / futureOnWorkerConnection where it is chained (see
// utils/worker.h); work for later on the UI thread is a queued call to an
// object that lives as long as what it uses.

// Runs the task now, catching any exception and handling it as `mode` says;
// false when it failed.
bool runGuarded(const QString& name, const std::function<void()>& task, FailureMode mode);

// Handles the exception `error` of the task `name` as `mode` says. A crash-log
// record is always written from the event loop's thread.
void reportBackgroundFailure(const QString& name, const std::exception_ptr& error, FailureMode mode);

}  // namespace qpos
