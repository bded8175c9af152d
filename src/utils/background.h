#pragma once

#include <QString>
#include <exception>
#include <functional>

class QObject;
class QThreadPool;

namespace qpos {

// What happens to the failure of a task that nobody waits for.
enum class FailureMode {
    DebugLine,  // one line on the debug console: "<name> failed: <error>"
    CrashLog,   // a crash-log record with the source "zone"
};

enum class RunOn {
    EventLoop,     // later, on the application's event loop (the UI thread)
    WorkerThread,  // on workerPool()
};

// The thread pool of every job the application starts (database reads,
// hashing, image decoding, imports). Qt's global pool stays free for Qt's
// own short jobs: the raster engine hands parts of large fills to it and
// waits for them on the UI thread, so a long read queued there would stall
// every paint until it ends. At least two threads, one per core beyond that.
QThreadPool& workerPool();

// Starts a task without waiting for it ("fire and forget"). Any exception the
// task throws is caught and handled as `mode` says; nothing reaches the
// caller. Without an application object the task runs at once.
void runInBackground(const QString& name, std::function<void()> task, FailureMode mode = FailureMode::DebugLine,
                     RunOn where = RunOn::EventLoop);

// The same on the event loop, tied to `owner`: a task still waiting when the
// owner is destroyed is dropped, so a task that captures the owner (or what
// the owner keeps alive) never runs after it. Without an application object
// the task runs at once; a null owner behaves as the overload above.
void runInBackground(QObject* owner, const QString& name, std::function<void()> task,
                     FailureMode mode = FailureMode::DebugLine);

// Runs the task now, catching any exception as above; false when it failed.
bool runGuarded(const QString& name, const std::function<void()>& task, FailureMode mode);

// Handles the exception `error` of the task `name` as `mode` says. A crash-log
// record is always written from the event loop's thread.
void reportBackgroundFailure(const QString& name, const std::exception_ptr& error, FailureMode mode);

}  // namespace qpos
