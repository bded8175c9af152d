// Schema steps of the catalog and the stock: combo and electronics columns,
// price markups, branch assignments, module branch stock, low-stock alerts,
// expiry batches, stock transfers and the sync columns of stock movements.
#include <initializer_list>
#include <utility>

#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

// Brings the catalogue and stock part of the SQLite database to its expected shape, one step per
// function. A step creates its own tables and indexes through run and extends tables made
// elsewhere through addColumns, so products, settings and stock_movements must exist before the
// steps that touch them. IF NOT EXISTS makes a repeat pass over what is there, but it does not
// alter an existing table: a column added to a CREATE text reaches only databases still lacking
// that table. No foreign keys are declared, so the code that writes rows must keep the ids
// matching.
void ensureComboSchema(SqlRunner& db) {
    // SQLite adds a NOT NULL column to an existing table only with a non-null default; products
    // stored earlier then read 'simple'.
    addColumns(db, "products", {{"product_type", "TEXT NOT NULL DEFAULT 'simple'"}});
    // The UNIQUE pair allows one row per component in a combo: a combo holding two of the same
    // product is one row with qty_used 2, and a second row for that pair is refused.
    run(db, {"CREATE TABLE IF NOT EXISTS combo_components ("
             "id TEXT PRIMARY KEY, "
             "combo_product_id TEXT NOT NULL, "
             "component_product_id TEXT NOT NULL, "
             "qty_used REAL NOT NULL DEFAULT 1, "
             "created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL, "
             "UNIQUE(combo_product_id, component_product_id))"});
}

// SQLite uses these indexes only when a query spells the same expression, so a plain barcode = ?
// gains nothing from them. They are not UNIQUE, so two products may share a code. The built-in
// LOWER folds ASCII letters only: 'AB-1' and 'ab-1' share a key, 'É' and 'é' do not.
void ensureProductCodeIndexes(SqlRunner& db) {
    // A save looks up the product holding a barcode or SKU case-blind
    // (LOWER(barcode) = ?): with these each look-up is a step, not a pass
    // over the catalogue, so an import stays linear in its rows.
    run(db, {"CREATE INDEX IF NOT EXISTS idx_products_barcode_lower ON products(LOWER(barcode))",
             "CREATE INDEX IF NOT EXISTS idx_products_sku_lower ON products(LOWER(sku))"});
}

void ensureElectronicsProductSchema(SqlRunner& db) {
    addColumns(db, "settings", {{"enable_electronics_appliances", "INTEGER NOT NULL DEFAULT 0"}});
    // Older products take these defaults instead of NULL, so a reader needs no null check but
    // cannot tell a warranty of 0 days from one that was not entered.
    addColumns(db, "products",
               {{"is_serialized_item", "INTEGER NOT NULL DEFAULT 0"},
                {"serial_number_required", "INTEGER NOT NULL DEFAULT 0"},
                {"default_warranty_days", "INTEGER NOT NULL DEFAULT 0"},
                {"warranty_type", "TEXT NOT NULL DEFAULT ''"},
                {"model_number", "TEXT NOT NULL DEFAULT ''"}});
}

// The two columns differ on purpose in their null rule: sync_status has a value from the start,
// while last_synced_at stays NULL until something writes a time.
void ensureStockMovementSyncColumns(SqlRunner& db) {
    // Movements written before these columns existed read "pending", so the
    // stock-movement push picks them up.
    addColumns(db, "stock_movements", {{"sync_status", "TEXT NOT NULL DEFAULT 'pending'"}, {"last_synced_at", "TEXT"}});
}

