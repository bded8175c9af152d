#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <stdexcept>

#include "support/event_loop.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/future_failures.h"

using namespace qpos;

namespace {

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

TEST(BackgroundTest, TasksRunLaterAndFailuresGoWhereTheModeSays) {
    struct Case {
        const char* name;
        RunOn where;
        FailureMode mode;
        bool throws;
        int records;
    };
    const Case cases[] = {
        {"loop ok", RunOn::EventLoop, FailureMode::CrashLog, false, 0},
        {"loop debug", RunOn::EventLoop, FailureMode::DebugLine, true, 0},
        {"loop crash", RunOn::EventLoop, FailureMode::CrashLog, true, 1},
        {"worker debug", RunOn::WorkerThread, FailureMode::DebugLine, true, 0},
        {"worker crash", RunOn::WorkerThread, FailureMode::CrashLog, true, 1},
    };
    for (const auto& c : cases) {
        test::TempAppData appData;
        std::atomic<bool> ran{false};
        QThread* ranOn = nullptr;
        runInBackground(
            QString::fromLatin1(c.name),
            [&, c] {
                ranOn = QThread::currentThread();
                ran = true;
                if (c.throws) throw AppError::plain(QStringLiteral("boom in ") + QString::fromLatin1(c.name));
            },
            c.mode, c.where);
        if (c.where == RunOn::EventLoop) {
            EXPECT_FALSE(ran) << c.name << ": ran before returning";
        }
        ASSERT_TRUE(spinUntil([&] { return ran.load(); })) << c.name;
        workerPool().waitForDone();
        QCoreApplication::processEvents();  // a worker's crash record is written on the event loop
        EXPECT_EQ(ranOn == QCoreApplication::instance()->thread(), c.where == RunOn::EventLoop) << c.name;
        const QString log = readLog(appData);
        EXPECT_EQ(log.count(QStringLiteral("] source=zone ")), c.records) << c.name;
        if (c.records) {
            EXPECT_TRUE(log.contains(QStringLiteral("\nerror=Exception: boom in ") + QString::fromLatin1(c.name)));
        }
    }
}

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
    QCoreApplication::processEvents();
    EXPECT_EQ(readLog(appData).count(QStringLiteral("] source=zone ")), 1);
}

// A task tied to an owner never outlives it: destroyed before the event loop
// came round, the owner takes its waiting tasks with it.
TEST(BackgroundTest, OwnedTasksAreDroppedWithTheirOwner) {
    test::TempAppData appData;
    struct Case {
        const char* name;
        bool destroyFirst;
        int runs;
    };
    const Case cases[] = {{"owner alive", false, 1}, {"owner destroyed", true, 0}};
    for (const auto& c : cases) {
        int runs = 0;
        auto owner = std::make_unique<QObject>();
        runInBackground(
            owner.get(), QString::fromLatin1(c.name), [&runs] { ++runs; }, FailureMode::CrashLog);
        EXPECT_EQ(runs, 0) << c.name << ": ran before returning";
        if (c.destroyFirst) owner.reset();
        test::drainQueuedCalls();
        EXPECT_EQ(runs, c.runs) << c.name;
    }
    // A failing owned task is handled as the mode says.
    QObject owner;
    runInBackground(
        &owner, QStringLiteral("owned"), [] { throw AppError::plain(QStringLiteral("owned boom")); },
        FailureMode::CrashLog);
    test::drainQueuedCalls();
    EXPECT_TRUE(readLog(appData).contains(QStringLiteral("\nerror=Exception: owned boom\n")));
}
