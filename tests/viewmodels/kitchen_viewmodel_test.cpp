/*
 * Runs the kitchen board's view model against a repository on a fresh test database and against a
 * scripted remote host, with its timers switched off. ScriptedHost supplies the two remote calls,
 * and KitchenFixture wires them, a fake clock and the settings into the view model. The tests then
 * move the clock and call the ticks by hand. A load starts a countdown for each ready order, and a
 * tick at its end sends "completed" back to the source of the orders. Work may end on the event
 * loop, so tests wait for a future or condition before they check its outcome.
 */
#include <gtest/gtest.h>

#include <QPromise>
#include <QSignalSpy>
#include <chrono>
#include <memory>

#include "repositories/transaction_repository.h"
#include "services/app_refresh_controller.h"
#include "support/event_loop.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "viewmodels/kitchen_viewmodel.h"

using namespace qpos;
using namespace std::chrono_literals;
using qpos::test::waitUntil;

namespace {

// The host's kitchen feed as a test scripts it: each fetch answers with the
// current `orders`, or fails with `failure` when one is set; `hold` keeps
// fetches pending until released.
struct ScriptedHost {
    QList<TransactionBundle> orders;
    std::optional<AppError> failure;
    bool hold = false;
    int fetches = 0;
    // Shared pointers keep each pending promise alive after the fetch call returns; a QPromise
    // destroyed before it finishes would cancel its future.
    QList<std::shared_ptr<QPromise<QList<TransactionBundle>>>> held;
    QStringList updates;  // "id=status"
    // Separate from `failure`, so a test can refuse moves while fetches still succeed.
    std::optional<AppError> updateFailure;

    // Both callbacks capture `this`, so the host must stay at one address and outlive the view
    // model that holds them.
    KitchenViewModel::Remote remote() {
        return {.fetchOrders =
                    [this](const QString& host, int port) {
                        // The fixture stores the address with a space on either side, so this
                        // match also proves that the view model trims it.
                        EXPECT_EQ(host, "10.0.0.5");
                        EXPECT_EQ(port, 8456);
                        // Counted before the hold check, so a fetch that is still pending or later
                        // fails is in the total too.
                        ++fetches;
                        auto p = std::make_shared<QPromise<QList<TransactionBundle>>>();
                        p->start();
                        if (hold) {
                            held << p;
                            return p->future();
                        }
                        answer(*p);
                        return p->future();
                    },
                .updateStatus =
                    [this](const QString&, int, const QString& status, const QString& id) {
                        QPromise<void> p;
                        p.start();
                        // A refused update records nothing and leaves `orders` as it was, so
                        // `updates` lists successful moves alone.
                        if (updateFailure) {
                            p.setException(std::make_exception_ptr(*updateFailure));
                        } else {
                            updates << id + "=" + status;
                            for (TransactionBundle& b : orders)
                                if (b.transaction.id == id) b.transaction.kitchenStatus = status;
                            // A completed order drops out of the host's list, so the next fetch no
                            // longer returns it.
                            orders.removeIf(
                                [](const TransactionBundle& b) { return b.transaction.kitchenStatus == "completed"; });
                        }
                        p.finish();
                        return p.future();
                    }};
    }
    // Reads `failure` and `orders` when the answer is given, not when the fetch was made. A held
    // fetch therefore returns whatever the test has scripted by the time of release().
    void answer(QPromise<QList<TransactionBundle>>& p) {
        if (failure)
            p.setException(std::make_exception_ptr(*failure));
        else
            p.addResult(orders);
        // Needed after an exception as well as after a result, or code waiting for the future to
        // finish would hang.
        p.finish();
    }
    // Answers what is pending but leaves `hold` set, so later fetches are kept back again until
    // the next release().
    void release() {
        for (auto& p : held) answer(*p);
        held.clear();
    }
};

// An order as the host would send it, without lines. Its creation time equals the default of
// sale(), so host and local orders look alike.
TransactionBundle bundle(const QString& id, const QString& status) {
    TransactionBundle b;
    b.transaction.id = id;
    b.transaction.invoiceNumber = "SI-" + id;
    b.transaction.kitchenStatus = status;
    b.transaction.createdAt = "2025-01-06T07:50:00.000";
    return b;
}

struct KitchenFixture {
    // Settings are filled in before the view model is built. The getter reads the member on each
    // call, so a test can change `settings` later and the next load works with the new values.
    explicit KitchenFixture(bool client = false) {
        settings.enableKitchenDisplay = true;
        if (client) {
            settings.kdsConnectionMode = "local_network";
            settings.kdsHostIp = " 10.0.0.5 ";
            settings.kdsPort = 8456;
        }
        repo = std::make_unique<TransactionRepository>(
            TransactionRepository::Dependencies{.db = fresh.db(), .clock = &clock});
        // With `timers` off nothing polls or counts down by itself; seconds pass when a test
        // advances the clock and calls a tick.
        vm = std::make_unique<KitchenViewModel>(KitchenViewModel::Dependencies{.transactions = *repo,
                                                                               .settings = [this] { return settings; },
                                                                               .remote = host.remote(),
                                                                               .clock = clock,
                                                                               .refresh = &refresh,
                                                                               .timers = false});
    }

