// Schema steps of tax, payment methods, invoice settings and customer records.
#include <initializer_list>
#include <utility>

#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

// Spreads the invoice details of a customer over three tables: the sale, the customer record and
// the switches in settings. Each column is NOT NULL with a default because SQLite refuses to add a
// NOT NULL column without one; rows already present then read as that default.
void ensureCustomerInvoiceInfoSchema(SqlRunner& db) {
    // The sale holds these as text of its own, so a later edit of the customers row does not by
    // itself change them.
    addColumns(db, "transactions",
               {{"customer_tin", "TEXT NOT NULL DEFAULT ''"},
                {"customer_address", "TEXT NOT NULL DEFAULT ''"},
                {"customer_contact", "TEXT NOT NULL DEFAULT ''"},
                {"customer_business_name", "TEXT NOT NULL DEFAULT ''"},
                {"customer_email", "TEXT NOT NULL DEFAULT ''"}});
    // The names differ between the tables: tin here pairs with customer_tin in transactions.
    addColumns(db, "customers",
               {{"tin", "TEXT NOT NULL DEFAULT ''"},
                {"business_name", "TEXT NOT NULL DEFAULT ''"},
                {"email", "TEXT NOT NULL DEFAULT ''"}});
    // A store that gets these columns starts with the checkout option on and nothing demanded: the
    // three require flags and the save flag are 0.
    addColumns(db, "settings",
               {{"customer_invoice_checkout_enabled", "INTEGER NOT NULL DEFAULT 1"},
                {"customer_invoice_require_name", "INTEGER NOT NULL DEFAULT 0"},
                {"customer_invoice_require_tin", "INTEGER NOT NULL DEFAULT 0"},
                {"customer_invoice_require_address", "INTEGER NOT NULL DEFAULT 0"},
                {"customer_invoice_save_to_list", "INTEGER NOT NULL DEFAULT 0"}});
}

// The credit columns have to exist before the UPDATE reads them, and the ledger table before its
// indexes. Running it again is harmless to data: columns and tables are kept, and the UPDATE skips
// rows that already hold a non-zero available credit.
void ensureCustomerLedgerSchema(SqlRunner& db) {
    // Rows that gain these columns start with limit 0 and available credit 0, which the UPDATE
    // below leaves alone. With limit 500, balance 120 and available credit 0 it writes 380. With
    // balance 600 the difference is -100, so the row is not selected and stays at 0.
    addColumns(db, "customers",
               {{"credit_enabled", "INTEGER NOT NULL DEFAULT 1"},
                {"credit_limit", "REAL NOT NULL DEFAULT 0"},
                {"current_balance", "REAL NOT NULL DEFAULT 0"},
                {"available_credit", "REAL NOT NULL DEFAULT 0"},
                {"credit_status", "TEXT NOT NULL DEFAULT 'active'"},
                {"default_due_days", "INTEGER NOT NULL DEFAULT 30"}});

    // Customers whose available credit was never computed (null or 0) get the
    // unused part of their limit, never below 0; without a limit they have none.
    // Only rows whose value actually changes are written.
    db.exec(
        QStringLiteral("UPDATE customers SET available_credit = CASE WHEN credit_limit > 0 "
                       "THEN max(credit_limit - coalesce(current_balance, 0), 0) ELSE 0 END "
                       "WHERE available_credit IS NULL OR (available_credit = 0 AND credit_limit > 0 "
                       "AND credit_limit - coalesce(current_balance, 0) > 0)"));

    // Sales made before these columns read as owing 0, with an empty string, not null, for the
    // date and both statuses. Code that compares due_date must allow for ''.
    addColumns(db, "transactions",
               {{"due_date", "TEXT NOT NULL DEFAULT ''"},
                {"balance_status", "TEXT NOT NULL DEFAULT ''"},
                {"payment_status", "TEXT NOT NULL DEFAULT ''"},
                {"amount_due", "REAL NOT NULL DEFAULT 0"}});

    // No foreign key ties an entry to its customer or sale, so SQLite does not stop the deletion
    // of either. The sale_id may be null for an entry that belongs to no sale. An insert must
    // supply id, customer_id, entry_type and created_at; the rest has defaults.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS customer_ledger_entries ("
                       "id TEXT PRIMARY KEY, "
                       "customer_id TEXT NOT NULL, "
                       "sale_id TEXT, "
                       "invoice_number TEXT NOT NULL DEFAULT '', "
                       "entry_type TEXT NOT NULL, "
                       "amount REAL NOT NULL DEFAULT 0, "
                       "balance_after REAL NOT NULL DEFAULT 0, "
                       "due_date TEXT NOT NULL DEFAULT '', "
                       "payment_method TEXT NOT NULL DEFAULT '', "
                       "reference_number TEXT NOT NULL DEFAULT '', "
                       "notes TEXT NOT NULL DEFAULT '', "
                       "created_by TEXT NOT NULL DEFAULT '', "
                       "created_at TEXT NOT NULL)"));
    // With created_at second, the entries of one customer come out of the index already in time
    // order.
    db.exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_customer_ledger_customer "
                       "ON customer_ledger_entries(customer_id, created_at)"));
    // Finds entries by due date across customers, which the index above cannot do because it
    // starts with customer_id.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_customer_ledger_due ON customer_ledger_entries(due_date)"));
    // Lets a sale be charged to the ledger once: a second 'debit' with the same sale_id is
    // rejected, while other entry types may repeat for that sale. Debits without a sale are not
    // limited. Creating the index fails if the table already holds two debits for one sale.
    db.exec(
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_customer_ledger_sale_debit "
                       "ON customer_ledger_entries(sale_id, entry_type) "
                       "WHERE sale_id IS NOT NULL AND entry_type = 'debit'"));
}

