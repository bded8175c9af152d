#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "utils/background.h"

// How work leaves the UI thread, and how its answer comes back. Every job
// runs on workerPool() (shutdown waits for it there), and its answer reaches
// the UI thread only while a guard object of that thread lives:
//  - runOnWorker: the answer is handed to one callback, a failure to another
//    (or a debug line);
//  - runOnWorkerConnection (local_db/worker_connection.h): the same, the job
//    given a database connection of its own first;
//  - futureOnWorker / futureOnWorkerConnection: the job's QFuture, for a
//    service that chains it (.then(guard, …), whenAll) or a job its owner
//    waits for; the guard is given where the answer is taken;
//  - onResultReady / onFinished: the answer of any future (a worker's, a
//    hasher's) handed to a callback while its guard lives.
// The exceptions say so where they are made: a long-lived stage on a thread
// of its own (the keychain's, the host's catalogue receiver), and memory let
// go on the pool (workerPool().start of what only needs destroying), which
// answers nobody.

namespace qpos {

// The answers of a series of requests of which only the newest counts (a
// search typed on, a period chosen again): ask() before each request, and
// an answer is used only while isNewest(its ticket).
class NewestAnswer {
public:
    quint64 ask() { return ++latest_; }
    bool isNewest(quint64 ticket) const { return ticket == latest_; }
    // The answers still on their way are ignored from now on.
    void forget() { ++latest_; }

private:
    quint64 latest_ = 0;
};

namespace worker_detail {
// The user-readable text of a failure: an AppError's message, another
// exception's what(), empty for anything else.
QString failureText(const std::exception_ptr& error);
}  // namespace worker_detail

// How a worker posts its progress to the UI: calls `call` on the event loop's
// thread while `guard` still exists. Safe
// from any thread when the guard was taken on its own thread (progress of a
// worker, for example).
template <typename Call>
void postWhileAlive(const QPointer<QObject>& guard, Call call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [guard, call = std::move(call)]() mutable {
            if (guard) call();
        },
        Qt::QueuedConnection);
}

// Runs `work` on the global thread pool and hands what it returns to `done`
// on the event loop's thread, while `guard` (an object living on that
// thread) still exists: once the guard is destroyed the answer is dropped,
// so `done` may capture the guard. A failure thrown by `work` reaches
// `failed` with its text (an AppError's message) instead (none given: a debug line naming `name`);
// a failure thrown by `done` becomes that debug line. Work that opens a
// database first goes through runOnWorkerConnection
// (local_db/worker_connection.h) instead. The future finishes when `work` has run
// (its answer may still wait on the event loop): shutdown waits on it.
template <typename Work, typename Done>
QFuture<void> runOnWorker(QObject* guard, const QString& name, Work work, Done done,
                          std::function<void(const QString&)> failed = {}) {
    using Value = std::invoke_result_t<Work&>;
    QPointer<QObject> alive(guard);
    return QtConcurrent::run(
        &workerPool(),
        [alive, name, work = std::move(work), done = std::move(done), failed = std::move(failed)]() mutable {
            std::exception_ptr error;
            auto deliver = [&](auto answer) {
                auto call = [alive, name, answer = std::move(answer), error, done = std::move(done),
                             failed = std::move(failed)]() mutable {
                    if (!alive) return;
                    if (error) {
                        if (failed)
                            runGuarded(
                                name, [&] { failed(worker_detail::failureText(error)); }, FailureMode::DebugLine);
                        else
                            reportBackgroundFailure(name, error, FailureMode::DebugLine);
                        return;
                    }
                    runGuarded(
                        name, [&] { answer(done); }, FailureMode::DebugLine);
                };
                if (QCoreApplication* app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
            };
            if constexpr (std::is_void_v<Value>) {
                try {
                    work();
                } catch (...) {
                    error = std::current_exception();
                }
                deliver([](auto& finish) { finish(); });
            } else {
                std::optional<Value> value;
                try {
                    value.emplace(work());
                } catch (...) {
                    error = std::current_exception();
                }
                deliver([value = std::move(value)](auto& finish) mutable {
                    if (value) finish(std::move(*value));
                });
            }
        });
}

// Runs `work` on workerPool() and gives its future, for work whose answer is
// chained or waited for rather than handed to one callback. A failure thrown
// by `work` fails the future with that very exception (the pool alone would
// wrap it and lose its text), so a continuation's result() rethrows an
// AppError as thrown. The future carries no guard: take its answer on the UI
// thread with .then(guard, …) or onResultReady(future, guard, f).
template <typename Work>
auto futureOnWorker(Work work) -> QFuture<std::invoke_result_t<Work&>> {
    using Value = std::invoke_result_t<Work&>;
    return QtConcurrent::run(&workerPool(), [work = std::move(work)](QPromise<Value>& promise) mutable {
        try {
            if constexpr (std::is_void_v<Value>)
                work();
            else
                promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

// Calls `f` with the result of `future` on `guard`'s thread once the future
// has finished with one, while `guard` still exists (f(), for a future
// without a value). A future that fails or is cancelled calls nothing.
template <typename T, typename F>
void onResultReady(const QFuture<T>& future, QObject* guard, F f) {
    auto* watcher = new QFutureWatcher<T>(guard);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, guard, [watcher, f = std::move(f)]() mutable {
        watcher->deleteLater();
        const QFuture<T> finished = watcher->future();
        if (finished.isCanceled()) return;
        if constexpr (std::is_void_v<T>) {
            try {
                finished.waitForFinished();  // rethrows a stored failure
            } catch (...) {
                return;
            }
            f();
        } else {
            std::optional<T> value;
            try {
                if (finished.resultCount() > 0) value.emplace(finished.result());
            } catch (...) {
                return;
            }
            if (value) f(std::move(*value));
        }
    });
    watcher->setFuture(future);
}

// Calls `f()` on `guard`'s thread once `future` has finished, whatever its
// outcome, while `guard` still exists.
template <typename T, typename F>
void onFinished(const QFuture<T>& future, QObject* guard, F f) {
    auto* watcher = new QFutureWatcher<T>(guard);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, guard, [watcher, f = std::move(f)]() mutable {
        watcher->deleteLater();
        f();
    });
    watcher->setFuture(future);
}

}  // namespace qpos