    // Writes the row directly, past the repository. `status` is the state of the sale and stays
    // "completed"; the board goes by `kitchen_status`.
    void sale(const QString& id, const QString& kitchenStatus, const QString& createdAt = "2025-01-06T07:50:00.000") {
        test::insertRow(fresh.db().instance(), "transactions",
                        {{"id", id},
                         {"invoice_number", "SI-" + id},
                         {"cashier_name", "Carla"},
                         {"status", "completed"},
                         {"kitchen_status", kitchenStatus},
                         {"created_at", createdAt},
                         {"sync_status", "local"}});
    }
    // The column name is pasted into the SQL because a placeholder can bind a value but not a
    // name; the id is bound.
    QString stored(const QString& id, const QString& column) {
        return fresh.db()
            .instance()
            .scalar(QStringLiteral("SELECT %1 FROM transactions WHERE id = ?").arg(column), {id})
            .toString();
    }
    QStringList ids(const QList<TransactionBundle>& list) {
        QStringList out;
        for (const auto& b : list) out << b.transaction.id;
        return out;
    }
    // Loads and waits for the load to end.
    void load(bool force = false) {
        // ASSERT_TRUE returns from this helper alone, so after a timeout the calling test still
        // runs on. The drain afterwards delivers calls that the finished load left in the queue.
        QFuture<void> f = vm->loadOrders(force);
        ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }));
        test::drainQueuedCalls();
    }
    // Moves the clock by whole seconds, running the countdown check each second
    // and a poll every third one, as the timers would.
    void run(int seconds) {
        // `tick` carries over between calls: run(1) followed by run(2) polls once, at the third
        // second. In a polling second the countdown is checked first, so a poll's result affects
        // the countdown from the next second on.
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1s);
            ++tick;
            vm->countdownTick();
            test::drainQueuedCalls();
            if (tick % 3 == 0) load();
        }
    }

    // Members are destroyed in reverse order, so the view model goes first, while the repository,
    // refresh controller, host, settings, clock and database it uses still exist. Keep `vm` below
    // all of them.
    test::FreshDatabase fresh;
    FakeClock clock;
    StoreSettings settings;
    ScriptedHost host;
    AppRefreshController refresh;
    std::unique_ptr<TransactionRepository> repo;
    std::unique_ptr<KitchenViewModel> vm;
    int tick = 0;
};

}  // namespace

