/*
 * Runs the schema steps for product, stock, transfer, markup and expiry data against a test
 * database and checks what they leave behind. The first test hands a table of steps to a shared
 * helper, while the others call the steps themselves and then probe the result with inserts and
 * selects. Those tests each start from their own fixture, so a step has to run before any row that
 * needs its tables. Together they pin the unique rules, the stored defaults and how old rows look
 * once columns are added.
 */
#include <gtest/gtest.h>

#include "local_db/family_schema_fixture.h"
#include "local_db/schema/schema.h"

using namespace qpos;
using qpos::test::FamilySchemaDb;

TEST(ProductSchemaTest, StepsCreateTheirObjectsAndRepeatCleanly) {
    // Each row holds a label, the step, then the tables, indexes and columns expected from it,
    // with columns written as table.column. An empty list means nothing of that kind is expected.
    // A column may belong to a table the row does not list, as with products.product_type in the
    // combo row.
    test::expectStepsCreateAndRepeatCleanly({
        {"electronics",
         &schema::ensureElectronicsProductSchema,
         {},
         {},
         {"settings.enable_electronics_appliances", "products.is_serialized_item", "products.serial_number_required",
          "products.default_warranty_days", "products.warranty_type", "products.model_number"}},
        {"combo", &schema::ensureComboSchema, {"combo_components"}, {}, {"products.product_type"}},
        {"stock movement sync",
         &schema::ensureStockMovementSyncColumns,
         {},
         {},
         {"stock_movements.sync_status", "stock_movements.last_synced_at"}},
        {"inventory alerts",
         &schema::ensureInventoryAlertSchema,
         {"stock_alert_logs"},
         {},
         {"settings.enable_low_stock_notifications", "settings.enable_out_of_stock_notifications",
          "settings.inventory_alert_sound", "settings.inventory_alert_vibration",
          "settings.inventory_alert_once_until_restocked"}},
        {"price markup",
         &schema::ensureProductMarkupSchema,
         {"product_markup_batches", "product_markup_items"},
         {},
         {"products.last_markup_batch_id", "products.last_markup_at"}},
        {"product branches",
         &schema::ensureProductBranchSchema,
         {"product_branch_assignments"},
         {"idx_product_branch_active"},
         {}},
        {"module branch stock",
         &schema::ensureModuleBranchInventorySchema,
         {"module_branch_inventory_balances", "module_branch_inventory_movements"},
         {"idx_module_branch_resource"},
         {"coffee_stock_movements.branch_id", "coffee_usage_logs.branch_id"}},
        {"stock transfers",
         &schema::ensureStockTransferSchema,
         {"stock_transfers", "stock_transfer_items"},
         {"idx_stock_transfers_status"},
         {}},
        {"expiry",
         &schema::ensureExpirySchema,
         {"product_expiry_batches", "expiry_movements", "coffee_expiry_batches", "coffee_expiry_movements"},
         {"idx_product_expiry_batches_product", "idx_product_expiry_batches_receipt",
          "idx_product_expiry_batches_status", "idx_expiry_movements_batch", "idx_expiry_movements_product",
          "idx_coffee_expiry_batches_ingredient", "idx_coffee_expiry_batches_status",
          "idx_coffee_expiry_movements_batch"},
         {"products.track_expiry_date"}},
    });
}

