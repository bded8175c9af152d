/*
 * Runs a fixed list of CREATE TABLE IF NOT EXISTS statements on the database's SqlRunner, first
 * the wide settings table and then the smaller ones around it. Only the schema is made: no row is
 * inserted, so settings, users and the like must come from elsewhere. SQLite matches by table name
 * alone, which lets the function be called again but also means that an existing table keeps the
 * columns it has. The tables created here declare no foreign keys, so their rows can be inserted
 * and deleted in any order.
 */
#include "support/settings_tables.h"

#include "local_db/app_database.h"

namespace qpos::test {

// No transaction is opened here. If a statement throws, the tables made before it stay unless the
// caller has a transaction of its own, and a second call goes on from there because the finished
// ones are skipped.
void ensureSettingsTestTables(AppDatabase& db) {
    SqlRunner& sql = db.instance();
    // Eight NOT NULL columns have no default and need a value in an INSERT: store_name, address,
    // contact_number, receipt_header, receipt_footer, tax_rate, currency and api_endpoint. The
    // other NOT NULL columns fall back to their DEFAULT when left out, but an explicit NULL is
    // still refused. payment_methods and order_display_media start as the text '[]', while
    // rider_partners starts as empty text, so a reader cannot treat the three alike. insertRow
    // from table_rows fills in the eight when they are missing, with 0 for tax_rate and empty text
    // for the rest.
    sql.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS settings ("
        "id TEXT PRIMARY KEY, "
        "store_name TEXT NOT NULL, "
        "address TEXT NOT NULL, "
        "contact_number TEXT NOT NULL, "
        "receipt_logo_path TEXT NOT NULL DEFAULT '', "
        "receipt_header TEXT NOT NULL, "
        "receipt_footer TEXT NOT NULL, "
        "tax_rate REAL NOT NULL, "
        "tax_mode TEXT NOT NULL DEFAULT 'non_vat', "
        "tax_pricing_mode TEXT NOT NULL DEFAULT 'inclusive', "
        "currency TEXT NOT NULL, "
        "dark_mode INTEGER NOT NULL DEFAULT 0, "
        "api_endpoint TEXT NOT NULL, "
        "backend_mode TEXT NOT NULL DEFAULT 'live', "
        "enable_backend_sync INTEGER NOT NULL DEFAULT 0, "
        "auto_sync_sales_to_backend INTEGER NOT NULL DEFAULT 1, "
        "sync_interval_minutes INTEGER NOT NULL DEFAULT 10, "
        "sync_on_sale_completed INTEGER NOT NULL DEFAULT 1, "
        "sync_on_app_start INTEGER NOT NULL DEFAULT 1, "
        "sync_on_reconnect INTEGER NOT NULL DEFAULT 1, "
        "sync_group_key TEXT NOT NULL DEFAULT '', "
        "sync_device_role TEXT NOT NULL DEFAULT '', "
        "printer_connection_type TEXT NOT NULL DEFAULT 'bluetooth', "
        "printer_name TEXT NOT NULL DEFAULT '', "
        "printer_mac_address TEXT NOT NULL DEFAULT '', "
        "printer_paper_size TEXT NOT NULL DEFAULT '58mm', "
        "receipt_template TEXT NOT NULL DEFAULT 'standard', "
        "receipt_store_details_font_size TEXT NOT NULL DEFAULT 'medium', "
        "receipt_logo_size TEXT NOT NULL DEFAULT 'medium', "
        "receipt_preview_after_payment INTEGER NOT NULL DEFAULT 1, "
        "auto_print_after_payment INTEGER NOT NULL DEFAULT 0, "
        "invoice_title TEXT NOT NULL DEFAULT 'SALES INVOICE', "
        "invoice_default_footer TEXT NOT NULL DEFAULT 'BIR Compliance Preparation', "
        "invoice_show_customer_info INTEGER NOT NULL DEFAULT 1, "
        "invoice_print_preview_enabled INTEGER NOT NULL DEFAULT 1, "
        "printer_usb_vendor_id TEXT NOT NULL DEFAULT '', "
        "printer_usb_product_id TEXT NOT NULL DEFAULT '', "
        "printer_usb_device_name TEXT NOT NULL DEFAULT '', "
        "open_cash_drawer_after_print INTEGER NOT NULL DEFAULT 0, "
        "cash_drawer_open_timing TEXT NOT NULL DEFAULT 'after_print', "
        "enable_label_printing INTEGER NOT NULL DEFAULT 1, "
        "label_default_size TEXT NOT NULL DEFAULT '50x30', "
        "label_default_copies INTEGER NOT NULL DEFAULT 1, "
        "label_default_paper_type TEXT NOT NULL DEFAULT 'thermal', "
        "label_show_price INTEGER NOT NULL DEFAULT 1, "
        "label_show_barcode_number INTEGER NOT NULL DEFAULT 1, "
        "label_show_barcode_image INTEGER NOT NULL DEFAULT 1, "
        "label_show_store_name INTEGER NOT NULL DEFAULT 0, "
        "label_auto_generate_barcode INTEGER NOT NULL DEFAULT 1, "
        "enable_kitchen_display INTEGER NOT NULL DEFAULT 0, "
        "enable_order_display INTEGER NOT NULL DEFAULT 0, "
        "enable_restaurant_features INTEGER NOT NULL DEFAULT 0, "
        "enable_coffee_shop INTEGER NOT NULL DEFAULT 0, "
        "enable_wholesale INTEGER NOT NULL DEFAULT 0, "
        "enable_laundry_shop INTEGER NOT NULL DEFAULT 0, "
        "enable_electronics_appliances INTEGER NOT NULL DEFAULT 0, "
        "enable_keyboard_shortcuts INTEGER NOT NULL DEFAULT 0, "
        "enable_pay_later INTEGER NOT NULL DEFAULT 0, "
        "enable_idle_auto_logout INTEGER NOT NULL DEFAULT 0, "
        "kds_connection_mode TEXT NOT NULL DEFAULT 'backend', "
        "kds_local_host_enabled INTEGER NOT NULL DEFAULT 0, "
        "kds_host_ip TEXT NOT NULL DEFAULT '', "
        "kds_port INTEGER NOT NULL DEFAULT 8456, "
        "kds_ready_auto_complete_seconds INTEGER NOT NULL DEFAULT 10, "
        "kitchen_output_mode TEXT NOT NULL DEFAULT 'kitchen_device', "
        "rider_partners TEXT NOT NULL DEFAULT '', "
        "payment_methods TEXT NOT NULL DEFAULT '[]', "
        "order_display_promotions_enabled INTEGER NOT NULL DEFAULT 0, "
        "order_display_layout_mode TEXT NOT NULL DEFAULT 'orders_only', "
        "order_display_media_fit_mode TEXT NOT NULL DEFAULT 'contain', "
        "order_display_fallback_message TEXT NOT NULL DEFAULT 'Welcome to Quorvel POS', "
        "order_display_media TEXT NOT NULL DEFAULT '[]', "
        "customer_invoice_checkout_enabled INTEGER NOT NULL DEFAULT 1, "
        "customer_invoice_require_name INTEGER NOT NULL DEFAULT 0, "
        "customer_invoice_require_tin INTEGER NOT NULL DEFAULT 0, "
        "customer_invoice_require_address INTEGER NOT NULL DEFAULT 0, "
        "customer_invoice_save_to_list INTEGER NOT NULL DEFAULT 0, "
        "enable_low_stock_notifications INTEGER NOT NULL DEFAULT 1, "
        "enable_out_of_stock_notifications INTEGER NOT NULL DEFAULT 1, "
        "inventory_alert_sound INTEGER NOT NULL DEFAULT 1, "
        "inventory_alert_vibration INTEGER NOT NULL DEFAULT 1, "
        "inventory_alert_once_until_restocked INTEGER NOT NULL DEFAULT 1, "
        "restore_stock_on_void INTEGER NOT NULL DEFAULT 1, "
        "restore_stock_on_refund INTEGER NOT NULL DEFAULT 1"
        ")"));
    // users.username and transactions.invoice_number are UNIQUE and have no default. insertRow
    // gives a missing invoice_number the empty text, so one such row goes in and the second is
    // refused; a test that adds several must number them. SQLite takes a bare word after DEFAULT
    // as text, so kitchen_status starts as 'new'. An unset category is NULL in products but empty
    // text in transaction_items, so a query over both has to handle each form. cashier_shifts and
    // coffee_usage_logs have only an id, enough for rows to be counted or deleted.
    const char* const tables[] = {
        "CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, name TEXT NOT NULL, username TEXT NOT NULL UNIQUE, "
        "password TEXT NOT NULL, role TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS categories (id TEXT PRIMARY KEY, name TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS brands (id TEXT PRIMARY KEY, name TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS products (id TEXT PRIMARY KEY, name TEXT NOT NULL, category_id TEXT, "
        "brand_id TEXT, unit TEXT NOT NULL DEFAULT 'pc', cost_price REAL NOT NULL DEFAULT 0, "
        "selling_price REAL NOT NULL DEFAULT 0, stock_qty REAL NOT NULL DEFAULT 0, low_stock_level REAL NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS customers (id TEXT PRIMARY KEY, name TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS \"transactions\" (id TEXT PRIMARY KEY, invoice_number TEXT NOT NULL UNIQUE, "
        "cashier_id TEXT NOT NULL DEFAULT '', customer_id TEXT, kitchen_status TEXT NOT NULL DEFAULT new, "
        "kitchen_completed_at TEXT, created_at TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS transaction_items (id TEXT PRIMARY KEY, transaction_id TEXT NOT NULL, "
        "product_id TEXT NOT NULL, product_name TEXT NOT NULL DEFAULT '', category_id TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS payments (id TEXT PRIMARY KEY, transaction_id TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS stock_movements (id TEXT PRIMARY KEY, product_id TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS cashier_shifts (id TEXT PRIMARY KEY)",
        "CREATE TABLE IF NOT EXISTS coffee_usage_logs (id TEXT PRIMARY KEY)",
        "CREATE TABLE IF NOT EXISTS coffee_ingredients (id TEXT PRIMARY KEY, name TEXT NOT NULL, unit TEXT NOT NULL DEFAULT 'g')",
        "CREATE TABLE IF NOT EXISTS coffee_recipes (id TEXT PRIMARY KEY, product_id TEXT NOT NULL, ingredient_id TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS coffee_stock_movements (id TEXT PRIMARY KEY, ingredient_id TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS tax_audit_logs (id TEXT PRIMARY KEY, transaction_id TEXT, user_id TEXT, "
        "user_name TEXT, action TEXT NOT NULL, old_value TEXT NOT NULL DEFAULT '', new_value TEXT NOT NULL DEFAULT '', "
        "reason TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL)",
    };
    // One exec per statement, since Qt's SQLite driver runs a single statement per query.
    // fromLatin1 turns each byte into one character, which suits these ASCII literals; text
    // outside that range would need another conversion. A new entry needs IF NOT EXISTS as well,
    // or a second call would throw on it.
    for (const char* t : tables) sql.exec(QString::fromLatin1(t));
}

}  // namespace qpos::test
