// The catalogue at shop size: 20,000 products, some with variants, variant
// components and combos. Targets: getProducts with hydration < 300 ms, one
// search keystroke < 10 ms, barcode lookups in constant time.
#include <benchmark/benchmark.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include "bench_support.h"

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "models/permission_catalog.h"
#include "models/product.h"
#include "repositories/permission_checker.h"
#include "repositories/product_image_store.h"
#include "repositories/product_repository.h"
#include "services/audit_trail_service.h"
#include "viewmodels/product_viewmodel.h"

using namespace qpos;

namespace {

// Measures catalogue reads, search, barcode lookup and reload against one shared database of
// generated products. The first benchmark to ask for the catalogue builds it: tables, rows,
// repository, then two loaded view models over that repository, one for a user with full rights
// and one for a user who may not see costs. Later benchmarks reuse the same objects, so whatever
// one leaves set in a view model is still there for the next. The building happens ahead of the
// timed loops and is not part of the reported times.
constexpr int kProducts = 20000;

using bench::AllRights;

using qpos::bench::peakMemoryKiB;

// Pads the index to nine digits after the prefix, so 7919 gives 480000007919. Rows are filled and
// looked up through this one function, which keeps both sides on the same format.
QString barcodeOf(int i) { return QStringLiteral("480%1").arg(i, 9, 10, QLatin1Char('0')); }

struct Catalog {
    Catalog() {
        // Set before the database is opened, so code reading APPDATA from here on is sent to the
        // temporary directory.
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("bench.db")));
        db->initialize();
        createTablesWhenMissing();
        fill();
        audit = std::make_unique<AuditTrailService>(*db);
        repo = std::make_unique<ProductRepository>(
            ProductRepository::Dependencies{.db = *db, .audit = *audit, .images = images, .user = &user});
        vm = std::make_unique<ProductViewModel>(*repo, &user);
        vm->loadProducts();
        // Must come before the second view model is built and loaded, as that load already runs
        // under the cashier's rights.
        cashier.withCost = false;
        cashierVm = std::make_unique<ProductViewModel>(*repo, &cashier);
        cashierVm->loadProducts();
    }

    void createTablesWhenMissing() {
        SqlRunner& sql = db->instance();
        if (!sql.tableExists(QStringLiteral("products"))) {
            QStringList cols = {QStringLiteral("id TEXT PRIMARY KEY")};
            // The first column is skipped because id is declared above as the primary key; this
            // relies on id leading Product::columns(). The others get no type, which SQLite
            // accepts.
            for (const QString& c : Product::columns().mid(1)) cols << c;
            cols << QStringLiteral("last_markup_batch_id") << QStringLiteral("last_markup_at");
            sql.exec(QStringLiteral("CREATE TABLE products (%1)").arg(cols.join(QStringLiteral(", "))));
        }
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS categories (id TEXT PRIMARY KEY, name TEXT NOT NULL)"));
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS brands (id TEXT PRIMARY KEY, name TEXT NOT NULL)"));
        sql.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS combo_components (id TEXT PRIMARY KEY, combo_product_id "
                           "TEXT NOT NULL, component_product_id TEXT NOT NULL, qty_used REAL NOT NULL DEFAULT 1, "
                           "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
                           "UNIQUE(combo_product_id, component_product_id))"));
    }

    void fill() {
        const QStringList& cols = Product::columns();
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
        const QString insert = QStringLiteral("INSERT INTO products (%1) VALUES (%2)")
                                   .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        // One transaction around the whole fill means a single commit instead of one for each
        // inserted row.
        db->transaction([&] {
            for (int c = 0; c < 20; ++c)
                db->execute(QStringLiteral("INSERT INTO categories (id, name) VALUES (?, ?)"),
                            {QStringLiteral("cat-%1").arg(c), QStringLiteral("Category %1").arg(c)});
            for (int i = 0; i < kProducts; ++i) {
                Product p{.id = QStringLiteral("p-%1").arg(i), .name = QStringLiteral("Product %1 Item").arg(i)};
                p.barcode = barcodeOf(i);
                p.sku = QStringLiteral("SKU-%1").arg(i);
                p.categoryId = QStringLiteral("cat-%1").arg(i % 20);
                p.categoryName = QStringLiteral("Category %1").arg(i % 20);
                p.brandName = QStringLiteral("Brand %1").arg(i % 50);
                p.costPrice = 10 + i % 90;
                p.sellingPrice = p.costPrice * 1.3;
                // Stock cycles through 0 to 199 against a low-stock level of 5, so six products in
                // every 200 (stock 0 to 5) sit at or below their level.
                p.stockQty = i % 200;
                p.lowStockLevel = 5;
                if (i % 10 == 0) {
                    p.hasVariants = true;
                    p.variantOptions = {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")};
                    for (const QString& o : p.variantOptions) {
                        p.variantPrices.insert(o, 5);
                        p.variantStocks.insert(o, 10);
                        p.variantGroups.insert(o, QStringLiteral("Size"));
                    }
                    p.variantSelectionModes.insert(QStringLiteral("Size"), QStringLiteral("single"));
                    p.variantRequiredGroups.insert(QStringLiteral("Size"), true);
                    // Every fifth variant product, 400 in all, gets an option backed by another
                    // product: p-50 uses two of p-51. Extra is added after the loop above, so it
                    // has no price, stock or group entry of its own.
                    if (i % 50 == 0) {
                        p.variantOptions << QStringLiteral("Extra");
                        p.variantComponentProductIds.insert(QStringLiteral("Extra"), QStringLiteral("p-%1").arg(i + 1));
                        p.variantComponentQuantities.insert(QStringLiteral("Extra"), 2);
                    }
                }
                // Remainder 5 never meets the multiples of ten above, so a combo has no variants.
                // This gives 1,000 combos.
                if (i % 20 == 5) p.productType = QStringLiteral("combo");
                const QVariantMap row = p.toMap();
                QVariantList values;
                // Values follow the order of cols, the same list that built the statement, so each
                // one lands on its own placeholder.
                for (const QString& c : cols) values << row.value(c);
                db->execute(insert, values);
                // The components are the two products just before the combo, already inserted: p-5
                // takes one p-4 and two p-3. The smallest combo index is 5, so i - k stays above
                // zero.
                if (i % 20 == 5)
                    for (int k = 1; k <= 2; ++k)
                        db->execute(
                            QStringLiteral("INSERT INTO combo_components (id, combo_product_id, "
                                           "component_product_id, qty_used, created_at, updated_at) "
                                           "VALUES (?, ?, ?, ?, 'now', 'now')"),
                            {QStringLiteral("cc-%1-%2").arg(i).arg(k), p.id, QStringLiteral("p-%1").arg(i - k), k});
            }
        });
    }

    // Members are destroyed in reverse order: view models first, then the repository, the users
    // and stores it points to, the database, and last the directory holding its file. Keep this
    // order when adding members.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuditTrailService> audit;
    ProductImageStore images;
    AllRights user;
    AllRights cashier;  // without the right to see costs
    std::unique_ptr<ProductRepository> repo;
    std::unique_ptr<ProductViewModel> vm;
    std::unique_ptr<ProductViewModel> cashierVm;
};

