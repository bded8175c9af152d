/*
 * Runs a DashboardViewModel on a scratch database with a clock set by hand, and checks when it
 * reloads, what it reports during and after a load, and which figures it hands out. The repository
 * in the fixture counts its calls and can run a hook or throw, so a test can look at the view
 * model in the middle of a load. A direct load or a change of period has finished when the call
 * returns. A reload caused by a revision is queued, so the tests drain the event loop before they
 * count. The midnight reload comes from a timer, so those tests wait for the changed signal.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "local_db/app_database.h"
#include "repositories/dashboard_repository.h"
#include "services/app_refresh_controller.h"
#include "support/event_loop.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "viewmodels/dashboard_viewmodel.h"

using namespace qpos;
using qpos::test::FreshDatabase;

namespace {

// The real figures of a scratch database, with every call counted and a
// hook that runs inside the call (to start overlapping loads) or fails it.
class CountingRepository : public DashboardRepository {
public:
    CountingRepository(AppDatabase& db, const Clock& clock) : DashboardRepository(db, &clock) {}
    // The call is counted and its period noted before the hook or the failure, so a load that
    // throws still shows up in calls. The hook runs ahead of the query, while the view model is
    // still in its loading state.
    DashboardMetrics getMetrics(const QString& period) const override {
        ++calls;
        periods << period;
        if (during) during();
        if (fail) throw AppError::plain(QStringLiteral("disk I/O error"));
        return DashboardRepository::getMetrics(period);
    }
    // Mutable because getMetrics is const in the base class and the override has to keep that.
    mutable int calls = 0;
    mutable QStringList periods;
    // Left empty, it is skipped. A hook that captures a test's locals by reference must not run
    // after they are gone.
    std::function<void()> during;
    bool fail = false;
};

// Starts at noon, twelve hours from midnight, so the midnight reload cannot fire during a test
// that leaves the clock alone.
struct Fixture {
    Fixture() : clock(QDateTime(QDate(2026, 3, 10), QTime(12, 0))), repo(fresh.db(), clock), vm(repo, &clock) {}
    // Stores a completed sale whose subtotal equals its grand total. The id doubles as the invoice
    // number, and the ISO text in at decides which day the sale belongs to.
    void sale(const QString& id, const QString& at, double total) {
        test::insertRow(fresh.db().instance(), "transactions",
                        {{"id", id},
                         {"invoice_number", id},
                         {"cashier_name", "Carla"},
                         {"grand_total", total},
                         {"subtotal", total},
                         {"status", "completed"},
                         {"created_at", at}});
    }
    // The order of these members matters: the repository is built from the database and the clock,
    // and the view model from the repository and the clock. Destruction runs in reverse, so the
    // view model goes before what it uses.
    FreshDatabase fresh;
    FakeClock clock;
    CountingRepository repo;
    DashboardViewModel vm;
};

// Without figures a load reports isLoading; once figures exist it reports isRefreshing instead.
// The two flags are not set together.
TEST(DashboardViewModel, LoadStatesAndOverlappingCalls) {
    Fixture f;
    EXPECT_EQ(f.vm.period(), "Today");
    EXPECT_FALSE(f.vm.metrics());
    EXPECT_EQ(f.repo.calls, 0);  // nothing loads by itself

    bool sawLoading = false, sawRefreshing = false;
    // The hook asks for more work from inside the running load. Were the nested load let through
    // to the repository, it would run this hook again without end; the count of 1 below shows that
    // it is refused.
    f.repo.during = [&] {
        sawLoading = f.vm.isLoading() && !f.vm.isRefreshing();
        sawRefreshing = f.vm.isRefreshing() && !f.vm.isLoading();
        f.vm.load();                               // a second load while one runs
        f.vm.setPeriod(QStringLiteral("7 Days"));  // dropped, not queued
        f.vm.revisions().revisionArrived(3);
        // Draining here makes the queued revision run while the load is still busy, so it is
        // turned away now instead of running after the load.
        test::drainQueuedCalls();  // not kept
    };
    EXPECT_TRUE(f.vm.load());
    EXPECT_EQ(f.repo.calls, 1);
    EXPECT_TRUE(sawLoading);
    EXPECT_EQ(f.vm.period(), "Today");
    ASSERT_TRUE(f.vm.metrics());
    EXPECT_FALSE(f.vm.isLoading() || f.vm.isRefreshing());

    // Replaces the first hook, so this reload starts no nested work. Figures are present by now,
    // hence refreshing and not loading.
    f.repo.during = [&] { sawRefreshing = f.vm.isRefreshing() && !f.vm.isLoading(); };
    f.vm.revisions().revisionArrived(3);
    test::drainQueuedCalls();  // the revision dropped above still reloads
    EXPECT_EQ(f.repo.calls, 2);
    EXPECT_TRUE(sawRefreshing);
    EXPECT_EQ(f.vm.lastReason(), "refresh_revision_3");
}

// Revision 0 causes no load, 5 causes one, 5 again none and 6 the second. Draining after each
// arrival keeps them in separate turns, so the count is not the result of merging.
TEST(DashboardViewModel, RevisionsReloadOncePerNewRevision) {
    Fixture f;
    f.vm.revisions().revisionArrived(0);
    test::drainQueuedCalls();
    EXPECT_EQ(f.repo.calls, 0);
    f.vm.revisions().revisionArrived(5);
    test::drainQueuedCalls();
    f.vm.revisions().revisionArrived(5);
    test::drainQueuedCalls();
    EXPECT_EQ(f.repo.calls, 1);
    f.vm.revisions().revisionArrived(6);
    test::drainQueuedCalls();
    EXPECT_EQ(f.repo.calls, 2);
}

// The period equal to the current one returns without touching the repository. A different one
// loads before setPeriod returns, so no draining is needed; its label goes to the repository
// unchanged and ends up in the reason.
TEST(DashboardViewModel, PeriodChangesReloadOnlyWhenDifferent) {
    Fixture f;
    f.vm.setPeriod(QStringLiteral("Today"));
    EXPECT_EQ(f.repo.calls, 0);
    f.vm.setPeriod(QStringLiteral("7 Days"));
    EXPECT_EQ(f.vm.period(), "7 Days");
    EXPECT_EQ(f.repo.periods, QStringList{"7 Days"});
    EXPECT_EQ(f.vm.lastReason(), "period_7 Days");
}

TEST(DashboardViewModel, FailedLoadKeepsFiguresAndSaysWhy) {
    Fixture f;
    f.repo.fail = true;
    // One load notifies twice, also when it fails: once as the loading flag goes up and once as it
    // comes down.
    QSignalSpy changed(&f.vm, &DashboardViewModel::changed);
    EXPECT_FALSE(f.vm.load());
    EXPECT_FALSE(f.vm.metrics());
    EXPECT_FALSE(f.vm.isLoading() || f.vm.isRefreshing());
    EXPECT_EQ(changed.count(), 2);  // started, ended
    EXPECT_TRUE(f.vm.loadError().contains("disk I/O error"));

    f.repo.fail = false;
    // Dated on the fixture's own day, so the period Today counts it and the good load has a total
    // of 40 to keep.
    f.sale("s1", "2026-03-10T09:00:00.000", 40);
    ASSERT_TRUE(f.vm.load());
    EXPECT_TRUE(f.vm.loadError().isEmpty());
    f.repo.fail = true;
    EXPECT_FALSE(f.vm.load());
    ASSERT_TRUE(f.vm.metrics());
    EXPECT_DOUBLE_EQ(f.vm.metrics()->totalSales, 40);  // the earlier figures stay
    EXPECT_FALSE(f.vm.loadError().isEmpty());
}

// A load that fails just before midnight still arms the midnight reload,
// which then shows the new day.
TEST(DashboardViewModel, FailedLoadStillArmsTheMidnightReload) {
    Fixture f;
    // Half a second before midnight, so at most 500 ms may remain. The lower bound of 400 allows
    // for time spent since the timer was armed.
    f.clock.set(QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59, 500)));
    f.sale("new-day", "2026-03-11T00:00:01.000", 15);
    f.repo.fail = true;
    EXPECT_FALSE(f.vm.load());
    ASSERT_TRUE(f.vm.midnightRefreshPending());
    EXPECT_LE(f.vm.msUntilMidnightRefresh(), 500);
    EXPECT_GE(f.vm.msUntilMidnightRefresh(), 400);

    f.repo.fail = false;
    // Moved past midnight before the timer fires, so the reload takes 11 March as today and finds
    // the sale of 00:00:01.
    f.clock.set(QDateTime(QDate(2026, 3, 11), QTime(0, 0, 0, 5)));
    QSignalSpy changed(&f.vm, &DashboardViewModel::changed);
    // The wait can end on the signal that opens the load, so a second wait covers the one that
    // closes it.
    ASSERT_TRUE(changed.wait(3000));
    if (changed.count() < 2) changed.wait(1000);
    EXPECT_EQ(f.vm.lastReason(), "midnight_timer");
    ASSERT_TRUE(f.vm.metrics());
    EXPECT_DOUBLE_EQ(f.vm.metrics()->totalSales, 15);
    EXPECT_TRUE(f.vm.loadError().isEmpty());
}

// Profit and cost figures reach only a viewer with the right; a right
// granted or taken later changes what is handed out at once, without a
// reload.
TEST(DashboardViewModel, TheViewersRightsDecideTheProfitAndCostFigures) {
    Fixture f;
    f.sale("s1", "2026-03-10T09:00:00.000", 100);
    // Two pieces at 50 with a unit cost of 30 give a profit of 100 - 2 x 30 = 40.
    test::insertRow(f.fresh.db().instance(), "transaction_items",
                    {{"id", "l1"},
                     {"transaction_id", "s1"},
                     {"product_id", "p"},
                     {"product_name", "Soap"},
                     {"quantity", 2},
                     {"price", 50},
                     {"total", 100},
                     {"unit_cost_snapshot", 30}});
    // Four in stock at a cost of 30 give an inventory value of 120.
    test::insertRow(f.fresh.db().instance(), "products",
                    {{"id", "p"}, {"name", "Soap"}, {"cost_price", 30}, {"selling_price", 50}, {"stock_qty", 4}});
    ASSERT_TRUE(f.vm.load());  // no viewer yet: neither
    EXPECT_DOUBLE_EQ(f.vm.metrics()->totalSales, 100);
    EXPECT_DOUBLE_EQ(f.vm.metrics()->grossProfit, 0);
    EXPECT_DOUBLE_EQ(f.vm.metrics()->salesTrend.first().profit, 0);
    EXPECT_DOUBLE_EQ(f.vm.metrics()->inventoryValue, 0);
    EXPECT_TRUE(f.vm.metrics()->profitWithheld && f.vm.metrics()->costWithheld);

    QStringList granted = {"financial.view_sales"};
    // The callback reads the list by reference, so later edits are visible to it, but the view
    // model has to be told through viewerChanged before it hands out different figures.
    f.vm.setViewerRights([&granted](const QString& key) { return granted.contains(key); });
    QSignalSpy changed(&f.vm, &DashboardViewModel::changed);
    granted << "financial.view_profit";
    f.vm.viewerChanged();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(f.vm.metrics()->grossProfit, 40);
    EXPECT_DOUBLE_EQ(f.vm.metrics()->salesTrend.first().profit, 40);
    EXPECT_DOUBLE_EQ(f.vm.metrics()->inventoryValue, 0);
    EXPECT_FALSE(f.vm.metrics()->profitWithheld);
    f.vm.viewerChanged();  // nothing changed: no notification
    EXPECT_EQ(changed.count(), 1);

    // Profit is taken away and cost granted in one step. The 120 appears while the repository
    // count stays at 1, so the withheld figures are kept from the first load and filtered on the
    // way out.
    granted = {"financial.view_cost"};
    f.vm.viewerChanged();
    EXPECT_DOUBLE_EQ(f.vm.metrics()->grossProfit, 0);
    EXPECT_DOUBLE_EQ(f.vm.metrics()->inventoryValue, 120);
    EXPECT_EQ(f.repo.calls, 1);
    ASSERT_TRUE(f.vm.load());  // a reload keeps to the rights
    EXPECT_DOUBLE_EQ(f.vm.metrics()->grossProfit, 0);
    EXPECT_DOUBLE_EQ(f.vm.metrics()->inventoryValue, 120);
}

// The bumps of one piece of work (a checkout bumps for the sale, the stock
// and the shift) arrive within one turn of the event loop: one reload.
TEST(DashboardViewModel, RevisionsOfOneTurnReloadOnce) {
    Fixture f;
    // Declared after the fixture, so it is destroyed first, while the view model following it
    // still exists.
    AppRefreshController refresh;
    f.vm.revisions().follow(&refresh);
    refresh.bump();
    refresh.bump();
    refresh.bump();
    EXPECT_EQ(f.repo.calls, 0);  // never inside the bumping work
    // Three bumps lead to one load, and its reason names the last revision, 3. The second drain
    // shows that nothing more was waiting.
    test::drainQueuedCalls();
    EXPECT_EQ(f.repo.calls, 1);
    EXPECT_EQ(f.vm.lastReason(), "refresh_revision_3");
    test::drainQueuedCalls();
    EXPECT_EQ(f.repo.calls, 1);
    refresh.bump();
    test::drainQueuedCalls();
    EXPECT_EQ(f.repo.calls, 2);
}

TEST(DashboardViewModel, MidnightReloadMovesTodayToTheNewDay) {
    Fixture f;
    // 200 ms remain until midnight; the lower bound of 100 leaves room for time already spent.
    f.clock.set(QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59, 800)));
    f.sale("yesterday", "2026-03-10T20:00:00.000", 70);
    f.sale("new-day", "2026-03-11T00:00:01.000", 15);
    ASSERT_TRUE(f.vm.load());
    EXPECT_DOUBLE_EQ(f.vm.metrics()->totalSales, 85);  // the future-stamped sale counts too
    ASSERT_TRUE(f.vm.midnightRefreshPending());
    EXPECT_LE(f.vm.msUntilMidnightRefresh(), 200);
    EXPECT_GE(f.vm.msUntilMidnightRefresh(), 100);

    // With 11 March as today, the 70 of the evening before falls out of 70 + 15 = 85 and 15 is
    // left.
    f.clock.set(QDateTime(QDate(2026, 3, 11), QTime(0, 0, 0, 5)));
    QSignalSpy changed(&f.vm, &DashboardViewModel::changed);
    ASSERT_TRUE(changed.wait(3000));
    if (changed.count() < 2) changed.wait(1000);
    EXPECT_EQ(f.vm.lastReason(), "midnight_timer");
    EXPECT_DOUBLE_EQ(f.vm.metrics()->totalSales, 15);
    // Re-armed for the following midnight.
    EXPECT_GT(f.vm.msUntilMidnightRefresh(), 23 * 3600 * 1000);
}

// After dispose the timer is off, and load returns false without reaching the repository, so the
// count stays at 1.
TEST(DashboardViewModel, DisposeStopsTheMidnightReload) {
    Fixture f;
    ASSERT_TRUE(f.vm.load());
    ASSERT_TRUE(f.vm.midnightRefreshPending());
    f.vm.dispose();
    EXPECT_FALSE(f.vm.midnightRefreshPending());
    EXPECT_FALSE(f.vm.load());
    EXPECT_EQ(f.repo.calls, 1);
}

}  // namespace
