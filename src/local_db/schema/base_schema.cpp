// Creation of a new database file: the base tables in their fixed order, the
// per-feature steps between and after them, then the whole latest-schema pass,
// and the schema revision as the very last write.
#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

namespace {

// Only id, name, username, password and role must be supplied; an insert with just these makes an
// active user of source 'local' who is allowed to log in offline. The username is unique over the
// whole table, whatever tenant or store the row names, and the comparison is case-sensitive, so
// "ana" and "Ana" are two users. The columns without NOT NULL, such as pin and disabled_at, hold
// NULL until something writes them.
const char* const kUsers =
    "CREATE TABLE users ("
    "id TEXT PRIMARY KEY, "
    "name TEXT NOT NULL, "
    "username TEXT NOT NULL UNIQUE, "
    "password TEXT NOT NULL, "
    "role TEXT NOT NULL, "
    "pin TEXT, "
    "pin_hash TEXT NOT NULL DEFAULT '', "
    "is_active INTEGER NOT NULL DEFAULT 1, "
    "source TEXT NOT NULL DEFAULT 'local', "
    "sync_status TEXT NOT NULL DEFAULT 'local', "
    "remote_user_id TEXT NOT NULL DEFAULT '', "
    "tenant_id TEXT NOT NULL DEFAULT '', "
    "store_id TEXT NOT NULL DEFAULT '', "
    "backend_role TEXT NOT NULL DEFAULT '', "
    "permissions_json TEXT NOT NULL DEFAULT '[]', "
    "module_permissions_json TEXT NOT NULL DEFAULT '{}', "
    "backend_status TEXT NOT NULL DEFAULT 'active', "
    "sync_enabled INTEGER NOT NULL DEFAULT 1, "
    "disabled_at TEXT, "
    "last_synced_at TEXT, "
    "backend_updated_at TEXT, "
    "offline_login_allowed INTEGER NOT NULL DEFAULT 1, "
    "credential_status TEXT NOT NULL DEFAULT 'unknown', "
    "offline_credential_hash TEXT NOT NULL DEFAULT '', "
    "created_at TEXT, "
    "updated_at TEXT)";

// Only the id tells two categories apart: the table accepts the same name twice.
const char* const kCategories = "CREATE TABLE categories (id TEXT PRIMARY KEY, name TEXT NOT NULL)";

// Products carry both the brand's id and a copy of its name, and no foreign key joins the two
// tables. Renaming or deleting a brand here therefore changes no product by itself.
const char* const kBrands = "CREATE TABLE brands (id TEXT PRIMARY KEY, name TEXT NOT NULL)";

// Prices and stock levels are REAL, so a weighed quantity such as 0.25 can be stored. The category
// and brand names are copies kept beside their ids, and whoever renames a category or brand has to
// update them here as well. The table itself puts no UNIQUE on barcode or sku, so it takes two
// products with the same code. unit, cost_price, selling_price, stock_qty and low_stock_level have
// no default: an insert that leaves one out fails.
const char* const kProducts =
    "CREATE TABLE products ("
    "id TEXT PRIMARY KEY, "
    "name TEXT NOT NULL, "
    "barcode TEXT, "
    "sku TEXT, "
    "category_id TEXT, "
    "category_name TEXT, "
    "brand_id TEXT, "
    "brand_name TEXT, "
    "unit TEXT NOT NULL, "
    "cost_price REAL NOT NULL, "
    "selling_price REAL NOT NULL, "
    "wholesale_price REAL NOT NULL DEFAULT 0, "
    "wholesale_min_qty REAL NOT NULL DEFAULT 0, "
    "stock_qty REAL NOT NULL, "
    "low_stock_level REAL NOT NULL, "
    "image_path TEXT, "
    "is_weighted_item INTEGER NOT NULL DEFAULT 0, "
    "requires_quantity_input INTEGER NOT NULL DEFAULT 0, "
    "has_variants INTEGER NOT NULL DEFAULT 0, "
    "variant_options TEXT NOT NULL DEFAULT '', "
    "variant_prices TEXT NOT NULL DEFAULT '', "
    "variant_stocks TEXT NOT NULL DEFAULT '', "
    "variant_groups TEXT NOT NULL DEFAULT '', "
    "variant_selection_modes TEXT NOT NULL DEFAULT '', "
    "variant_required_groups TEXT NOT NULL DEFAULT '', "
    "variant_images TEXT NOT NULL DEFAULT '', "
    "variant_component_product_ids TEXT NOT NULL DEFAULT '', "
    "variant_component_quantities TEXT NOT NULL DEFAULT '', "
    "track_variant_quantity INTEGER NOT NULL DEFAULT 1, "
    "track_stock_quantity INTEGER NOT NULL DEFAULT 1, "
    "is_coffee_item INTEGER NOT NULL DEFAULT 0, "
    "coffee_grams_per_unit REAL NOT NULL DEFAULT 0, "
    "milk_ml_per_unit REAL NOT NULL DEFAULT 0, "
    "cups_per_unit REAL NOT NULL DEFAULT 0, "
    "is_laundry_item INTEGER NOT NULL DEFAULT 0, "
    "is_serialized_item INTEGER NOT NULL DEFAULT 0, "
    "serial_number_required INTEGER NOT NULL DEFAULT 0, "
    "default_warranty_days INTEGER NOT NULL DEFAULT 0, "
    "warranty_type TEXT NOT NULL DEFAULT '', "
    "model_number TEXT NOT NULL DEFAULT '', "
    "is_active INTEGER NOT NULL DEFAULT 1, "
    "product_type TEXT NOT NULL DEFAULT 'simple')";

// The limit, the balance and the available credit are three separate stored numbers; no CHECK or
// generated column in this table ties them together, so code that changes one must keep the others
// in step. An insert of only id, name and created_at gives a customer with credit enabled but a
// limit of 0, and 30 default due days.
const char* const kCustomers =
    "CREATE TABLE customers ("
    "id TEXT PRIMARY KEY, "
    "name TEXT NOT NULL, "
    "mobile_number TEXT, "
    "address TEXT, "
    "tin TEXT NOT NULL DEFAULT '', "
    "business_name TEXT NOT NULL DEFAULT '', "
    "email TEXT NOT NULL DEFAULT '', "
    "notes TEXT, "
    "credit_enabled INTEGER NOT NULL DEFAULT 1, "
    "credit_limit REAL NOT NULL DEFAULT 0, "
    "current_balance REAL NOT NULL DEFAULT 0, "
    "available_credit REAL NOT NULL DEFAULT 0, "
    "credit_status TEXT NOT NULL DEFAULT 'active', "
    "default_due_days INTEGER NOT NULL DEFAULT 30, "
    "created_at TEXT NOT NULL)";

// The table name stands in double quotes and four defaults are bare words;
// the engine stores each bare word as its text ("normal", "dine_in", "new").
const char* const kTransactions =
    "CREATE TABLE \"transactions\" ("
    "id TEXT PRIMARY KEY, "
    "invoice_number TEXT NOT NULL UNIQUE, "
    "invoice_type TEXT NOT NULL DEFAULT normal, "
    "branch_id TEXT, "
    "terminal_id TEXT, "
    "invoice_status TEXT NOT NULL DEFAULT normal, "
    "cashier_id TEXT NOT NULL, "
    "cashier_name TEXT NOT NULL, "
    "order_type TEXT NOT NULL DEFAULT dine_in, "
    "customer_id TEXT, "
    "customer_name TEXT, "
    "delivery_partner TEXT, "
    "rider_name TEXT, "
    "delivery_fee REAL NOT NULL DEFAULT 0, "
    "partner_markup_percent REAL NOT NULL DEFAULT 0, "
    "partner_markup_amount REAL NOT NULL DEFAULT 0, "
    "subtotal REAL NOT NULL, "
    "discount_total REAL NOT NULL, "
    "tax_total REAL NOT NULL, "
    "grand_total REAL NOT NULL, "
    "payment_method TEXT NOT NULL, "
    "cash_received REAL NOT NULL, "
    "change_amount REAL NOT NULL, "
    "status TEXT NOT NULL, "
    "notes TEXT, "
    "sync_status TEXT NOT NULL, "
    "kitchen_status TEXT NOT NULL DEFAULT new, "
    "kitchen_sent_at TEXT, "
    "kitchen_completed_at TEXT, "
    "shift_id TEXT, "
    "device_id TEXT, "
    "device_name TEXT, "
    "z_reading_id TEXT NOT NULL DEFAULT '', "
    "closed_at TEXT NOT NULL DEFAULT '', "
    "is_locked INTEGER NOT NULL DEFAULT 0, "
    "created_at TEXT NOT NULL, "
    "updated_at TEXT)";

// A line keeps its own copy of the product's name, category and price, so later edits of the
// product do not alter lines already sold. unit_cost_snapshot is the one amount that may be NULL:
// a line stored without a cost stays distinguishable from one whose cost was 0, and SUM skips it.
// transaction_id is not declared as a foreign key, so deleting a sale does not remove its lines by
// cascade.
const char* const kTransactionItems =
    "CREATE TABLE transaction_items ("
    "id TEXT PRIMARY KEY, "
    "transaction_id TEXT NOT NULL, "
    "product_id TEXT NOT NULL, "
    "product_name TEXT NOT NULL, "
    "category_id TEXT NOT NULL DEFAULT '', "
    "category_name TEXT NOT NULL DEFAULT '', "
    "variant_name TEXT, "
    "variant_details TEXT, "
    "sku TEXT, "
    "barcode TEXT, "
    "quantity REAL NOT NULL, "
    "price REAL NOT NULL, "
    "discount REAL NOT NULL, "
    "total REAL NOT NULL, "
    "unit_cost_snapshot REAL)";

// transaction_id is not unique, so one sale can be paid in several rows, for instance part in cash
// and part by card. The columns from payment_method_id on all have defaults, so an insert that
// names only the earlier ones still succeeds. amount, received_amount and change_amount are all
// required and no constraint checks them against each other.
const char* const kPayments =
    "CREATE TABLE payments ("
    "id TEXT PRIMARY KEY, "
    "transaction_id TEXT NOT NULL, "
    "method TEXT NOT NULL, "
    "amount REAL NOT NULL, "
    "received_amount REAL NOT NULL, "
    "change_amount REAL NOT NULL, "
    "notes TEXT, "
    "created_at TEXT NOT NULL, "
    "payment_method_id TEXT NOT NULL DEFAULT '', "
    "payment_method_name TEXT NOT NULL DEFAULT '', "
    "payment_type TEXT NOT NULL DEFAULT '', "
    "reference_number TEXT NOT NULL DEFAULT '', "
    "paid_at TEXT NOT NULL DEFAULT '', "
    "cashier_id TEXT NOT NULL DEFAULT '')";

// A movement starts as 'pending', unlike a user, whose sync_status starts as 'local';
// last_synced_at stays NULL until it is written. The product's name is copied into the row, so the
// history stays readable after the product is renamed or removed. note must be given, since it is
// NOT NULL without a default.
const char* const kStockMovements =
    "CREATE TABLE stock_movements ("
    "id TEXT PRIMARY KEY, "
    "product_id TEXT NOT NULL, "
    "product_name TEXT NOT NULL, "
    "type TEXT NOT NULL, "
    "quantity REAL NOT NULL, "
    "note TEXT NOT NULL, "
    "created_at TEXT NOT NULL, "
    "sync_status TEXT NOT NULL DEFAULT 'pending', "
    "last_synced_at TEXT)";

// A column added to this text alone reaches new files only, because an existing file never runs
// this CREATE TABLE; it needs a step that adds the column as well. Where such a step exists the
// two defaults have to agree: sync_interval_minutes is 10 both here and in
// ensureSalesSyncSettingsSchema, and a change in one place would make new and upgraded files
// behave differently. payment_methods and order_display_media start as the JSON text '[]', while
// rider_partners does not start as JSON.
const char* const kSettings =
    "CREATE TABLE settings ("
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
    "order_display_media TEXT NOT NULL DEFAULT '[]')";

// A plain CREATE TABLE: on a new file each base table is made exactly once,
// and a table left over in a file of version 0 fails the creation loudly.
void createTable(SqlRunner& db, const char* name, const char* columns) {
    // The statement adds no parentheses, so `columns` must bring its own around the whole list.
    // Both texts go in through one arg call, which replaces them in a single pass: a percent sign
    // followed by a digit inside the columns text is not taken for a placeholder. The name is not
    // quoted, so it must be a plain identifier and not an SQL keyword.
    db.exec(QStringLiteral("CREATE TABLE %1 %2").arg(QLatin1String(name), QLatin1String(columns)));
}

}  // namespace