// Needs amount_due and due_date from ensureCustomerLedgerSchema and payment_type from
// ensurePaymentMethodSchema, since an index cannot name a missing column. IF NOT EXISTS compares
// only the index name, so a changed column list here does not reach a database that already has
// the index.
void ensureCustomerActivitySchema(SqlRunner& db) {
    // The customer directory sums every customer's sales and laundry orders
    // in one pass each: these indexes hold every column it reads, in
    // customer order, so a pass reads the index alone and groups without
    // sorting. Rows of no customer (walk-in sales) stay out of them. The
    // invoice-number search of the directory scans the sales one too.
    db.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_transactions_customer_activity ON transactions(customer_id, customer_name, "
        "status, created_at, grand_total, amount_due, due_date, payment_method, payment_type, invoice_number) "
        "WHERE COALESCE(customer_id, '') <> '' OR COALESCE(customer_name, '') <> ''"));
    // A row with a null customer_id but a customer_name is still indexed; only rows where both are
    // null or empty are left out. SQLite uses a partial index only when the query's own WHERE
    // implies this condition, so the two must be kept in step.
    db.exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_laundry_orders_customer_activity ON laundry_orders(customer_id, "
                       "customer_name, status, balance, pickup_at, created_at) "
                       "WHERE COALESCE(customer_id, '') <> '' OR COALESCE(customer_name, '') <> ''"));
}

