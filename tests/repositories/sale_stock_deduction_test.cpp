/*
 * Exercises the stock deduction of a sale against a real test database: products, variants,
 * combos, linked component options, coffee recipes, laundry recipes, expiry batches and branch
 * balances. Each test seeds rows through a fixture, sells one or more lines inside a single
 * transaction, then reads the tables back to check stock, movements, logs and queue entries. Lines
 * of one sale run in order, so a later line works with what the earlier ones left. Refusals are
 * thrown as errors, and the tests compare the database before and after to see that the whole sale
 * was rolled back. A fixed clock and a fixed device id keep timestamps, expiry checks and the
 * choice of branch repeatable.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "local_db/app_database.h"
#include "local_db/schema/schema.h"
#include "models/product.h"
#include "repositories/expiry_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "services/offline_compliance_service.h"
#include "support/catalog_fixture.h"
#include "support/table_rows.h"
#include "utils/clock.h"

using namespace qpos;
using qpos::test::CatalogFixture;
using qpos::test::errorOf;

namespace {

// Spelled out here as a literal so that a change of wording in the deduction fails the test.
// Products and coffee ingredients are both refused with this same text.
const QString kExpired = QStringLiteral("Cannot sell this item because inventory batch is expired.");

// Builds a fresh database state plus the services under test, all sharing one database and one
// clock. The clock stands at 2025-03-10 09:00, so a batch dated 2025-03-01 is expired and one
// dated 2025-04-01 is not.
struct DeductionFixture : CatalogFixture {
    DeductionFixture()
        : clock(QDateTime(QDate(2025, 3, 10), QTime(9, 0))),
          expiry({.db = db(), .clock = &clock}),
          offline({.db = db(), .clock = &clock}),
          deduction({.db = db(),
                     .expiry = expiry,
                     .offline = offline,
                     .deviceId = [] { return QStringLiteral("device-1"); },
                     .clock = &clock}) {
        // The tests insert into and read expiry batches, branch balances and the offline queue, so
        // these tables have to be in place before a test body runs.
        db().ensureExpirySchema();
        db().ensureModuleBranchInventorySchema();
        db().ensureOfflineComplianceSchema();
    }

    SqlRunner& sql() { return db().instance(); }
    void row(const QString& table, const QVariantMap& values) { test::insertRow(sql(), table, values); }

    Product addProduct(const QString& id, const QString& name, double stock) {
        return insertProduct(Product{.id = id, .name = name, .stockQty = stock});
    }
    // The row id is built from both product ids, so adding the same component twice to one combo
    // would give two rows with the same id.
    void addComboComponent(const QString& combo, const QString& component, const QVariant& qtyUsed) {
        row("combo_components", {{"id", combo + "-" + component},
                                 {"combo_product_id", combo},
                                 {"component_product_id", component},
                                 {"qty_used", qtyUsed}});
    }
    // Pass track = 0 for an ingredient whose use is logged but whose stock is left alone.
    void addIngredient(const QString& id, const QString& name, const QString& unit, double stock, int track = 1) {
        row("coffee_ingredients",
            {{"id", id}, {"name", name}, {"unit", unit}, {"stock_qty", stock}, {"track_stock", track}});
    }
    // An empty variant makes a base line, used when the selection has no lines of its own. An
    // empty unit means the quantity is already in the ingredient's unit.
    void addRecipe(const QString& product, const QString& ingredient, double perUnit, const QString& unit,
                   const QString& variant) {
        // Static, so the numbering goes on across fixtures within one run. The ids stay unique,
        // but a test must not expect a particular one.
        static int n = 0;
        row("coffee_recipes", {{"id", QStringLiteral("r%1").arg(++n)},
                               {"product_id", product},
                               {"ingredient_id", ingredient},
                               {"quantity_per_unit", perUnit},
                               {"unit", unit},
                               {"variant_name", variant}});
    }
    void addSupply(const QString& id, const QString& name, double stock) {
        row("laundry_supplies", {{"id", id}, {"name", name}, {"unit", "ml"}, {"stock_qty", stock}});
    }
    // The variant text may also carry a basis and a stage, as in "per_kilo|washing|Large". The
    // usage columns are not set here and keep whatever the table gives them.
    void addLaundryRecipe(const QString& id, const QString& product, const QString& supply, double perUnit,
                          const QString& variant) {
        row("laundry_recipes", {{"id", id},
                                {"product_id", product},
                                {"supply_id", supply},
                                {"quantity_per_unit", perUnit},
                                {"variant_name", variant}});
    }
    // Starts as already synced at version 3 with an old timestamp, so a test can see that a
    // deduction raises the version, sets the row back to pending and renews the time. The id has
    // the form "MAIN:beans", which tests use to find the row.
    void addBalance(const QString& branch, const QString& type, const QString& resource, double qty) {
        row("module_branch_inventory_balances", {{"id", branch + ":" + resource},
                                                 {"branch_id", branch},
                                                 {"resource_type", type},
                                                 {"resource_id", resource},
                                                 {"quantity", qty},
                                                 {"version", 3},
                                                 {"sync_status", "synced"},
                                                 {"updated_at", "2025-01-01T00:00:00.000"}});
    }
    // With no terminal and no branch there is no active branch to resolve. Ingredients and
    // supplies are then taken straight from their own stock_qty, without needing a balance row.
    void noBranch() {
        sql().exec("DELETE FROM terminals");
        sql().exec("DELETE FROM branches");
    }
    // By default the drink does not track its own stock, so selling it changes ingredients but
    // returns an empty set of changed products. The starting stock of 100 matters when
    // tracksOwnStock is true.
    Product coffeeDrink(const QString& id, const QString& name, bool tracksOwnStock = false) {
        Product p{.id = id, .name = name, .stockQty = 100};
        p.isCoffeeItem = true;
        p.trackStockQuantity = tracksOwnStock;
        return insertProduct(p);
    }

    // Both modules are switched on, so a test of a disabled module has to change the returned
    // value. The line id derives from the product id, which means two lines of one product in a
    // sale share it. The name given here may differ from the catalog name, which lets tests tell
    // which of the two ends up in a movement.
    SaleLineDeduction line(const QString& productId, const QString& name, double qty, const QString& variant = {}) {
        return {.movementTime = "2025-03-10T09:00:00.000",
                .reference = "SI-0001",
                .saleId = "sale-1",
                .lineId = "item-" + productId,
                .productId = productId,
                .productName = name,
                .variantName = variant,
                .quantity = qty,
                .userName = "Carla",
                .modules = {.coffeeShop = true, .laundryShop = true}};
    }
    // Runs all lines in one transaction, in list order, and returns the union of the product ids
    // they changed. An error from any line leaves the lambda before it returns, so the transaction
    // rolls back the lines already done.
    QSet<QString> sell(const QList<SaleLineDeduction>& lines) {
        return db().transaction([&] {
            QSet<QString> changed;
            for (const auto& l : lines) changed.unite(deduction.deductLine(l));
            return changed;
        });
    }

    double number(const QString& sqlText, const QVariantList& args = {}) {
        return sql().scalar(sqlText, args).toDouble();
    }
    double stock(const QString& id) { return number("SELECT stock_qty FROM products WHERE id = ?", {id}); }
    double ingredientStock(const QString& id) {
        return number("SELECT stock_qty FROM coffee_ingredients WHERE id = ?", {id});
    }
    double balance(const QString& branch, const QString& resource) {
        return number("SELECT quantity FROM module_branch_inventory_balances WHERE branch_id = ? AND resource_id = ?",
                      {branch, resource});
    }
    // Returns the stored text as it is, in the form "Small::4.0|Large::6.0", so the comparisons
    // also fix the option order and the number format.
    QString variantStocks(const QString& id) {
        return sql().scalar("SELECT variant_stocks FROM products WHERE id = ?", {id}).toString();
    }
    // Sorted by rowid, so index 0 is the movement that was written first.
    QList<QVariantMap> movements(const QString& productId) {
        return db().query("stock_movements", {}, "product_id = ?", {productId}, "rowid");
    }

    // Everything a deduction can write, as one text, to compare before and after.
    QString snapshot() {
        // Stocks and balances go in with their values, while movement and log tables go in as row
        // counts, which is enough to notice an added row. The ORDER BY clauses and the sorted keys
        // of QVariantMap make two snapshots of the same state equal as text.
        QStringList out;
        for (const char* q :
             {"SELECT id, stock_qty, variant_stocks FROM products ORDER BY id",
              "SELECT id, stock_qty FROM coffee_ingredients ORDER BY id",
              "SELECT id, stock_qty FROM laundry_supplies ORDER BY id",
              "SELECT id, quantity, version, sync_status FROM module_branch_inventory_balances "
              "ORDER BY id",
              "SELECT id, quantity FROM product_expiry_batches ORDER BY id", "SELECT COUNT(*) FROM stock_movements",
              "SELECT COUNT(*) FROM offline_transactions", "SELECT COUNT(*) FROM coffee_stock_movements",
              "SELECT COUNT(*) FROM coffee_usage_logs", "SELECT COUNT(*) FROM laundry_supply_logs",
              "SELECT COUNT(*) FROM expiry_movements", "SELECT COUNT(*) FROM module_branch_inventory_movements"}) {
            for (const QVariantMap& r : sql().select(QString::fromLatin1(q))) {
                QStringList values;
                for (auto it = r.cbegin(); it != r.cend(); ++it) values << it.key() + "=" + it.value().toString();
                out << values.join(",");
            }
        }
        return out.join("\n");
    }

    // Runs the lines in one transaction as a sale does, expects the refusal
    // and checks that the rollback left every table as it was.
    void expectRefusal(const QList<SaleLineDeduction>& lines, const QString& message) {
        // Taken before the sale and after the test's own seeding, so one test can call this
        // several times and each call starts from unchanged data.
        const QString before = snapshot();
        EXPECT_EQ(errorOf([&] { sell(lines); }), message);
        EXPECT_EQ(snapshot(), before);
        // A transaction left open would make the next sale in the same test run inside it.
        EXPECT_FALSE(db().inTransaction());
    }

    // Members are initialized in this order, whatever the order in the constructor's list. The
    // clock comes before the services that receive its address, and the deduction comes last
    // because it is given the expiry and offline services. The database belongs to the base class
    // and therefore exists before all of them.
    FakeClock clock;
    ExpiryRepository expiry;
    OfflineComplianceService offline;
    SaleStockDeduction deduction;
};

// A product whose variant stocks, 4 and 6, add up to its total of 10. It is returned without being
// inserted, so a test can still change its switches.
Product sizedProduct() {
    Product p{.id = "tee", .name = "Tee", .stockQty = 10};
    p.hasVariants = true;
    p.variantOptions = {"Small", "Large"};
    p.variantStocks = {{"Small", 4}, {"Large", 6}};
    return p;
}

}  // namespace

// The switches come from the last row that has a usable endpoint. Blank text, spaces and the word
// null do not count as one. If no row qualifies, the last row decides, and with no rows at all
// both modules are off.
TEST(SaleStockDeduction, ModuleSwitchesComeFromThePreferredSettingsRow) {
    struct Case {
        QList<std::tuple<QString, int, int>> rows;  // endpoint, coffee, laundry
        bool coffee, laundry;
    };
    const std::vector<Case> cases = {
        {{}, false, false},
        {{{"", 1, 0}}, true, false},
        {{{"https://a.example", 1, 1}, {"", 0, 0}}, true, true},  // the last row with an endpoint
        {{{"", 1, 1}, {"  ", 0, 1}}, false, true},                // no endpoint: the last row
        {{{"https://a.example", 0, 0}, {"https://b.example", 1, 0}}, true, false},
        {{{"", 0, 0}, {"https://a.example", 0, 1}, {"", 1, 0}}, false, true},
        {{{"https://a.example", 1, 0}, {"null", 0, 1}}, true, false},  // the text null is no endpoint
    };
    DeductionFixture f;
    for (const auto& c : cases) {
        // Each case needs a table holding nothing but its own rows, because the choice depends on
        // which row is last.
        f.sql().exec("DELETE FROM settings");
        int i = 0;
        for (const auto& [endpoint, coffee, laundry] : c.rows)
            f.row("settings", {{"id", QString::number(i++)},
                               {"store_name", "S"},
                               {"api_endpoint", endpoint},
                               {"enable_coffee_shop", coffee},
                               {"enable_laundry_shop", laundry}});
        const SaleModuleSwitches got = f.deduction.readModuleSwitches();
        // After the loop i equals the number of rows in the case, so that is the number a failure
        // prints.
        EXPECT_EQ(got.coffeeShop, c.coffee) << i;
        EXPECT_EQ(got.laundryShop, c.laundry) << i;
    }
}

// Calls deductLine directly instead of through sell, so no transaction is open. The call has to
// fail before it writes, since a partly deducted line could not be rolled back; the stock staying
// at 5 checks this.
TEST(SaleStockDeduction, RefusesToRunOutsideATransaction) {
    DeductionFixture f;
    f.addProduct("w", "Widget", 5);
    EXPECT_EQ(errorOf([&] { f.deduction.deductLine(f.line("w", "Widget", 1)); }),
              "Stock can only be deducted inside a database transaction.");
    EXPECT_DOUBLE_EQ(f.stock("w"), 5);
}

// A plain line is not refused when stock is short: selling 5 of 2 leaves 0 rather than -3. This
// differs from combos and component options, which refuse the sale.
TEST(SaleStockDeduction, PlainLineStopsAtZeroAndQueuesItsMovement) {
    DeductionFixture f;
    f.addProduct("w", "Widget", 2);
    EXPECT_EQ(f.sell({f.line("w", "Widget (promo)", 5)}), QSet<QString>{"w"});
    EXPECT_DOUBLE_EQ(f.stock("w"), 0);
    const auto moves = f.movements("w");
    ASSERT_EQ(moves.size(), 1);
    // The movement records the 5 sold, not the 2 that were there to take, so movements cannot
    // simply be summed to arrive at the stock.
    EXPECT_DOUBLE_EQ(moves[0].value("quantity").toDouble(), 5);
    EXPECT_EQ(moves[0].value("type").toString(), "stock_out");
    EXPECT_EQ(moves[0].value("note").toString(), "Sold via SI-0001");
    // The name comes from the sale line, not from the catalog, where the product is called just
    // Widget.
    EXPECT_EQ(moves[0].value("product_name").toString(), "Widget (promo)");
    EXPECT_EQ(moves[0].value("created_at").toString(), "2025-03-10T09:00:00.000");
    EXPECT_EQ(moves[0].value("sync_status").toString(), "pending");
    const auto queued = f.db().query("offline_transactions");
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].value("record_type").toString(), "inventory_movement");
    EXPECT_EQ(queued[0].value("reference_number").toString(), "SI-0001");
    EXPECT_EQ(queued[0].value("source_table").toString(), "stock_movements");
    // The queue entry points to the movement by table and id, and its payload stays empty.
    EXPECT_EQ(queued[0].value("source_id").toString(), moves[0].value("id").toString());
    EXPECT_EQ(queued[0].value("payload").toString(), "");
}

// Three lines that must leave no trace: an untracked product, a quantity of 0 and a quantity of
// -2. A negative quantity does not put stock back, so the widget stays at 3 instead of rising to
// 5.
TEST(SaleStockDeduction, UntrackedProductAndEmptyQuantityTakeNothing) {
    DeductionFixture f;
    Product service{.id = "svc", .name = "Service", .stockQty = 3};
    service.trackStockQuantity = false;
    f.insertProduct(service);
    f.addProduct("w", "Widget", 3);
    EXPECT_TRUE(f.sell({f.line("svc", "Service", 2), f.line("w", "Widget", 0), f.line("w", "Widget", -2)}).isEmpty());
    EXPECT_DOUBLE_EQ(f.stock("svc"), 3);
    EXPECT_DOUBLE_EQ(f.stock("w"), 3);
    EXPECT_EQ(f.count("stock_movements"), 0);
}

// Stock must be read again for each line. If each line started from the values before the sale,
// the last Small line would store 4 - 1 = 3 and lose the first deduction.
TEST(SaleStockDeduction, TwoLinesOfOneVariantProductDeductFromWhatTheFirstLeft) {
    DeductionFixture f;
    f.insertProduct(sizedProduct());
    // Total: 10 - 3 - 2 - 1 = 4. Small: 4 - 3 - 1 = 0. Large: 6 - 2 = 4, where the spaces around
    // the option name are trimmed before it is matched.
    f.sell({f.line("tee", "Tee", 3, "Small"), f.line("tee", "Tee", 2, " Large "), f.line("tee", "Tee", 1, "Small")});
    EXPECT_DOUBLE_EQ(f.stock("tee"), 4);
    EXPECT_EQ(f.variantStocks("tee"), "Small::0.0|Large::4.0");
    EXPECT_EQ(f.movements("tee").size(), 3);
}

// With variant tracking off, the line takes 2 from the total, 10 to 8, and leaves the stocks per
// option at 4 and 6. From then on the options no longer add up to the total.
TEST(SaleStockDeduction, VariantStocksFollowTheTrackingSwitch) {
    DeductionFixture f;
    Product p = sizedProduct();
    p.trackVariantQuantity = false;
    f.insertProduct(p);
    f.sell({f.line("tee", "Tee", 2, "Small")});
    EXPECT_DOUBLE_EQ(f.stock("tee"), 8);
    EXPECT_EQ(f.variantStocks("tee"), "Small::4.0|Large::6.0");
}

// Selling a combo takes its components and leaves the combo's own stock alone. The changed set
// therefore names burger and fries but not meal.
TEST(SaleStockDeduction, ComboAndPlainLineShareTheComponentsStock) {
    DeductionFixture f;
    Product combo{.id = "meal", .name = "Meal", .stockQty = 7, .productType = "combo"};
    f.insertProduct(combo);
    f.addProduct("burger", "Burger", 10);
    f.addProduct("fries", "Fries", 10);
    f.addComboComponent("meal", "burger", 2);
    f.addComboComponent("meal", "fries", 1);
    // Burger: 2 meals with 2 each take 4, the plain line takes 3 more, so 10 becomes 3. Fries: 2
    // meals with 1 each turn 10 into 8.
    const auto changed = f.sell({f.line("meal", "Meal", 2), f.line("burger", "Burger", 3)});
    EXPECT_EQ(changed, (QSet<QString>{"burger", "fries"}));
    EXPECT_DOUBLE_EQ(f.stock("burger"), 3);
    EXPECT_DOUBLE_EQ(f.stock("fries"), 8);
    EXPECT_DOUBLE_EQ(f.stock("meal"), 7);
    const auto moves = f.movements("burger");
    ASSERT_EQ(moves.size(), 2);
    EXPECT_DOUBLE_EQ(moves[0].value("quantity").toDouble(), 4);
    EXPECT_EQ(moves[0].value("note").toString(), "Sold via SI-0001 as Meal component");
    // A component movement carries the component's catalog name, and the combo appears in the note
    // instead.
    EXPECT_EQ(moves[0].value("product_name").toString(), "Burger");
    EXPECT_EQ(f.count("offline_transactions"), 1);  // the plain line only
}

// A combo whose components are all skipped still sells. The sauce has no stock but is untracked,
// so it is not refused as short, and the cup has a quantity of 0 per combo, so nothing is taken
// from it.
TEST(SaleStockDeduction, ComboSkipsUntrackedAndEmptyComponents) {
    DeductionFixture f;
    f.insertProduct(Product{.id = "meal", .name = "Meal", .productType = "combo"});
    Product sauce{.id = "sauce", .name = "Sauce", .stockQty = 0};
    sauce.trackStockQuantity = false;
    f.insertProduct(sauce);
    f.addProduct("cup", "Cup", 5);
    f.addComboComponent("meal", "sauce", 1);
    f.addComboComponent("meal", "cup", 0);
    EXPECT_TRUE(f.sell({f.line("meal", "Meal", 1)}).isEmpty());
    EXPECT_EQ(f.count("stock_movements"), 0);
    EXPECT_DOUBLE_EQ(f.stock("cup"), 5);
}

// Combos refuse the sale in two cases: when they have no components, and when a tracked component
// is short.
TEST(SaleStockDeduction, ComboRefusalsRollBackTheWholeSale) {
    DeductionFixture f;
    f.insertProduct(Product{.id = "empty", .name = "Empty Combo", .productType = "combo"});
    // Sets the type with other casing and surrounding spaces. The refusal below shows that such a
    // product is still treated as a combo instead of being sold as a plain line.
    f.sql().exec("UPDATE products SET product_type = ' Combo ' WHERE id = 'empty'");
    f.insertProduct(Product{.id = "meal", .name = "Meal", .productType = "combo"});
    f.addProduct("burger", "Burger", 10);
    f.addProduct("w", "Widget", 1);
    f.addComboComponent("meal", "burger", 2);
    f.addComboComponent("meal", "w", 2);
    // The valid burger line comes first so that the rollback has a deduction to undo.
    f.expectRefusal({f.line("burger", "Burger", 1), f.line("empty", "Empty Combo", 1)},
                    "Empty Combo has no combo components. Please update the product setup.");
    // The burger row is deducted before the widget row refuses.
    f.expectRefusal({f.line("meal", "Meal", 1)}, "Insufficient stock for Widget. Required 2.00, available 1.00.");
}

// An option can be linked to another product, whose stock is then taken in place of the sold
// product's own. The amount is the sold quantity times the quantity set for the option.
TEST(SaleStockDeduction, ComponentOptionsTakeTheLinkedProducts) {
    DeductionFixture f;
    Product set{.id = "set", .name = "Gift Set", .stockQty = 50};
    set.hasVariants = true;
    set.variantOptions = {"Mug", "Self", "Card"};
    // The option Self links back to the product being sold. It takes nothing, which is why the set
    // stays at 50 and has no movement.
    set.variantComponentProductIds = {{"Mug", "mug"}, {"Self", "set"}, {"Card", "card"}};
    set.variantComponentQuantities = {{"Mug", 2}, {"Card", 0}};
    f.insertProduct(set);
    f.addProduct("mug", "Mug Blue", 10);
    f.addProduct("card", "Card", 10);
    // For 3 sets, Mug takes 3 x 2 = 6 and leaves 4. Card has a quantity of 0, which counts as 1,
    // so it takes 3 and leaves 7. Naming Mug a second time does not double it to 12.
    const auto changed = f.sell({f.line("set", "Gift Set", 3, "Mug, Self, Card, Mug")});
    EXPECT_EQ(changed, (QSet<QString>{"mug", "card"}));
    EXPECT_DOUBLE_EQ(f.stock("mug"), 4);   // 2 per set, once although chosen twice
    EXPECT_DOUBLE_EQ(f.stock("card"), 7);  // no quantity: 1 per set
    EXPECT_DOUBLE_EQ(f.stock("set"), 50);  // a component selection leaves the product's own stock
    EXPECT_EQ(f.movements("set").size(), 0);
    const auto moves = f.movements("mug");
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].value("note").toString(), "Sold via SI-0001 as Gift Set: Mug");
    EXPECT_EQ(moves[0].value("product_name").toString(), "Mug Blue");
    EXPECT_DOUBLE_EQ(moves[0].value("quantity").toDouble(), 6);
}

// A linked option fails when its product does not exist or has too little stock. Unlike a plain
// line, it does not stop at 0.
TEST(SaleStockDeduction, ComponentOptionRefusals) {
    DeductionFixture f;
    Product set{.id = "set", .name = "Gift Set", .stockQty = 50};
    set.hasVariants = true;
    set.variantOptions = {"Mug", "Ghost"};
    // No product with the id "gone" is inserted. The refusal names the option, Ghost, rather than
    // that id, while the shortage message further down names the linked product, Mug Blue.
    set.variantComponentProductIds = {{"Mug", "mug"}, {"Ghost", "gone"}};
    f.insertProduct(set);
    f.addProduct("mug", "Mug Blue", 2);
    f.addProduct("w", "Widget", 9);
    f.expectRefusal({f.line("w", "Widget", 1), f.line("set", "Gift Set", 1, "Mug, Ghost")},
                    "Component product for Ghost was not found.");
    // No component quantity is set for Mug, so each set takes 1. Three sets need 3, and 2 are in
    // stock.
    f.expectRefusal({f.line("set", "Gift Set", 3, "Mug")}, "Not enough stock for Mug Blue.");
}

// Recipe lines of the selected options replace the base lines as a whole, not ingredient by
// ingredient. Large lists beans but no milk, so a Large latte uses no milk at all. The base lines
// apply when no selected option has lines of its own.
TEST(SaleStockDeduction, CoffeeRecipeLinesFollowTheSelection) {
    struct Case {
        QString selection;
        double beans, milk;
    };
    const std::vector<Case> cases = {
        {"Large", 100 - 2 * 24, 500},            // the Large lines only
        {"Small", 100 - 2 * 18, 500 - 2 * 150},  // no lines of its own: the base lines
        {"", 100 - 2 * 18, 500 - 2 * 150},
        {"Large, Oat", 100 - 2 * 24 - 2 * 5, 500},  // two options, one ingredient: both amounts
    };
    for (const auto& c : cases) {
        DeductionFixture f;
        f.noBranch();
        f.coffeeDrink("latte", "Latte");
        f.addIngredient("beans", "Beans", "g", 100);
        f.addIngredient("milk", "Milk", "ml", 500);
        f.addRecipe("latte", "beans", 18, "g", "");
        f.addRecipe("latte", "milk", 150, "ml", "");
        // The empty unit is read as the ingredient's unit, grams here, so two Large lattes take 48
        // g.
        f.addRecipe("latte", "beans", 24, "", "Large");
        f.addRecipe("latte", "beans", 5, "g", "Oat");
        EXPECT_TRUE(f.sell({f.line("latte", "Latte", 2, c.selection)}).isEmpty());
        EXPECT_DOUBLE_EQ(f.ingredientStock("beans"), c.beans) << c.selection.toStdString();
        EXPECT_DOUBLE_EQ(f.ingredientStock("milk"), c.milk) << c.selection.toStdString();
        EXPECT_EQ(f.count("module_branch_inventory_movements"), 0);
    }
}

// Checks how a recipe quantity is turned into the ingredient's unit before it is taken. Units
// match regardless of casing, surrounding spaces and long or short names. Two lattes are sold in
// each case, so 18 grams becomes 36 g, or 0.036 kg.
TEST(SaleStockDeduction, RecipeQuantitiesConvertToTheIngredientsUnit) {
    struct Case {
        QString recipeUnit, ingredientUnit;
        double perUnit, expectedUsed;
    };
    // More worked values for two drinks: 2 tbsp each at 15 ml is 60 ml, 1 cup each at 240 ml is
    // 0.48 liter, and one "1/2" each is 1 piece in total.
    const std::vector<Case> cases = {
        {"grams", "kg", 18, 0.036}, {" G ", "Kilograms", 500, 1.0}, {"tbsp", "ml", 2, 60},
        {"cup", "liter", 1, 0.48},  {"1/2", "pcs", 1, 1},           {"ml", "g", 30, 60},  // different kinds: unchanged
        {"box", "pcs", 1, 2},                                                             // unknown unit: unchanged
        {"", "kg", 0.25, 0.5},  // no recipe unit: the ingredient's
    };
    for (const auto& c : cases) {
        DeductionFixture f;
        f.noBranch();
        f.coffeeDrink("latte", "Latte");
        f.addIngredient("x", "Ingredient", c.ingredientUnit, 1000);
        f.addRecipe("latte", "x", c.perUnit, c.recipeUnit, "");
        f.sell({f.line("latte", "Latte", 2)});
        const QString label = c.recipeUnit + "->" + c.ingredientUnit;
        // Compared with a tolerance because the conversion factors bring in floating point
        // rounding. The starting stock of 1000 is far above each expected use, so stopping at 0
        // cannot hide a wrong amount.
        EXPECT_NEAR(f.ingredientStock("x"), 1000 - c.expectedUsed, 1e-9) << label.toStdString();
        const auto logs = f.db().query("coffee_usage_logs");
        ASSERT_EQ(logs.size(), 1);
        // The log holds the converted quantity in the ingredient's unit, not the figure from the
        // recipe.
        EXPECT_NEAR(logs[0].value("quantity_used").toDouble(), c.expectedUsed, 1e-9) << label.toStdString();
    }
}

// Covers which recipe lines count and what each one writes. Active ingredients with a positive
// quantity get a usage log, and the tracked ones also get a stock movement. Inactive ingredients,
// zero quantities and disabled recipe lines write neither.
TEST(SaleStockDeduction, CoffeeWritesMovementsAndUsageLogs) {
    DeductionFixture f;
    f.noBranch();
    f.coffeeDrink("latte", "Latte", /*tracksOwnStock=*/true);
    f.addIngredient("beans", "Beans", "g", 100);
    f.addIngredient("milk", "Milk", "ml", 500);
    // Stock is 1 and one cup is used, so a deduction by mistake would show as 0.
    f.addIngredient("cup", "Cup", "pcs", 1, /*track=*/0);
    f.addIngredient("off", "Old Syrup", "ml", 100);
    f.sql().exec("UPDATE coffee_ingredients SET is_active = 0 WHERE id = 'off'");
    f.addRecipe("latte", "beans", 18, "g", "");
    f.addRecipe("latte", "milk", 150, "ml", "");
    f.addRecipe("latte", "cup", 1, "pcs", "");
    f.addRecipe("latte", "off", 10, "ml", "");
    f.addRecipe("latte", "milk", 0, "ml", "");  // nothing to take: no log
    // If this disabled line were applied, beans would drop by 68 to 32 instead of by 18 to 82.
    f.row("coffee_recipes", {{"id", "disabled"},
                             {"product_id", "latte"},
                             {"ingredient_id", "beans"},
                             {"quantity_per_unit", 50},
                             {"enabled", 0}});

    EXPECT_EQ(f.sell({f.line("latte", "Latte Hot", 1)}), QSet<QString>{"latte"});  // its own stock as well
    EXPECT_DOUBLE_EQ(f.stock("latte"), 99);
    EXPECT_DOUBLE_EQ(f.ingredientStock("beans"), 82);
    EXPECT_DOUBLE_EQ(f.ingredientStock("cup"), 1);  // untracked
    EXPECT_DOUBLE_EQ(f.ingredientStock("off"), 100);

    // Sorted by quantity, so the 18 g of beans come before the 150 ml of milk.
    const auto moves = f.db().query("coffee_stock_movements", {}, {}, {}, "quantity");
    ASSERT_EQ(moves.size(), 2);  // the untracked cup has none
    EXPECT_EQ(moves[0].value("ingredient_id").toString(), "beans");
    EXPECT_EQ(moves[0].value("note").toString(), "Used by Latte Hot via SI-0001");
    EXPECT_EQ(moves[0].value("type").toString(), "stock_out");
    EXPECT_EQ(moves[0].value("branch_id").toString(), "");

    // Sorted by ingredient id, giving beans, cup, milk, the same order as the expected values
    // below.
    const auto logs = f.db().query("coffee_usage_logs", {}, {}, {}, "ingredient_id");
    ASSERT_EQ(logs.size(), 3);
    struct Want {
        const char* ingredient;
        double grams, ml, cups;
    };
    // The ingredient's unit decides which column is filled: grams go to coffee_grams, milliliters
    // to milk_ml and pieces to cups. The other two stay at 0.
    const Want want[] = {{"beans", 18, 0, 0}, {"cup", 0, 0, 1}, {"milk", 0, 150, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(logs[i].value("ingredient_id").toString(), want[i].ingredient);
        EXPECT_DOUBLE_EQ(logs[i].value("coffee_grams").toDouble(), want[i].grams);
        EXPECT_DOUBLE_EQ(logs[i].value("milk_ml").toDouble(), want[i].ml);
        EXPECT_DOUBLE_EQ(logs[i].value("cups").toDouble(), want[i].cups);
        EXPECT_EQ(logs[i].value("transaction_id").toString(), "sale-1");
        EXPECT_EQ(logs[i].value("transaction_item_id").toString(), "item-latte");
        EXPECT_EQ(logs[i].value("product_name").toString(), "Latte Hot");
        EXPECT_DOUBLE_EQ(logs[i].value("quantity").toDouble(), 1);
    }
}

