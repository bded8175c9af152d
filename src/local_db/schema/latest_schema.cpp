// The latest-schema pass: every ensure step and the direct column additions in
// one fixed order. Each action only adds what is missing, so the pass can run
// any number of times; a second run finds everything present.
#include <initializer_list>

#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

namespace {

// SQLite accepts a NOT NULL column on an existing table only with a default that is not NULL,
// which is why these definitions carry one. Rows already stored then read as '' and readers need
// no NULL check.
const char* const kEmptyText = "TEXT NOT NULL DEFAULT ''";
const char* const kFlagOff = "INTEGER NOT NULL DEFAULT 0";
// Choosing between this and kFlagOff also decides what existing rows get when the column arrives:
// label_show_price starts at 1 for a store already in use, enable_pay_later at 0.
const char* const kFlagOn = "INTEGER NOT NULL DEFAULT 1";
const char* const kZero = "REAL NOT NULL DEFAULT 0";

}  // namespace

// The order matters: SQLite appends each added column at the end of its table, so moving a call
// can change the column order of new files, and the indexes and triggers at the end rely on tables
// and columns set up before them. New columns belong above whatever reads them.
void ensureLatestSchema(SqlRunner& db) {
    requireOpen(db);
    ensureBackendModeSchema(db);
    ensureElectronicsProductSchema(db);
    addColumns(db, "products", {{"variant_stocks", kEmptyText}});
    ensureComboSchema(db);
    addColumns(db, "products",
               {{"variant_groups", kEmptyText},
                {"variant_selection_modes", kEmptyText},
                {"variant_required_groups", kEmptyText},
                {"variant_images", kEmptyText},
                {"variant_component_product_ids", kEmptyText},
                {"variant_component_quantities", kEmptyText}});
    // Both are nullable and have no default, so lines sold before the columns existed read as
    // NULL, not ''.
    addColumns(db, "transaction_items", {{"variant_name", "TEXT"}, {"variant_details", "TEXT"}});
    ensureStockMovementSyncColumns(db);
    // Sales stored before this column existed all read as 'dine_in' from here on.
    addColumns(db, "transactions", {{"order_type", "TEXT NOT NULL DEFAULT 'dine_in'"}});
    ensureInvoicePreparationSchema(db);
    ensureCustomerInvoiceInfoSchema(db);
    ensureCustomerLedgerSchema(db);
    ensureOpenBillSchema(db);
    ensureTaxEngineSchema(db);
    ensurePaymentMethodSchema(db);
    addColumns(db, "settings",
               {{"printer_connection_type", "TEXT NOT NULL DEFAULT 'bluetooth'"},
                {"printer_name", kEmptyText},
                {"printer_mac_address", kEmptyText},
                {"printer_paper_size", "TEXT NOT NULL DEFAULT '58mm'"},
                {"receipt_template", "TEXT NOT NULL DEFAULT 'standard'"},
                {"receipt_store_details_font_size", "TEXT NOT NULL DEFAULT 'medium'"},
                {"receipt_logo_size", "TEXT NOT NULL DEFAULT 'medium'"},
                {"receipt_preview_after_payment", kFlagOn},
                {"auto_print_after_payment", kFlagOff}});
    ensureInvoiceSettingsSchema(db);
    // enable_kitchen_display and enable_order_display appear again among the module switches. The
    // first definition to run creates the column and the later one finds it present, so a changed
    // default must be changed here to have effect.
    addColumns(db, "settings",
               {{"printer_usb_vendor_id", kEmptyText},
                {"printer_usb_product_id", kEmptyText},
                {"printer_usb_device_name", kEmptyText},
                {"open_cash_drawer_after_print", kFlagOff},
                {"cash_drawer_open_timing", "TEXT NOT NULL DEFAULT 'after_print'"},
                {"enable_label_printing", kFlagOn},
                {"label_default_size", "TEXT NOT NULL DEFAULT '50x30'"},
                {"label_default_copies", "INTEGER NOT NULL DEFAULT 1"},
                {"label_default_paper_type", "TEXT NOT NULL DEFAULT 'thermal'"},
                {"label_show_price", kFlagOn},
                {"label_show_barcode_number", kFlagOn},
                {"label_show_barcode_image", kFlagOn},
                {"label_show_store_name", kFlagOff},
                {"label_auto_generate_barcode", kFlagOn},
                {"enable_kitchen_display", kFlagOff},
                {"enable_order_display", kFlagOff}});
    // The module switches.
    addColumns(db, "settings",
               {{"enable_restaurant_features", kFlagOff},
                {"enable_coffee_shop", kFlagOff},
                {"enable_wholesale", kFlagOff},
                {"enable_laundry_shop", kFlagOff},
                {"enable_electronics_appliances", kFlagOff},
                {"enable_pay_later", kFlagOff},
                {"enable_kitchen_display", kFlagOff},
                {"enable_order_display", kFlagOff}});
    addColumns(db, "settings",
               {{"kds_connection_mode", "TEXT NOT NULL DEFAULT 'backend'"},
                {"kds_local_host_enabled", kFlagOff},
                {"kds_host_ip", kEmptyText},
                {"kds_port", "INTEGER NOT NULL DEFAULT 8456"},
                {"kds_ready_auto_complete_seconds", "INTEGER NOT NULL DEFAULT 10"},
                {"kitchen_output_mode", "TEXT NOT NULL DEFAULT 'kitchen_device'"}});
    addColumns(db, "products", {{"track_variant_quantity", kFlagOn}});
    addColumns(db, "users", {{"pin", "TEXT"}});
    ensureUserMetadataColumns(db);
    // The wholesale, electronics and pay-later switches are already in the module list above,
    // which decides their defaults.
    addColumns(db, "settings",
               {{"enable_backend_sync", kFlagOff},
                {"rider_partners", kEmptyText},
                {"payment_methods", "TEXT NOT NULL DEFAULT '[]'"},
                {"enable_wholesale", kFlagOff},
                {"enable_electronics_appliances", kFlagOff},
                {"enable_keyboard_shortcuts", kFlagOff},
                {"enable_pay_later", kFlagOff},
                {"enable_idle_auto_logout", kFlagOff}});
    ensureInventoryAlertSchema(db);
    ensureDeviceReliabilitySchema(db);
    ensureOrderDisplayPromotionColumns(db);
    ensureCashierShiftSchema(db);
    ensureProductMarkupSchema(db);
    ensureLaundrySchema(db);
    ensureInvoiceSeriesSchema(db);
    ensureBirProfileSchema(db);
    ensureXReadingSchema(db);
    ensureZReadingSchema(db);
    ensureCorrectionSchema(db);
    ensureComplianceConfigurationSchema(db);
    ensureAuditTrailSchema(db);
    ensureRolePermissionSchema(db);
    ensureSignInGuardSchema(db);
    ensureCashDrawerSchema(db);
    ensureBranchTerminalSchema(db);
    ensureProductBranchSchema(db);
    ensureModuleBranchInventorySchema(db);
    ensureStockTransferSchema(db);
    ensureReprintControlSchema(db);
    ensureOfflineComplianceSchema(db);
    ensureBackupComplianceSchema(db);
    ensureEInvoiceSchema(db);
    ensureInspectionSchema(db);
    ensureOpenBillSchema(db);
    ensurePurchaseOrderSchema(db);
    ensureReceivingSchema(db);
    ensureSupplierLedgerSchema(db);
    ensureExpirySchema(db);
    ensureQueueingKioskSchema(db);
    ensureComplianceReportIndexes(db);
    ensureProductCodeIndexes(db);
    addColumns(db, "products", {{"wholesale_price", kZero}, {"wholesale_min_qty", kZero}});
    // kitchen_status must exist before idx_transactions_kitchen_open is created, as its condition
    // names it. NOT NULL matters too: NULL <> 'completed' is not true in SQL, so a sale with a
    // NULL status would drop out of that index. The sync index further down tests IS NULL for the
    // same reason.
    addColumns(db, "transactions",
               {{"delivery_partner", "TEXT"},
                {"rider_name", "TEXT"},
                {"delivery_fee", kZero},
                {"partner_markup_percent", kZero},
                {"partner_markup_amount", kZero},
                {"kitchen_status", "TEXT NOT NULL DEFAULT 'new'"},
                {"kitchen_sent_at", "TEXT"},
                {"kitchen_completed_at", "TEXT"}});
    ensureCoffeeShopSchema(db);
    ensureCoffeeShopInventorySchema(db);
    ensureTransactionItemCostSnapshot(db);
    ensureTransactionItemCategorySnapshot(db);
    ensureSalesSyncSettingsSchema(db);
    ensureBackendModeSchema(db);
    requireOpen(db);
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS coffee_usage_logs %1").arg(QLatin1String(kCoffeeUsageLogsColumns)));
    // A sale's payment and its refunds are read by the sale's id (receipts,
    // the kitchen display, the refunded-so-far amount of the summaries).
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_payments_transaction ON payments(transaction_id)"));
    // Not unique, since one sale can have several refunds.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_refund_transactions_sale ON refund_transactions(sale_id)"));
    ensureCustomerActivitySchema(db);
    ensureElectronicsSerialSchema(db);
    ensureQueueTicketDailyNumbers(db);
    ensureLaundryRecipeUsageColumns(db);
    ensureElectronicsSchema(db);
    // The kitchen displays and the local host's kitchen feed ask for the
    // sales still in the kitchen every few seconds.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_transactions_kitchen_open ON transactions(created_at) "
                           "WHERE status IN ('completed', 'unpaid') AND kitchen_status <> 'completed'"));
    // The sales push asks every cycle for the sales not yet synced, oldest
    // first: a backlog of a few sales in a year's table.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_transactions_sync_pending ON transactions(created_at) "
                           "WHERE sync_status IS NULL OR sync_status <> 'synced'"));
    ensureShiftTotalsEpochSchema(db);
    // Runs after the table steps because a trigger needs its table to exist, and because dropping
    // a table to rebuild it drops its triggers too; coming last, this step puts back any that are
    // missing. On a file without dashboard_stale_days it also marks each day that has sales: three
    // sales over two days give two marks.
    ensureDashboardDaySalesSchema(db);
    // Needs invoice_number_logs in place. The first run counts the used numbers already logged,
    // and triggers keep the count afterwards: two used rows with the same series and number give
    // uses 2, deleting one leaves 1, and deleting the other removes the row.
    ensureInvoiceRunningNumbersSchema(db);
}

}  // namespace qpos::schema