// Runs straight through with no branch, and the version passed in does not change what is made.
// The function itself begins and commits nothing, so whether a failure halfway leaves some tables
// behind depends on the transaction the caller holds. The order matters: steps that add columns or
// indexes need their tables first, and a table made with a plain CREATE TABLE must not have been
// made by an earlier step.
void createBaseSchema(SqlRunner& db, int /*version*/) {
    db.exec(QLatin1String(kUsers));
    db.exec(QLatin1String(kCategories));
    db.exec(QLatin1String(kBrands));
    db.exec(QLatin1String(kProducts));
    createTable(db, "combo_components", kComboComponentsColumns);
    db.exec(QLatin1String(kCustomers));
    // Has to come before each step that alters the sales table, such as ensureOpenBillSchema and
    // the reprint step, which adds five columns to it.
    db.exec(QLatin1String(kTransactions));
    db.exec(QLatin1String(kTransactionItems));
    db.exec(QLatin1String(kPayments));
    db.exec(QLatin1String(kStockMovements));
    // The shift tables are needed by the later shift cash step, which extends cashier_shifts and
    // does not create it.
    createTable(db, "cashier_shifts", kCashierShiftsColumns);
    createTable(db, "cashier_shift_cash_movements", kCashierShiftCashMovementsColumns);

    // These three touch only products, customers and transactions: settings
    // does not exist yet.
    ensureProductMarkupSchema(db);
    ensureCustomerLedgerSchema(db);
    ensureOpenBillSchema(db);

    // From here on a step may read or alter settings. A step that does so must not be moved above
    // this line.
    db.exec(QLatin1String(kSettings));
    ensureCustomerInvoiceInfoSchema(db);
    ensureInventoryAlertSchema(db);

    // These four use a plain CREATE TABLE, so no step placed above them may already create a
    // coffee table: the second creation would fail and stop the whole set-up.
    createTable(db, "coffee_usage_logs", kCoffeeUsageLogsColumns);
    createTable(db, "coffee_ingredients", kCoffeeIngredientsColumns);
    createTable(db, "coffee_recipes", kCoffeeRecipesColumns);
    createTable(db, "coffee_stock_movements", kCoffeeStockMovementsColumns);

    ensureLaundrySchema(db);
    ensureInvoiceSeriesSchema(db);
    ensureBirProfileSchema(db);
    ensureXReadingSchema(db);
    ensureZReadingSchema(db);
    ensureCorrectionSchema(db);
    ensureComplianceConfigurationSchema(db);
    // Once this has run, audit_logs refuses updates and deletes. A later step can add audit rows
    // but can no longer correct or remove them.
    ensureAuditTrailSchema(db);
    ensureRolePermissionSchema(db);
    ensureCashDrawerSchema(db);
    // Also writes the "MAIN" branch row, so a new file has one branch before anyone sets up
    // others.
    ensureBranchTerminalSchema(db);
    ensureReprintControlSchema(db);
    ensureOfflineComplianceSchema(db);
    ensureBackupComplianceSchema(db);
    ensureEInvoiceSchema(db);
    ensureInspectionSchema(db);
    ensurePurchaseOrderSchema(db);
    ensureReceivingSchema(db);
    ensureSupplierLedgerSchema(db);
    ensureExpirySchema(db);
    ensureQueueingKioskSchema(db);
    ensureTaxEngineSchema(db);

    // A new file is written as current only once it holds everything the
    // latest-schema pass makes; otherwise the revision check would skip the
    // pass forever and the file would lack those tables and columns.
    ensureLatestSchema(db);

    // Reached only when no step above has thrown, so a creation that stopped partway never carries
    // the current revision.
    writeSchemaRevision(db);
}

}  // namespace qpos::schema
