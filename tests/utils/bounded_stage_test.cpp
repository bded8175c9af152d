#include "utils/bounded_stage.h"

#include <gtest/gtest.h>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace qpos;

namespace {

// What the stage's thread saw, read once the stage has stopped.
struct Seen {
    std::vector<int> items;
    bool drained = false;
    bool stopped = false;
    std::thread::id thread;
    std::thread::id stoppedOn;
};

BoundedStage<int>::Handlers recording(Seen& seen, int failOn = -1, bool failDrained = false) {
    return {.item =
                [&seen, failOn](int& item) {
                    seen.thread = std::this_thread::get_id();
                    if (item == failOn) throw std::runtime_error("item " + std::to_string(item));
                    seen.items.push_back(item);
                },
            .drained =
                [&seen, failDrained] {
                    if (failDrained) throw std::runtime_error("drained");
                    seen.drained = true;
                },
            .stopped =
                [&seen] {
                    seen.stopped = true;
                    seen.stoppedOn = std::this_thread::get_id();
                }};
}

}  // namespace

// Closing hands every item over in the order pushed, then `drained`, then
// `stopped`, all on the stage's own thread; a failure thrown by a handler
// stops the stage and reaches the consumer as thrown.
TEST(BoundedStage, ClosingDrainsInOrderAndCarriesAFailureToTheConsumer) {
    struct Row {
        const char* name;
        int failOn;
        bool failDrained;
        std::vector<int> handled;
        bool drained;
        const char* error;  // what close() throws, or nullptr
    };
    const std::vector<Row> rows = {
        {"whole", -1, false, {1, 2, 3, 4, 5}, true, nullptr},
        {"an item fails", 3, false, {1, 2}, false, "item 3"},
        {"the end fails", -1, true, {1, 2, 3, 4, 5}, false, "drained"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Seen seen;
        BoundedStage<int> stage(2, recording(seen, row.failOn, row.failDrained));
        for (int i = 1; i <= 5; ++i)
            if (!stage.push(i)) break;  // a failed stage takes no more
        std::string error;
        try {
            stage.close();
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(seen.items, row.handled);
        EXPECT_EQ(seen.drained, row.drained);
        EXPECT_TRUE(seen.stopped);
        EXPECT_NE(seen.stoppedOn, std::this_thread::get_id());
        if (!seen.items.empty()) EXPECT_EQ(seen.thread, seen.stoppedOn);
        EXPECT_EQ(error, row.error ? row.error : "");
        EXPECT_EQ(stage.failed(), row.error != nullptr);
        if (row.error) {
            EXPECT_FALSE(stage.push(9));
            EXPECT_THROW(stage.rethrow(), std::runtime_error);
        }
    }
}

// A producer blocks while `bound` items wait (the one being handled not
// counted), and goes on once the stage takes one.
TEST(BoundedStage, AProducerBlocksAtTheBound) {
    QSemaphore started;
    QSemaphore release;
    std::vector<int> handled;
    BoundedStage<int> stage(2, {.item = [&](int& item) {
                                started.release();
                                release.acquire();
                                handled.push_back(item);
                            }});
    ASSERT_TRUE(stage.push(0));
    started.acquire();  // the stage holds item 0
    ASSERT_TRUE(stage.push(1));
    ASSERT_TRUE(stage.push(2));  // two wait: the bound
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        EXPECT_TRUE(stage.push(3));
        pushed = true;
    });
    QThread::msleep(50);
    EXPECT_FALSE(pushed.load());
    release.release(4);
    producer.join();
    EXPECT_TRUE(pushed.load());
    stage.close();
    EXPECT_EQ(handled, (std::vector<int>{0, 1, 2, 3}));
}

// Cancelling stops the stage's thread once the item it holds is handled:
// what still waits is given back unhandled, `drained` is not called, a
// blocked producer is let go with false, and the stage takes no more.
TEST(BoundedStage, CancellingStopsTheThreadAndGivesBackWhatWaits) {
    QSemaphore started;
    QSemaphore release;
    std::vector<int> handled;
    bool drained = false;
    bool stopped = false;
    BoundedStage<int> stage(1, {.item =
                                    [&](int& item) {
                                        started.release();
                                        release.acquire();
                                        handled.push_back(item);
                                    },
                                .drained = [&] { drained = true; },
                                .stopped = [&] { stopped = true; }});
    ASSERT_TRUE(stage.push(0));
    started.acquire();
    ASSERT_TRUE(stage.push(1));  // waits: the bound
    std::atomic<int> blockedAnswer{-1};
    std::thread producer([&] { blockedAnswer = stage.push(2) ? 1 : 0; });
    std::thread canceller([&] {
        const std::deque<int> left = stage.cancel();
        EXPECT_EQ(left, (std::deque<int>{1}));
    });
    producer.join();  // let go by the cancel before item 0 is done
    EXPECT_EQ(blockedAnswer.load(), 0);
    release.release();
    canceller.join();
    EXPECT_EQ(handled, (std::vector<int>{0}));
    EXPECT_FALSE(drained);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(stage.push(3));
    EXPECT_NO_THROW(stage.close());
    EXPECT_TRUE(stage.cancel().empty());
}