// Adds the tax settings and the two tables that hold the tax result of a sale and the log of tax
// changes.
void ensureTaxEngineSchema(SqlRunner& db) {
    // Products already in the file become 'vatable', whatever the tax mode of the store.
    addColumns(db, "products", {{"tax_type", "TEXT NOT NULL DEFAULT 'vatable'"}});
    // Stores start in 'non_vat' mode although their products are marked 'vatable', so the two
    // values have to be read together.
    addColumns(
        db, "settings",
        {{"tax_mode", "TEXT NOT NULL DEFAULT 'non_vat'"}, {"tax_pricing_mode", "TEXT NOT NULL DEFAULT 'inclusive'"}});

    // UNIQUE on transaction_id allows one breakdown for a transaction; storing a recalculated one
    // means updating or replacing that row, not inserting another.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS tax_breakdowns ("
                       "id TEXT PRIMARY KEY, "
                       "transaction_id TEXT NOT NULL UNIQUE, "
                       "sale_id TEXT, "
                       "gross_sales REAL NOT NULL DEFAULT 0, "
                       "vatable_sales REAL NOT NULL DEFAULT 0, "
                       "vat_amount REAL NOT NULL DEFAULT 0, "
                       "vat_exempt_sales REAL NOT NULL DEFAULT 0, "
                       "zero_rated_sales REAL NOT NULL DEFAULT 0, "
                       "non_vat_sales REAL NOT NULL DEFAULT 0, "
                       "discount_total REAL NOT NULL DEFAULT 0, "
                       "regular_discount REAL NOT NULL DEFAULT 0, "
                       "senior_discount REAL NOT NULL DEFAULT 0, "
                       "pwd_discount REAL NOT NULL DEFAULT 0, "
                       "promo_discount REAL NOT NULL DEFAULT 0, "
                       "manual_discount REAL NOT NULL DEFAULT 0, "
                       "net_due REAL NOT NULL DEFAULT 0, "
                       "net_amount_due REAL NOT NULL DEFAULT 0, "
                       "created_at TEXT NOT NULL, "
                       "updated_at TEXT NOT NULL)"));
    // Tables made before these columns existed.
    addColumns(db, "tax_breakdowns",
               {{"sale_id", "TEXT"},
                {"regular_discount", "REAL NOT NULL DEFAULT 0"},
                {"senior_discount", "REAL NOT NULL DEFAULT 0"},
                {"pwd_discount", "REAL NOT NULL DEFAULT 0"},
                {"promo_discount", "REAL NOT NULL DEFAULT 0"},
                {"manual_discount", "REAL NOT NULL DEFAULT 0"},
                {"net_amount_due", "REAL NOT NULL DEFAULT 0"}});

    db.exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_tax_breakdowns_transaction ON tax_breakdowns(transaction_id)"));
    // The transaction and user columns may be null, so an entry can stand without a sale or a
    // known user. Only id, action and created_at must be supplied.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS tax_audit_logs ("
                       "id TEXT PRIMARY KEY, "
                       "transaction_id TEXT, "
                       "user_id TEXT, "
                       "user_name TEXT, "
                       "action TEXT NOT NULL, "
                       "old_value TEXT NOT NULL DEFAULT '', "
                       "new_value TEXT NOT NULL DEFAULT '', "
                       "reason TEXT NOT NULL DEFAULT '', "
                       "created_at TEXT NOT NULL)"));
}

// Stores the id, name and type of the method on both the sale and the payment, so either row can
// be read without looking the method up.
void ensurePaymentMethodSchema(SqlRunner& db) {
    addColumns(db, "transactions",
               {{"payment_method_id", "TEXT NOT NULL DEFAULT ''"},
                {"payment_method_name", "TEXT NOT NULL DEFAULT ''"},
                {"payment_type", "TEXT NOT NULL DEFAULT ''"},
                {"payment_reference", "TEXT NOT NULL DEFAULT ''"}});
    // The reference is called reference_number here but payment_reference in transactions. Older
    // payments get '' in paid_at, so it cannot be parsed as a time without a check.
    addColumns(db, "payments",
               {{"payment_method_id", "TEXT NOT NULL DEFAULT ''"},
                {"payment_method_name", "TEXT NOT NULL DEFAULT ''"},
                {"payment_type", "TEXT NOT NULL DEFAULT ''"},
                {"reference_number", "TEXT NOT NULL DEFAULT ''"},
                {"paid_at", "TEXT NOT NULL DEFAULT ''"},
                {"cashier_id", "TEXT NOT NULL DEFAULT ''"}});
    // Code and name are stored as text with no link to a method, so an entry stays readable after
    // the method is gone.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS payment_method_audit_logs ("
                       "id TEXT PRIMARY KEY, "
                       "action TEXT NOT NULL, "
                       "method_code TEXT NOT NULL DEFAULT '', "
                       "method_name TEXT NOT NULL DEFAULT '', "
                       "details TEXT NOT NULL DEFAULT '', "
                       "created_at TEXT NOT NULL)"));
}

// The seeded settings row in seed_data.cpp does not set these columns, so a new store takes the
// defaults written here. Changing one has no effect on databases that already have the column.
void ensureInvoiceSettingsSchema(SqlRunner& db) {
    addColumns(db, "settings",
               {{"invoice_title", "TEXT NOT NULL DEFAULT 'SALES INVOICE'"},
                {"invoice_default_footer", "TEXT NOT NULL DEFAULT 'BIR Compliance Preparation'"},
                {"invoice_show_customer_info", "INTEGER NOT NULL DEFAULT 1"},
                {"invoice_print_preview_enabled", "INTEGER NOT NULL DEFAULT 1"}});
}

}  // namespace qpos::schema
