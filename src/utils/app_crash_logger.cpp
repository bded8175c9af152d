/*
 * Writes uncaught errors to a text log and keeps the current route to put into each record. The
 * terminate hook and the static log methods all end in logError on the one shared instance, which
 * builds the record, sends it to the debug log and appends it to the file. One mutex guards both
 * the route and the file writes.
 */
#include "utils/app_crash_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QSysInfo>
#include <QWindow>
#include <cmath>
#include <exception>

#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

// Null until initialize runs, and also afterwards if no handler was installed before.
std::terminate_handler previousTerminate = nullptr;

void onTerminate() {
    QString text = QStringLiteral("terminate called without an active exception");
    // Rethrowing is the way to reach the type and text of the exception in flight; a null pointer
    // means terminate was called without one, and the default text stays.
    if (auto e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            text = errorText(ex);
        } catch (...) {
            text = QStringLiteral("unknown exception");
        }
    }
    AppCrashLogger::instance().logError(text, QString(), QStringLiteral("platform"));
    // The earlier handler gets its turn after the record is written. The abort covers the case
    // that there is none or that it returns, as a terminate handler must not return.
    if (previousTerminate) previousTerminate();
    std::abort();
}

QString timestampNow() { return Clock::system().now().toIso(); }

QString windowSize() {
    double w = 0, h = 0, ratio = 1;
    // Without a GUI application, or before the first window exists, the size is logged as "0x0".
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const auto windows = QGuiApplication::topLevelWindows();
        if (!windows.isEmpty()) {
            const QWindow* win = windows.first();
            ratio = win->devicePixelRatio();
            w = win->width() * ratio;
            h = win->height() * ratio;
        }
    }
    // The result is in logical pixels: 1280 wide at ratio 1.5 becomes 1920 above and 1280 again
    // here. The test avoids dividing by zero.
    if (ratio != 0) {
        w /= ratio;
        h /= ratio;
    }
    return QStringLiteral("%1x%2").arg(qRound64(w)).arg(qRound64(h));
}

QString orDash(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }

}  // namespace

AppCrashLogger& AppCrashLogger::instance() {
    static AppCrashLogger logger;
    return logger;
}

// To be called once: a second call would save onTerminate as its own predecessor, and it would
// then call itself without end.
void AppCrashLogger::initialize() { previousTerminate = std::set_terminate(&onTerminate); }

void AppCrashLogger::logZoneError(const QString& error, const QString& stackTrace) {
    instance().logError(error, stackTrace, QStringLiteral("zone"));
}

void AppCrashLogger::logToolkitError(const QString& error, const QString& library, const QString& context) {
    instance().logError(error, QString(), QString::fromLatin1(kToolkitSource), library, context);
}

void AppCrashLogger::setCurrentRoute(const QString& route) {
    QMutexLocker lock(&mutex_);
    route_ = route;
}

QString AppCrashLogger::currentRoute() const {
    QMutexLocker lock(&mutex_);
    return route_;
}

QString AppCrashLogger::logFilePath() {
    return QDir(QDir(QDir::tempPath()).filePath(QStringLiteral("quorvel_pos_logs")))
        .filePath(QStringLiteral("crash_log.txt"));
}

QString AppCrashLogger::buildRecord(const QString& error, const QString& stackTrace, const QString& source,
                                    const QString& library, const QString& context) const {
    QString route, action;
    {
        // Held just long enough to copy both texts, so the rest of the record is built without
        // blocking a route change.
        QMutexLocker lock(&mutex_);
        route = route_;
        action = lastAction_;
    }
    QString record;
    record += QLatin1Char('[') + timestampNow();
    record += QStringLiteral("] source=") + source;
    record += QStringLiteral(" route=") + route;
    record += QStringLiteral(" device=desktop");
    record += QStringLiteral(" size=") + windowSize();
    record += QStringLiteral(" platform=") + QSysInfo::productType();
    record += QStringLiteral(" action=") + action;
    record += QStringLiteral("\nlibrary=") + orDash(library);
    record += QStringLiteral("\ncontext=") + orDash(context);
    record += QStringLiteral("\nerror=") + error;
    record += QStringLiteral("\nstack=") + (stackTrace.isEmpty() ? QStringLiteral("(not available)") : stackTrace);
    record += QLatin1Char('\n');
    return record;
}

void AppCrashLogger::logError(const QString& error, const QString& stackTrace, const QString& source,
                              const QString& library, const QString& context) {
    try {
        // The record is built before the lock below is taken. buildRecord locks the same mutex,
        // which is not recursive, so the reverse order would deadlock.
        const QString record = buildRecord(error, stackTrace, source, library, context);
        qCDebug(lcApp).noquote() << record;
        QMutexLocker lock(&mutex_);
        const QString path = logFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // If the file cannot be opened the record is left out of it without notice; the debug log
        // has it already.
        if (file.open(QIODevice::Append | QIODevice::WriteOnly)) {
            // The record ends with a line break of its own, so this second one leaves a blank line
            // between records.
            file.write((record + QLatin1Char('\n')).toUtf8());
        }
    } catch (...) {
        // The logger never fails its caller; the record is lost.
    }
}

}  // namespace qpos