// The switches travel on the sale line. With the coffee switch off, the recipe is ignored although
// the product is still marked as a coffee item, so beans stay at 100 and no usage is logged.
TEST(SaleStockDeduction, ModulesSwitchedOffTakeNoIngredients) {
    DeductionFixture f;
    f.noBranch();
    f.coffeeDrink("latte", "Latte");
    f.addIngredient("beans", "Beans", "g", 100);
    f.addRecipe("latte", "beans", 18, "g", "");
    SaleLineDeduction l = f.line("latte", "Latte", 1);
    l.modules.coffeeShop = false;
    f.sell({l});
    EXPECT_DOUBLE_EQ(f.ingredientStock("beans"), 100);
    EXPECT_EQ(f.count("coffee_usage_logs"), 0);
}

// The branch is looked up through the terminal that has this device's id. The terminal's status is
// compared without regard to casing and outer spaces, and its branch must not be blank. If the
// terminal does not qualify or does not exist, the first branch by name is used.
TEST(SaleStockDeduction, TheActiveBranchComesFromAUsableTerminalElseTheFirstBranchByName) {
    struct Case {
        QString terminalStatus, terminalBranch;
        QString northName;  // empty: no second branch (NORTH is always the younger branch)
        QString expected;
    };
    const std::vector<Case> cases = {
        {"active", "NORTH", "North", "NORTH"},
        // The heartbeat's "online" and the offline rule's "offline" are the same working terminal.
        {"online", "NORTH", "North", "NORTH"},
        {"offline", "NORTH", "North", "NORTH"},
        {" Online ", "NORTH", "North", "NORTH"},
        {"inactive", "NORTH", "North", "MAIN"},
        {"disabled", "NORTH", "North", "MAIN"},
        {"active", " ", "North", "MAIN"},
        {"", "", "Annex", "NORTH"},  // "Annex" comes before "Main Branch", however young
        {"", "", "North", "MAIN"},
        {"", "", "", "MAIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.terminalStatus + "/" + c.northName).toStdString());
        DeductionFixture f;
        // Fixes MAIN as the older branch. In the Annex case the name order and the age order then
        // disagree, so choosing by age would return MAIN and fail.
        f.sql().exec("UPDATE branches SET created_at = '2024-05-01T00:00:00.000' WHERE id = 'MAIN'");
        if (!c.northName.isEmpty())
            f.row("branches", {{"id", "NORTH"},
                               {"name", c.northName},
                               {"code", "N"},
                               {"status", "active"},
                               {"created_at", "2024-06-01T00:00:00.000"},
                               {"updated_at", "x"}});
        // An empty status in the case means that no terminal is inserted, which is different from
        // a terminal whose status is blank. The device id has to match the one the fixture hands
        // to the deduction.
        if (!c.terminalStatus.isEmpty())
            f.row("terminals", {{"id", "t1"},
                                {"name", "T1"},
                                {"code", "T1"},
                                {"branch_id", c.terminalBranch},
                                {"device_id", "device-1"},
                                {"status", c.terminalStatus},
                                {"created_at", "x"},
                                {"updated_at", "x"}});
        f.coffeeDrink("latte", "Latte");
        // The 999 deliberately differs from the sum of the balances, so the final check shows that
        // the stock is recomputed and not just lowered by 10 to 989.
        f.addIngredient("beans", "Beans", "g", 999);
        f.addRecipe("latte", "beans", 10, "g", "");
        // 40 + 60 - 10 = 90, whichever branch pays. The NORTH balance is added even in the case
        // without a NORTH branch, and it still counts toward the total there.
        f.addBalance("MAIN", "coffee_ingredient", "beans", 40);
        f.addBalance("NORTH", "coffee_ingredient", "beans", 60);
        f.sell({f.line("latte", "Latte", 1)});
        const auto moves = f.db().query("module_branch_inventory_movements");
        ASSERT_EQ(moves.size(), 1);
        EXPECT_EQ(moves[0].value("branch_id").toString(), c.expected) << c.expected.toStdString();
        EXPECT_EQ(f.db().query("coffee_usage_logs").value(0).value("branch_id").toString(), c.expected);
        EXPECT_EQ(f.db().query("coffee_stock_movements").value(0).value("branch_id").toString(), c.expected);
        // The ingredient's stock becomes its total over the branches.
        EXPECT_DOUBLE_EQ(f.ingredientStock("beans"), 90);
    }
}

// Each recipe line is its own deduction from the balance, with its own movement and version step,
// even when two lines use the same ingredient.
TEST(SaleStockDeduction, BranchBalancesTakeEveryRecipeLine) {
    DeductionFixture f;
    f.coffeeDrink("latte", "Latte");
    f.addIngredient("beans", "Beans", "g", 999);
    f.addRecipe("latte", "beans", 24, "g", "Large");
    f.addRecipe("latte", "beans", 5, "g", "Oat");
    f.addBalance("MAIN", "coffee_ingredient", "beans", 100);
    f.addBalance("EAST", "coffee_ingredient", "beans", 7);
    // The first line takes 24 for Large and 5 for Oat, the second takes 5 for Oat: 100 - 24 - 5 -
    // 5 = 66. With the 7 held by EAST, the ingredient's stock becomes 73.
    f.sell({f.line("latte", "Latte", 1, "Large, Oat"), f.line("latte", "Latte", 1, "Oat")});
    EXPECT_DOUBLE_EQ(f.balance("MAIN", "beans"), 66);
    EXPECT_DOUBLE_EQ(f.ingredientStock("beans"), 73);
    const auto bal = f.db().query("module_branch_inventory_balances", {}, "id = 'MAIN:beans'").first();
    // Three deductions raise the version from 3 to 6, one step each.
    EXPECT_EQ(bal.value("version").toInt(), 6);
    EXPECT_EQ(bal.value("sync_status").toString(), "pending");
    EXPECT_EQ(bal.value("updated_at").toString(), "2025-03-10T09:00:00.000");
    // The balance falls with each deduction, so descending order gives the order of writing: 76,
    // 71, 66.
    const auto moves = f.db().query("module_branch_inventory_movements", {}, {}, {}, "balance_after DESC");
    ASSERT_EQ(moves.size(), 3);
    EXPECT_EQ(moves[0].value("id").toString(), moves[0].value("movement_uuid").toString());
    EXPECT_DOUBLE_EQ(moves[0].value("quantity").toDouble(), 24);
    EXPECT_DOUBLE_EQ(moves[0].value("balance_after").toDouble(), 76);
    EXPECT_EQ(moves[0].value("movement_type").toString(), "stock_out");
    EXPECT_EQ(moves[0].value("reference_type").toString(), "sale");
    // Branch movements refer to the sale by its receipt reference, not by the sale id that the
    // usage logs store.
    EXPECT_EQ(moves[0].value("reference_id").toString(), "SI-0001");
    EXPECT_EQ(moves[0].value("note").toString(), "Used by Latte");
    EXPECT_EQ(moves[0].value("resource_type").toString(), "coffee_ingredient");
}

// With an active branch, an ingredient must have an active balance there and that balance must
// cover the use. The ingredient's own stock of 999 does not help in either case.
TEST(SaleStockDeduction, BranchRefusalsRollBackTheWholeSale) {
    DeductionFixture f;
    f.coffeeDrink("latte", "Iced Latte");
    f.coffeeDrink("mocha", "Mocha");
    f.addIngredient("beans", "Beans", "g", 999);
    f.addIngredient("cocoa", "Cocoa", "g", 999);
    f.addRecipe("latte", "beans", 20, "g", "");
    f.addRecipe("mocha", "beans", 5, "g", "");
    f.addRecipe("mocha", "cocoa", 5, "g", "");
    // Beans have a balance and cocoa has none, so the mocha has one ingredient that could be taken
    // and one that cannot. The 30 is restored after each refused sale, so the later checks start
    // from it again.
    f.addBalance("MAIN", "coffee_ingredient", "beans", 30);
    f.addProduct("w", "Widget", 9);

    // No balance for cocoa in the active branch.
    f.expectRefusal({f.line("w", "Widget", 1), f.line("mocha", "Mocha", 1)},
                    "Required stock is not assigned to the active branch.");
    // The second line finds 10 left of 30.
    f.expectRefusal({f.line("latte", "Iced Latte", 1), f.line("latte", "Iced Latte", 1)},
                    "Insufficient branch stock for Used by Iced Latte.");
    // An inactive balance counts as none.
    f.sql().exec("UPDATE module_branch_inventory_balances SET is_active = 0");
    // The balance still holds 30, enough for the 20 needed, so the refusal comes from the inactive
    // flag and not from a shortage.
    f.expectRefusal({f.line("latte", "Iced Latte", 1)}, "Required stock is not assigned to the active branch.");
}

// For items with expiry batches, the unexpired batches must cover the quantity. The product's
// total stock is not enough to allow the sale.
TEST(SaleStockDeduction, ExpiredBatchesRefuseTheSale) {
    DeductionFixture f;
    // Without a branch the coffee part needs no balance row, so its refusal can only come from the
    // batches.
    f.noBranch();
    Product milk{.id = "milk", .name = "Milk", .stockQty = 20};
    milk.trackExpiryDate = true;
    f.insertProduct(milk);
    f.addProduct("w", "Widget", 9);
    f.row("product_expiry_batches", {{"id", "old"},
                                     {"product_id", "milk"},
                                     {"product_name", "Milk"},
                                     {"expiry_date", "2025-03-01"},
                                     {"quantity", 10},
                                     {"created_at", "x"},
                                     {"updated_at", "x"}});
    f.row("product_expiry_batches", {{"id", "good"},
                                     {"product_id", "milk"},
                                     {"product_name", "Milk"},
                                     {"expiry_date", "2025-04-01"},
                                     {"quantity", 3},
                                     {"created_at", "x"},
                                     {"updated_at", "x"}});
    // Stock is 20, but the batch that is still good holds 3, so 4 cannot be sold. The 10 in the
    // expired batch do not count. The widget line goes first to give the rollback something to
    // undo.
    f.expectRefusal({f.line("w", "Widget", 1), f.line("milk", "Milk", 4)}, kExpired);

    // Coffee ingredient whose unexpired batches are short.
    f.coffeeDrink("latte", "Latte");
    f.addIngredient("beans", "Beans", "g", 999);
    f.addRecipe("latte", "beans", 20, "g", "");
    f.row("coffee_expiry_batches", {{"id", "cb"},
                                    {"ingredient_id", "beans"},
                                    {"ingredient_name", "Beans"},
                                    {"expiry_date", "2025-04-01"},
                                    {"quantity", 30},
                                    {"created_at", "x"},
                                    {"updated_at", "x"}});
    // Two lattes need 40 g and the batch holds 30, although the ingredient's stock of 999 would be
    // enough.
    f.expectRefusal({f.line("latte", "Latte", 2)}, kExpired);

    // Within the batches: taken first expiry first, with the cashier on the movement.
    f.sell({f.line("milk", "Milk", 2), f.line("latte", "Latte", 1)});
    // Two milk leave 3 - 2 = 1 in the good batch and 20 - 2 = 18 in stock. One latte takes 20 of
    // the 30 g of beans. Batches and product stock go down together.
    EXPECT_DOUBLE_EQ(f.number("SELECT quantity FROM product_expiry_batches WHERE id = 'good'"), 1);
    EXPECT_EQ(f.db().query("expiry_movements").value(0).value("created_by").toString(), "Carla");
    EXPECT_DOUBLE_EQ(f.number("SELECT quantity FROM coffee_expiry_batches WHERE id = 'cb'"), 10);
    EXPECT_DOUBLE_EQ(f.stock("milk"), 18);
}

// Unlike coffee, laundry lines without a variant are added to the variant's own lines instead of
// being replaced by them. A basis and stage prefix does not limit a line to a variant; just the
// part after it does.
TEST(SaleStockDeduction, LaundryLinesApplyToTheSoldVariant) {
    struct Case {
        QString selection;
        double left;
    };
    // lines: every variant 1, "per_kilo|washing" 2 (every variant), "Large" 4, "per_kilo|washing|Large" 8,
    // "Small" 16; sold quantity 1
    const std::vector<Case> cases = {{"", 997}, {"Large", 985}, {" Small ", 981}};
    // The amounts are powers of two, so each combination of lines gives a different sum. No
    // selection: 1 + 2 = 3, leaving 997. Large: 1 + 2 + 4 + 8 = 15, leaving 985. Small, given with
    // spaces: 1 + 2 + 16 = 19, leaving 981.
    for (const auto& c : cases) {
        DeductionFixture f;
        f.noBranch();
        Product wash{.id = "wash", .name = "Wash & Fold", .stockQty = 0};
        wash.isLaundryItem = true;
        wash.trackStockQuantity = false;
        f.insertProduct(wash);
        f.addSupply("soap", "Soap", 1000);
        f.addLaundryRecipe("l1", "wash", "soap", 1, "");
        f.addLaundryRecipe("l2", "wash", "soap", 2, "per_kilo|washing");
        f.addLaundryRecipe("l3", "wash", "soap", 4, "Large");
        f.addLaundryRecipe("l4", "wash", "soap", 8, "per_kilo|washing|Large");
        f.addLaundryRecipe("l5", "wash", "soap", 16, "Small");
        f.sell({f.line("wash", "Wash & Fold", 1, c.selection)});
        EXPECT_DOUBLE_EQ(f.number("SELECT stock_qty FROM laundry_supplies WHERE id = 'soap'"), c.left)
            << c.selection.toStdString();
    }
}

// The schema pass moves the basis and stage out of the variant text into their own columns.
// Selling afterwards checks that the deduction reads the split rows with the same meaning as the
// combined text.
TEST(SaleStockDeduction, LaundryRowsSplitByTheSchemaPassStillDeduct) {
    DeductionFixture f;
    f.noBranch();
    Product wash{.id = "wash", .name = "Wash & Fold", .stockQty = 0};
    wash.isLaundryItem = true;
    wash.trackStockQuantity = false;
    f.insertProduct(wash);
    f.addSupply("soap", "Soap", 1000);
    // Recipe l4 below belongs to this service, not to the product, and shows how the pass treats
    // service rows.
    f.row("laundry_services", {{"id", "svc"}, {"name", "Wash"}});
    // Rows as the form before the usage columns stored them.
    f.sql().exec("UPDATE laundry_recipes SET usage_basis = '', usage_stage = ''");
    f.addLaundryRecipe("l1", "wash", "soap", 2, "per_kilo|washing");
    f.addLaundryRecipe("l2", "wash", "soap", 8, "per_kilo|washing|Large");
    f.addLaundryRecipe("l3", "wash", "soap", 16, " Small ");
    f.addLaundryRecipe("l4", "svc", "soap", 1, "per_order|ready");
    schema::ensureLaundryRecipeUsageColumns(f.sql());
    // Repeated because the pass must tolerate rows that are already split, such as l2, whose
    // variant text is by then just Large.
    schema::ensureLaundryRecipeUsageColumns(f.sql());  // a second pass changes nothing
    QStringList stored;
    for (const QVariantMap& r :
         f.sql().select("SELECT id, variant_name, usage_basis, usage_stage FROM laundry_recipes ORDER BY id"))
        stored << QStringList{r["id"].toString(), r["variant_name"].toString(), r["usage_basis"].toString(),
                              r["usage_stage"].toString()}
                      .join('|');
    // For product rows the variant text keeps only the trimmed option, and a row without a prefix,
    // l3, ends up as per_kilo and washing. The service row l4 has both columns filled but keeps
    // its full "per_order|ready" text as well.
    EXPECT_EQ(stored, (QStringList{"l1||per_kilo|washing", "l2|Large|per_kilo|washing", "l3|Small|per_kilo|washing",
                                   "l4|per_order|ready|per_order|ready"}));
    // Large takes 2 from l1, which now has an empty variant, and 8 from l2: 1000 - 10 = 990. The
    // Small row and the service's row do not apply.
    f.sell({f.line("wash", "Wash & Fold", 1, "Large")});
    EXPECT_DOUBLE_EQ(f.number("SELECT stock_qty FROM laundry_supplies WHERE id = 'soap'"), 990);
}

// Follows one supply through both modes: strict against the branch balance while a branch exists,
// lenient against the supply's own stock once it is gone.
TEST(SaleStockDeduction, LaundrySuppliesWithAndWithoutABranch) {
    DeductionFixture f;
    Product wash{.id = "wash", .name = "Wash", .stockQty = 0};
    wash.isLaundryItem = true;
    wash.trackStockQuantity = false;
    f.insertProduct(wash);
    f.addSupply("soap", "Soap", 5);
    f.addSupply("off", "Old Soap", 5);
    f.sql().exec("UPDATE laundry_supplies SET is_active = 0 WHERE id = 'off'");
    f.addLaundryRecipe("l1", "wash", "soap", 3, "");
    f.addLaundryRecipe("l2", "wash", "off", 3, "");

    // The supply itself holds 5, but MAIN has no balance for soap yet, so the sale is refused.
    f.expectRefusal({f.line("wash", "Wash", 1)}, "Required stock is not assigned to the active branch.");
    f.addBalance("MAIN", "laundry_supply", "soap", 4);
    // Two washes need 6 and the balance is 4.
    f.expectRefusal({f.line("wash", "Wash", 2)}, "Insufficient branch stock for Used by Wash.");
    // Goes through although the inactive supply has no balance, so the recipe line of an inactive
    // supply is skipped before the balance is checked. Soap drops from 4 to 1, and its stock of 5
    // is replaced by the total over the branches, also 1.
    f.sell({f.line("wash", "Wash", 1)});
    EXPECT_DOUBLE_EQ(f.balance("MAIN", "soap"), 1);
    EXPECT_DOUBLE_EQ(f.number("SELECT stock_qty FROM laundry_supplies WHERE id = 'soap'"), 1);

    // Without a branch the supply is never refused and stops at 0.
    f.noBranch();
    // Four washes need 12 while the stock is 1, so it ends at 0 and not at -11.
    f.sell({f.line("wash", "Wash", 4)});
    EXPECT_DOUBLE_EQ(f.number("SELECT stock_qty FROM laundry_supplies WHERE id = 'soap'"), 0);
    EXPECT_DOUBLE_EQ(f.number("SELECT stock_qty FROM laundry_supplies WHERE id = 'off'"), 5);
    const auto logs = f.db().query("laundry_supply_logs", {}, {}, {}, "rowid");
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0].value("branch_id").toString(), "MAIN");
    EXPECT_EQ(logs[1].value("branch_id").toString(), "");
    // The log states the full 12 that the recipe called for, not the 1 that was left to take.
    EXPECT_DOUBLE_EQ(logs[1].value("quantity").toDouble(), 12);
    EXPECT_EQ(logs[1].value("order_id").toString(), "sale-1");
    EXPECT_EQ(logs[1].value("supply_name").toString(), "Soap");
    EXPECT_EQ(logs[1].value("unit").toString(), "ml");
    EXPECT_EQ(logs[1].value("type").toString(), "stock_out");
    EXPECT_EQ(logs[1].value("note").toString(), "Used by Wash via SI-0001");
    EXPECT_EQ(logs[1].value("product_id").toString(), "wash");
    // The single movement comes from the sale made while MAIN existed. The refused sales left
    // none, and the sale without a branch writes none.
    EXPECT_EQ(f.count("module_branch_inventory_movements"), 1);
}