Catalog& catalog() {
    // Built on the first call only; the library may call a benchmark function several times while
    // it settles the iteration count, and the fill is not repeated.
    static Catalog c;
    return c;
}

}  // namespace

static void BM_GetProductsWithHydration(benchmark::State& state) {
    Catalog& c = catalog();
    for (auto _ : state) {
        auto products = c.repo->getProducts();
        benchmark::DoNotOptimize(products.size());
    }
    state.counters["products"] = kProducts;
    state.counters["peak_rss_MiB"] = peakMemoryKiB() / 1024.0;
}
BENCHMARK(BM_GetProductsWithHydration)->Unit(benchmark::kMillisecond);

// One keystroke in the search box: the filter runs and the screen reads the list.
// Arg 0: a broad text (every product), 1: a narrow one; second arg 1: a user
// without the right to see costs, whose list is the cost-hidden copy.
static void BM_SearchKeystroke(benchmark::State& state) {
    Catalog& c = catalog();
    const QStringList broad = {QStringLiteral("produc"), QStringLiteral("product")};             // every product
    const QStringList narrow = {QStringLiteral("product 123"), QStringLiteral("product 1234")};  // a few
    const QStringList& texts = state.range(0) == 0 ? broad : narrow;
    ProductViewModel& vm = state.range(1) == 1 ? *c.cashierVm : *c.vm;
    int i = 0;
    for (auto _ : state) {
        // The two texts alternate, so each iteration sets a query different from the one before.
        vm.setSearchQuery(texts.at(i++ % 2));
        benchmark::DoNotOptimize(vm.filteredProducts().size());
    }
    // The view model outlives this benchmark, so the filter is cleared for those that run after
    // it.
    vm.setSearchQuery(QString());
}
BENCHMARK(BM_SearchKeystroke)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

static void BM_BarcodeLookup(benchmark::State& state) {
    Catalog& c = catalog();
    int i = 0;
    for (auto _ : state) {
        auto found = c.vm->findByCode(barcodeOf((i += 7919) % kProducts));
        benchmark::DoNotOptimize(found.has_value());
    }
}
BENCHMARK(BM_BarcodeLookup)->Unit(benchmark::kMicrosecond);

static void BM_LoadCatalogueInViewModel(benchmark::State& state) {
    Catalog& c = catalog();
    for (auto _ : state) c.vm->loadProducts();
    state.counters["peak_rss_MiB"] = peakMemoryKiB() / 1024.0;
}
BENCHMARK(BM_LoadCatalogueInViewModel)->Unit(benchmark::kMillisecond);