// Each statement is inserted twice with a different id and otherwise equal values. The primary key
// therefore cannot cause the second refusal, so a unique rule on other columns has to.
TEST(ProductSchemaTest, UniqueRulesRefuseSecondRows) {
    FamilySchemaDb fx;
    schema::ensureComboSchema(fx.db());
    schema::ensureProductBranchSchema(fx.db());
    schema::ensureModuleBranchInventorySchema(fx.db());
    schema::ensureInventoryAlertSchema(fx.db());
    schema::ensureStockTransferSchema(fx.db());
    struct Case {
        const char* name;
        const char* sql;  // run twice with the ids "a" and "b"
    };
    // The id is the only placeholder, and every other value is a literal shared by both runs. Keep
    // it that way in new cases, since a second varying value could let the second row through.
    const std::vector<Case> cases = {
        {"combo component",
         "INSERT INTO combo_components (id, combo_product_id, component_product_id, created_at, "
         "updated_at) VALUES (?, 'combo', 'fries', 't', 't')"},
        {"branch assignment",
         "INSERT INTO product_branch_assignments (id, product_id, branch_id, updated_at) "
         "VALUES (?, 'p1', 'MAIN', 't')"},
        {"module balance",
         "INSERT INTO module_branch_inventory_balances (id, branch_id, resource_type, resource_id, "
         "updated_at) VALUES (?, 'MAIN', 'coffee_ingredient', 'beans', 't')"},
        {"alert",
         "INSERT INTO stock_alert_logs (id, product_id, product_name, alert_type, notified_at) "
         "VALUES (?, 'p1', 'Soap', 'low_stock', 't')"},
        {"movement uuid",
         "INSERT INTO module_branch_inventory_movements (id, movement_uuid, branch_id, "
         "resource_type, resource_id, movement_type, quantity, balance_after, created_at) "
         "VALUES (?, 'mv-1', 'MAIN', 'laundry_supply', 'soap', 'use', -1, 4, 't')"},
        {"transfer reference",
         "INSERT INTO stock_transfers (id, reference, from_branch_id, to_branch_id, "
         "updated_at) VALUES (?, 'TR-1', 'MAIN', 'B2', 't')"},
    };
    // Each case writes to a different table, so the ids "a" and "b" can be reused in one database
    // and the order of the cases does not matter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first insert has to succeed. Without this check a misspelled column or a missing
        // table would also count as a refusal below, and the case would pass with no unique rule
        // in place.
        EXPECT_FALSE(fx.refused(QString::fromLatin1(c.sql), {"a"}));
        EXPECT_TRUE(fx.refused(QString::fromLatin1(c.sql), {"b"}));
    }
}

// The step adds branch_id to the module tables it finds when it runs, so a table created later is
// picked up by running the step again.
TEST(ProductSchemaTest, ModuleBranchColumnsFollowTheTablesThatExist) {
    FamilySchemaDb fx;
    schema::ensureModuleBranchInventorySchema(fx.db());
    EXPECT_TRUE(fx.db().hasColumn(QStringLiteral("coffee_stock_movements"), QStringLiteral("branch_id")));
    EXPECT_TRUE(fx.db().hasColumn(QStringLiteral("coffee_usage_logs"), QStringLiteral("branch_id")));
    // The first run neither fails on the absent laundry table nor creates it.
    EXPECT_FALSE(fx.db().tableExists(QStringLiteral("laundry_supply_logs")));

    // The laundry log made later gains the column at the next run.
    fx.db().exec(QStringLiteral("CREATE TABLE laundry_supply_logs (id TEXT PRIMARY KEY, note TEXT)"));
    // The row goes in before the second run so that it predates branch_id. Its two values match
    // the two columns the table has at this point.
    fx.db().exec(QStringLiteral("INSERT INTO laundry_supply_logs VALUES ('l1', 'used')"));
    schema::ensureModuleBranchInventorySchema(fx.db());
    // QString() equals any empty string, and a NULL cell also converts to one, so this line alone
    // accepts both. The isNull check after it settles that the old row holds stored empty text.
    EXPECT_EQ(fx.db().scalar(QStringLiteral("SELECT branch_id FROM laundry_supply_logs")).toString(), QString());
    EXPECT_FALSE(fx.db().scalar(QStringLiteral("SELECT branch_id FROM laundry_supply_logs")).isNull());
}

