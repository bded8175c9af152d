// Storing one sale: SaleRecorder::saveTransaction for carts of 1, 10
// and 50 lines, against a baseline that writes the same rows (sale, payment,
// tax breakdown, lines, the plain stock deduction of each line with its
// movement, two audit rows, the offline records and the invoice log row)
// with bare prepared statements in one transaction. Each reports the
// median and the 95th percentile of one call in microseconds.
#include <benchmark/benchmark.h>
#include <QFileInfo>

#include "repositories/expiry_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/transaction_repository.h"
#include "sale_bench_support.h"
#include "services/audit_trail_service.h"
#include "services/customer_ledger_service.h"
#include "services/invoice_number_service.h"
#include "services/offline_compliance_service.h"
#include "services/sale_recorder.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

// The sale path over one database, as the application builds it.
struct Till {
    explicit Till(AppDatabase& db) : db(db) {}
    AppDatabase& db;
    AuditTrailService audit{db};
    TransactionRepository sales{{.db = db}};
    OfflineComplianceService offline{{.db = db}};
    ExpiryRepository expiry{{.db = db}};
    InvoiceNumberService invoiceNumbers{{.db = db, .audit = &audit}};
    SaleStockDeduction deduction{{.db = db, .expiry = expiry, .offline = offline}};
    CustomerLedgerService ledger{{.db = db, .audit = audit}};
    SaleRecorder recorder{{.db = db,
                           .sales = sales,
                           .invoiceNumbers = invoiceNumbers,
                           .offline = offline,
                           .deduction = deduction,
                           .ledger = ledger,
                           .audit = audit}};
};

}  // namespace

static void BM_SaveTransaction(benchmark::State& state) {
    Shop shop(QStringLiteral("save.db"));
    Till till(*shop.db);
    SaleRecorder& repo = till.recorder;
    const int lines = static_cast<int>(state.range(0));
    std::vector<double> micros;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Sale s = saleOf(lines, ++n);
        state.ResumeTiming();
        const double us = timed([&] { repo.saveTransaction(s.cart, s.payment, s.tax, s.transaction); });
        micros.push_back(us);
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_SaveTransaction)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond)->Iterations(400);

static void BM_SaveTransactionBareBaseline(benchmark::State& state) {
    Shop shop(QStringLiteral("bare.db"));
    const QString path = shop.db->databasePath();
    BareWriter writer(path);
    const int lines = static_cast<int>(state.range(0));
    std::vector<double> micros;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Sale s = saleOf(lines, ++n);
        state.ResumeTiming();
        micros.push_back(timed([&] { writer.write(s); }));
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_SaveTransactionBareBaseline)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond)->Iterations(400);

// One sale and one baseline write per iteration, each into its own file in a
// folder on disk (the working directory), so disk noise falls on both alike.
// Reports the sale's and the baseline's median and p95, their ratio, and the
// database bytes each stored sale adds (after a checkpoint).
static void BM_SaveTransactionAlternatingOnDisk(benchmark::State& state) {
    const QString folder = QDir::currentPath() + QStringLiteral("/qpos-bench-disk-XXXXXX");
    Shop shop(QStringLiteral("sale.db"), folder);
    Shop bareShop(QStringLiteral("bare.db"), folder);
    BareWriter writer(bareShop.db->databasePath());
    Till till(*shop.db);
    SaleRecorder& repo = till.recorder;
    auto fileBytes = [&] {
        shop.db->instance().select(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return QFileInfo(shop.db->databasePath()).size();
    };
    const int lines = static_cast<int>(state.range(0));
    std::vector<double> saleMicros, bareMicros;
    const qint64 bytesBefore = fileBytes();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Sale s = saleOf(lines, ++n);
        const Sale b = saleOf(lines, n);
        state.ResumeTiming();
        saleMicros.push_back(timed([&] { repo.saveTransaction(s.cart, s.payment, s.tax, s.transaction); }));
        state.PauseTiming();
        bareMicros.push_back(timed([&] { writer.write(b); }));
        state.ResumeTiming();
    }
    const qint64 bytesAfter = fileBytes();
    std::sort(saleMicros.begin(), saleMicros.end());
    std::sort(bareMicros.begin(), bareMicros.end());
    auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    auto p95 = [](const std::vector<double>& v) { return v[std::min(v.size() - 1, v.size() * 95 / 100)]; };
    state.counters["sale_median_us"] = median(saleMicros);
    state.counters["sale_p95_us"] = p95(saleMicros);
    state.counters["bare_median_us"] = median(bareMicros);
    state.counters["bare_p95_us"] = p95(bareMicros);
    state.counters["ratio_median"] = median(saleMicros) / std::max(1.0, median(bareMicros));
    state.counters["bytes_per_sale"] = double(bytesAfter - bytesBefore) / std::max(1, n);
}
BENCHMARK(BM_SaveTransactionAlternatingOnDisk)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(400);
