// The upgrade of a file that an earlier release created at a lower database
// version. Every action only adds what is missing, so an action whose result
// is already present changes nothing.
#include <array>

#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

namespace {

// Pairs a version limit with its action. A new entry also needs the array size below raised, since
// std::array rejects more initializers than its size.
struct Upgrade {
    int below;  // the action runs when the old version is below this number
    // A plain function pointer, so the lambdas below may not capture anything; all they work with
    // comes through the SqlRunner argument.
    void (*run)(SqlRunner&);
};

// In ascending order of the version they bring a file to.
const std::array<Upgrade, 36> kUpgrades = {{
    {2,
     [](SqlRunner& db) {
         // A file at version 1 gets this column, while one at version 2 skips the entry because 2
         // < 2 is false.
         addColumns(db, "settings", {{"receipt_logo_path", "TEXT NOT NULL DEFAULT ''"}});
     }},
    {3,
     [](SqlRunner& db) {
         addColumns(db, "products", {{"is_weighted_item", "INTEGER NOT NULL DEFAULT 0"}});
         addColumns(db, "products", {{"requires_quantity_input", "INTEGER NOT NULL DEFAULT 0"}});
     }},
    {4,
     [](SqlRunner& db) {
         addColumns(db, "products", {{"has_variants", "INTEGER NOT NULL DEFAULT 0"}});
         addColumns(db, "products", {{"variant_options", "TEXT NOT NULL DEFAULT ''"}});
     }},
    {5,
     [](SqlRunner& db) {
         // Default 1 means that products already in the file count as stock-tracked after the
         // upgrade.
         addColumns(db, "products", {{"track_stock_quantity", "INTEGER NOT NULL DEFAULT 1"}});
     }},
    {6,
     [](SqlRunner& db) {
         addColumns(db, "products", {{"variant_prices", "TEXT NOT NULL DEFAULT ''"}});
     }},
    {7,
     [](SqlRunner& db) {
         addColumns(db, "products", {{"variant_stocks", "TEXT NOT NULL DEFAULT ''"}});
         // Nullable, unlike most columns here: items sold earlier have null, not '', as their
         // variant.
         addColumns(db, "transaction_items", {{"variant_name", "TEXT"}});
     }},
    {8,
     [](SqlRunner& db) {
         addColumns(db, "settings", {{"printer_name", "TEXT NOT NULL DEFAULT ''"}});
         addColumns(db, "settings", {{"printer_mac_address", "TEXT NOT NULL DEFAULT ''"}});
     }},
    {9,
     [](SqlRunner& db) {
         addColumns(db, "products", {{"track_variant_quantity", "INTEGER NOT NULL DEFAULT 1"}});
     }},
    {10,
     [](SqlRunner& db) {
         // Existing users are left with a null pin, so code that checks a PIN has to expect users
         // without one.
         addColumns(db, "users", {{"pin", "TEXT"}});
     }},
    {11,
     [](SqlRunner& db) {
         // Upgraded stores start with '' here, but the seeded row and the demo reset in
         // seed_data.cpp write '[]'. Readers meet both forms of an empty list.
         addColumns(db, "settings", {{"rider_partners", "TEXT NOT NULL DEFAULT ''"}});
         addColumns(db, "transactions", {{"delivery_partner", "TEXT"}});
         addColumns(db, "transactions", {{"rider_name", "TEXT"}});
     }},
    {12,
     [](SqlRunner& db) {
         // Zero defaults leave older sales with no fee or markup, so sums over them are unchanged.
         addColumns(db, "transactions", {{"delivery_fee", "REAL NOT NULL DEFAULT 0"}});
         addColumns(db, "transactions", {{"partner_markup_percent", "REAL NOT NULL DEFAULT 0"}});
         addColumns(db, "transactions", {{"partner_markup_amount", "REAL NOT NULL DEFAULT 0"}});
     }},
    {13,
     [](SqlRunner& db) {
         addColumns(db, "settings", {{"printer_paper_size", "TEXT NOT NULL DEFAULT '58mm'"}});
     }},
    {14,
     [](SqlRunner& db) {
         // Sales already in the file also become 'new', with a null kitchen_sent_at. The status
         // alone therefore does not show that an order went to the kitchen.
         addColumns(db, "transactions", {{"kitchen_status", "TEXT NOT NULL DEFAULT 'new'"}});
         addColumns(db, "transactions", {{"kitchen_sent_at", "TEXT"}});
         addColumns(db, "transactions", {{"kitchen_completed_at", "TEXT"}});
     }},
    {15,
     [](SqlRunner& db) {
         addColumns(db, "settings", {{"enable_kitchen_display", "INTEGER NOT NULL DEFAULT 0"}});
     }},
    {16,
     [](SqlRunner& db) {
         addColumns(db, "settings", {{"kds_connection_mode", "TEXT NOT NULL DEFAULT 'backend'"}});
         addColumns(db, "settings", {{"kds_local_host_enabled", "INTEGER NOT NULL DEFAULT 0"}});
         addColumns(db, "settings", {{"kds_host_ip", "TEXT NOT NULL DEFAULT ''"}});
         // The seeded row in seed_data.cpp repeats this number; a new default port must be changed
         // in both places.
         addColumns(db, "settings", {{"kds_port", "INTEGER NOT NULL DEFAULT 8456"}});
     }},
    {17,
     [](SqlRunner& db) {
         addColumns(db, "settings", {{"kitchen_output_mode", "TEXT NOT NULL DEFAULT 'kitchen_device'"}});
     }},
    {18,
     [](SqlRunner& db) {
         // Older sales carry no order type, so they are all counted as 'dine_in' from here on.
         addColumns(db, "transactions", {{"order_type", "TEXT NOT NULL DEFAULT 'dine_in'"}});
     }},
    {19,
     [](SqlRunner& db) {
         addColumns(db, "settings", {{"kds_ready_auto_complete_seconds", "INTEGER NOT NULL DEFAULT 10"}});
     }},
    {20, [](SqlRunner& db) { ensureCoffeeShopSchema(db); }},
    {21, [](SqlRunner& db) { ensureCoffeeShopInventorySchema(db); }},
    {22,
     [](SqlRunner& db) {
         // An empty JSON array, the same value the seeded row uses, so a parser finds a valid list
         // from the start.
         addColumns(db, "settings", {{"payment_methods", "TEXT NOT NULL DEFAULT '[]'"}});
     }},
    {23,
     [](SqlRunner& db) {
         addColumns(db, "settings", {{"enable_wholesale", "INTEGER NOT NULL DEFAULT 0"}});
         // A price of 0 is the starting value for existing products, so it must be told apart from
         // a real wholesale price.
         addColumns(db, "products", {{"wholesale_price", "REAL NOT NULL DEFAULT 0"}});
         addColumns(db, "products", {{"wholesale_min_qty", "REAL NOT NULL DEFAULT 0"}});
     }},
    {24, [](SqlRunner& db) { ensureLaundrySchema(db); }},
    {25,
     [](SqlRunner& db) {
         // Printers set up before this version keep working as Bluetooth ones; the USB fields stay
         // empty until filled in.
         addColumns(db, "settings", {{"printer_connection_type", "TEXT NOT NULL DEFAULT 'bluetooth'"}});
         addColumns(db, "settings", {{"printer_usb_vendor_id", "TEXT NOT NULL DEFAULT ''"}});
         addColumns(db, "settings", {{"printer_usb_product_id", "TEXT NOT NULL DEFAULT ''"}});
         addColumns(db, "settings", {{"printer_usb_device_name", "TEXT NOT NULL DEFAULT ''"}});
     }},
    {26,
     [](SqlRunner& db) {
         addColumns(db, "settings", {{"enable_keyboard_shortcuts", "INTEGER NOT NULL DEFAULT 0"}});
         addColumns(db, "settings", {{"enable_pay_later", "INTEGER NOT NULL DEFAULT 0"}});
     }},
    {27, [](SqlRunner& db) { ensureOrderDisplayPromotionColumns(db); }},
    {28, [](SqlRunner& db) { ensureCashierShiftSchema(db); }},
    {29, [](SqlRunner& db) { ensureOrderDisplayPromotionColumns(db); }},
    {30, [](SqlRunner& db) { ensureTransactionItemCostSnapshot(db); }},
    {31,
     [](SqlRunner& db) {
         addColumns(db, "settings", {{"receipt_template", "TEXT NOT NULL DEFAULT 'standard'"}});
         // On for upgraded stores, while automatic printing on the next line is off; the seeded
         // row holds the same two values.
         addColumns(db, "settings", {{"receipt_preview_after_payment", "INTEGER NOT NULL DEFAULT 1"}});
         addColumns(db, "settings", {{"auto_print_after_payment", "INTEGER NOT NULL DEFAULT 0"}});
     }},
    {32,
     [](SqlRunner& db) {
         addColumns(db, "settings", {{"receipt_store_details_font_size", "TEXT NOT NULL DEFAULT 'medium'"}});
         addColumns(db, "settings", {{"receipt_logo_size", "TEXT NOT NULL DEFAULT 'medium'"}});
     }},
    {33, [](SqlRunner& db) { ensureUserMetadataColumns(db); }},
    {34,
     [](SqlRunner& db) {
         // Also run by the entries for 33 and 35 and after the loop. The repeats change nothing
         // once the columns exist.
         ensureUserMetadataColumns(db);
         addColumns(db, "settings", {{"enable_backend_sync", "INTEGER NOT NULL DEFAULT 0"}});
     }},
    {35, [](SqlRunner& db) { ensureUserMetadataColumns(db); }},
    {36, [](SqlRunner& db) { ensureStockMovementSyncColumns(db); }},
    {37, [](SqlRunner& db) { ensureDeviceReliabilitySchema(db); }},
}};

}  // namespace

// Runs the actions a file has not had yet, in table order, then the common ones. From version 34
// these are the entries for 35, 36 and 37, then the five calls after the loop. The target version
// is ignored: the upgrade goes to the end of the table.
void upgradeSchema(SqlRunner& db, int oldVersion, int /*newVersion*/) {
    for (const Upgrade& step : kUpgrades) {
        // The comparison is strict because the limit is the version the action leads to. A file at
        // 37 or above runs no entry.
        if (oldVersion < step.below) step.run(db);
    }
    // Whatever the old version, these run on every upgrade.
    ensureUserMetadataColumns(db);
    // This call and the next one repeat entries 36 and 37 for older files, and also reach files
    // already at 37, which skip the table.
    ensureStockMovementSyncColumns(db);
    ensureDeviceReliabilitySchema(db);
    // This step and the one after it have no entry in the table, so within the upgrade they run
    // only from here.
    ensureSalesSyncSettingsSchema(db);
    ensureTransactionItemCategorySnapshot(db);
}

}  // namespace qpos::schema