// Covers two ways of meeting a default: rows that were there before a column was added, and new
// rows whose insert leaves the column out.
TEST(ProductSchemaTest, OldRowsAndBareInsertsReadTheDefaults) {
    FamilySchemaDb fx;
    // These two inserts name no columns, so their seven values must match the table's column
    // count. They have to run before the steps, which widen both tables.
    fx.db().exec(QStringLiteral("INSERT INTO stock_movements VALUES ('m1', 'p1', 'Soap', 'sale', -1, 'x', 't')"));
    fx.db().exec(QStringLiteral("INSERT INTO products VALUES ('p1', 'Soap', 'pc', 10, 15, 3, 1)"));
    schema::ensureStockMovementSyncColumns(fx.db());
    schema::ensureComboSchema(fx.db());
    schema::ensureElectronicsProductSchema(fx.db());
    schema::ensureExpirySchema(fx.db());
    schema::ensureStockTransferSchema(fx.db());
    schema::ensureProductMarkupSchema(fx.db());

    const auto movement = fx.db().select(QStringLiteral("SELECT * FROM stock_movements")).first();
    // A movement recorded before the sync columns existed counts as pending, and its sync time
    // stays NULL.
    EXPECT_EQ(movement.value("sync_status").toString(), QStringLiteral("pending"));
    EXPECT_TRUE(movement.value("last_synced_at").isNull());
    const auto product = fx.db().select(QStringLiteral("SELECT * FROM products")).first();
    EXPECT_EQ(product.value("product_type").toString(), QStringLiteral("simple"));
    EXPECT_EQ(product.value("track_expiry_date").toInt(), 0);
    EXPECT_EQ(product.value("warranty_type").toString(), QString());
    EXPECT_TRUE(product.value("last_markup_batch_id").isNull());

    // The item names transfer 'tr1' before that transfer is inserted below, so this order relies
    // on the insert not requiring its parent row.
    fx.db().exec(
        QStringLiteral("INSERT INTO stock_transfer_items (id, stock_transfer_id, product_id, quantity) "
                       "VALUES ('ti1', 'tr1', 'p1', 2)"));
    // The default here is lower-case 'piece', while the purchase order and receipt items default
    // to 'Piece'. The comparison is case-sensitive, so the two spellings are not interchangeable.
    EXPECT_EQ(fx.db().scalar(QStringLiteral("SELECT unit FROM stock_transfer_items")).toString(),
              QStringLiteral("piece"));
    fx.db().exec(
        QStringLiteral("INSERT INTO stock_transfers (id, reference, from_branch_id, to_branch_id, updated_at) "
                       "VALUES ('tr1', 'TR-1', 'MAIN', 'B2', 't')"));
    EXPECT_EQ(fx.db().scalar(QStringLiteral("SELECT status FROM stock_transfers")).toString(),
              QStringLiteral("in_transit"));
    fx.db().exec(
        QStringLiteral("INSERT INTO product_expiry_batches (id, product_id, product_name, expiry_date, "
                       "created_at, updated_at) VALUES ('b1', 'p1', 'Soap', '2025-03-01', 't', 't')"));
    EXPECT_EQ(fx.db().scalar(QStringLiteral("SELECT status FROM product_expiry_batches")).toString(),
              QStringLiteral("active"));
    fx.db().exec(
        QStringLiteral("INSERT INTO product_markup_batches (id, title, markup_type, markup_value, "
                       "target_type, price_field, created_at, updated_at) "
                       "VALUES ('mb1', 'Up', 'percent', 5, 'all', 'selling_price', 't', 't')"));
    // Joining the columns checks two defaults at once: 'none', '/' and 'local' give "none/local".
    // In SQL a NULL operand makes the whole joined value NULL, so losing either default fails the
    // check.
    EXPECT_EQ(fx.db()
                  .scalar(QStringLiteral("SELECT rounding_mode || '/' || sync_status FROM product_markup_batches"))
                  .toString(),
              QStringLiteral("none/local"));
}