void ensureInventoryAlertSchema(SqlRunner& db) {
    // With a default of 1, a settings row that predates these columns starts with all five
    // switches on.
    addColumns(db, "settings",
               {{"enable_low_stock_notifications", "INTEGER NOT NULL DEFAULT 1"},
                {"enable_out_of_stock_notifications", "INTEGER NOT NULL DEFAULT 1"},
                {"inventory_alert_sound", "INTEGER NOT NULL DEFAULT 1"},
                {"inventory_alert_vibration", "INTEGER NOT NULL DEFAULT 1"},
                {"inventory_alert_once_until_restocked", "INTEGER NOT NULL DEFAULT 1"}});
    // UNIQUE(product_id, alert_type) keeps one row per product and kind of alert, so this is a
    // current state rather than a growing history. Setting is_active to 0 does not free the slot:
    // a repeat alert has to update the row, as a second insert is refused.
    run(db, {"CREATE TABLE IF NOT EXISTS stock_alert_logs ("
             "id TEXT PRIMARY KEY, "
             "product_id TEXT NOT NULL, "
             "product_name TEXT NOT NULL, "
             "alert_type TEXT NOT NULL, "
             "is_active INTEGER NOT NULL DEFAULT 1, "
             "notified_at TEXT NOT NULL, "
             "reset_at TEXT, "
             "UNIQUE(product_id, alert_type))"});
}

void ensureProductMarkupSchema(SqlRunner& db) {
    // Items copy the product name and both prices, so a batch stays readable after the product
    // changes. No constraint ties difference to the two prices or affected_count to the number of
    // items; the writer must keep them in agreement.
    run(db, {"CREATE TABLE IF NOT EXISTS product_markup_batches ("
             "id TEXT PRIMARY KEY, "
             "title TEXT NOT NULL, "
             "markup_type TEXT NOT NULL, "
             "markup_value REAL NOT NULL, "
             "target_type TEXT NOT NULL, "
             "price_field TEXT NOT NULL, "
             "rounding_mode TEXT NOT NULL DEFAULT 'none', "
             "affected_count INTEGER NOT NULL DEFAULT 0, "
             "applied_by_user_id TEXT, "
             "applied_by_name TEXT, "
             "notes TEXT, "
             "created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL, "
             "sync_status TEXT NOT NULL DEFAULT 'local')",
             "CREATE TABLE IF NOT EXISTS product_markup_items ("
             "id TEXT PRIMARY KEY, "
             "batch_id TEXT NOT NULL, "
             "product_id TEXT NOT NULL, "
             "product_name TEXT NOT NULL, "
             "old_price REAL NOT NULL, "
             "new_price REAL NOT NULL, "
             "difference REAL NOT NULL, "
             "created_at TEXT NOT NULL)"});
    // Both are nullable, so NULL marks a product with no markup recorded. They hold one batch
    // only; earlier ones are found through product_markup_items.
    addColumns(db, "products", {{"last_markup_batch_id", "TEXT"}, {"last_markup_at", "TEXT"}});
}

void ensureProductBranchSchema(SqlRunner& db) {
    // The two indexes serve opposite look-ups: the one behind UNIQUE starts with the product, the
    // named one with the branch and its active flag. An inactive assignment still occupies its
    // pair, so assigning the product again means updating that row.
    run(db, {"CREATE TABLE IF NOT EXISTS product_branch_assignments ("
             "id TEXT PRIMARY KEY, "
             "product_id TEXT NOT NULL, "
             "branch_id TEXT NOT NULL, "
             "is_active INTEGER NOT NULL DEFAULT 1, "
             "quantity REAL NOT NULL DEFAULT 0, "
             "sync_status TEXT NOT NULL DEFAULT 'pending', "
             "updated_at TEXT NOT NULL, "
             "UNIQUE(product_id, branch_id))",
             "CREATE INDEX IF NOT EXISTS idx_product_branch_active "
             "ON product_branch_assignments(branch_id, is_active, product_id)"});
}

