// The coffee shop screen at a busy shop's size: 200 ingredients and 300
// coffee products of 4 recipe rows each, with a day of 2,000 sales.
//
// BM_CoffeeShopScreenOpen: the screen made over a loaded view model, shown
// at 1366×768 and painted (target under 100 ms).
// BM_CoffeeShopScreenRebuild: one view-model notification: every list,
// tile and section rebuilt from the view model, then painted.
// BM_CoffeeShopScreenOpenYear: the screen's first opening at a year's size
// (coffee_year_fixture.h: 500,000 usage rows), the view model wired as the
// application wires it (reading on a worker's own connection): made, shown,
// waited on until the day's report is painted. CPU is the UI thread's work
// (target under 100 ms); longest_task_ms the longest single event-loop task.
// Part of qpos_ui_bench (its main is the cashier screen bench's): it needs
// widgets.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "coffee_year_fixture.h"
#include "task_timer.h"
#include "ui_wait.h"
#include "utils/clock.h"

#include "local_db/app_database.h"
#include "models/product.h"
#include "presentation/screens/coffee_shop/coffee_shop_lists.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "repositories/coffee_shop_repository.h"
#include "services/coffee_branch_stock_service.h"
#include "services/module_branch_inventory_service.h"
#include "viewmodels/access_context.h"
#include "viewmodels/coffee_shop_viewmodel.h"

using namespace qpos;

