// One load of the dashboard's figures over the year of 350,000 stored sales
// (700,000 lines), for one day, one month and the whole year, as the
// dashboard's worker reads them. Targets: "Month" under 100 ms, "Year" under
// 300 ms of CPU.
//
// BM_DashboardMetrics reads as a trading shop does: every earlier day kept
// (DashboardDaySales), today's day marked by the sales of the day and so
// counted from its sales. BM_DashboardMetricsCounted is the same load with
// every sale of the period counted (the kept figures' reference).
// BM_DashboardMonthAfterChange is a month read right after a sale of an
// earlier day changed (a void or refund of last week): that day is counted
// again and stored.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "repositories/dashboard_day_sales.h"
#include "repositories/dashboard_repository.h"

using namespace qpos;

namespace {

// The evening of the last stored day, so later sales do not count.
const QDateTime kDashboardNow(QDate(2025, 12, 31), QTime(22, 0));

// The fixture with every day kept and today's marked, as a shop's file is
// during the day: the day by its sales, each sale by its lines.
AppDatabase& keptSales() {
    AppDatabase& db = bench::storedSales();
    static const bool ready = [&] {
        DashboardDaySales(db).refreshAll();
        const QString today = isoDate(kDashboardNow.date());
        db.execute(QStringLiteral("INSERT OR IGNORE INTO dashboard_stale_days (day) VALUES (?)"), {today});
        db.execute(QStringLiteral("INSERT OR IGNORE INTO dashboard_stale_sales (sale_id) "
                                  "SELECT id FROM transactions WHERE created_at >= ?"),
                   {today});
        // The first read folds the lines' marks into today's, as the read
        // after each sale does for that sale.
        DashboardRepository(db).getMetrics(QStringLiteral("Today"), kDashboardNow);
        return true;
    }();
    (void)ready;
    return db;
}

void BM_DashboardMetrics(benchmark::State& state, const char* period) {
    AppDatabase& db = keptSales();
    DashboardRepository repo(db);
    qint64 sales = 0;
    for (auto _ : state) {
        const DashboardMetrics m = repo.getMetrics(QString::fromLatin1(period), kDashboardNow);
        sales = m.transactionCount;
        benchmark::DoNotOptimize(sales);
    }
    state.SetLabel(period);
    state.counters["sales"] = double(sales);
    state.counters["peak_MiB"] = bench::peakMemoryKiB() / 1024.0;
}

void BM_DashboardMetricsCounted(benchmark::State& state, const char* period) {
    DashboardRepository repo(keptSales());
    qint64 sales = 0;
    for (auto _ : state) {
        const DashboardMetrics m = repo.countMetrics(QString::fromLatin1(period), kDashboardNow);
        sales = m.transactionCount;
        benchmark::DoNotOptimize(sales);
    }
    state.SetLabel(period);
    state.counters["sales"] = double(sales);
}

void BM_DashboardMonthAfterChange(benchmark::State& state) {
    AppDatabase& db = keptSales();
    DashboardRepository repo(db);
    for (auto _ : state) {
        state.PauseTiming();
        db.execute(QStringLiteral("INSERT OR IGNORE INTO dashboard_stale_days (day) VALUES ('2025-12-24')"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(repo.getMetrics(QStringLiteral("Month"), kDashboardNow).transactionCount);
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_DashboardMetrics, today, "Today")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DashboardMetrics, month, "Month")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DashboardMetrics, year, "Year")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DashboardMetricsCounted, today, "Today")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DashboardMetricsCounted, month, "Month")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DashboardMetricsCounted, year, "Year")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DashboardMonthAfterChange)->Unit(benchmark::kMillisecond)->Iterations(3);