void ensureModuleBranchInventorySchema(SqlRunner& db) {
    // A balance is keyed by branch, type and id together, so the same resource_id under two types
    // has two balances. Inserting a movement does not change the balance, as there is no trigger;
    // the writer must store both. The UNIQUE movement_uuid refuses a movement that is inserted
    // twice.
    run(db, {"CREATE TABLE IF NOT EXISTS module_branch_inventory_balances ("
             "id TEXT PRIMARY KEY, "
             "branch_id TEXT NOT NULL, "
             "resource_type TEXT NOT NULL, "
             "resource_id TEXT NOT NULL, "
             "quantity REAL NOT NULL DEFAULT 0, "
             "low_stock_level REAL NOT NULL DEFAULT 0, "
             "is_active INTEGER NOT NULL DEFAULT 1, "
             "version INTEGER NOT NULL DEFAULT 1, "
             "sync_status TEXT NOT NULL DEFAULT 'pending', "
             "updated_at TEXT NOT NULL, "
             "UNIQUE(branch_id, resource_type, resource_id))",
             "CREATE TABLE IF NOT EXISTS module_branch_inventory_movements ("
             "id TEXT PRIMARY KEY, "
             "movement_uuid TEXT NOT NULL UNIQUE, "
             "branch_id TEXT NOT NULL, "
             "resource_type TEXT NOT NULL, "
             "resource_id TEXT NOT NULL, "
             "movement_type TEXT NOT NULL, "
             "quantity REAL NOT NULL, "
             "balance_after REAL NOT NULL, "
             "reference_type TEXT NOT NULL DEFAULT '', "
             "reference_id TEXT NOT NULL DEFAULT '', "
             "note TEXT NOT NULL DEFAULT '', "
             "sync_status TEXT NOT NULL DEFAULT 'pending', "
             "created_at TEXT NOT NULL)",
             "CREATE INDEX IF NOT EXISTS idx_module_branch_resource "
             "ON module_branch_inventory_balances(branch_id, resource_type, resource_id, is_active)"});
    // The module stock logs may not exist yet (the laundry tables come with
    // their own step); a later run adds the column once they do.
    for (const char* table : {"coffee_stock_movements", "coffee_usage_logs", "laundry_supply_logs"}) {
        // Without this check, altering a table that does not exist would raise an SQLite error.
        // Rows older than the column get the empty default, which names no branch.
        if (db.tableExists(QString::fromLatin1(table)))
            addColumns(db, table, {{"branch_id", "TEXT NOT NULL DEFAULT ''"}});
    }
}

void ensureStockTransferSchema(SqlRunner& db) {
    // An insert that omits status counts as 'in_transit', yet dispatched_at does not fill itself
    // and must be set by the writer. Sent and received amounts are separate, so a short delivery
    // shows: quantity 10 with received_quantity 8 leaves 2 open.
    run(db, {"CREATE TABLE IF NOT EXISTS stock_transfers ("
             "id TEXT PRIMARY KEY, "
             "reference TEXT NOT NULL UNIQUE, "
             "from_branch_id TEXT NOT NULL, "
             "from_branch_name TEXT NOT NULL DEFAULT '', "
             "to_branch_id TEXT NOT NULL, "
             "to_branch_name TEXT NOT NULL DEFAULT '', "
             "status TEXT NOT NULL DEFAULT 'in_transit', "
             "notes TEXT NOT NULL DEFAULT '', "
             "created_by TEXT NOT NULL DEFAULT '', "
             "received_by TEXT NOT NULL DEFAULT '', "
             "dispatched_at TEXT NOT NULL DEFAULT '', "
             "received_at TEXT NOT NULL DEFAULT '', "
             "sync_status TEXT NOT NULL DEFAULT 'pending', "
             "updated_at TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS stock_transfer_items ("
             "id TEXT PRIMARY KEY, "
             "stock_transfer_id TEXT NOT NULL, "
             "product_id TEXT NOT NULL, "
             "product_name TEXT NOT NULL DEFAULT '', "
             "quantity REAL NOT NULL, "
             "received_quantity REAL NOT NULL DEFAULT 0, "
             "unit TEXT NOT NULL DEFAULT 'piece')",
             "CREATE INDEX IF NOT EXISTS idx_stock_transfers_status "
             "ON stock_transfers(status, updated_at)"});
}

