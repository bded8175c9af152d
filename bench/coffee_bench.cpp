// The coffee module at a busy shop's size, and its share of a sale.
//
// BM_CoffeeShopLoad: CoffeeShopViewModel::load (ingredients with this
// branch's stock, the day's usage report with its seven-day trend, the
// stock movements and the costing report) over 500,000 usage rows of
// 125,000 completed sales in 250 days and 200 ingredients; the report is of
// the last day. Arg 1 as the schema builds it, Arg 0 with the created_at
// index of coffee_usage_logs dropped. Target: under 300 ms.
//
// BM_CoffeeSaleAddedCheckout: SaleRecorder::saveTransaction of a 3-line sale
// of coffee drinks with 3 recipe rows each, alternately with the coffee
// module on and off (then no ingredient is touched); the manual time is the
// sale with the module on, added_us the difference of the medians. Target:
// added_us under 2,000.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "local_db/app_database.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/transaction_repository.h"
#include "sale_bench_support.h"
#include "services/audit_trail_service.h"
#include "services/coffee_branch_stock_service.h"
#include "services/customer_ledger_service.h"
#include "services/invoice_number_service.h"
#include "services/module_branch_inventory_service.h"
#include "services/offline_compliance_service.h"
#include "services/sale_recorder.h"
#include "viewmodels/coffee_shop_viewmodel.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

constexpr int kIngredients = 200;
constexpr int kCoffeeSales = 125000;  // four usage rows each
constexpr int kSalesPerDay = 500;

// The coffee repository as the application builds it, without pushes.
struct CoffeeModule {
    explicit CoffeeModule(AppDatabase& db) : db(db) {}
    AppDatabase& db;
    ModuleBranchInventoryService inventory{{.db = db}};
    CoffeeBranchStockService branches{inventory};
    CoffeeShopRepository repo{{.db = db, .branches = branches}};
};

// 200 ingredients in the main branch, 40 coffee drinks of 4 recipe rows,
// 2,000 stock movements and the usage of 125,000 completed one-line sales.
void seedBusyCoffeeShop(AppDatabase& db) {
    db.transaction([&] {
        db.execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                "INSERT INTO coffee_ingredients (id, name, unit, stock_qty, low_stock_level, unit_cost, stock_unit) "
                "SELECT 'ing-' || i, 'Ingredient ' || printf('%03d', i), "
                "CASE i % 3 WHEN 0 THEN 'g' WHEN 1 THEN 'ml' ELSE 'pcs' END, 5000, "
                "CASE WHEN i % 10 = 0 THEN 6000 ELSE 100 END, 0.25, "
                "CASE i % 3 WHEN 0 THEN 'g' WHEN 1 THEN 'ml' ELSE 'pcs' END FROM n"),
            {kIngredients});
        db.execute(QStringLiteral(
            "INSERT INTO module_branch_inventory_balances (id, branch_id, resource_type, resource_id, quantity, "
            "low_stock_level, is_active, version, sync_status, updated_at) "
            "SELECT 'coffee_ingredient:' || id || ':MAIN', 'MAIN', 'coffee_ingredient', id, 5000, 100, 1, 1, "
            "'synced', '2025-01-01T00:00:00.000' FROM coffee_ingredients"));
        for (int p = 0; p < 40; ++p) {
            Product drink = productAt(p);
            drink.id = QStringLiteral("drink-%1").arg(p);
            drink.name = QStringLiteral("Drink %1").arg(p, 2, 10, QLatin1Char('0'));
            drink.barcode = drink.sku = drink.id;
            drink.isCoffeeItem = true;
            db.insert(QStringLiteral("products"), drink.toMap(), AppDatabase::Conflict::Abort);
            for (int r = 0; r < 4; ++r)
                db.execute(QStringLiteral("INSERT INTO coffee_recipes (id, product_id, ingredient_id, "
                                          "quantity_per_unit, unit, computed_cost) VALUES (?, ?, ?, 12, '', ?)"),
                           {QStringLiteral("rec-%1-%2").arg(p).arg(r), drink.id,
                            QStringLiteral("ing-%1").arg((p * 4 + r) % kIngredients), r % 2 ? 0.0 : 3.0});
        }
        db.execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 2000) "
                "INSERT INTO coffee_stock_movements (id, ingredient_id, ingredient_name, type, quantity, note, "
                "created_at, branch_id) SELECT 'mv-' || i, 'ing-' || (i % ?), 'Ingredient', 'stock_in', 10, "
                "'Delivery', strftime('%Y-%m-%dT%H:%M:%S.000', '2025-01-01', (i / 8) || ' days'), 'MAIN' FROM n"),
            {kIngredients});
        // Sale i on day i / 500, every 150 s from midnight.
        const QString when =
            QStringLiteral(
                "strftime('%Y-%m-%dT%H:%M:%S', '2025-01-01', (i / %1) || ' days', ((i % %1) * 150) || ' seconds') || "
                "'.000'")
                .arg(kSalesPerDay);
        db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                                  "INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, "
                                  "discount_total, tax_total, grand_total, payment_method, cash_received, "
                                  "change_amount, status, sync_status, created_at) "
                                  "SELECT 'cs-' || i, 'SI-C-' || i, 'u-1', 'Bench', 120, 0, 0, 120, 'Cash', 120, 0, "
                                  "'completed', 'synced', %1 FROM n")
                       .arg(when),
                   {kCoffeeSales});
        db.execute(QStringLiteral(
            "INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, price, "
            "discount, total) SELECT 'line-' || substr(id, 4), id, 'drink-' || (CAST(substr(id, 4) AS "
            "INTEGER) % 40), 'Drink', 1, 120, 0, 120 FROM transactions WHERE id LIKE 'cs-%'"));
        db.execute(QStringLiteral(
            "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j + 1 < 4) "
            "INSERT INTO coffee_usage_logs (id, transaction_id, transaction_item_id, product_id, product_name, "
            "quantity, "
            "coffee_grams, milk_ml, cups, created_at, ingredient_id, ingredient_name, ingredient_unit, quantity_used, "
            "branch_id) "
            "SELECT 'use-' || t.id || '-' || k.j, t.id, 'line-' || substr(t.id, 4), 'drink', 'Drink', 1, 0, 0, 0, "
            "t.created_at, 'ing-' || ((CAST(substr(t.id, 4) AS INTEGER) * 4 + k.j) % 200), 'Ingredient', "
            "CASE k.j WHEN 0 THEN 'g' WHEN 3 THEN 'pcs' ELSE 'ml' END, 12, 'MAIN' "
            "FROM transactions t, k WHERE t.id LIKE 'cs-%'"));
    });
}

}  // namespace

