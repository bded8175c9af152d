// The inventory command centre at shop size: 5,000 products and 300,000
// stock movements (about a year of a busy shop). Targets: opening the
// screen (the view model's load and the first page of everything it shows)
// under 100 ms; one search keystroke (the page rebuilt for the new text)
// under 10 ms. The totals are summed by the database over the whole log; the
// movement list reads one page, whatever the log's size.
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/inventory_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/product_image_store.h"
#include "repositories/product_repository.h"
#include "services/audit_trail_service.h"
#include "services/inventory_alert_service.h"
#include "utils/clock.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/stock_report.h"

using namespace qpos;

namespace {

constexpr int kProducts = 5000;
constexpr int kMovements = 300000;
constexpr int kSecondsApart = 100;  // 300,000 movements over about 347 days

using bench::AllRights;

struct Shop {
    Shop() {
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("inventory.db")));
        db->initialize();
        db->repairSchema();
        fill();
        audit = std::make_unique<AuditTrailService>(*db);
        products = std::make_unique<ProductRepository>(
            ProductRepository::Dependencies{.db = *db, .audit = *audit, .images = images, .user = &user});
        productVm = std::make_unique<ProductViewModel>(*products, &user);
        productVm->loadProducts();
        inventory = std::make_unique<InventoryRepository>(InventoryRepository::Dependencies{.db = *db, .user = &user});
        inventoryVm = std::make_unique<InventoryViewModel>(InventoryViewModel::Dependencies{*inventory});
    }

    void fill() {
        QSqlDatabase& conn = db->instance().connection();
        const QDateTime now = Clock::system().nowDateTime();
        db->transaction([&] {
            const QStringList& cols = Product::columns();
            bench::Insert product(conn, QStringLiteral("products"), cols);
            for (int i = 0; i < kProducts; ++i) {
                Product p{.id = QStringLiteral("p-%1").arg(i), .name = QStringLiteral("Product %1 Item").arg(i)};
                p.barcode = QStringLiteral("480%1").arg(i, 9, 10, QLatin1Char('0'));
                p.sku = QStringLiteral("SKU-%1").arg(i);
                p.categoryName = QStringLiteral("Category %1").arg(i % 20);
                p.costPrice = 10 + i % 90;
                p.sellingPrice = p.costPrice * 1.3;
                p.stockQty = i % 200;
                p.lowStockLevel = 5;
                p.trackStockQuantity = i % 17 != 0;
                const QVariantMap row = p.toMap();
                QVariantList values;
                for (const QString& c : cols) values << row.value(c);
                product.run(values);
            }
        });
        // The log goes in chunks: one transaction of 300,000 rows makes the
        // write-ahead log crawl.
        bench::Insert movement(
            conn, QStringLiteral("stock_movements"),
            {"id", "product_id", "product_name", "type", "quantity", "note", "created_at", "sync_status"});
        const QStringList types{QStringLiteral("stock_out"), QStringLiteral("stock_out"), QStringLiteral("stock_in"),
                                QStringLiteral("adjustment")};
        for (int chunk = 0; chunk < kMovements; chunk += 20000)
            db->transaction([&] {
                for (int i = chunk; i < std::min(kMovements, chunk + 20000); ++i) {
                    const int p = (i * 7919) % kProducts;
                    movement.run({QStringLiteral("mv-%1").arg(i), QStringLiteral("p-%1").arg(p),
                                  QStringLiteral("Product %1 Item").arg(p), types.at(i % types.size()), 1 + i % 5,
                                  QStringLiteral("Sold via SI-%1").arg(i),
                                  isoTimestamp(now.addSecs(-qint64(i) * kSecondsApart)), QStringLiteral("pending")});
                }
            });
    }

    // What the screen derives at a rebuild.
    stock_report::Page page(const QString& search) {
        stock_report::PageInputs in;
        in.products = &productVm->filteredProducts();
        for (const Category& c : productVm->categories()) in.categoryNames << c.name;
        in.search = search;
        in.productTotals = &inventoryVm->productTotals(stock_report::Range::today);
        in.lowStock = &inventoryVm->lowStockProducts();
        return stock_report::buildPage(in);
    }

    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuditTrailService> audit;
    ProductImageStore images;
    AllRights user;
    std::unique_ptr<ProductRepository> products;
    std::unique_ptr<ProductViewModel> productVm;
    std::unique_ptr<InventoryRepository> inventory;
    std::unique_ptr<InventoryViewModel> inventoryVm;
};

Shop& shop() {
    static Shop s;
    return s;
}

}  // namespace

// Opening: the movement log's first page and size, today's adjustments, the
// low-stock list, the ingredients, the report's totals of today and the page.
static void BM_InventoryScreenOpen(benchmark::State& state) {
    Shop& s = shop();
    for (auto _ : state) {
        s.inventoryVm->load();
        const stock_report::Page page = s.page({});
        benchmark::DoNotOptimize(page.reportRows.size());
    }
    state.counters["movements"] = s.inventoryVm->movementCount();
    state.counters["products"] = kProducts;
}
BENCHMARK(BM_InventoryScreenOpen)->Unit(benchmark::kMillisecond);

// One keystroke in "Search product": the page rebuilt for the new text.
static void BM_InventorySearchKeystroke(benchmark::State& state) {
    Shop& s = shop();
    s.inventoryVm->load();
    const QStringList texts{QStringLiteral("p"), QStringLiteral("pr"), QStringLiteral("product 4"),
                            QStringLiteral("480000001"), QStringLiteral("sku-49")};
    int i = 0;
    for (auto _ : state) {
        const stock_report::Page page = s.page(texts.at(i++ % texts.size()));
        benchmark::DoNotOptimize(page.shown.size());
    }
}
BENCHMARK(BM_InventorySearchKeystroke)->Unit(benchmark::kMillisecond);

// The start-up low-stock check's step on the window's thread: the tracked
// products already read (on a worker in the application), 50 of them with an
// alert to clear.
static void BM_StartupLowStockApply(benchmark::State& state) {
    Shop& s = shop();
    InventoryAlertService alerts({.db = *s.db});
    const InventoryAlertService::StockReading reading = InventoryAlertService::readAllCurrentStock(*s.db);
    for (auto _ : state) {
        state.PauseTiming();
        s.db->transaction([&] {
            for (int i = 0; i < 50; ++i)
                s.db->execute(QStringLiteral("INSERT INTO stock_alert_logs (id, product_id, product_name, alert_type, "
                                             "is_active, notified_at) VALUES (?, ?, 'x', 'out', 1, '') "
                                             "ON CONFLICT(product_id, alert_type) DO UPDATE SET is_active = 1"),
                              {QStringLiteral("a-%1").arg(i), QStringLiteral("p-%1").arg(i * 97 + 1)});
        });
        state.ResumeTiming();
        alerts.apply(reading);
    }
    state.counters["products"] = double(reading.rows.size());
}
BENCHMARK(BM_StartupLowStockApply)->Unit(benchmark::kMillisecond);
