#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "local_db/app_database.h"
#include "utils/app_error.h"
#include "utils/worker.h"

namespace qpos {

// runOnWorker (utils/worker.h) for work that needs the database: what the
// job does first is open a connection of its own.
//
// `work(AppDatabase&)` runs on a worker thread (workerPool()) with that
// worker's own connection to the file at `databasePath`, opened for the job
// and closed after it: the UI thread's connection is never used off its
// thread. What `work` returns reaches `done` on the event loop's thread, and
// only while `guard` (an object of that thread) still exists: once the guard
// is destroyed the answer is dropped, so `done` may capture the guard.
//
// A failure thrown by `work` (opening the connection included) reaches
// `failed` on the event loop's thread, again only while the guard lives: an
// AppError as thrown, any other exception as a plain AppError with its text.
// Without `failed` the failure becomes a debug line naming `name`.
//
// `work` reads, `done` writes what it decided on the UI thread's connection;
// only the jobs AppDatabase names as writers write on a worker's connection,
// within the bounds it states (the sales push settling its batch is one).
// The future finishes once `work` has run; shutdown waits on it through
// workerPool().
template <typename Work, typename Done>
QFuture<void> runOnWorkerConnection(QObject* guard, const QString& name, QString databasePath, Work work, Done done,
                                    std::function<void(const AppError&)> failed = {}) {
    auto thrown = std::make_shared<std::optional<AppError>>();
    auto onWorker = [path = std::move(databasePath), work = std::move(work), thrown]() mutable {
        try {
            AppDatabase db(path);
            db.openForWorker();
            return work(db);
        } catch (const AppError& e) {
            thrown->emplace(e);
            throw;
        } catch (const std::exception& e) {
            thrown->emplace(AppError::plain(QString::fromUtf8(e.what())));
            throw;
        }
    };
    std::function<void(const QString&)> onFailure;
    if (failed)
        onFailure = [thrown, failed = std::move(failed)](const QString& text) {
            failed(thrown->has_value() ? **thrown : AppError::plain(text));
        };
    return runOnWorker(guard, name, std::move(onWorker), std::move(done), std::move(onFailure));
}

// futureOnWorker (utils/worker.h) for work that needs the database: `work`
// is given a connection of its own to the file at `databasePath`, opened for
// the job and closed after it; a failure (opening included) fails the future
// with the exception as thrown.
template <typename Work>
auto futureOnWorkerConnection(QString databasePath, Work work) -> QFuture<std::invoke_result_t<Work&, AppDatabase&>> {
    return futureOnWorker([path = std::move(databasePath), work = std::move(work)]() mutable {
        AppDatabase db(path);
        db.openForWorker();
        return work(db);
    });
}

}  // namespace qpos
