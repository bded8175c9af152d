// Schema steps of the sales tables: invoice series and number logs, voids and
// refunds, the open-bill columns of sales and the late line snapshots.

#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

// Widens an existing transactions table through addColumns, which checks each column first, so a
// second run changes nothing. The table itself has to exist by then, as this step doesn't create
// it.
void ensureInvoicePreparationSchema(SqlRunner& db) {
    // SQLite refuses to add a NOT NULL column to an existing table without a non-null default, so
    // the two required columns carry 'normal', which every sale already stored then reads. The
    // other three stay null on those sales, so readers have to expect null there.
    addColumns(db, "transactions",
               {{"invoice_type", "TEXT NOT NULL DEFAULT 'normal'"},
                {"branch_id", "TEXT"},
                {"terminal_id", "TEXT"},
                {"invoice_status", "TEXT NOT NULL DEFAULT 'normal'"},
                {"updated_at", "TEXT"}});
}

// Creates the three tables first, then the indexes over them, and seeds a default series last. The
// seeding is guarded by an early return once any series is active, so a new table or index has to
// go above that return, or most files would never get it.
void ensureInvoiceSeriesSchema(SqlRunner& db) {
    // The defaults describe a series that has issued nothing yet: current_number 0 lies one below
    // starting_number 1.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS invoice_series ("
                       "id TEXT PRIMARY KEY, "
                       "branch_id TEXT NOT NULL, "
                       "terminal_id TEXT NOT NULL, "
                       "prefix TEXT NOT NULL DEFAULT 'SI', "
                       "starting_number INTEGER NOT NULL DEFAULT 1, "
                       "current_number INTEGER NOT NULL DEFAULT 0, "
                       "number_padding INTEGER NOT NULL DEFAULT 7, "
                       "reset_policy TEXT NOT NULL DEFAULT 'never', "
                       "status TEXT NOT NULL DEFAULT 'active', "
                       "created_by TEXT, "
                       "updated_by TEXT, "
                       "created_at TEXT NOT NULL, "
                       "updated_at TEXT NOT NULL)"));
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS invoice_series_logs ("
                       "id TEXT PRIMARY KEY, "
                       "series_id TEXT NOT NULL, "
                       "log_date TEXT NOT NULL, "
                       "user_id TEXT, "
                       "user_name TEXT, "
                       "action TEXT NOT NULL, "
                       "old_value TEXT NOT NULL DEFAULT '', "
                       "new_value TEXT NOT NULL DEFAULT '', "
                       "reason TEXT NOT NULL DEFAULT '')"));
    // The UNIQUE invoice_number spans all series and terminals, so a number has at most one row
    // here. Moving it from 'reserved' to 'used' therefore means updating that row, as a second
    // insert would be rejected. transaction_id may be null, which lets a number be logged before a
    // sale is tied to it.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS invoice_number_logs ("
                       "id TEXT PRIMARY KEY, "
                       "invoice_number TEXT NOT NULL UNIQUE, "
                       "series_id TEXT NOT NULL, "
                       "transaction_id TEXT, "
                       "log_date TEXT NOT NULL, "
                       "terminal_id TEXT NOT NULL DEFAULT '', "
                       "user_id TEXT, "
                       "user_name TEXT, "
                       "reason TEXT NOT NULL DEFAULT '', "
                       "status TEXT NOT NULL)"));
    // The WHERE clause limits uniqueness to active rows: a branch and terminal pair can keep any
    // number of inactive series but only one active one. To switch series, the old one has to
    // leave 'active' before the new one enters it.
    db.exec(
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_invoice_series_active_terminal "
                       "ON invoice_series(branch_id, terminal_id) WHERE status = 'active'"));
    // The start-up repair looks for reserved numbers (normally a handful).
    db.exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_invoice_number_logs_reserved "
                       "ON invoice_number_logs(invoice_number) WHERE status = 'reserved'"));
    // The settings' number report of a terminal: counts per status and the
    // first and last number of each, in log order.
    db.exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_invoice_number_logs_terminal_status "
                       "ON invoice_number_logs(terminal_id, status, log_date)"));
    // The compliance center's latest numbers, newest first, and its count of
    // skipped numbers per series, read off the running numbers in order.
    db.exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_invoice_number_logs_log_date ON invoice_number_logs(log_date)"));
    // For "SI-MAIN-001-0000012", stripping the trailing digits leaves 12 characters, so the text
    // from the 13th, "0000012", is indexed as 12. "SI12" is left out because no "-" precedes its
    // digits. Queries have to repeat the COALESCE too, although series_id is NOT NULL. IF NOT
    // EXISTS goes by name alone: after a change to either constant, a file that already has this
    // index keeps the old expressions until it is dropped.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_invoice_number_logs_running ON invoice_number_logs("
                           "COALESCE(series_id, ''), %1) WHERE status = 'used' AND %2")
                .arg(QLatin1String(kRunningNumberSql), QLatin1String(kHasRunningNumberSql)));

    // A terminal must always be able to number a sale offline: when no series
    // is active, seed the default one. A row already holding the id (an old,
    // deactivated default series) is left as it is.
    if (db.scalar(QStringLiteral("SELECT 1 FROM invoice_series WHERE status = 'active' LIMIT 1")).isValid()) return;
    // Taken once, so the series and its log entry carry the same time.
    const QString now = schemaTimestamp();
    // The conflict clause covers the id only; any other broken constraint still fails. The
    // one-active-series index can't be hit here, since the check above found no active row.
    db.exec(QStringLiteral("INSERT INTO invoice_series (id, branch_id, terminal_id, prefix, starting_number, "
                           "current_number, number_padding, reset_policy, status, created_by, updated_by, "
                           "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT(id) DO NOTHING"),
            {QStringLiteral("default-series"), QStringLiteral("MAIN"), QStringLiteral("001"), QStringLiteral("SI"), 1,
             0, 7, QStringLiteral("never"), QStringLiteral("active"), QStringLiteral("system"),
             QStringLiteral("system"), now, now});
    // The fixed id keeps this entry single however often the step runs. Its new_value shows the
    // first number of the seeded series: prefix, branch, terminal, then 1 padded to seven digits.
    db.exec(QStringLiteral("INSERT INTO invoice_series_logs (id, series_id, log_date, user_id, user_name, "
                           "action, old_value, new_value, reason) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT(id) DO NOTHING"),
            {QStringLiteral("default-series-created"), QStringLiteral("default-series"), now, QStringLiteral("system"),
             QStringLiteral("System"), QStringLiteral("created"), QStringLiteral(""),
             QStringLiteral("SI-MAIN-001-0000001"), QStringLiteral("Default invoice series for offline readiness.")});
}