static void BM_CoffeeShopLoad(benchmark::State& state) {
    Shop shop(QStringLiteral("coffee-load.db"));
    AppDatabase& db = *shop.db;
    seedBusyCoffeeShop(db);
    if (state.range(0) == 0) db.execute(QStringLiteral("DROP INDEX idx_coffee_usage_logs_created"));
    db.execute(QStringLiteral("ANALYZE"));
    CoffeeModule coffee(db);
    CoffeeShopViewModel vm({.repository = coffee.repo});
    const QDateTime lastDay(QDate(2025, 1, 1).addDays(kCoffeeSales / kSalesPerDay - 1), QTime(15, 30));
    std::vector<double> micros;
    for (auto _ : state) micros.push_back(timed([&] { vm.load(lastDay); }));
    reportPercentiles(state, micros);
    state.counters["usage_rows"] =
        db.instance().scalar(QStringLiteral("SELECT COUNT(*) FROM coffee_usage_logs")).toDouble();
    state.counters["day_orders"] = vm.report() ? vm.report()->orderCount : 0;
    state.counters["trend_days"] = vm.report() ? double(vm.report()->dailyUsage.size()) : 0;
    state.counters["ingredients"] = double(vm.ingredients().size());
}
BENCHMARK(BM_CoffeeShopLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

namespace {

// The sale path over one database, as the application builds it.
struct CoffeeTill {
    explicit CoffeeTill(AppDatabase& db) : db(db) {}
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

// Three drinks of three recipe rows each (beans in kg against grams, milk in
// litres against millilitres, a counted cup), stocked in the main branch.
QList<Product> seedCoffeeDrinks(AppDatabase& db) {
    CoffeeModule coffee(db);
    QList<Product> drinks;
    for (int d = 0; d < 3; ++d) {
        const QString n = QString::number(d);
        for (const auto& [id, unit] :
             {std::pair{"beans-", "grams"}, std::pair{"milk-", "ml"}, std::pair{"cup-", "pcs"}})
            coffee.repo.saveIngredient(CoffeeIngredient{.id = QLatin1String(id) + n,
                                                        .name = QLatin1String(id) + n,
                                                        .unit = unit,
                                                        .stockQty = 1e12,
                                                        .unitCost = 1});
        Product drink = productAt(d);
        drink.id = QStringLiteral("coffee-") + n;
        drink.name = QStringLiteral("Coffee ") + n;
        drink.barcode = drink.sku = drink.id;
        drink.isCoffeeItem = true;
        drink.trackStockQuantity = false;
        db.insert(QStringLiteral("products"), drink.toMap(), AppDatabase::Conflict::Abort);
        coffee.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "beans-" + n, .unit = "kg", .quantityPerUnit = 0.018},
                                CoffeeRecipeItem{.ingredientId = "milk-" + n, .unit = "liter", .quantityPerUnit = 0.15},
                                CoffeeRecipeItem{.ingredientId = "cup-" + n, .unit = "cup item", .quantityPerUnit = 1}},
                               drink.id);
        drinks << drink;
    }
    return drinks;
}

}  // namespace

static void BM_CoffeeSaleAddedCheckout(benchmark::State& state) {
    Shop shop(QStringLiteral("coffee-sale.db"));
    AppDatabase& db = *shop.db;
    const QList<Product> drinks = seedCoffeeDrinks(db);
    CoffeeTill till(db);
    std::vector<double> on, off;
    int n = 0;
    const auto sell = [&](bool coffeeOn) {
        db.execute(QStringLiteral("UPDATE settings SET enable_coffee_shop = ?"), {coffeeOn ? 1 : 0});
        Sale s = saleOf(3, ++n);
        for (int i = 0; i < 3; ++i) s.cart[i].product = drinks[i];
        return timed([&] { till.recorder.saveTransaction(s.cart, s.payment, s.tax, s.transaction); });
    };
    for (auto _ : state) {
        off.push_back(sell(false));
        const double us = sell(true);
        on.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    std::sort(on.begin(), on.end());
    std::sort(off.begin(), off.end());
    state.counters["median_us"] = on[on.size() / 2];
    state.counters["p95_us"] = on[std::min(on.size() - 1, on.size() * 95 / 100)];
    state.counters["module_off_median_us"] = off[off.size() / 2];
    state.counters["added_us"] = on[on.size() / 2] - off[off.size() / 2];
}
BENCHMARK(BM_CoffeeSaleAddedCheckout)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(400);
