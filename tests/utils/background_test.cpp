/*
 * Checks that failures in guarded calls and in futures are caught and reported as their mode asks.
 * The evidence is the crash log in a temporary folder: each record made here carries source=zone,
 * so counting that text counts the reports. Records from a worker thread appear only after the
 * event loop has run, so those checks first look at the log, then drain the queue and look again.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPromise>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

#include "support/event_loop.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/future_failures.h"

using namespace qpos;

namespace {

// Returns an empty string when there is no log yet, so a count of 0 also covers the case where
// nothing was written.
QString readLog(const test::TempAppData& appData) {
    QFile f(appData.crashLogPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

template <typename Pred>
bool spinUntil(Pred done, int msecs = 3000) {
    return test::waitFor(done, msecs);
}

}  // namespace

// A failure goes where its mode says, whichever thread reports it; a crash
// record of a worker's failure is written from the event loop's thread.
TEST(BackgroundTest, FailuresGoWhereTheModeSays) {
    struct Case {
        const char* name;
        bool onWorker;
        FailureMode mode;
        int records;
    };
    const Case cases[] = {
        {"loop debug", false, FailureMode::DebugLine, 0},
        {"loop crash", false, FailureMode::CrashLog, 1},
        {"worker debug", true, FailureMode::DebugLine, 0},
        {"worker crash", true, FailureMode::CrashLog, 1},
    };
    for (const auto& c : cases) {
        test::TempAppData appData;
        const QString name = QString::fromLatin1(c.name);
        // Name and mode are captured by value, so the same failing call can run here or on the
        // worker.
        const auto fail = [name, mode = c.mode] {
            runGuarded(
                name, [name] { throw AppError::plain(QStringLiteral("boom in ") + name); }, mode);
        };
        if (c.onWorker) {
            // Waited on without running the task here or turning the event loop.
            QSemaphore ran;
            (void)QtConcurrent::run(&workerPool(), [&] {
                fail();
                // Released after the guarded call has returned, so the waiting thread knows the
                // failure has already been handled on the worker.
                ran.release();
            });
            ran.acquire();
            // Nothing has turned the event loop since the failure, so even the crash-log row must
            // still show no record here.
            EXPECT_EQ(readLog(appData).count(QStringLiteral("] source=zone ")), 0)
                << c.name << ": written off the event loop";
        } else {
            fail();
        }
        test::drainQueuedCalls();  // a worker's crash record is written on the event loop
        const QString log = readLog(appData);
        EXPECT_EQ(log.count(QStringLiteral("] source=zone ")), c.records) << c.name;
        if (c.records) {
            EXPECT_TRUE(log.contains(QStringLiteral("\nerror=Exception: boom in ") + name));
        }
    }
}

// The return value tells whether the call completed. A thrown int has no message to read, so it is
// logged as "unknown exception", while a standard exception is logged with its what() text.
TEST(BackgroundTest, RunGuardedCatchesEveryKindOfException) {
    test::TempAppData appData;
    EXPECT_TRUE(runGuarded(
        QStringLiteral("ok"), [] {}, FailureMode::CrashLog));
    EXPECT_FALSE(runGuarded(
        QStringLiteral("std"), [] { throw std::runtime_error("plain std"); }, FailureMode::CrashLog));
    EXPECT_FALSE(runGuarded(
        QStringLiteral("int"), [] { throw 42; }, FailureMode::CrashLog));
    const QString log = readLog(appData);
    EXPECT_TRUE(log.contains(QStringLiteral("\nerror=plain std\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("\nerror=unknown exception\n")));
}

// Both futures are handed over before their promises start, so the reports depend on being told of
// the later finish. Only the one that ends with an exception may leave a record.
TEST(BackgroundTest, FailedFutureIsReported) {
    test::TempAppData appData;
    QPromise<int> failing;
    QPromise<int> fine;
    reportFutureFailure(QStringLiteral("failing"), failing.future(), FailureMode::CrashLog);
    reportFutureFailure(QStringLiteral("fine"), fine.future(), FailureMode::CrashLog);
    failing.start();
    failing.setException(std::make_exception_ptr(AppError::state(QStringLiteral("network gone"))));
    failing.finish();
    fine.start();
    fine.addResult(1);
    fine.finish();
    ASSERT_TRUE(spinUntil([&] { return readLog(appData).contains(QStringLiteral("network gone")); }));
    // One more turn of the event loop gives a wrongly queued second record the chance to be
    // written before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(readLog(appData).count(QStringLiteral("] source=zone ")), 1);
}
