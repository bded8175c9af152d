// Each report of the compliance report pack over the year of 350,000 stored
// sales, unfiltered and for one month. Targets: under 1 s and under 200 MB
// of peak memory per report (peak_MiB is the process's high-water mark over
// the run of that one report, the memory already held before it included).
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "services/compliance_report_service.h"

using namespace qpos;

namespace {

void runReport(benchmark::State& state, bool oneMonth) {
    AppDatabase& db = bench::storedSales();
    const auto type = static_cast<ComplianceReportType>(state.range(0));
    ComplianceReportService service(db);
    ComplianceReportFilter filter;
    if (oneMonth) {
        filter.from = QDate(2025, 6, 1).startOfDay();
        filter.to = QDateTime(QDate(2025, 6, 30), QTime(23, 59, 59, 999));
    }
    qsizetype rows = 0;
    bench::resetPeakMemory();
    for (auto _ : state) {
        const ComplianceReportResult result = service.generate(type, filter);
        rows = result.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel(complianceReportName(type).toStdString());
    state.counters["rows"] = double(rows);
    state.counters["peak_MiB"] = bench::peakMemoryKiB() / 1024.0;
}

void BM_ComplianceReport(benchmark::State& state) { runReport(state, false); }
void BM_ComplianceReportOneMonth(benchmark::State& state) { runReport(state, true); }

}  // namespace

BENCHMARK(BM_ComplianceReport)->DenseRange(0, 22)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ComplianceReportOneMonth)->DenseRange(0, 22)->Unit(benchmark::kMillisecond)->Iterations(1);
