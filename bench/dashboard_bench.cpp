// One load of the dashboard's figures over the year of 350,000 stored sales
// (700,000 lines), for one day, one month and the whole year, as the
// dashboard's worker reads them. Targets: "Month" under 100 ms, "Year" under
// 300 ms of CPU.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "repositories/dashboard_repository.h"

using namespace qpos;

namespace {

void BM_DashboardMetrics(benchmark::State& state, const char* period) {
    AppDatabase& db = bench::storedSales();
    DashboardRepository repo(db);
    // The evening of the last stored day, so later sales do not count.
    const QDateTime now(QDate(2025, 12, 31), QTime(22, 0));
    qint64 sales = 0;
    for (auto _ : state) {
        const DashboardMetrics m = repo.getMetrics(QString::fromLatin1(period), now);
        sales = m.transactionCount;
        benchmark::DoNotOptimize(sales);
    }
    state.SetLabel(period);
    state.counters["sales"] = double(sales);
    state.counters["peak_MiB"] = bench::peakMemoryKiB() / 1024.0;
}

}  // namespace

BENCHMARK_CAPTURE(BM_DashboardMetrics, today, "Today")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DashboardMetrics, month, "Month")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DashboardMetrics, year, "Year")->Unit(benchmark::kMillisecond)->Iterations(1);
