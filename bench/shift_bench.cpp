// The shift work at the counter over the year of stored sales: attaching a
// sale to the open shift and refreshing its totals, and listing the shifts of
// a few years of a shop (3,000 shifts). The rows these benchmarks add carry the
// prefix "shiftbench-" and are removed again before and after each run.
#include <benchmark/benchmark.h>
#include "bench_support.h"

#include "repositories/cashier_shift_repository.h"
#include "services/audit_trail_service.h"
#include "utils/iso_time.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

const QString kDevice = QStringLiteral("shiftbench-device");
const QString kCashier = QStringLiteral("shiftbench-cashier");

void removeBenchRows(AppDatabase& db) {
    db.transaction([&] {
        db.execute(QStringLiteral("DELETE FROM payments WHERE transaction_id LIKE 'shiftbench-%'"));
        db.execute(QStringLiteral("DELETE FROM transactions WHERE id LIKE 'shiftbench-%'"));
        db.execute(QStringLiteral("DELETE FROM cashier_shift_cash_movements WHERE shift_id LIKE 'shiftbench-%'"));
        db.execute(QStringLiteral("DELETE FROM cashier_shifts WHERE id LIKE 'shiftbench-%'"));
    });
}

struct ShiftBench {
    explicit ShiftBench(AppDatabase& database) : db(database), audit(db) {
        removeBenchRows(db);
        CashierShiftRepository::Dependencies deps{db, audit, [] { return kDevice; },
                                                  [] { return QStringLiteral("Bench Counter"); }};
        deps.uuid = [this] { return QStringLiteral("shiftbench-%1").arg(++ids); };
        repo = std::make_unique<CashierShiftRepository>(deps);
        sale = std::make_unique<Insert>(
            db.instance().connection(), QStringLiteral("transactions"),
            QStringList{"id", "invoice_number", "cashier_id", "cashier_name", "subtotal", "discount_total", "tax_total",
                        "grand_total", "payment_method", "cash_received", "change_amount", "status", "created_at",
                        "sync_status", "device_id"});
        payment = std::make_unique<Insert>(
            db.instance().connection(), QStringLiteral("payments"),
            QStringList{"id", "transaction_id", "method", "amount", "received_amount", "change_amount", "created_at"});
    }
    ~ShiftBench() { removeBenchRows(db); }

    // A sale of this cashier on this device, stored as the sale recorder
    // stores it, not yet linked to the shift.
    QString addSale() {
        const QString id = QStringLiteral("shiftbench-sale-%1").arg(++sales);
        const QString at = isoTimestamp(QDateTime::currentDateTime());
        const QString method = sales % 3 ? QStringLiteral("Cash") : QStringLiteral("GCash");
        sale->run({id, id, kCashier, QStringLiteral("Bench"), 120.0, 0, 0, 120.0, method, 120.0, 0,
                   QStringLiteral("completed"), at, QStringLiteral("local"), kDevice});
        payment->run({id + QStringLiteral("-pay"), id, method, 120.0, 120.0, 0, at});
        return id;
    }

    AppDatabase& db;
    AuditTrailService audit;
    std::unique_ptr<CashierShiftRepository> repo;
    std::unique_ptr<Insert> sale, payment;
    int ids = 0;
    int sales = 0;
};

}  // namespace

// A shift that has taken 300 sales already; each run attaches one more.
static void BM_AttachSaleAndRefreshShiftTotals(benchmark::State& state) {
    ShiftBench b(storedSales());
    const CashierShift shift = b.repo->openShift(QStringLiteral("Bench"), kCashier, 8.0, {}, 1000);
    for (int i = 0; i < 300; ++i) b.repo->attachTransactionToActiveShift(kCashier, b.addSale());
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = b.addSale();
        state.ResumeTiming();
        b.repo->attachTransactionToActiveShift(kCashier, id);
    }
    const auto refreshed = b.repo->getActiveShiftForCashier(kCashier);
    state.counters["shift_sales"] = refreshed ? refreshed->transactionCount : 0;
    state.counters["stored_sales"] = kSales;
    (void)shift;
}
BENCHMARK(BM_AttachSaleAndRefreshShiftTotals)->Unit(benchmark::kMillisecond);

