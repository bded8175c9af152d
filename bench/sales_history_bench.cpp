// The sales history over a year of a busy shop (350,000 stored sales, see
// bench_support.h): the first load of the application's SalesViewModel, one
// search keystroke, the list's totals and the reports center's figures of the
// list, for the default period "Today", for "This Year" and (some) for "This
// Month", with the clock on the last stored day.
#include "bench_support.h"
#include "sale_bench_support.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

#include "models/financial_report.h"
#include "repositories/transaction_repository.h"
#include "services/financial_report_service.h"
#include "utils/clock.h"
#include "viewmodels/sales_viewmodel.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

struct History {
    History() : db(storedSales()) {
        repo = std::make_unique<TransactionRepository>(TransactionRepository::Dependencies{.db = db, .clock = &clock});
    }
    AppDatabase& db;
    FakeClock clock{saleTime(kSales - 1)};
    std::unique_ptr<TransactionRepository> repo;
};

History& history() {
    static History h;
    return h;
}

const char* periodOf(int64_t arg) {
    static const char* const periods[] = {"Today", "This Year", "This Month"};
    return periods[arg];
}

// The list's query for the period, as the view model asks it.
SalesHistoryQuery queryOf(History& h, const char* period) {
    SalesViewModel vm(*h.repo, &h.clock);
    vm.setFilter(QString::fromLatin1(period));
    return vm.currentQuery();
}

}  // namespace