// Zero and negative settings fall back to 10 seconds; positive ones count as given. The clock is
// moved without polls, so the order leaves the board through the completion itself and not through
// a later load.
TEST(KitchenViewModel, ReadyOrdersCompleteAfterTheirCountdown) {
    struct Case {
        int setting;
        int completesAfter;
    };
    for (const Case c : {Case{0, 10}, Case{-4, 10}, Case{3, 3}, Case{10, 10}}) {
        KitchenFixture f;
        f.settings.kdsReadyAutoCompleteSeconds = c.setting;
        f.sale("s1", "ready");
        f.load(true);
        ASSERT_EQ(f.vm->readySecondsLeft("s1"), c.completesAfter);
        // Stops one second short: with a setting of 3 it ticks twice, and the order must still be
        // "ready". The tick after the loop is the one that completes it.
        for (int i = 1; i < c.completesAfter; ++i) {
            f.clock.advance(1s);
            f.vm->countdownTick();
            test::drainQueuedCalls();
        }
        EXPECT_EQ(f.stored("s1", "kitchen_status"), "ready") << c.setting;
        f.clock.advance(1s);
        f.vm->countdownTick();
        ASSERT_TRUE(waitUntil([&] { return f.stored("s1", "kitchen_status") == "completed"; })) << c.setting;
        ASSERT_TRUE(waitUntil([&] { return f.vm->allOrders().isEmpty(); }));
        EXPECT_FALSE(f.vm->readySecondsLeft("s1"));
    }
}

// The status changes at second 1 behind the view model's back and is noticed by the poll at second
// 3. Ten more seconds bring completion about 12 seconds after the change, inside the 10 to 14
// checked below.
TEST(KitchenViewModel, AnOrderSetReadyElsewhereCompletesWithinTheCountdownAndOnePoll) {
    KitchenFixture f;
    f.sale("s1", "preparing");
    f.load(true);
    f.run(1);  // not on a poll boundary
    const LocalTimestamp setReady = f.clock.now();
    f.repo->updateKitchenStatus("s1", "ready");  // another terminal
    while (f.stored("s1", "kitchen_status") != "completed") {
        // Ends the loop with a failure after 20 simulated seconds if the order is not completed.
        ASSERT_LT(f.clock.now().microsSinceEpoch() - setReady.microsSinceEpoch(), 20'000'000LL);
        f.run(1);
    }
    const qint64 after = (f.clock.now().microsSinceEpoch() - setReady.microsSinceEpoch()) / 1'000'000;
    EXPECT_GE(after, 10);
    EXPECT_LE(after, 14);
}

// A countdown belongs to the setting it started with and to an unbroken stay in "ready". A new
// setting gives the full 30 seconds, not 30 less the 2 already gone.
TEST(KitchenViewModel, ASettingChangeRestartsAndLeavingReadyDropsTheCountdown) {
    KitchenFixture f;
    f.sale("s1", "ready");
    f.load(true);
    f.run(2);  // 10 - 2 left
    EXPECT_EQ(f.vm->readySecondsLeft("s1"), 8);
    f.settings.kdsReadyAutoCompleteSeconds = 30;
    f.load();
    EXPECT_EQ(f.vm->readySecondsLeft("s1"), 30);

    f.repo->updateKitchenStatus("s1", "preparing");
    f.load();
    EXPECT_FALSE(f.vm->readySecondsLeft("s1"));
    // Longer than the 30-second setting, so a countdown left over from before the move would have
    // completed the order by now.
    f.run(40);
    EXPECT_EQ(f.stored("s1", "kitchen_status"), "preparing");
    f.repo->updateKitchenStatus("s1", "ready");
    f.load();
    EXPECT_EQ(f.vm->readySecondsLeft("s1"), 30);  // a full new countdown
}

