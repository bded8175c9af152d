// Branch stock documents: listing 2,000 stored transfers of four lines each
// with their items (target: under 50 ms; the items of all transfers are read
// in one statement, not one query per transfer) and one adjustment of a
// coffee ingredient's branch balance with its movement (target: under 2 ms).
#include <benchmark/benchmark.h>
#include <QTemporaryDir>
#include <memory>
#include "bench_support.h"

#include "repositories/permission_checker.h"
#include "repositories/stock_transfer_repository.h"
#include "services/module_branch_inventory_service.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

class BenchStockKeeper : public PermissionChecker {
public:
    bool can(const QString&) const override { return true; }
    QString currentUserId() const override { return QStringLiteral("bench-keeper"); }
    QString currentUserName() const override { return QStringLiteral("Bench Keeper"); }
    QString currentUserRole() const override { return QStringLiteral("manager"); }
};

struct BranchStockBench {
    BranchStockBench() {
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("branch_stock.db")));
        db->initialize();
        db->repairSchema();
    }
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    BenchStockKeeper user;
};

}  // namespace

static void BM_ListStockTransfers2000(benchmark::State& state) {
    BranchStockBench b;
    b.db->transaction([&] {
        QSqlDatabase& conn = b.db->instance().connection();
        Insert header(conn, QStringLiteral("stock_transfers"),
                      {"id", "reference", "from_branch_id", "from_branch_name", "to_branch_id", "to_branch_name",
                       "status", "created_by", "dispatched_at", "received_at", "sync_status", "updated_at"});
        Insert item(conn, QStringLiteral("stock_transfer_items"),
                    {"id", "stock_transfer_id", "product_id", "product_name", "quantity", "received_quantity", "unit"});
        for (int i = 0; i < 2000; ++i) {
            const QString id = QStringLiteral("bench-trf-%1").arg(i);
            const QString at = isoTimestamp(QDateTime(QDate(2025, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 1800));
            const bool received = i % 3 != 0;
            header.run({id, QStringLiteral("TRF-%1").arg(10000000 + i), QStringLiteral("MAIN"),
                        QStringLiteral("Main Branch"), QStringLiteral("QC"), QStringLiteral("Quezon City Branch"),
                        received ? QStringLiteral("received") : QStringLiteral("in_transit"),
                        QStringLiteral("Bench Keeper"), at, received ? at : QString(QStringLiteral("")),
                        QStringLiteral("synced"), at});
            for (int k = 0; k < 4; ++k)
                item.run(
                    {QStringLiteral("%1-item-%2").arg(id).arg(k), id, QStringLiteral("product-%1").arg((i + k) % 300),
                     QStringLiteral("Product %1").arg((i + k) % 300), 6.0, received ? 6.0 : 0.0, QStringLiteral("pc")});
        }
    });
    b.db->execute(QStringLiteral("ANALYZE"));
    StockTransferRepository repo({.db = *b.db, .user = &b.user});
    qsizetype listed = 0;
    for (auto _ : state) {
        const QList<QVariantMap> list = repo.transfers();
        listed = list.size();
        benchmark::DoNotOptimize(list.size());
    }
    state.counters["transfers"] = double(listed);
}
BENCHMARK(BM_ListStockTransfers2000)->Unit(benchmark::kMillisecond);

// One manual adjustment of a branch balance: the read inside the write
// transaction, the balance update and the movement row (no backend push).
static void BM_ModuleBranchStockAdjust(benchmark::State& state) {
    BranchStockBench b;
    ModuleBranchInventoryService service({.db = *b.db, .deviceId = [] { return QStringLiteral("bench-device"); }});
    // A shop's worth of balances around the adjusted one.
    QList<QVariantMap> branches{{{"branch_id", "MAIN"}, {"quantity", 1e9}, {"low_stock_level", 5}}};
    for (int i = 0; i < 200; ++i)
        service.saveAssignments(branches, QStringLiteral("ingredient-%1").arg(i),
                                ModuleBranchInventoryService::kCoffeeIngredient);
    const QString branch = service.currentBranchId();
    int n = 0;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            // The floor on this disk: one bare write transaction of one row.
            b.db->transaction([&] {
                b.db->execute(
                    QStringLiteral("UPDATE module_branch_inventory_balances SET version = version + 1 "
                                   "WHERE id = 'coffee_ingredient:ingredient-42:MAIN'"));
            });
            continue;
        }
        const double after = service.adjust(
            branch, (++n % 2) ? QStringLiteral("stock_out") : QStringLiteral("stock_in"), QStringLiteral("Counted"),
            QStringLiteral("ingredient-42"), ModuleBranchInventoryService::kCoffeeIngredient, 1.5);
        benchmark::DoNotOptimize(after);
    }
}
// Arg 0: adjust; 1: a bare one-row write transaction on the same file, the
// commit's own cost (its sync to disk) for comparison.
BENCHMARK(BM_ModuleBranchStockAdjust)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