void ensureCorrectionSchema(SqlRunner& db) {
    // Both switches default to 1, so settings rows that predate them restore stock on voids and
    // refunds.
    addColumns(db, "settings",
               {{"restore_stock_on_void", "INTEGER NOT NULL DEFAULT 1"},
                {"restore_stock_on_refund", "INTEGER NOT NULL DEFAULT 1"}});
    // The key pairs type with year, so each type of correction has its own counter per year, and a
    // row for a new year starts from 0 unless told otherwise.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS correction_sequences ("
                       "type TEXT NOT NULL, "
                       "year INTEGER NOT NULL, "
                       "current_number INTEGER NOT NULL DEFAULT 0, "
                       "PRIMARY KEY(type, year))"));
    // The UNIQUE sale_id allows one void per sale; a second insert for the same sale fails. The
    // reason and approved_by have no default, so the writer must supply them.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS void_transactions ("
                       "id TEXT PRIMARY KEY, "
                       "void_reference TEXT NOT NULL UNIQUE, "
                       "sale_id TEXT NOT NULL UNIQUE, "
                       "invoice_number TEXT NOT NULL, "
                       "reason TEXT NOT NULL, "
                       "approved_by TEXT NOT NULL, "
                       "approved_by_id TEXT NOT NULL DEFAULT '', "
                       "cashier_id TEXT NOT NULL DEFAULT '', "
                       "cashier_name TEXT NOT NULL DEFAULT '', "
                       "terminal_id TEXT NOT NULL DEFAULT '', "
                       "voided_at TEXT NOT NULL, "
                       "restore_stock INTEGER NOT NULL DEFAULT 1, "
                       "reprint_count INTEGER NOT NULL DEFAULT 0, "
                       "last_reprinted_by TEXT NOT NULL DEFAULT '', "
                       "last_reprinted_at TEXT NOT NULL DEFAULT '')"));
    // Unlike in void_transactions, sale_id isn't unique here, so a sale can have several refunds,
    // each under its own reference. restore_stock also defaults to 0 instead of 1, so a writer
    // that returns stock has to set it explicitly.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS refund_transactions ("
                       "id TEXT PRIMARY KEY, "
                       "refund_reference TEXT NOT NULL UNIQUE, "
                       "sale_id TEXT NOT NULL, "
                       "invoice_number TEXT NOT NULL, "
                       "refund_amount REAL NOT NULL DEFAULT 0, "
                       "refund_method TEXT NOT NULL DEFAULT '', "
                       "reason TEXT NOT NULL, "
                       "approved_by TEXT NOT NULL, "
                       "approved_by_id TEXT NOT NULL DEFAULT '', "
                       "cashier_id TEXT NOT NULL DEFAULT '', "
                       "cashier_name TEXT NOT NULL DEFAULT '', "
                       "terminal_id TEXT NOT NULL DEFAULT '', "
                       "refunded_at TEXT NOT NULL, "
                       "restore_stock INTEGER NOT NULL DEFAULT 0, "
                       "reprint_count INTEGER NOT NULL DEFAULT 0, "
                       "last_reprinted_by TEXT NOT NULL DEFAULT '', "
                       "last_reprinted_at TEXT NOT NULL DEFAULT '')"));
    // No foreign key ties correction_id or sale_id to another table, so SQLite doesn't check that
    // the rows they name exist.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS correction_audit_logs ("
                       "id TEXT PRIMARY KEY, "
                       "correction_type TEXT NOT NULL, "
                       "correction_id TEXT NOT NULL, "
                       "reference_number TEXT NOT NULL, "
                       "sale_id TEXT NOT NULL, "
                       "invoice_number TEXT NOT NULL, "
                       "action TEXT NOT NULL, "
                       "user_id TEXT NOT NULL DEFAULT '', "
                       "user_name TEXT NOT NULL DEFAULT '', "
                       "details TEXT NOT NULL DEFAULT '', "
                       "created_at TEXT NOT NULL)"));
    // voided_at is text, so this order is chronological only while all times are written in one
    // sortable format. The same holds for refunded_at below.
    db.exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_void_transactions_voided_at "
                       "ON void_transactions(voided_at DESC)"));
    db.exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_refund_transactions_refunded_at "
                       "ON refund_transactions(refunded_at DESC)"));
}