namespace {

// A shift that has taken `before` sales already, linked and counted.
CashierShift shiftWithSales(ShiftBench& b, int before) {
    const CashierShift shift = b.repo->openShift(QStringLiteral("Bench"), kCashier, 8.0, {}, 1000);
    b.db.transaction([&] {
        for (int i = 0; i < before; ++i) {
            const QString id = b.addSale();
            b.db.execute(QStringLiteral("UPDATE transactions SET shift_id = ? WHERE id = ?"), {shift.id, id});
        }
    });
    b.repo->refreshShiftTotals(shift);
    return shift;
}

}  // namespace

// The shift's part of a sale at its n-th sale of the shift, as the counter
// runs it: inside the sale's transaction the share added to the kept totals
// (once the sale and payment rows are stored, as the sale recorder stores
// them), then the link after the sale. The same at the 1st, the 1,000th and
// the 9,800th sale.
static void BM_ShiftLinkAtSaleOfShift(benchmark::State& state) {
    ShiftBench b(storedSales());
    const CashierShift shift = shiftWithSales(b, int(state.range(0)) - 1);
    for (auto _ : state) {
        b.db.transaction([&] {
            const bool kept = b.repo->keptTotalsCurrent(shift.id);
            state.PauseTiming();
            const QString id = b.addSale();
            b.db.execute(QStringLiteral("UPDATE transactions SET shift_id = ?, device_id = ? WHERE id = ?"),
                         {shift.id, kDevice, id});
            state.ResumeTiming();
            if (kept) b.repo->addKeptSaleShare(shift.id, id);
            b.repo->attachTransactionToActiveShift(kCashier, id);
        });
    }
    state.counters["recounted"] = b.repo->keptTotalsCurrent(shift.id) ? 0 : 1;
    state.counters["shift_sales"] = b.repo->requireStoredActiveShift(kCashier).transactionCount;
}
BENCHMARK(BM_ShiftLinkAtSaleOfShift)->Arg(1)->Arg(1000)->Arg(9800)->Unit(benchmark::kMillisecond);

// The baseline of the case above: the link followed by the totals counted
// again from every sale of the shift as full rows, as each link did before
// the totals were kept.
static void BM_ShiftLinkAtSaleOfShiftRecountedByRow(benchmark::State& state) {
    ShiftBench b(storedSales());
    const CashierShift shift = shiftWithSales(b, int(state.range(0)) - 1);
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = b.addSale();
        state.ResumeTiming();
        b.db.transaction([&] {
            b.db.execute(QStringLiteral("UPDATE transactions SET shift_id = ?, device_id = ? WHERE id = ?"),
                         {shift.id, kDevice, id});
            benchmark::DoNotOptimize(b.repo->countedByRow(shift).transactionCount);
        });
    }
}
BENCHMARK(BM_ShiftLinkAtSaleOfShiftRecountedByRow)->Arg(1)->Arg(1000)->Arg(9800)->Unit(benchmark::kMillisecond);

// 3,000 stored shifts, all closed but the open one of this cashier here.
static void BM_GetShifts(benchmark::State& state) {
    ShiftBench b(storedSales());
    b.db.transaction([&] {
        Insert shift(
            b.db.instance().connection(), QStringLiteral("cashier_shifts"),
            {"id", "cashier_user_id", "cashier_name", "device_id", "device_name", "opening_cash", "closing_cash",
             "expected_cash", "cash_sales_total", "non_cash_sales_total", "transaction_count", "difference_amount",
             "status", "opened_at", "closed_at", "sync_status", "created_at", "updated_at"});
        for (int i = 0; i < 2999; ++i) {
            const QDateTime opened = kFirstSale.addSecs(qint64(i) * 8 * 3600);
            const QString o = isoTimestamp(opened), c = isoTimestamp(opened.addSecs(8 * 3600));
            shift.run({QStringLiteral("shiftbench-old-%1").arg(i), cashierOf(i), QStringLiteral("Cashier"),
                       QStringLiteral("device-%1").arg(i % 3), QStringLiteral("Counter"), 1000, 5000, 5000, 4000, 1500,
                       120, 0, QStringLiteral("closed"), o, c, QStringLiteral("synced"), o, c});
        }
    });
    b.repo->openShift(QStringLiteral("Bench"), kCashier, std::nullopt, {}, 1000);
    for (int i = 0; i < 50; ++i) b.repo->attachTransactionToActiveShift(kCashier, b.addSale());
    qsizetype listed = 0;
    for (auto _ : state) {
        const auto shifts = b.repo->getShifts();
        listed = shifts.size();
        benchmark::DoNotOptimize(shifts.size());
    }
    state.counters["shifts"] = double(listed);
}
BENCHMARK(BM_GetShifts)->Unit(benchmark::kMillisecond);
