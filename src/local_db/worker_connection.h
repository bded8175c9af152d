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

// The one way the application runs work off the UI thread.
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
// Writes stay with the UI thread's connection (`work` reads, `done` writes
// what it decided), except a short write transaction the UI thread must not
// wait for (a sync push settling its batch): SQLite has one writer, so the UI
// thread's own writes wait for it under busy_timeout, and it stays a few
// statements long. The future finishes once `work` has run; shutdown waits on
// it through workerPool().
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

}  // namespace qpos
