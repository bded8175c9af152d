/*
 * Runs tasks so that an exception ends in a log entry instead of leaving the call, and owns the
 * thread pool for background jobs. A caught exception travels as an exception_ptr from runGuarded
 * to reportBackgroundFailure, which turns it into text and picks the log by mode. The pool is set
 * up on first use.
 */
#include "utils/background.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "utils/worker.h"

namespace qpos {

namespace {

// For the log and the crash log: a database failure with the engine's words.
QString describe(const std::exception_ptr& error) {
    if (!error) return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorDetail(e);
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

}  // namespace

// Rethrows the stored exception to recover its type, trying AppError first so that its own message
// is used rather than what(). A null pointer or a non-standard exception gives an empty string.
QString worker_detail::failureText(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

void reportBackgroundFailure(const QString& name, const std::exception_ptr& error, FailureMode mode) {
    try {
        const QString text = describe(error);
        if (mode == FailureMode::DebugLine) {
            qCDebug(lcApp).noquote() << name << "failed:" << text;
            return;
        }
        QCoreApplication* app = QCoreApplication::instance();
        // With no application object there is no event loop to queue to, so the record is written
        // on the calling thread.
        if (!app || QThread::currentThread() == app->thread()) {
            AppCrashLogger::logZoneError(text);
        } else {
            // The text is captured by value because this function returns before the queued call
            // runs.
            QMetaObject::invokeMethod(
                app, [text] { AppCrashLogger::logZoneError(text); }, Qt::QueuedConnection);
        }
    } catch (...) {
        // Reporting a failure never fails.
    }
}

namespace {

void waitForWorkers() { workerPool().waitForDone(); }

}  // namespace

QThreadPool& workerPool() {
    static QThreadPool pool;
    // A static initialiser runs once even when several threads call first, so the post routine is
    // registered only once.
    static const bool configured = [] {
        // One reported core gives max(2, 1) = 2 threads; eight give 8.
        pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        pool.setObjectName(QStringLiteral("qpos workers"));
        // As for Qt's own pool: the jobs still running end before the
        // application object goes, not while the process tears down.
        qAddPostRoutine(waitForWorkers);
        return true;
    }();
    (void)configured;
    return pool;
}

bool runGuarded(const QString& name, const std::function<void()>& task, FailureMode mode) {
    try {
        // An empty task is skipped and counts as success.
        if (task) task();
        return true;
    } catch (...) {
        reportBackgroundFailure(name, std::current_exception(), mode);
        return false;
    }
}

}  // namespace qpos