// Has to run before backfillLegacyOpenBills, which reads and fills three of these columns.
void ensureOpenBillSchema(SqlRunner& db) {
    // Existing sales get empty text instead of null. The back-fill relies on that: its trim(...) =
    // '' tests would not match a null, and such rows would be skipped.
    const char* const emptyText = "TEXT NOT NULL DEFAULT ''";
    addColumns(db, "transactions",
               {{"hold_bill_uuid", emptyText},
                {"bill_status", emptyText},
                {"bill_locked_by", emptyText},
                {"bill_locked_at", emptyText},
                {"inventory_deducted_at", emptyText},
                {"paid_from_bill_at", emptyText}});

    // Sales without a bill id all hold '', so the WHERE clause leaves them out; without it, the
    // second such sale would break the uniqueness.
    db.exec(
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_transactions_hold_bill_uuid "
                       "ON transactions(hold_bill_uuid) WHERE hold_bill_uuid <> ''"));
    // Serves queries that compare status directly, then bill_status, with created_at giving the
    // order. A query that wraps status in lower(trim(...)), as the back-fill does, can't search by
    // it.
    db.exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_transactions_open_bill_status "
                       "ON transactions(status, bill_status, created_at)"));
}

// Each update tests the sale's status and whether its own target column is still empty, so a
// partly filled sale keeps what it has and a repeated run overwrites nothing. The last one stores
// the marker 'legacy_open_bill' in inventory_deducted_at, so code reading that column can't assume
// it always holds a time.
void backfillLegacyOpenBills(SqlRunner& db) {
    // Sales left unpaid by releases without open bills become held open bills,
    // each under its own id.
    db.exec(
        QStringLiteral("UPDATE transactions SET hold_bill_uuid = id "
                       "WHERE lower(trim(status)) = 'unpaid' AND trim(hold_bill_uuid) = ''"));
    // Fills only an empty bill_status, so an unpaid sale that already has another state keeps it.
    db.exec(
        QStringLiteral("UPDATE transactions SET bill_status = 'held' "
                       "WHERE lower(trim(status)) = 'unpaid' AND trim(bill_status) = ''"));
    // Their stock was already deducted when some stock movement names the
    // invoice in its note. The invoice number is matched as plain text
    // (ASCII case ignored), never as a pattern: "%" or "_" inside it are
    // ordinary characters, and an empty number matches nothing.
    db.exec(
        QStringLiteral("UPDATE transactions SET inventory_deducted_at = 'legacy_open_bill' "
                       "WHERE lower(trim(status)) = 'unpaid' AND trim(inventory_deducted_at) = '' "
                       "AND trim(invoice_number) <> '' "
                       "AND EXISTS (SELECT 1 FROM stock_movements m "
                       "WHERE instr(lower(m.note), lower(transactions.invoice_number)) > 0)"));
}

// The column is nullable and has no default, which keeps an unknown cost distinct from a real cost
// of 0. Sums and comparisons over it have to allow for null.
void ensureTransactionItemCostSnapshot(SqlRunner& db) {
    // Lines written before this column existed keep no cost snapshot (null).
    addColumns(db, "transaction_items", {{"unit_cost_snapshot", "REAL"}});
}

// Here lines that predate the columns get empty text, not null as with the cost snapshot, so a
// missing category is tested with = '' and not IS NULL.
void ensureTransactionItemCategorySnapshot(SqlRunner& db) {
    addColumns(db, "transaction_items",
               {{"category_id", "TEXT NOT NULL DEFAULT ''"}, {"category_name", "TEXT NOT NULL DEFAULT ''"}});
}

}  // namespace qpos::schema
