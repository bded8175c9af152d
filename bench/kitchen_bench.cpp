// The kitchen board's poll at 100,000 stored sales, of which 40 are still in
// the kitchen (new, preparing or ready) and the rest completed long ago: one
// load of the kitchen view model from this terminal's database, the same
// orders each time so nobody is notified (target under 20 ms).
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "local_db/app_database.h"
#include "repositories/transaction_repository.h"
#include "utils/clock.h"
#include "viewmodels/kitchen_viewmodel.h"

using namespace qpos;

namespace {

constexpr int kStoredSales = 100000;
constexpr int kInKitchen = 40;

struct KitchenHistory {
    KitchenHistory() {
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("kitchen.db")));
        db->initialize();
        QSqlDatabase& conn = db->instance().connection();
        db->transaction([&] {
            bench::Insert sale(conn, QStringLiteral("transactions"),
                               {"id", "invoice_number", "cashier_id", "cashier_name", "subtotal", "discount_total",
                                "tax_total", "grand_total", "payment_method", "cash_received", "change_amount",
                                "status", "created_at", "sync_status", "kitchen_status", "kitchen_completed_at"});
            bench::Insert item(
                conn, QStringLiteral("transaction_items"),
                {"id", "transaction_id", "product_id", "product_name", "quantity", "price", "discount", "total"});
            const QStringList stages = {"new", "preparing", "ready"};
            for (int i = 0; i < kStoredSales; ++i) {
                const QString id = QStringLiteral("sale-%1").arg(i, 6, 10, QLatin1Char('0'));
                const QString at = isoTimestamp(bench::kFirstSale.addSecs(qint64(i) * 90));
                const bool open = i >= kStoredSales - kInKitchen;
                sale.run({id, QStringLiteral("SI-2025-%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("c1"),
                          QStringLiteral("Carla"), 100, 0, 0, 100, QStringLiteral("Cash"), 100, 0,
                          QStringLiteral("completed"), at, QStringLiteral("synced"),
                          open ? stages.at(i % 3) : QStringLiteral("completed"), open ? QVariant() : QVariant(at)});
                for (int l = 0; l < 2; ++l)
                    item.run({id + QStringLiteral("-%1").arg(l), id, QStringLiteral("p-%1").arg(i % 500),
                              QStringLiteral("Product %1").arg(i % 500), 1, 50, 0, 50});
            }
        });
        transactions = std::make_unique<TransactionRepository>(TransactionRepository::Dependencies{.db = *db});
        settings.enableKitchenDisplay = true;
        kitchen = std::make_unique<KitchenViewModel>(KitchenViewModel::Dependencies{
            .transactions = *transactions, .settings = [this] { return settings; }, .timers = false});
    }
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<TransactionRepository> transactions;
    StoreSettings settings;
    std::unique_ptr<KitchenViewModel> kitchen;
};

}  // namespace

static void BM_KitchenPoll100kSales(benchmark::State& state) {
    static KitchenHistory history;
    history.kitchen->loadOrders(true).waitForFinished();
    for (auto _ : state) {
        QFuture<void> load = history.kitchen->loadOrders();
        load.waitForFinished();
    }
    if (history.kitchen->allOrders().size() != kInKitchen) state.SkipWithError("wrong kitchen orders");
}
BENCHMARK(BM_KitchenPoll100kSales)->Unit(benchmark::kMillisecond);
