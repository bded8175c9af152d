#pragma once

// The schema steps of the local database. Every step only adds: tables and
// indexes are created when missing and a column is added only after
// PRAGMA table_info shows it missing, so each step can run any number of
// times on the same file. The steps of one table family live in one file.

class QString;

namespace qpos {
class SqlRunner;
}

namespace qpos::schema {

inline constexpr int kDatabaseVersion = 39;
inline constexpr const char* kSchemaRevision = "65";

// ---- Invoice number logs --------------------------------------------------
// The running number of an invoice number log row: the digits after the
// trimmed number's last "-" (or the whole number), as an integer; and the
// condition that the number has one (digits, and nothing but a "-" or the
// start before them). These are the expressions of the index
// idx_invoice_number_logs_running; a query is served by it only when it
// repeats them exactly.
inline constexpr const char* kRunningNumberSql =
    "CAST(substr(trim(invoice_number), length(rtrim(trim(invoice_number), '0123456789')) + 1) AS INTEGER)";
inline constexpr const char* kHasRunningNumberSql =
    "substr(trim(invoice_number), length(rtrim(trim(invoice_number), '0123456789')) + 1) <> '' AND "
    "(rtrim(trim(invoice_number), '0123456789') = '' OR substr(rtrim(trim(invoice_number), '0123456789'), -1) = '-')";

// ---- Stored times -------------------------------------------------------
// A stored time the day figures count: text that starts with a date
// ("2026-03-10…"). Its day is its first ten characters, compared as text.
inline constexpr const char* kDayTimeGlob = "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*";

// ---- Shared table definitions -------------------------------------------
// The column lists of the base tables that later steps also create when they
// are missing. Every statement that creates one of these tables uses the same
// text, so a new file and an upgraded one store identical definitions.
// Use as "CREATE TABLE [IF NOT EXISTS] <name> " followed by the list.
inline constexpr const char* kComboComponentsColumns =
    "(id TEXT PRIMARY KEY, combo_product_id TEXT NOT NULL, component_product_id TEXT NOT NULL, "
    "qty_used REAL NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
    "UNIQUE(combo_product_id, component_product_id))";
inline constexpr const char* kCashierShiftsColumns =
    "(id TEXT PRIMARY KEY, cashier_user_id TEXT NOT NULL, cashier_name TEXT NOT NULL, "
    "device_id TEXT NOT NULL, device_name TEXT NOT NULL, opening_cash REAL NOT NULL DEFAULT 0, "
    "closing_cash REAL, expected_cash REAL NOT NULL DEFAULT 0, cash_sales_total REAL NOT NULL DEFAULT 0, "
    "non_cash_sales_total REAL NOT NULL DEFAULT 0, transaction_count INTEGER NOT NULL DEFAULT 0, "
    "difference_amount REAL NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'open', "
    "opened_at TEXT NOT NULL, closed_at TEXT, opening_notes TEXT, closing_notes TEXT, "
    "sync_status TEXT NOT NULL DEFAULT 'pending', created_at TEXT NOT NULL, updated_at TEXT NOT NULL)";
inline constexpr const char* kCashierShiftCashMovementsColumns =
    "(id TEXT PRIMARY KEY, shift_id TEXT NOT NULL, cashier_user_id TEXT NOT NULL, type TEXT NOT NULL, "
    "amount REAL NOT NULL DEFAULT 0, note TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL)";
inline constexpr const char* kCoffeeUsageLogsColumns =
    "(id TEXT PRIMARY KEY, transaction_id TEXT NOT NULL, transaction_item_id TEXT NOT NULL, "
    "product_id TEXT NOT NULL, product_name TEXT NOT NULL, quantity REAL NOT NULL, "
    "coffee_grams REAL NOT NULL DEFAULT 0, milk_ml REAL NOT NULL DEFAULT 0, cups REAL NOT NULL DEFAULT 0, "
    "created_at TEXT NOT NULL)";
inline constexpr const char* kCoffeeIngredientsColumns =
    "(id TEXT PRIMARY KEY, name TEXT NOT NULL, unit TEXT NOT NULL, stock_qty REAL NOT NULL DEFAULT 0, "
    "low_stock_level REAL NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1)";
inline constexpr const char* kCoffeeRecipesColumns =
    "(id TEXT PRIMARY KEY, product_id TEXT NOT NULL, ingredient_id TEXT NOT NULL, "
    "quantity_per_unit REAL NOT NULL DEFAULT 0, variant_name TEXT NOT NULL DEFAULT '')";
inline constexpr const char* kCoffeeStockMovementsColumns =
    "(id TEXT PRIMARY KEY, ingredient_id TEXT NOT NULL, ingredient_name TEXT NOT NULL, type TEXT NOT NULL, "
    "quantity REAL NOT NULL, note TEXT NOT NULL, created_at TEXT NOT NULL)";
// --------------------------------------------------------------------------

// base_schema.cpp: creation of a new database (ends by writing the revision).
void createBaseSchema(SqlRunner& db, int version);
// upgrade_steps.cpp: the numbered upgrade steps from oldVersion.
void upgradeSchema(SqlRunner& db, int oldVersion, int newVersion);
// latest_schema.cpp: the whole latest-schema pass.
void ensureLatestSchema(SqlRunner& db);
// app_metadata and the revision marker.
void ensureMetadataTable(SqlRunner& db);
void writeSchemaRevision(SqlRunner& db);
// The one-time data steps (back-fills over whole tables), each recorded in
// app_metadata once it has run, so later passes and connections skip it.
// again: run each even when recorded (the data under the connection was
// replaced, as by a restore).
void runOneTimeDataSteps(SqlRunner& db, bool again = false);

// sales_schema.cpp: sales, invoice series, corrections and open bills.
void ensureInvoicePreparationSchema(SqlRunner& db);
void ensureInvoiceSeriesSchema(SqlRunner& db);
void ensureCorrectionSchema(SqlRunner& db);
void ensureOpenBillSchema(SqlRunner& db);
// One-time data step: unpaid sales of releases without open bills become held open bills.
void backfillLegacyOpenBills(SqlRunner& db);
void ensureTransactionItemCostSnapshot(SqlRunner& db);
void ensureTransactionItemCategorySnapshot(SqlRunner& db);

// tax_customer_schema.cpp: tax, payment methods, invoice settings, customers.
void ensureCustomerInvoiceInfoSchema(SqlRunner& db);
void ensureCustomerLedgerSchema(SqlRunner& db);
// The covering index of the customer directory's sums (after the sale columns exist).
void ensureCustomerActivitySchema(SqlRunner& db);
void ensureTaxEngineSchema(SqlRunner& db);
void ensurePaymentMethodSchema(SqlRunner& db);
void ensureInvoiceSettingsSchema(SqlRunner& db);

// product_schema.cpp: products, branch stock, alerts, expiry and transfers.
void ensureElectronicsProductSchema(SqlRunner& db);
void ensureComboSchema(SqlRunner& db);
void ensureStockMovementSyncColumns(SqlRunner& db);
void ensureInventoryAlertSchema(SqlRunner& db);
void ensureProductMarkupSchema(SqlRunner& db);
void ensureProductBranchSchema(SqlRunner& db);
void ensureModuleBranchInventorySchema(SqlRunner& db);
void ensureStockTransferSchema(SqlRunner& db);
void ensureExpirySchema(SqlRunner& db);

// purchasing_schema.cpp: purchasing, receiving and supplier ledger.
void ensurePurchaseOrderSchema(SqlRunner& db);
void ensureReceivingSchema(SqlRunner& db);
void ensureSupplierLedgerSchema(SqlRunner& db);

// electronics_schema.cpp: the electronics module's serialised units.
void ensureElectronicsSerialSchema(SqlRunner& db);
// The serialised units and the module's other four tables.
void ensureElectronicsSchema(SqlRunner& db);

// role_schema.cpp: roles, permissions and user metadata.
void ensureUserMetadataColumns(SqlRunner& db);
// Seeds the catalogue, the system roles and a grant row of every system role
// for every seeded key. A key the file has no row for (one added to the
// catalogue after the file was made) gets its default grant; a row that is
// there, as an owner edited it, keeps its value.
void ensureRolePermissionSchema(SqlRunner& db);
// Whether the seed grants the system role (by its stored code) the seeded
// catalogue key; false for any other role or key.
bool isDefaultRoleGrant(const QString& roleCode, const QString& key);
// The last action of ensureRolePermissionSchema: merges roles stored under
// legacy role codes into their canonical system roles.
void normalizeLegacyRoleDefinitions(SqlRunner& db);
// The sign-in guards: the failed-attempt throttle of each sign-in kind and the
// PIN fingerprints that keep PINs unique among active users.
void ensureSignInGuardSchema(SqlRunner& db);

// branch_schema.cpp: branches, terminals, devices and backend mode.
void ensureBackendModeSchema(SqlRunner& db);
void ensureDeviceReliabilitySchema(SqlRunner& db);
void ensureBranchTerminalSchema(SqlRunner& db);
void ensureSalesSyncSettingsSchema(SqlRunner& db);

// compliance_schema.cpp: compliance records.
void ensureBirProfileSchema(SqlRunner& db);
void ensureComplianceConfigurationSchema(SqlRunner& db);
void ensureAuditTrailSchema(SqlRunner& db);
// Only audit_logs and its two guard triggers (no indexes, no retention table):
// what the audit trail needs inside a caller's transaction before it records.
void ensureAuditLogTable(SqlRunner& db);
void ensureReprintControlSchema(SqlRunner& db);
void ensureEInvoiceSchema(SqlRunner& db);
void ensureInspectionSchema(SqlRunner& db);
void ensureComplianceReportIndexes(SqlRunner& db);
// product_schema.cpp: the case-blind barcode and SKU look-ups of a product save.
void ensureProductCodeIndexes(SqlRunner& db);

// shift_schema.cpp: cashier shifts, cash drawer, X and Z readings.
void ensureCashierShiftSchema(SqlRunner& db);
void ensureCashDrawerSchema(SqlRunner& db);
void ensureXReadingSchema(SqlRunner& db);
void ensureZReadingSchema(SqlRunner& db);
// The shift cash tables (cash movements, cash-in and cash-out records, closing
// reports with their drawer counters) and the cash columns of cashier_shifts.
// Part of ensureCashierShiftSchema; the device-reliability step runs it too.
void ensureShiftCashRecordSchema(SqlRunner& db);
// The count of writes that can change what a shift's totals count, raised by
// triggers on the sales, payments, refunds, cash movements and shifts, and
// the count each shift's stored totals were last made with
// (CashierShiftRepository's kept totals). Runs after every table it watches.
void ensureShiftTotalsEpochSchema(SqlRunner& db);
// The stored text of the shift totals' insert trigger on `table`, which
// raises the count by one for every new row.
QString shiftTotalsInsertTriggerSql(const QString& table);

// kept_figures_schema.cpp: figures kept up to date beside the rows they sum.
// Each runs after every table it watches; a file that did not have the
// figures yet gets them filled (or marked out of date) as they are made.
//
// The dashboard's day figures (DashboardDaySales): the sums per day and
// grouping, the days whose sums are out of date (marked by triggers on the
// sales; every day with a sale on a file that did not keep them), the sales
// whose lines or refunds changed (their days are out of date) and the count of product cost changes (the cost of a line
// stored without one).
void ensureDashboardDaySalesSchema(SqlRunner& db);
// The stored text of the day figures' insert trigger on the sales
// ("transactions") or their lines ("transaction_items"), which marks the new
// row's sale (its id, or the line's transaction_id) in dashboard_stale_sales.
QString dashboardInsertTriggerSql(const QString& table);
// The distinct used running numbers of each invoice series (the command
// center's skipped numbers), with how many used log rows hold each, kept by
// triggers on invoice_number_logs under kRunningNumberSql's rules.
void ensureInvoiceRunningNumbersSchema(SqlRunner& db);

// module_schema.cpp: business modules.
void ensureOrderDisplayPromotionColumns(SqlRunner& db);
void ensureLaundrySchema(SqlRunner& db);
void ensureCoffeeShopSchema(SqlRunner& db);
void ensureCoffeeShopInventorySchema(SqlRunner& db);
void ensureQueueingKioskSchema(SqlRunner& db);
// Rebuilds a queue_tickets whose ticket numbers are unique over the whole
// table into the per-day form, keeping every row.
void ensureQueueTicketDailyNumbers(SqlRunner& db);
// laundry_recipes.usage_basis and usage_stage, filled from the "basis|stage"
// texts of variant_name, which then keeps a product row's variant alone; and
// the indexes of the laundry reads.
void ensureLaundryRecipeUsageColumns(SqlRunner& db);

// sync_backup_schema.cpp: offline sync records and backup records.
void ensureOfflineComplianceSchema(SqlRunner& db);
void ensureBackupComplianceSchema(SqlRunner& db);

}  // namespace qpos::schema
