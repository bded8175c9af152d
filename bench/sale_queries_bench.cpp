// The sale queries over a year of a busy shop: 350,000 stored sales with two
// lines, a payment and a tax breakdown each, a few refunded or voided. The
// fixture database is built once and kept in the temporary folder for later
// runs (delete qpos_sale_queries_bench/ there to rebuild it).
#include <benchmark/benchmark.h>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <algorithm>
#include <memory>
#include "bench_support.h"

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "models/category_sales_summary.h"
#include "models/drawer_closing_summary.h"
#include "models/tax_breakdown.h"
#include "repositories/transaction_repository.h"
#include "utils/app_error.h"
#include "utils/iso_time.h"

using namespace qpos;

namespace {

using namespace qpos::bench;

struct Sales {
    Sales() : db(&storedSales()) {
        repo = std::make_unique<TransactionRepository>(TransactionRepository::Dependencies{.db = *db});
        for (int i = 0; i < kSales; ++i) allIds << saleId(i);
    }

    AppDatabase* db;
    std::unique_ptr<TransactionRepository> repo;
    QStringList allIds;
};

Sales& sales() {
    static Sales s;
    return s;
}

// The window of the last `days` days of the stored year, ending with the last sale.
std::pair<QDateTime, QDateTime> lastDays(int days) {
    const QDateTime end = saleTime(kSales - 1);
    return {end.addDays(-days), end};
}

}  // namespace

static void BM_GetTransactions(benchmark::State& state) {
    Sales& s = sales();
    for (auto _ : state) {
        auto list = s.repo->getTransactions();
        benchmark::DoNotOptimize(list.size());
    }
    state.counters["sales"] = kSales;
    state.counters["peak_rss_MiB"] = peakMemoryKiB() / 1024.0;
}
BENCHMARK(BM_GetTransactions)->Unit(benchmark::kMillisecond);

// A cashier's drawer over the last day (a shift), month and year; 0: from
// the last stored day until now, the live shift's case, which also reads the
// cashier's sales whose time is not written as a date.
static void BM_GetDrawerClosingSummary(benchmark::State& state) {
    Sales& s = sales();
    auto [from, to] = lastDays(std::max(1, int(state.range(0))));
    if (state.range(0) == 0) to = QDateTime::currentDateTime().addDays(1);
    int count = 0;
    for (auto _ : state) {
        const DrawerClosingSummary summary =
            s.repo->getDrawerClosingSummary(QStringLiteral("cashier-3"), QStringLiteral("Cashier 3"), from, to);
        count = summary.transactionCount;
        benchmark::DoNotOptimize(summary.totalSales);
    }
    state.counters["counted"] = count;
}
BENCHMARK(BM_GetDrawerClosingSummary)->Arg(0)->Arg(1)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

// The X and Z readings' period totals over the last day, month and year.
static void BM_GetTaxBreakdownReport(benchmark::State& state) {
    Sales& s = sales();
    const auto [from, to] = lastDays(int(state.range(0)));
    for (auto _ : state) {
        const TaxBreakdown totals = s.repo->getTaxBreakdownReport(from, to);
        benchmark::DoNotOptimize(totals);
    }
}
BENCHMARK(BM_GetTaxBreakdownReport)->Arg(1)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

// One receipt's bundle: the sale, its lines and its payment.
static void BM_GetTransactionBundle(benchmark::State& state) {
    Sales& s = sales();
    int i = 0;
    for (auto _ : state) {
        auto bundle = s.repo->getTransactionBundle(saleId((i += 7919) % kSales));
        benchmark::DoNotOptimize(bundle.has_value());
    }
}
BENCHMARK(BM_GetTransactionBundle)->Unit(benchmark::kMicrosecond);

// The sales history's category figures for the newest 1,000 sales and for all.
static void BM_GetCategorySalesSummaries(benchmark::State& state) {
    Sales& s = sales();
    const QStringList ids = s.allIds.mid(kSales - int(state.range(0)));
    for (auto _ : state) {
        auto groups = s.repo->getCategorySalesSummaries(ids);
        benchmark::DoNotOptimize(groups.size());
    }
}
BENCHMARK(BM_GetCategorySalesSummaries)->Arg(1000)->Arg(kSales)->Unit(benchmark::kMillisecond);