void ensureExpirySchema(SqlRunner& db) {
    // The default of 0 leaves expiry tracking off for existing products until it is switched on
    // for each.
    addColumns(db, "products", {{"track_expiry_date", "INTEGER NOT NULL DEFAULT 0"}});
    // Products and coffee ingredients have parallel pairs of tables, so a column added to one pair
    // does not reach the other; only product batches carry receipt columns. The batch indexes put
    // expiry_date after the product, ingredient or status, which gives the earliest expiry first
    // without a sort. The dates are text, so that order is right only for zero-padded
    // year-month-day values: month 9 must be written 09, or it sorts after 10.
    run(db, {"CREATE TABLE IF NOT EXISTS product_expiry_batches ("
             "id TEXT PRIMARY KEY, "
             "product_id TEXT NOT NULL, "
             "product_name TEXT NOT NULL, "
             "expiry_date TEXT NOT NULL, "
             "manufacturing_date TEXT NOT NULL DEFAULT '', "
             "best_before_date TEXT NOT NULL DEFAULT '', "
             "quantity REAL NOT NULL DEFAULT 0, "
             "original_quantity REAL NOT NULL DEFAULT 0, "
             "stock_receipt_id TEXT NOT NULL DEFAULT '', "
             "stock_receipt_number TEXT NOT NULL DEFAULT '', "
             "supplier_name TEXT NOT NULL DEFAULT '', "
             "status TEXT NOT NULL DEFAULT 'active', "
             "created_by TEXT NOT NULL DEFAULT '', "
             "created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS expiry_movements ("
             "id TEXT PRIMARY KEY, "
             "batch_id TEXT NOT NULL, "
             "product_id TEXT NOT NULL, "
             "product_name TEXT NOT NULL, "
             "movement_type TEXT NOT NULL, "
             "quantity REAL NOT NULL DEFAULT 0, "
             "reference_number TEXT NOT NULL DEFAULT '', "
             "note TEXT NOT NULL DEFAULT '', "
             "created_by TEXT NOT NULL DEFAULT '', "
             "created_at TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS coffee_expiry_batches ("
             "id TEXT PRIMARY KEY, "
             "ingredient_id TEXT NOT NULL, "
             "ingredient_name TEXT NOT NULL, "
             "expiry_date TEXT NOT NULL, "
             "manufacturing_date TEXT NOT NULL DEFAULT '', "
             "best_before_date TEXT NOT NULL DEFAULT '', "
             "quantity REAL NOT NULL DEFAULT 0, "
             "original_quantity REAL NOT NULL DEFAULT 0, "
             "supplier_name TEXT NOT NULL DEFAULT '', "
             "status TEXT NOT NULL DEFAULT 'active', "
             "created_by TEXT NOT NULL DEFAULT '', "
             "created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS coffee_expiry_movements ("
             "id TEXT PRIMARY KEY, "
             "batch_id TEXT NOT NULL, "
             "ingredient_id TEXT NOT NULL, "
             "ingredient_name TEXT NOT NULL, "
             "movement_type TEXT NOT NULL, "
             "quantity REAL NOT NULL DEFAULT 0, "
             "reference_number TEXT NOT NULL DEFAULT '', "
             "note TEXT NOT NULL DEFAULT '', "
             "created_by TEXT NOT NULL DEFAULT '', "
             "created_at TEXT NOT NULL)",
             "CREATE INDEX IF NOT EXISTS idx_product_expiry_batches_product "
             "ON product_expiry_batches(product_id, expiry_date ASC, status)",
             "CREATE INDEX IF NOT EXISTS idx_product_expiry_batches_receipt "
             "ON product_expiry_batches(stock_receipt_id, stock_receipt_number)",
             "CREATE INDEX IF NOT EXISTS idx_product_expiry_batches_status "
             "ON product_expiry_batches(status, expiry_date ASC)",
             "CREATE INDEX IF NOT EXISTS idx_expiry_movements_batch "
             "ON expiry_movements(batch_id, created_at DESC)",
             "CREATE INDEX IF NOT EXISTS idx_expiry_movements_product "
             "ON expiry_movements(product_id, movement_type, created_at DESC)",
             "CREATE INDEX IF NOT EXISTS idx_coffee_expiry_batches_ingredient "
             "ON coffee_expiry_batches(ingredient_id, expiry_date ASC, status)",
             "CREATE INDEX IF NOT EXISTS idx_coffee_expiry_batches_status "
             "ON coffee_expiry_batches(status, expiry_date ASC)",
             "CREATE INDEX IF NOT EXISTS idx_coffee_expiry_movements_batch "
             "ON coffee_expiry_movements(batch_id, created_at DESC)"});
}

}  // namespace qpos::schema