// A new view model's first loadTransactions: the first page, the totals, the
// period's category figures and today's completed sales.
static void BM_SalesHistoryFirstLoad(benchmark::State& state) {
    History& h = history();
    std::vector<double> micros;
    int listed = 0;
    for (auto _ : state) {
        SalesViewModel vm(*h.repo, &h.clock);
        vm.setFilter(QString::fromLatin1(periodOf(state.range(0))));
        micros.push_back(timed([&] { vm.loadTransactions(); }));
        listed = vm.totalTransactions();
        benchmark::DoNotOptimize(vm.transactions().size());
    }
    state.SetLabel(periodOf(state.range(0)));
    state.counters["listed"] = listed;
    reportPercentiles(state, micros);
}
BENCHMARK(BM_SalesHistoryFirstLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The list's totals as every reload reads them: the count and what the
// counted sales come to, a partly refunded one at what remains of it (its
// refunds found by sale id).
static void BM_SalesHistoryTotals(benchmark::State& state) {
    History& h = history();
    SalesViewModel vm(*h.repo, &h.clock);
    vm.setFilter(QString::fromLatin1(periodOf(state.range(0))));
    const SalesHistoryQuery query = vm.currentQuery();
    std::vector<double> micros;
    SalesHistoryTotals totals;
    for (auto _ : state) micros.push_back(timed([&] { totals = h.repo->getSalesHistoryTotals(query); }));
    state.SetLabel(periodOf(state.range(0)));
    state.counters["listed"] = totals.count;
    state.counters["total"] = totals.completedTotal;
    reportPercentiles(state, micros);
}
BENCHMARK(BM_SalesHistoryTotals)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

// The reports center's Discounts, Tax and payment figures of the listed
// sales: one statement grouped by payment method, which also sums the list's
// totals in place of BM_SalesHistoryTotals while the reports center is open.
static void BM_ReportsCenterSalesFigures(benchmark::State& state) {
    History& h = history();
    SalesViewModel vm(*h.repo, &h.clock);
    vm.setFilter(QString::fromLatin1(periodOf(state.range(0))));
    const SalesHistoryQuery query = vm.currentQuery();
    std::vector<double> micros;
    SalesHistoryFigures figures;
    SalesHistoryTotals totals;
    for (auto _ : state) micros.push_back(timed([&] { figures = h.repo->getSalesHistoryFigures(query, &totals); }));
    state.SetLabel(periodOf(state.range(0)));
    state.counters["methods"] = double(figures.payments.size());
    state.counters["tax"] = figures.tax;
    reportPercentiles(state, micros);
}
BENCHMARK(BM_ReportsCenterSalesFigures)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

// One keystroke in the search field: the first page and the totals again.
static void BM_SalesHistorySearchKeystroke(benchmark::State& state) {
    History& h = history();
    SalesViewModel vm(*h.repo, &h.clock);
    vm.setFilter(QString::fromLatin1(periodOf(state.range(0))));
    vm.loadTransactions();
    const QStringList typed = {QStringLiteral("S"), QStringLiteral("SI"), QStringLiteral("SI-"),
                               QStringLiteral("SI-03"), QStringLiteral("SI-034")};
    std::vector<double> micros;
    int i = 0;
    int found = 0;
    for (auto _ : state) {
        const QString text = typed.at(i++ % typed.size());
        micros.push_back(timed([&] { vm.setQuery(text); }));
        found = vm.totalTransactions();
    }
    state.SetLabel(periodOf(state.range(0)));
    state.counters["found_last"] = found;
    reportPercentiles(state, micros);
}
BENCHMARK(BM_SalesHistorySearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The Sales & Profit Report of the listed completed sales, as the section
// builds it after each reload of the list.
static void BM_SalesProfitReport(benchmark::State& state) {
    History& h = history();
    SalesViewModel vm(*h.repo, &h.clock);
    vm.setFilter(QString::fromLatin1(periodOf(state.range(0))));
    vm.loadTransactions();
    FinancialReportService reports(*h.repo);
    std::vector<double> micros;
    int included = 0;
    for (auto _ : state) {
        FinancialReport report;
        micros.push_back(timed([&] { report = reports.buildReport(vm.currentQuery()); }));
        included = report.summary.transactionCount;
        benchmark::DoNotOptimize(report.cashiers.size());
    }
    state.SetLabel(periodOf(state.range(0)));
    state.counters["included"] = included;
    reportPercentiles(state, micros);
}
BENCHMARK(BM_SalesProfitReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the list waits for before its first rows show, as the page worker
// reads them: the period's first page after no key, without its count or
// sums (those follow in the background read, BM_SalesHistoryTotals).
static void BM_SalesHistoryFirstRows(benchmark::State& state) {
    History& h = history();
    const SalesHistoryQuery query = queryOf(h, periodOf(state.range(0)));
    std::vector<double> micros;
    SalesHistoryPage page;
    for (auto _ : state)
        micros.push_back(
            timed([&] { page = h.repo->getSalesHistoryPageAfter(query, std::nullopt, SalesViewModel::kPageSize); }));
    state.SetLabel(periodOf(state.range(0)));
    state.counters["rows"] = double(page.rows.size());
    reportPercentiles(state, micros);
}
BENCHMARK(BM_SalesHistoryFirstRows)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

// The 51st page of "This Year" (rows 5,000 to 5,099) as scrolling asks for
// it: /0 by OFFSET, as further pages were read before; /1 after the key of
// the 50th page's last sale.
static void BM_SalesHistoryDeepPage(benchmark::State& state) {
    History& h = history();
    const SalesHistoryQuery query = queryOf(h, "This Year");
    constexpr int kDepth = 50 * SalesViewModel::kPageSize;
    const SalesHistoryPage before = h.repo->getSalesHistoryPageAfter(query, std::nullopt, kDepth);
    std::vector<double> micros;
    QString first;
    for (auto _ : state) {
        QList<PosTransaction> rows;
        micros.push_back(timed([&] {
            rows = state.range(0) == 0
                       ? h.repo->getSalesHistoryPage(query, kDepth, SalesViewModel::kPageSize)
                       : h.repo->getSalesHistoryPageAfter(query, before.last, SalesViewModel::kPageSize).rows;
        }));
        first = rows.isEmpty() ? QString() : rows.first().id;
    }
    state.SetLabel(state.range(0) == 0 ? "offset" : "keyset");
    benchmark::DoNotOptimize(first);
    reportPercentiles(state, micros);
}
BENCHMARK(BM_SalesHistoryDeepPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
