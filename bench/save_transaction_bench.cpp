// Storing one sale: SaleRecorder::saveTransaction for carts of 1, 10
// and 50 lines, against a baseline that writes the same rows (sale, payment,
// tax breakdown, lines, the plain stock deduction of each line with its
// movement, two audit rows, the offline records and the invoice log row)
// with bare prepared statements in one transaction. Each reports the
// median and the 95th percentile of one call in microseconds.
#include <benchmark/benchmark.h>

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


static void BM_SaveTransaction(benchmark::State& state) {
    Shop shop(QStringLiteral("save.db"));
    AuditTrailService audit(*shop.db);
    TransactionRepository sales({.db = *shop.db});
    OfflineComplianceService offline({.db = *shop.db});
    ExpiryRepository expiry({.db = *shop.db});
    InvoiceNumberService invoiceNumbers({.db = *shop.db, .audit = &audit});
    SaleStockDeduction deduction({.db = *shop.db, .expiry = expiry, .offline = offline});
    CustomerLedgerService ledger({.db = *shop.db, .audit = audit});
    SaleRecorder repo({.db = *shop.db,
                       .sales = sales,
                       .invoiceNumbers = invoiceNumbers,
                       .offline = offline,
                       .deduction = deduction,
                       .ledger = ledger,
                       .audit = audit});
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