// A load is compared with the board by id, status and time. If these match, the old list stays and
// `changed` is not emitted, even when lines or totals differ.
TEST(KitchenViewModel, ALoadOfTheSameIdsStatusesAndTimesNotifiesNobody) {
    KitchenFixture f;
    f.sale("s1", "new");
    f.load(true);
    // Attached after the first load, whose own notification must not be counted.
    QSignalSpy spy(f.vm.get(), &KitchenViewModel::changed);
    // Different lines and totals, same snapshot.
    test::insertRow(f.fresh.db().instance(), "transaction_items",
                    {{"id", "l1"}, {"transaction_id", "s1"}, {"product_name", "Latte"}, {"quantity", 2.0}});
    f.fresh.db().execute("UPDATE transactions SET grand_total = 99 WHERE id = 's1'");
    f.load();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(f.vm->allOrders().first().items.isEmpty());  // the list was not replaced
    // A status is part of the comparison, so this load replaces the list and notifies exactly
    // once.
    f.repo->updateKitchenStatus("s1", "preparing");
    f.load();
    EXPECT_EQ(spy.count(), 1);
}

// Setting the same filter twice notifies once. allOrders() ignores the filter, so code that needs
// the whole board must read it rather than orders().
TEST(KitchenViewModel, TheStatusFilterNarrowsOrdersNotAllOrders) {
    KitchenFixture f;
    f.sale("a", "new");
    f.sale("b", "ready", "2025-01-06T07:51:00.000");
    f.sale("c", "preparing", "2025-01-06T07:52:00.000");
    f.load(true);
    QSignalSpy spy(f.vm.get(), &KitchenViewModel::changed);
    f.vm->setStatusFilter("ready");
    f.vm->setStatusFilter("ready");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(f.ids(f.vm->orders()), QStringList({"b"}));
    EXPECT_EQ(f.ids(f.vm->allOrders()), QStringList({"a", "b", "c"}));
}

// Each pass changes one setting and leaves the other alone, so either is enough to empty the
// board. The host has a ready order waiting, yet it is not asked and no countdown starts.
TEST(KitchenViewModel, PrintedKitchenTicketsOrADisplaySwitchedOffGiveAnEmptyBoard) {
    for (bool printKot : {true, false}) {
        KitchenFixture f(/*client=*/true);
        f.host.orders = {bundle("r1", "ready")};
        if (printKot)
            f.settings.kitchenOutputMode = "print_kot";
        else
            f.settings.enableKitchenDisplay = false;
        f.load(true);
        EXPECT_TRUE(f.vm->allOrders().isEmpty());
        EXPECT_EQ(f.host.fetches, 0);
        EXPECT_FALSE(f.vm->readySecondsLeft("r1"));
        EXPECT_FALSE(f.vm->countdownTick());
        EXPECT_FALSE(f.vm->isLoading());
    }
}

// An address of nothing but spaces counts as none, so the client falls back to its own database.
TEST(KitchenViewModel, AClientWithoutHostAddressLoadsLocally) {
    KitchenFixture f(/*client=*/true);
    f.settings.kdsHostIp = "   ";
    f.sale("local", "new");
    f.load(true);
    EXPECT_EQ(f.host.fetches, 0);
    EXPECT_EQ(f.ids(f.vm->allOrders()), QStringList({"local"}));
    // The host itself reads its own database too.
    f.settings.kdsHostIp = "10.0.0.5";
    // This flag outranks the client settings: the mode is still "local_network" and an address is
    // set, but no fetch goes out.
    f.settings.kdsLocalHostEnabled = true;
    f.load();
    EXPECT_EQ(f.host.fetches, 0);
}

