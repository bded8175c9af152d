#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "local_db/app_database.h"
#include "repositories/dashboard_repository.h"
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
    DashboardMetrics getMetrics(const QString& period) const override {
        ++calls;
        periods << period;
        if (during) during();
        if (fail) throw AppError::plain(QStringLiteral("disk I/O error"));
        return DashboardRepository::getMetrics(period);
    }
    mutable int calls = 0;
    mutable QStringList periods;
    std::function<void()> during;
    bool fail = false;
};

struct Fixture {
    Fixture() : clock(QDateTime(QDate(2026, 3, 10), QTime(12, 0))), repo(fresh.db(), clock), vm(repo, &clock) {}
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
    FreshDatabase fresh;
    FakeClock clock;
    CountingRepository repo;
    DashboardViewModel vm;
};

TEST(DashboardViewModel, LoadStatesAndOverlappingCalls) {
    Fixture f;
    EXPECT_EQ(f.vm.period(), "Today");
    EXPECT_FALSE(f.vm.metrics());
    EXPECT_EQ(f.repo.calls, 0);  // nothing loads by itself

    bool sawLoading = false, sawRefreshing = false;
    f.repo.during = [&] {
        sawLoading = f.vm.isLoading() && !f.vm.isRefreshing();
        sawRefreshing = f.vm.isRefreshing() && !f.vm.isLoading();
        f.vm.load();                               // a second load while one runs
        f.vm.setPeriod(QStringLiteral("7 Days"));  // dropped, not queued
        f.vm.revisions().revisionArrived(3);
        test::drainQueuedCalls();  // not kept
    };
    EXPECT_TRUE(f.vm.load());
    EXPECT_EQ(f.repo.calls, 1);
    EXPECT_TRUE(sawLoading);
    EXPECT_EQ(f.vm.period(), "Today");
    ASSERT_TRUE(f.vm.metrics());
    EXPECT_FALSE(f.vm.isLoading() || f.vm.isRefreshing());

    f.repo.during = [&] { sawRefreshing = f.vm.isRefreshing() && !f.vm.isLoading(); };
    f.vm.revisions().revisionArrived(3);
    test::drainQueuedCalls();  // the revision dropped above still reloads
    EXPECT_EQ(f.repo.calls, 2);
    EXPECT_TRUE(sawRefreshing);
    EXPECT_EQ(f.vm.lastReason(), "refresh_revision_3");
}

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

TEST(DashboardViewModel, PeriodChangesReloadOnlyWhenDifferent) {
    Fixture f;
    f.vm.setPeriod(QStringLiteral("Today"));
    EXPECT_EQ(f.repo.calls, 0);
    f.vm.setPeriod(QStringLiteral("7 Days"));
    EXPECT_EQ(f.vm.period(), "7 Days");
    EXPECT_EQ(f.repo.periods, QStringList{"7 Days"});
    EXPECT_EQ(f.vm.lastReason(), "period_7 Days");
}

TEST(DashboardViewModel, FailedLoadKeepsFiguresAndArmsNoTimer) {
    Fixture f;
    f.repo.fail = true;
    QSignalSpy changed(&f.vm, &DashboardViewModel::changed);
    EXPECT_FALSE(f.vm.load());
    EXPECT_FALSE(f.vm.metrics());
    EXPECT_FALSE(f.vm.isLoading() || f.vm.isRefreshing());
    EXPECT_EQ(changed.count(), 2);  // started, ended
    EXPECT_FALSE(f.vm.midnightRefreshPending());
    EXPECT_TRUE(f.vm.loadError().contains("disk I/O error"));

    f.repo.fail = false;
    f.sale("s1", "2026-03-10T09:00:00.000", 40);
    ASSERT_TRUE(f.vm.load());
    f.repo.fail = true;
    EXPECT_FALSE(f.vm.load());
    ASSERT_TRUE(f.vm.metrics());
    EXPECT_DOUBLE_EQ(f.vm.metrics()->totalSales, 40);  // the earlier figures stay
}

TEST(DashboardViewModel, MidnightReloadMovesTodayToTheNewDay) {
    Fixture f;
    f.clock.set(QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59, 800)));
    f.sale("yesterday", "2026-03-10T20:00:00.000", 70);
    f.sale("new-day", "2026-03-11T00:00:01.000", 15);
    ASSERT_TRUE(f.vm.load());
    EXPECT_DOUBLE_EQ(f.vm.metrics()->totalSales, 85);  // the future-stamped sale counts too
    ASSERT_TRUE(f.vm.midnightRefreshPending());
    EXPECT_LE(f.vm.msUntilMidnightRefresh(), 200);
    EXPECT_GE(f.vm.msUntilMidnightRefresh(), 100);

    f.clock.set(QDateTime(QDate(2026, 3, 11), QTime(0, 0, 0, 5)));
    QSignalSpy changed(&f.vm, &DashboardViewModel::changed);
    ASSERT_TRUE(changed.wait(3000));
    if (changed.count() < 2) changed.wait(1000);
    EXPECT_EQ(f.vm.lastReason(), "midnight_timer");
    EXPECT_DOUBLE_EQ(f.vm.metrics()->totalSales, 15);
    // Re-armed for the following midnight.
    EXPECT_GT(f.vm.msUntilMidnightRefresh(), 23 * 3600 * 1000);
}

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