// offer() never waits: it takes an item even past the bound and says the
// room left. The bound counts what `weight` says (items without one), the
// item being handled not counted, and the room comes back as items are taken.
TEST(BoundedStage, AnOfferNeverWaitsAndSaysTheRoomLeft) {
    struct Row {
        const char* name;
        std::size_t bound;
        bool weighed;  // by the string's size
        std::vector<std::string> offered;
        std::vector<std::size_t> room;  // after each offer
    };
    const std::vector<Row> rows = {
        {"bytes within the bound", 10, true, {"ab", "cde"}, {8, 5}},
        {"bytes to the bound", 10, true, {"abcde", "fghij"}, {5, 0}},
        {"bytes past the bound", 4, true, {"abc", "defgh", "i"}, {1, 0, 0}},
        {"items", 2, false, {"abc", "d", "e"}, {1, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QSemaphore started;
        QSemaphore release;
        QSemaphore handledOne;
        std::vector<std::string> handled;
        BoundedStage<std::string> stage(
            row.bound, {.item =
                            [&](std::string& item) {
                                started.release();
                                release.acquire();
                                handled.push_back(item);
                                handledOne.release();
                            },
                        .weight = row.weighed ? std::function<std::size_t(const std::string&)>(
                                                    [](const std::string& item) { return item.size(); })
                                              : nullptr});
        ASSERT_TRUE(stage.offer("held").has_value());
        started.acquire();  // the stage holds it: not counted
        EXPECT_EQ(stage.room(), std::optional(row.bound));
        for (std::size_t i = 0; i < row.offered.size(); ++i) {
            EXPECT_EQ(stage.offer(row.offered[i]), std::optional(row.room[i])) << i;
            EXPECT_EQ(stage.room(), std::optional(row.room[i])) << i;
        }
        const int all = int(row.offered.size()) + 1;
        release.release(all);
        handledOne.acquire(all);
        EXPECT_EQ(stage.room(), std::optional(row.bound));
        stage.close();
        std::vector<std::string> expected{"held"};
        expected.insert(expected.end(), row.offered.begin(), row.offered.end());
        EXPECT_EQ(handled, expected);
        EXPECT_EQ(stage.room(), std::nullopt);
        EXPECT_EQ(stage.offer("late"), std::nullopt);
    }
}

// end() is close() without the wait: it returns while the thread still
// works, the stage takes no more, and the thread handles what waits and
// ends on its own; what stopped it stays for rethrow() and close().
TEST(BoundedStage, EndingReturnsAtOnceAndTheThreadFinishesOnItsOwn) {
    struct Row {
        const char* name;
        int failOn;
        std::vector<int> handled;
        bool drained;
        const char* error;  // what close() throws afterwards, or nullptr
    };
    const std::vector<Row> rows = {
        {"whole", -1, {1, 2, 3}, true, nullptr},
        {"an item fails", 2, {1}, false, "item 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Seen seen;
        QSemaphore release;
        QSemaphore ended;
        BoundedStage<int>::Handlers handlers = recording(seen, row.failOn);
        handlers.item = [&release, item = handlers.item](int& next) {
            release.acquire();
            item(next);
        };
        handlers.stopped = [&ended, stopped = handlers.stopped] {
            stopped();
            ended.release();
        };
        BoundedStage<int> stage(4, std::move(handlers));
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(stage.push(i));
        stage.end();  // item 1 is still held
        EXPECT_FALSE(stage.push(4));
        EXPECT_EQ(stage.offer(4), std::nullopt);
        EXPECT_EQ(stage.room(), std::nullopt);
        release.release(3);
        ended.acquire();
        EXPECT_EQ(seen.items, row.handled);
        EXPECT_EQ(seen.drained, row.drained);
        EXPECT_TRUE(seen.stopped);
        EXPECT_EQ(stage.failed(), row.error != nullptr);
        std::string error;
        try {
            stage.close();
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, row.error ? row.error : "");
    }
}
