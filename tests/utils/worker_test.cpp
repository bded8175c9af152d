#include "utils/worker.h"

#include <gtest/gtest.h>
#include <QObject>
#include <QThread>
#include <memory>

#include "support/event_loop.h"
#include "utils/app_error.h"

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
TEST(NewestAnswer, OnlyTheLatestTicketCounts) {
    NewestAnswer answers;
    const quint64 first = answers.ask();
    const quint64 second = answers.ask();
    EXPECT_FALSE(answers.isNewest(first));
    EXPECT_TRUE(answers.isNewest(second));
    answers.forget();
    EXPECT_FALSE(answers.isNewest(second));
}
