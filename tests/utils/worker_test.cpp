#include "utils/worker.h"

#include <gtest/gtest.h>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>

#include "support/event_loop.h"
#include "utils/app_error.h"
#include "utils/background.h"

using namespace qpos;

// The answer reaches the event loop's thread; a failure reaches `failed`
// with the error's message; a guard destroyed meanwhile drops the answer.
TEST(RunOnWorker, AnswersOnTheEventLoopWhileTheGuardLives) {
    QObject guard;
    QThread* workedOn = nullptr;
    QThread* answeredOn = nullptr;
    int value = 0;
    QFuture<void> job = runOnWorker(
        &guard, QStringLiteral("answer"),
        [&] {
            workedOn = QThread::currentThread();
            return 42;
        },
        [&](int v) {
            answeredOn = QThread::currentThread();
            value = v;
        });
    ASSERT_TRUE(test::waitFor([&] { return value == 42; }));
    job.waitForFinished();
    EXPECT_NE(workedOn, QThread::currentThread());
    EXPECT_EQ(answeredOn, QThread::currentThread());

    QString error;
    bool done = false;
    runOnWorker(
        &guard, QStringLiteral("failure"), []() -> int { throw AppError::state(QStringLiteral("Disk is full.")); },
        [&](int) { done = true; }, [&](const QString& text) { error = text; });
    ASSERT_TRUE(test::waitFor([&] { return !error.isEmpty(); }));
    EXPECT_EQ(error, QStringLiteral("Disk is full."));
    EXPECT_FALSE(done);

    auto shortLived = std::make_unique<QObject>();
    bool late = false;
    QFuture<void> dropped = runOnWorker(
        shortLived.get(), QStringLiteral("dropped"), [] {}, [&] { late = true; });
    dropped.waitForFinished();  // the answer is queued now
    shortLived.reset();
    test::drainQueuedCalls();
    EXPECT_FALSE(late);
}

// Of a series of requests only the newest one's answer is used.
// Every worker thread busy with the application's own long jobs leaves Qt's
// global pool free: the raster engine waits on it inside a paint.
TEST(RunOnWorker, BusyWorkersLeaveQtsOwnPoolFree) {
    QObject guard;
    const int threads = workerPool().maxThreadCount();
    EXPECT_GE(threads, 2);
    QSemaphore release;
    std::atomic<int> started{0};
    for (int i = 0; i < threads; ++i)
        runOnWorker(
            &guard, QStringLiteral("long read"),
            [&] {
                ++started;
                release.acquire();
                return 0;
            },
            [](int) {});
    runOnWorker(
        &guard, QStringLiteral("queued behind them"), [&] { ++started; }, [] {});
    ASSERT_TRUE(test::waitFor([&] { return started.load() == threads; }));
    QFuture<int> qtJob = QtConcurrent::run(QThreadPool::globalInstance(), [] { return 7; });
    EXPECT_TRUE(test::waitFor([&] { return qtJob.isFinished(); }, 2000));
    EXPECT_EQ(started.load(), threads);  // the queued job waits for a worker
    release.release(threads);
    workerPool().waitForDone();
    EXPECT_EQ(started.load(), threads + 1);
}

TEST(NewestAnswer, OnlyTheLatestTicketCounts) {
    NewestAnswer answers;
    const quint64 first = answers.ask();
    const quint64 second = answers.ask();
    EXPECT_FALSE(answers.isNewest(first));
    EXPECT_TRUE(answers.isNewest(second));
    answers.forget();
    EXPECT_FALSE(answers.isNewest(second));
}

// The future of a worker's job carries its answer, or its failure as thrown
// (an AppError with its message, not the pool's wrapper of it).
TEST(FutureOnWorker, CarriesTheAnswerOrTheFailureAsThrown) {
    QThread* workedOn = nullptr;
    QFuture<int> answer = futureOnWorker([&] {
        workedOn = QThread::currentThread();
        return 7;
    });
    EXPECT_EQ(answer.result(), 7);
    EXPECT_NE(workedOn, QThread::currentThread());

    QFuture<int> failing = futureOnWorker([]() -> int { throw AppError::state(QStringLiteral("Disk is full.")); });
    QString message;
    try {
        failing.waitForFinished();
    } catch (const AppError& e) {
        message = e.message();
    }
    EXPECT_EQ(message, QStringLiteral("Disk is full."));

    QFuture<void> nothing = futureOnWorker([] {});
    nothing.waitForFinished();
    EXPECT_TRUE(nothing.isFinished());
}

// onResultReady hands the result over on the guard's thread while the guard
// lives, and nothing for a failure; onFinished calls on either outcome.
TEST(FutureOnWorker, OnResultReadyAnswersWhileTheGuardLives) {
    QObject guard;
    QThread* answeredOn = nullptr;
    int value = 0;
    onResultReady(futureOnWorker([] { return 42; }), &guard, [&](int v) {
        answeredOn = QThread::currentThread();
        value = v;
    });
    ASSERT_TRUE(test::waitFor([&] { return value == 42; }));
    EXPECT_EQ(answeredOn, QThread::currentThread());

    bool calledForFailure = false;
    bool finished = false;
    QFuture<int> failing = futureOnWorker([]() -> int { throw AppError::state(QStringLiteral("No.")); });
    onResultReady(failing, &guard, [&](int) { calledForFailure = true; });
    onFinished(failing, &guard, [&] { finished = true; });
    ASSERT_TRUE(test::waitFor([&] { return finished; }));
    test::drainQueuedCalls();
    EXPECT_FALSE(calledForFailure);

    auto shortLived = std::make_unique<QObject>();
    bool late = false;
    QSemaphore release;
    QFuture<int> held = futureOnWorker([&] {
        release.acquire();
        return 1;
    });
    onResultReady(held, shortLived.get(), [&](int) { late = true; });
    shortLived.reset();
    release.release();
    held.waitForFinished();
    test::drainQueuedCalls();
    EXPECT_FALSE(late);
}
