// The sync center's summary and conflict listing over the shop's year of
// 350,000 sales with their offline-queue rows, the last 2,000 still pending
// (two days offline). Target: summary plus listing under 50 ms.
// BM_SyncQueueSummaryAndConflicts:
//   /0 a file of this build: invoice numbers are kept unique by the sales
//      table, so no duplicate is looked for.
//   /1 an older file whose sales table lacks that key: the first detection
//      looks at every sale once (counter first_detection_ms); each timed call
//      follows one new sale that repeats a stored number.
// BM_SyncQueueListing: the newest 100 queue rows, of every status (/0) and
// pending only (/1).
// BM_PendingSalesQuery: the sales push's list of the sales still owed to the
// backend, the newest 2,000 of the 350,000: /0 the query as it was, over the
// file without the index of unsynced sales (it walks the created_at index
// over every sale); /1 the sales repository's query on that index. Target:
// a cost that follows the 2,000, not the 350,000. Counter: ids.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include "repositories/transaction_repository.h"
#include "services/offline_compliance_service.h"
#include "services/sync/sales_sync_service.h"
#include "shop_year_fixture.h"

using namespace qpos;

namespace {

void insertLateSale(AppDatabase& db, int n) {
    db.execute(QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, "
                              "discount_total, tax_total, grand_total, payment_method, cash_received, change_amount, "
                              "status, sync_status, created_at) VALUES (?, ?, 'cashier-1', 'Cashier 1', 20, 0, 0, "
                              "20, 'Cash', 20, 0, 'completed', 'pending', ?)"),
               {QStringLiteral("late-%1").arg(n), QStringLiteral("SI-%1").arg(n * 37, 7, 10, QLatin1Char('0')),
                isoTimestamp(QDateTime::currentDateTime())});
}

void BM_SyncQueueSummaryAndConflicts(benchmark::State& state) {
    const bool olderFile = state.range(0) == 1;
    const QString path = bench::freshShopYearCopy();
    AppDatabase db(path);
    db.initialize();
    db.execute(
        QStringLiteral("UPDATE offline_transactions SET status = 'pending' WHERE rowid > "
                       "(SELECT MAX(rowid) - 2000 FROM offline_transactions)"));
    if (olderFile) {
        db.transaction([&] {
            db.execute(QStringLiteral("CREATE TABLE older_sales AS SELECT * FROM transactions"));
            db.execute(QStringLiteral("DROP TABLE transactions"));
            db.execute(QStringLiteral("ALTER TABLE older_sales RENAME TO transactions"));
            db.execute(QStringLiteral("CREATE INDEX idx_transactions_invoice ON transactions(invoice_number)"));
        });
        db.execute(QStringLiteral("ANALYZE transactions"));
    }
    OfflineComplianceService service({.db = db});
    QElapsedTimer first;
    first.start();
    service.detectConflicts();
    state.counters["first_detection_ms"] = first.nsecsElapsed() / 1e6;

    int n = 0;
    SyncDashboardSummary summary;
    for (auto _ : state) {
        state.PauseTiming();
        if (olderFile) insertLateSale(db, ++n);
        state.ResumeTiming();
        summary = service.dashboardSummary(true, false);
        benchmark::DoNotOptimize(service.conflicts());
    }
    state.counters["pending"] = summary.pending;
    state.counters["conflicts"] = summary.conflicts;
}

void BM_SyncQueueListing(benchmark::State& state) {
    const QString path = bench::freshShopYearCopy();
    AppDatabase db(path);
    db.initialize();
    db.execute(
        QStringLiteral("UPDATE offline_transactions SET status = 'pending' WHERE rowid > "
                       "(SELECT MAX(rowid) - 2000 FROM offline_transactions)"));
    OfflineComplianceService service({.db = db});
    const QString status = state.range(0) == 0 ? QString() : QStringLiteral("pending");
    qsizetype rows = 0;
    for (auto _ : state) rows = service.queue(status).size();
    state.counters["rows"] = double(rows);
}

void BM_PendingSalesQuery(benchmark::State& state) {
    const bool indexed = state.range(0) == 1;
    const QString path = bench::freshShopYearCopy();
    AppDatabase db(path);
    db.initialize();
    db.execute(
        QStringLiteral("UPDATE transactions SET sync_status = 'pending' WHERE rowid > "
                       "(SELECT MAX(rowid) - 2000 FROM transactions)"));
    if (!indexed) db.execute(QStringLiteral("DROP INDEX idx_transactions_sync_pending"));
    TransactionRepository sales({.db = db});
    const QStringList& statuses = SalesSyncService::travellingStatuses();
    qsizetype ids = 0;
    for (auto _ : state) {
        if (indexed) {
            ids = sales.pendingPushIds(statuses).size();
        } else {
            ids =
                db.rawQuery(QStringLiteral("SELECT id FROM transactions WHERE (sync_status IS NULL OR sync_status != "
                                           "'synced') AND LOWER(TRIM(status)) IN (?, ?, ?, ?) ORDER BY created_at ASC"),
                            {statuses.at(0), statuses.at(1), statuses.at(2), statuses.at(3)})
                    .size();
        }
    }
    state.counters["ids"] = double(ids);
}

}  // namespace

BENCHMARK(BM_PendingSalesQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SyncQueueListing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SyncQueueSummaryAndConflicts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