// When the future of a move ends, the host has the new status, the board shows it and the shared
// revision has risen by one.
TEST(KitchenViewModel, AClientReadsAndMovesOrdersOnTheHost) {
    KitchenFixture f(/*client=*/true);
    f.host.orders = {bundle("h1", "new"), bundle("h2", "ready")};
    f.load(true);
    EXPECT_EQ(f.ids(f.vm->allOrders()), QStringList({"h1", "h2"}));
    const int before = f.refresh.revision();
    QFuture<void> move = f.vm->updateOrderStatus("h1", "preparing");
    ASSERT_TRUE(waitUntil([&] { return move.isFinished(); }));
    EXPECT_EQ(f.host.updates, QStringList({"h1=preparing"}));
    EXPECT_EQ(f.vm->allOrders().first().transaction.kitchenStatus, "preparing");
    EXPECT_EQ(f.refresh.revision(), before + 1);
    const int fetches = f.host.fetches;
    // The view model caused this revision itself, so being told of it must not trigger another
    // fetch.
    f.vm->refreshFromRevision(f.refresh.revision());  // its own revision: no second load
    EXPECT_EQ(f.host.fetches, fetches);
    // h2 was ready from the first load and no time had passed, so its countdown ends on the tenth
    // tick and the completion goes to the host.
    f.run(10);
    EXPECT_TRUE(f.host.updates.contains("h2=completed"));
}

// Transport errors report an unreachable host, while 401 and 403 ask for pairing again. In both
// cases the last known orders stay visible.
TEST(KitchenViewModel, AnUnreachableOrRefusingHostKeepsTheBoardAndPausesTheCountdowns) {
    struct Case {
        AppError failure;
        QString problem;
    };
    const std::vector<Case> cases = {
        {AppError::transport(AppError::Transport::Timeout, "timed out"), KitchenViewModel::kHostUnreachable},
        {AppError::transport(AppError::Transport::ConnectionRefused, "refused"), KitchenViewModel::kHostUnreachable},
        {AppError::http("Unauthorized", 401), KitchenViewModel::kNeedsRePairing},
        {AppError::http("Forbidden", 403), KitchenViewModel::kNeedsRePairing},
    };
    for (const Case& c : cases) {
        KitchenFixture f(/*client=*/true);
        f.host.orders = {bundle("h1", "new"), bundle("h2", "ready")};
        f.load(true);
        f.run(2);
        ASSERT_EQ(f.vm->readySecondsLeft("h2"), 8);
        f.host.failure = c.failure;
        // The countdown check runs before the failing poll, so this second still counts: 8 becomes
        // 7, and then the pause begins.
        f.run(1);  // the poll at the third second fails
        EXPECT_EQ(f.vm->hostProblem(), c.problem);
        EXPECT_EQ(f.ids(f.vm->allOrders()), QStringList({"h1", "h2"}));
        EXPECT_TRUE(f.vm->countdownsPaused());
        // Far more than the 7 seconds left. The paused time is not charged, so nothing is
        // completed and the retry below still finds 7.
        f.run(30);
        EXPECT_TRUE(f.host.updates.isEmpty());
        EXPECT_EQ(f.vm->readySecondsLeft("h2"), 7);

        f.host.failure.reset();
        f.vm->retry();
        ASSERT_TRUE(waitUntil([&] { return !f.vm->isLoading(); }));
        EXPECT_EQ(f.vm->hostProblem(), "");
        EXPECT_EQ(f.vm->readySecondsLeft("h2"), 7);
    }
}

// Forced loads raise isLoading(), polls do not, even on an empty board. The host holds its answers
// so that the state can be checked while a fetch is pending.
TEST(KitchenViewModel, APollNeverRaisesTheProgressIndicator) {
    KitchenFixture f(/*client=*/true);
    f.host.hold = true;
    QFuture<void> first = f.vm->loadOrders(true);
    EXPECT_TRUE(f.vm->isLoading());
    f.host.release();
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    EXPECT_FALSE(f.vm->isLoading());
    ASSERT_TRUE(f.vm->allOrders().isEmpty());

    f.vm->pollTick();  // an empty board: still no indicator
    EXPECT_FALSE(f.vm->isLoading());
    EXPECT_EQ(f.host.fetches, 2);

    // A forced load blocks the poll while it runs.
    f.vm->loadOrders(true);
    // The count goes from 2 to 3 through the forced load; the poll adds nothing.
    f.vm->pollTick();
    EXPECT_EQ(f.host.fetches, 3);
    // Answers two fetches, the poll from before and the forced load, since both were held.
    f.host.release();
    ASSERT_TRUE(waitUntil([&] { return !f.vm->isLoading(); }));
}