namespace {

// Bound into the ingredient insert and used as the modulus for recipe rows, but the usage insert
// below spells 200 out in its SQL, so the two have to change together.
constexpr int kIngredients = 200;
// The sale-line insert repeats this as a literal 300 when it picks a drink, so a smaller count
// here would leave lines naming drinks that were not inserted.
constexpr int kProducts = 300;

// Member order carries the wiring: the folder exists before the database file in it, and each
// service takes a reference to the one declared above it. Destruction runs in reverse, so the view
// model goes first and the folder last. The constructor body runs once all of them are built, so
// it can seed and load straight away.
struct CoffeeShopAtSize {
    CoffeeShopAtSize() {
        // One transaction covers the whole seed, so the thousands of inserts share a single
        // commit.
        db->transaction([&] {
            // The recursive query counts i from 0 to 199. Every tenth ingredient gets a low level
            // of 6000 against a stock of 5000, which puts 20 of the 200 below their level in this
            // table.
            db->execute(
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                               "INSERT INTO coffee_ingredients (id, name, unit, stock_qty, low_stock_level, unit_cost, "
                               "stock_unit) "
                               "SELECT 'ing-' || i, 'Ingredient ' || printf('%03d', i), "
                               "CASE i % 3 WHEN 0 THEN 'g' WHEN 1 THEN 'ml' ELSE 'pcs' END, 5000, "
                               "CASE WHEN i % 10 = 0 THEN 6000 ELSE 100 END, 0.25, "
                               "CASE i % 3 WHEN 0 THEN 'g' WHEN 1 THEN 'ml' ELSE 'pcs' END FROM n"),
                {kIngredients});
            // Selects from the ingredients just inserted, so it has to come after them. Here the
            // low level is 100 for every row, unlike the mixed levels above.
            db->execute(QStringLiteral(
                "INSERT INTO module_branch_inventory_balances (id, branch_id, resource_type, resource_id, quantity, "
                "low_stock_level, is_active, version, sync_status, updated_at) "
                "SELECT 'coffee_ingredient:' || id || ':MAIN', 'MAIN', 'coffee_ingredient', id, 5000, 100, 1, 1, "
                "'synced', '2025-01-01T00:00:00.000' FROM coffee_ingredients"));
            for (int p = 0; p < kProducts; ++p) {
                // The number is padded to three digits so that names sort as text in numeric
                // order. Prices cycle from 90 to 149: drink 75 costs 90 + 15 = 105.
                Product drink{.id = QStringLiteral("drink-%1").arg(p),
                              .name = QStringLiteral("Drink %1").arg(p, 3, 10, QLatin1Char('0')),
                              .sellingPrice = 90.0 + p % 60};
                drink.barcode = drink.sku = drink.id;
                drink.isCoffeeItem = true;
                db->insert(QStringLiteral("products"), drink.toMap(), AppDatabase::Conflict::Abort);
                // Each drink takes the next four ingredients and wraps at 200: drink 49 uses
                // ing-196 to ing-199 and drink 50 starts again at ing-0. The 1,200 rows thus put
                // each ingredient in six recipes. The stored cost of 3 is 12 units at 0.25.
                for (int r = 0; r < 4; ++r)
                    db->execute(QStringLiteral("INSERT INTO coffee_recipes (id, product_id, ingredient_id, "
                                               "quantity_per_unit, unit, computed_cost) VALUES (?, ?, ?, 12, '', 3)"),
                                {QStringLiteral("rec-%1-%2").arg(p).arg(r), drink.id,
                                 QStringLiteral("ing-%1").arg((p * 4 + r) % kIngredients)});
            }
            // Sales are 30 s apart from midnight, so the last, i = 1999, falls at 16:39:30 and the
            // whole set stays within 2025-03-04.
            db->execute(
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 2000) "
                               "INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, "
                               "discount_total, tax_total, grand_total, payment_method, cash_received, change_amount, "
                               "status, sync_status, created_at) SELECT 'cs-' || i, 'SI-C-' || i, 'u-1', 'Bench', "
                               "120, 0, 0, 120, 'Cash', 120, 0, 'completed', 'synced', "
                               "strftime('%Y-%m-%dT%H:%M:%S', '2025-03-04', (i * 30) || ' seconds') || '.000' FROM n"));
            // substr(id, 4) drops the 'cs-' prefix and leaves the sale's number, from which the
            // links are computed: cs-305 gets line-305 and drink-5.
            db->execute(QStringLiteral(
                "INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, price, "
                "discount, total) SELECT 'line-' || substr(id, 4), id, 'drink-' || (CAST(substr(id, 4) AS "
                "INTEGER) % 300), 'Drink', 1, 120, 0, 120 FROM transactions WHERE id LIKE 'cs-%'"));
            // One usage row per sale, dated as the sale itself. The ingredient comes from the
            // sale's number and not from the drink's recipe: cs-305 uses ing-105.
            db->execute(QStringLiteral(
                "INSERT INTO coffee_usage_logs (id, transaction_id, transaction_item_id, product_id, product_name, "
                "quantity, created_at, ingredient_id, ingredient_name, ingredient_unit, quantity_used, branch_id) "
                "SELECT 'use-' || t.id, t.id, 'line-' || substr(t.id, 4), 'drink', 'Drink', 1, t.created_at, "
                "'ing-' || (CAST(substr(t.id, 4) AS INTEGER) % 200), 'Ingredient ' || "
                "printf('%03d', CAST(substr(t.id, 4) AS INTEGER) % 200), 'g', 12, 'MAIN' "
                "FROM transactions t WHERE t.id LIKE 'cs-%'"));
        });
        // Runs after the seed has committed, with a moment on the same date as the seeded sales;
        // the two dates have to be changed together.
        vm.load(QDateTime(QDate(2025, 3, 4), QTime(12, 0)));
    }
    // Static because it runs inside a member initializer, before the object is complete. The
    // schema is set up here so that the services declared after db receive an initialized
    // database.
    static std::unique_ptr<AppDatabase> openIn(const QTemporaryDir& dir) {
        qputenv("APPDATA", dir.path().toUtf8());
        auto db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("coffee-screen-bench.db")));
        db->initialize();
        return db;
    }
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db{openIn(dir)};
    std::unique_ptr<ModuleBranchInventoryService> inventory{
        std::make_unique<ModuleBranchInventoryService>(ModuleBranchInventoryService::Dependencies{.db = *db})};
    CoffeeBranchStockService branches{*inventory};
    CoffeeShopRepository repo{{.db = *db, .branches = branches}};
    CoffeeShopViewModel vm{{.repository = repo}};
};

// Shared by the open and rebuild benchmarks, so the seed is paid for once per process.
std::unique_ptr<CoffeeShopAtSize> g_coffeeShop;

// The shop goes with the application object, before the statics: its
// database connection must close while Qt is still up.
void dropCoffeeShop() { g_coffeeShop.reset(); }

// Builds the shop on the first call and registers its clean-up at the same moment, so the routine
// is added once. Benchmarks call this ahead of their timed loop, which keeps seeding out of the
// measurement.
CoffeeShopAtSize& coffeeShop() {
    if (!g_coffeeShop) {
        g_coffeeShop = std::make_unique<CoffeeShopAtSize>();
        qAddPostRoutine(dropCoffeeShop);
    }
    return *g_coffeeShop;
}

// The caller owns the returned screen, which has no parent. The screen gets a plain pointer to the
// shop's view model, so it must be destroyed before the shop.
CoffeeShopScreen* newScreen(CoffeeShopAtSize& s) {
    CoffeeShopScreen::Dependencies deps;
    deps.coffee = &s.vm;
    deps.coffeeEnabled = [] { return true; };
    return new CoffeeShopScreen(std::move(deps));
}

}  // namespace

