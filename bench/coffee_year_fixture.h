/*
 * Fills a database with months of coffee sales through bulk SQL and bundles the services that read
 * them. The inserts run in dependency order, because balances, sale lines and usage rows are
 * selected from rows written earlier in the same transaction. Ids are built from row numbers, so
 * later statements work out their links by arithmetic instead of looking them up. The closing date
 * helper uses the same constants as the sale dates and so lands on a seeded day. Callers pass an
 * initialized database and keep it alive as long as the module bundle.
 */
#pragma once
// A busy coffee shop's module data: 200 ingredients in the main branch, 40
// coffee drinks of 4 recipe rows, 2,000 stock movements and the usage of
// 125,000 completed one-line sales in 250 days (500,000 usage rows), and the
// coffee repository as the application builds it, without pushes. Shared by
// the coffee benchmarks (the module's load and the screen).
#include "local_db/app_database.h"
#include "repositories/coffee_shop_repository.h"
#include "sale_bench_support.h"
#include "services/coffee_branch_stock_service.h"
#include "services/module_branch_inventory_service.h"

namespace coffee_year {

using namespace qpos;
using qpos::bench::productAt;

// The usage insert writes this count as a literal 200, so a change here has to be made there too.
inline constexpr int kIngredients = 200;
inline constexpr int kCoffeeSales = 125000;  // four usage rows each
// At 150 s apart, 500 sales end at 20:47:30. More than 576 a day would run past midnight into the
// next day.
inline constexpr int kSalesPerDay = 500;

// The coffee repository as the application builds it, without pushes.
struct CoffeeModule {
    explicit CoffeeModule(AppDatabase& db) : db(db) {}
    // Only a reference, so the database must outlive the module. It and the services below are
    // initialized in declaration order, each from those above it.
    AppDatabase& db;
    ModuleBranchInventoryService inventory{{.db = db}};
    CoffeeBranchStockService branches{inventory};
    CoffeeShopRepository repo{{.db = db, .branches = branches}};
};

// 200 ingredients in the main branch, 40 coffee drinks of 4 recipe rows,
// 2,000 stock movements and the usage of 125,000 completed one-line sales.
inline void seedBusyCoffeeShop(AppDatabase& db) {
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
        // Forty drinks of four rows reach ing-0 to ing-159, so the modulus does not wrap here and
        // the last 40 ingredients are in no recipe.
        for (int p = 0; p < 40; ++p) {
            // Starts from the shared bench product and replaces its identity; barcode and SKU
            // follow the id, which keeps them distinct per drink.
            Product drink = productAt(p);
            drink.id = QStringLiteral("drink-%1").arg(p);
            drink.name = QStringLiteral("Drink %1").arg(p, 2, 10, QLatin1Char('0'));
            drink.barcode = drink.sku = drink.id;
            drink.isCoffeeItem = true;
            db.insert(QStringLiteral("products"), drink.toMap(), AppDatabase::Conflict::Abort);
            // Rows 0 and 2 store a cost of 3 and rows 1 and 3 store 0, so the data holds recipe
            // rows both with and without a stored cost.
            for (int r = 0; r < 4; ++r)
                db.execute(QStringLiteral("INSERT INTO coffee_recipes (id, product_id, ingredient_id, "
                                          "quantity_per_unit, unit, computed_cost) VALUES (?, ?, ?, 12, '', ?)"),
                           {QStringLiteral("rec-%1-%2").arg(p).arg(r), drink.id,
                            QStringLiteral("ing-%1").arg((p * 4 + r) % kIngredients), r % 2 ? 0.0 : 3.0});
        }
        // Integer division gives eight movements a day over 250 days, the same span as the sales.
        // Each ingredient receives ten of them.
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
        // The date expression is spliced into the SQL text, while the sale count is bound as a
        // value. Sale 1234 falls on day 2 at 234 × 150 s, giving 2025-01-03T09:45:00.000.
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
        // The join with k turns each sale into four rows, and the unit depends on the slot: g, ml,
        // ml, pcs. Ingredients follow the sale's number, not the recipe: sale 45 sells drink-5,
        // made of ing-20 to ing-23, but logs ing-180 to ing-183.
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


// The last day of the sales, mid-afternoon.
inline QDateTime lastSalesDay() { return QDateTime(QDate(2025, 1, 1).addDays(kCoffeeSales / kSalesPerDay - 1), QTime(15, 30)); }

}  // namespace coffee_year