// The clock stands still between the failing tick and the next one. An order whose time is up is
// therefore tried again on the next tick, without a new countdown.
TEST(KitchenViewModel, AFailedAutoCompleteIsRetriedEverySecond) {
    KitchenFixture f(/*client=*/true);
    f.host.orders = {bundle("h1", "ready")};
    f.load(true);
    f.host.updateFailure = AppError::transport(AppError::Transport::Timeout, "timed out");
    f.clock.advance(10s);
    f.vm->countdownTick();
    test::drainQueuedCalls();
    f.host.updateFailure.reset();
    f.vm->countdownTick();
    ASSERT_TRUE(waitUntil([&] { return f.host.updates == QStringList({"h1=completed"}); }));
    test::drainQueuedCalls();
    f.vm->countdownTick();  // completed once, not again while it is under way
    test::drainQueuedCalls();
    EXPECT_EQ(f.host.updates.size(), 1);
}

// Revision 0 and a repeat of the last revision are ignored, so 0, 7, 7 cause a single load.
TEST(KitchenViewModel, RevisionsReloadOnceAndDisposeStopsEverything) {
    KitchenFixture f(/*client=*/true);
    f.load(true);
    const int fetches = f.host.fetches;
    f.vm->refreshFromRevision(0);
    EXPECT_EQ(f.host.fetches, fetches);
    f.vm->refreshFromRevision(7);
    f.vm->refreshFromRevision(7);
    EXPECT_EQ(f.host.fetches, fetches + 1);

    f.host.hold = true;
    // A ready order would show on the board and start a countdown if the late answer were still
    // applied.
    f.host.orders = {bundle("h1", "ready")};
    QFuture<void> pending = f.vm->loadOrders();
    QSignalSpy spy(f.vm.get(), &KitchenViewModel::changed);
    f.vm->dispose();
    // The answer arrives after dispose(). The future must still finish, so that a caller waiting
    // on it does not hang, but the orders are dropped and nobody is notified.
    f.host.release();
    ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }));
    test::drainQueuedCalls();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(f.vm->allOrders().isEmpty());
    f.vm->pollTick();
    // The two extra fetches are the load for revision 7 and the held one; the poll after dispose()
    // adds none.
    EXPECT_EQ(f.host.fetches, fetches + 2);
}

// The first completion time is kept when a second completion comes 5 seconds later, so a repeat
// from another terminal does not move it. The last part checks that an error while reading locally
// ends up in the future returned by loadOrders().
TEST(KitchenViewModel, ALocalMoveFailureReachesTheCallerAndCompletedIsStampedOnce) {
    KitchenFixture f;
    f.sale("s1", "ready");
    f.load(true);
    QFuture<void> done = f.vm->updateOrderStatus("s1", "completed");
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    const QString first = f.stored("s1", "kitchen_completed_at");
    EXPECT_FALSE(first.isEmpty());
    f.clock.advance(5s);
    QFuture<void> again = f.vm->updateOrderStatus("s1", "completed");  // a later terminal's countdown
    ASSERT_TRUE(waitUntil([&] { return again.isFinished(); }));
    EXPECT_EQ(f.stored("s1", "kitchen_completed_at"), first);

    f.sale("s2", "new");  // its lines cannot be read any more
    f.fresh.db().execute("DROP TABLE transaction_items");
    QFuture<void> broken = f.vm->loadOrders(true);
    // Checked before waiting: the failed local load has already lowered the indicator when the
    // call returns.
    EXPECT_FALSE(f.vm->isLoading());
    EXPECT_THROW(broken.waitForFinished(), std::exception);
}