static void BM_CoffeeShopScreenOpen(benchmark::State& state) {
    CoffeeShopAtSize& s = coffeeShop();
    int tiles = 0;
    for (auto _ : state) {
        std::unique_ptr<CoffeeShopScreen> screen(newScreen(s));
        screen->resize(1366, 768);
        screen->show();
        // repaint() paints at once instead of queueing an update, so the painting falls inside the
        // timed part.
        screen->repaint();
        tiles = static_cast<int>(screen->metricGrid()->tiles().size());
        // Tearing the screen down and handling the events left in the queue are not part of an
        // opening, so both happen with the clock stopped; otherwise they would weigh on this
        // iteration or the next.
        state.PauseTiming();
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["ingredients"] = static_cast<double>(s.vm.ingredients().size());
    state.counters["costings"] = static_cast<double>(s.vm.productCostings().size());
    state.counters["tiles"] = tiles;
}
BENCHMARK(BM_CoffeeShopScreenOpen)->Unit(benchmark::kMillisecond);

// One screen serves all iterations. Its creation, and the events of its first showing, are dealt
// with before the loop so that only rebuilds are timed.
static void BM_CoffeeShopScreenRebuild(benchmark::State& state) {
    CoffeeShopAtSize& s = coffeeShop();
    std::unique_ptr<CoffeeShopScreen> screen(newScreen(s));
    screen->resize(1366, 768);
    screen->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // Raises the signal by hand with the view model's data unchanged, so the cost measured is
        // the screen's reaction and not a load.
        emit s.vm.changed();
        screen->repaint();
    }
    screen.reset();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_CoffeeShopScreenRebuild)->Unit(benchmark::kMillisecond);

namespace {

// As in the smaller shop, declaration order sets lifetimes: the view model holds a pointer to the
// clock and a reference to the module's repository, so both are declared before it.
struct CoffeeYear {
    CoffeeYear() {
        qputenv("APPDATA", dir.path().toUtf8());
        db->initialize();
        coffee_year::seedBusyCoffeeShop(*db);
        // Gathers planner statistics once the rows are in, so that queries are planned for the
        // seeded sizes and not for empty tables.
        db->execute(QStringLiteral("ANALYZE"));
        vm.setWorkerDatabase(db->databasePath());
    }
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db{
        std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("coffee-year.db")))};
    coffee_year::CoffeeModule module{*db};
    // The report of the sales' last day, a full one.
    FakeClock clock{coffee_year::lastSalesDay()};
    CoffeeShopViewModel vm{{.repository = module.repo, .clock = &clock}};
};

std::unique_ptr<CoffeeYear> g_coffeeYear;

void dropCoffeeYear() { g_coffeeYear.reset(); }

CoffeeYear& coffeeYear() {
    if (!g_coffeeYear) {
        g_coffeeYear = std::make_unique<CoffeeYear>();
        qAddPostRoutine(dropCoffeeYear);
    }
    return *g_coffeeYear;
}

}  // namespace

static void BM_CoffeeShopScreenOpenYear(benchmark::State& state) {
    CoffeeYear& s = coffeeYear();
    // May be null when the application is not the timed kind; the longest-task counter then stays
    // 0.
    auto* app = task_timing::TaskTimedApplication::instance();
    double longest = 0;
    int orders = 0;
    for (auto _ : state) {
        if (app) app->resetLongest();
        CoffeeShopScreen::Dependencies deps;
        deps.coffee = &s.vm;
        deps.coffeeEnabled = [] { return true; };
        auto screen = std::make_unique<CoffeeShopScreen>(std::move(deps));
        screen->resize(1366, 768);
        screen->show();
        // The first frame asks for the load; then its answer is awaited.
        QCoreApplication::processEvents();
        // Both conditions are needed: before the first load begins nothing is loading, yet there
        // is no report either.
        screen_wait::waitForScreen([&] { return !s.vm.isLoading() && s.vm.report(); });
        screen->repaint();
        // Read before the teardown, so the teardown's events do not count. The maximum is kept
        // across iterations, so the counter shows the worst opening and not an average.
        if (app) longest = std::max(longest, app->longestMs());
        orders = s.vm.report() ? s.vm.report()->orderCount : -1;
        state.PauseTiming();
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // Counted after the loop, so scanning the usage table does not enter the timing.
    state.counters["usage_rows"] =
        s.db->instance().scalar(QStringLiteral("SELECT COUNT(*) FROM coffee_usage_logs")).toDouble();
    state.counters["day_orders"] = orders;
    state.counters["longest_task_ms"] = longest;
}
BENCHMARK(BM_CoffeeShopScreenOpenYear)->Unit(benchmark::kMillisecond)->Iterations(5);
