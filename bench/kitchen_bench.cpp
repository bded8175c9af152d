// The kitchen board's poll at 100,000 stored sales, of which 40 are still in
// the kitchen (new, preparing or ready) and the rest completed long ago: one
// load of the kitchen view model from this terminal's database, the same
// orders each time so nobody is notified (target under 20 ms). Then the
// host's answer to one display's poll of those 40 orders: written fresh after
// a change, and kept between polls while nothing changed.
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "local_db/app_database.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/transaction_repository.h"
#include "services/audit_trail_service.h"
#include "services/local_host/local_host_data_routes.h"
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

// Arg 0: a sale row is written between polls, so every answer is written
// fresh (what every poll cost before answers were kept); arg 1: nothing
// changes, so the kept answer is sent.
static void BM_HostKitchenOrdersAnswer40(benchmark::State& state) {
    static KitchenHistory history;
    static AuditTrailService audit(*history.db);
    static CashierShiftRepository shifts{CashierShiftRepository::Dependencies{
        *history.db, audit, [] { return QStringLiteral("host"); }, [] { return QStringLiteral("Host"); }}};
    LocalHostDataAccess access;
    access.db = history.db.get();
    access.transactions = history.transactions.get();
    access.shifts = &shifts;
    LocalHostDataRoutes routes(std::move(access), Clock::system(),
                               [] { return QStringLiteral("https://127.0.0.1:1"); });
    LocalSession display;
    display.role = QStringLiteral("kitchen");
    display.deviceId = QStringLiteral("kds-1");
    const QString path = QStringLiteral("/kds/orders");
    const bool changeBetween = state.range(0) == 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        if (changeBetween) {
            state.PauseTiming();
            history.db->execute(
                QStringLiteral("UPDATE transactions SET sync_status = 'synced' WHERE id = 'sale-000000'"));
            state.ResumeTiming();
        }
        const auto reply = routes.route(QStringLiteral("GET"), path, path, {}, display);
        if (!reply || reply->status != 200) state.SkipWithError("kitchen orders refused");
        bytes = reply ? reply->json.size() : 0;
    }
    if (bytes < 1000) state.SkipWithError("kitchen answer too short");
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_HostKitchenOrdersAnswer40)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
