// Cashier shifts, cash drawer, X and Z readings.
#include <QStringList>
#include <initializer_list>

#include "local_db/schema/module_tables.h"
#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

namespace {

// cash_in_records and cash_out_records share their columns.
constexpr const char* kCashRecordColumns =
    "id TEXT PRIMARY KEY, "
    "shift_id TEXT NOT NULL, "
    "cashier_user_id TEXT NOT NULL DEFAULT '', "
    "amount REAL NOT NULL DEFAULT 0, "
    "reason TEXT NOT NULL DEFAULT '', "
    "approved_by_id TEXT NOT NULL DEFAULT '', "
    "approved_by_name TEXT NOT NULL DEFAULT '', "
    "created_at TEXT NOT NULL";

// The audit logs of X and Z readings differ only in their reading columns.
QString readingAuditLogSql(const char* table, const char* prefix) {
    // Table and column names cannot be bound as SQL parameters, so they are spliced into the text.
    // With "x_reading_audit_logs" and "x_reading", the second and third columns become
    // x_reading_id and x_reading_number. Passing both values in one arg call fills every marker in
    // a single pass, so inserted text is not scanned for markers again.
    return QStringLiteral(
               "CREATE TABLE IF NOT EXISTS %1 ("
               "id TEXT PRIMARY KEY, "
               "%2_id TEXT NOT NULL, "
               "%2_number TEXT NOT NULL, "
               "action TEXT NOT NULL, "
               "user_id TEXT NOT NULL DEFAULT '', "
               "user_name TEXT NOT NULL DEFAULT '', "
               "details TEXT NOT NULL DEFAULT '', "
               "created_at TEXT NOT NULL)")
        .arg(QLatin1String(table), QLatin1String(prefix));
}

// The year is the primary key, so a table holds at most one counter row per year, and the next
// number has to be taken by updating that row rather than inserting another. X and Z readings each
// get their own table, so their numbering does not mix.
QString readingSequenceSql(const char* table) {
    return QStringLiteral(
               "CREATE TABLE IF NOT EXISTS %1 ("
               "year INTEGER PRIMARY KEY, "
               "current_number INTEGER NOT NULL DEFAULT 0)")
        .arg(QLatin1String(table));
}

}  // namespace

// Expects cashier_shifts to exist already, because the first step alters that table.
// ensureCashierShiftSchema creates it and then calls this as its last step.
void ensureShiftCashRecordSchema(SqlRunner& db) {
    // SQLite refuses to add a NOT NULL column without a non-null default, so the two totals bring
    // a 0 for the rows already stored. expected_hours has no default and stays NULL there, which
    // keeps "not set" apart from zero hours.
    addColumns(db, "cashier_shifts",
               {{"expected_hours", "REAL"},
                {"cash_in_total", "REAL NOT NULL DEFAULT 0"},
                {"cash_out_total", "REAL NOT NULL DEFAULT 0"}});

    db.exec(createTableIfMissingSql(kCashierShiftCashMovementsTable));
    // CREATE TABLE IF NOT EXISTS leaves a table that is already there untouched, so the approver
    // columns are checked for separately. Older movements get blank approvers.
    addColumns(db, "cashier_shift_cash_movements",
               {{"approved_by_id", "TEXT NOT NULL DEFAULT ''"}, {"approved_by_name", "TEXT NOT NULL DEFAULT ''"}});

    // Lets the movements of one shift be found without reading the whole table.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_cashier_shift_cash_movements_shift "
        "ON cashier_shift_cash_movements(shift_id)");

    // Both tables take their columns from kCashRecordColumns. An edit to that list reaches only
    // databases where these tables do not exist yet; an existing table needs an addColumns step as
    // well.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS cash_in_records (%1)").arg(QLatin1String(kCashRecordColumns)));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS cash_out_records (%1)").arg(QLatin1String(kCashRecordColumns)));
    // shift_id is UNIQUE, so a shift can have one closing report and a plain second insert for it
    // fails. The amounts and counts default to 0, but opened_at, closed_at and created_at have no
    // default and must be supplied.
    run(db,
        "CREATE TABLE IF NOT EXISTS shift_closing_reports ("
        "id TEXT PRIMARY KEY, "
        "shift_id TEXT NOT NULL UNIQUE, "
        "cashier_user_id TEXT NOT NULL DEFAULT '', "
        "cashier_name TEXT NOT NULL DEFAULT '', "
        "device_id TEXT NOT NULL DEFAULT '', "
        "device_name TEXT NOT NULL DEFAULT '', "
        "opened_at TEXT NOT NULL, "
        "closed_at TEXT NOT NULL, "
        "opening_cash REAL NOT NULL DEFAULT 0, "
        "cash_sales_total REAL NOT NULL DEFAULT 0, "
        "non_cash_sales_total REAL NOT NULL DEFAULT 0, "
        "cash_in_total REAL NOT NULL DEFAULT 0, "
        "cash_out_total REAL NOT NULL DEFAULT 0, "
        "expected_cash REAL NOT NULL DEFAULT 0, "
        "actual_cash REAL NOT NULL DEFAULT 0, "
        "short_over_amount REAL NOT NULL DEFAULT 0, "
        "transaction_count INTEGER NOT NULL DEFAULT 0, "
        "status TEXT NOT NULL DEFAULT 'closed', "
        "notes TEXT NOT NULL DEFAULT '', "
        "created_at TEXT NOT NULL)");
    // The drawer counts are not part of the CREATE TABLE above, so a fresh table gets them here
    // too. This step therefore has to stay after the create.
    addColumns(db, "shift_closing_reports",
               {{"drawer_open_count", "INTEGER NOT NULL DEFAULT 0"},
                {"manual_drawer_open_count", "INTEGER NOT NULL DEFAULT 0"},
                {"no_sale_drawer_open_count", "INTEGER NOT NULL DEFAULT 0"},
                {"sale_trigger_drawer_open_count", "INTEGER NOT NULL DEFAULT 0"}});
}

// Needs the transactions table to exist, since it adds columns and indexes to it without creating
// it. The columns come before the indexes that name them, and cashier_shifts is created before the
// cash record step alters it.
void ensureCashierShiftSchema(SqlRunner& db) {
    db.exec(createTableIfMissingSql(kCashierShiftsTable));
    addColumns(db, "cashier_shifts", {{"expected_hours", "REAL"}});
    // These columns are nullable without a default, so sales stored earlier hold NULL in them. The
    // partial indexes below rely on that: a default of '' would put every old sale into both
    // indexes.
    addColumns(db, "transactions", {{"shift_id", "TEXT"}, {"device_id", "TEXT"}, {"device_name", "TEXT"}});
    // The shift totals read a shift's own sales by shift_id, and the sales not
    // yet linked to a shift by cashier or by device within the shift's hours.
    // Partial: sales stored before shifts existed (or by other paths) carry no
    // link and no device, and need no entry.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_transactions_shift ON transactions(shift_id) "
        "WHERE shift_id IS NOT NULL");
    // device_id comes first because it is matched exactly, and created_at second because it is
    // matched as a range: one device's sales between 08:00 and 17:00 then lie next to each other
    // in the index. A query with device_id = ? can use this partial index, since an equal value is
    // never NULL.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_transactions_device ON transactions(device_id, created_at) "
        "WHERE device_id IS NOT NULL");
    ensureShiftCashRecordSchema(db);
}

namespace {

// The writes that can change what a shift's totals count: the sales and
// their status, link, cashier, device, time, total and methods; their
// payments and refunds; the cash movements; the shifts' status, hours,
// cashier, device and opening cash. The writes of the totals themselves do
// not count.
struct Watched {
    // Also becomes part of the trigger names, so each table may appear only once in kWatched.
    const char* table;
    const char* columns;  // the UPDATE columns that count; "" for all
};
// Each column list serves twice, as the UPDATE OF list and as the comparison of old and new
// values. The names must be separated by exactly a comma and one space, because that is what the
// list is split on. The tables and the named columns have to be in place before the triggers are
// used; shift_id and device_id of transactions come from ensureCashierShiftSchema.
constexpr Watched kWatched[] = {
    {"transactions",
     "id, status, shift_id, cashier_id, device_id, created_at, grand_total, payment_method, payment_method_name, "
     "payment_type"},
    {"payments", "id, transaction_id, method, payment_method_name, payment_type, amount"},
    {"refund_transactions", "id, sale_id, refund_amount, refund_method, refunded_at, terminal_id"},
    {"cashier_shift_cash_movements", ""},
    {"cashier_shifts", "id, status, opened_at, closed_at, cashier_user_id, device_id, opening_cash"},
};

// There is no WHERE because the epoch table is meant to hold the single row with id 1. Without
// that row the update would change nothing and the counter would stand still. SQLite runs triggers
// once per changed row, so inserting three payments in one statement raises n by 3. The increase
// belongs to the same transaction as the write and is undone with it on a rollback.
constexpr const char* kBump = "BEGIN UPDATE cashier_shift_totals_epoch SET n = n + 1; END";

// "shift_totals_<table>_<event> AFTER <EVENT> ON <table> BEGIN … END".
QString triggerAfter(const QString& table, const char* event) {
    // The text starts at the trigger name, so that one caller can put CREATE TRIGGER IF NOT EXISTS
    // before it and the other a plain CREATE TRIGGER. "INSERT" appears in lower case in the name
    // and as given in the event.
    return QStringLiteral("shift_totals_%1_%2 AFTER %3 ON %1 %4")
        .arg(table, QString::fromLatin1(event).toLower(), QString::fromLatin1(event), QLatin1String(kBump));
}

}  // namespace

// Sets up a change counter beside the kept totals. Triggers raise n on every watched write, and a
// kept row carries an epoch to compare with it: a shift kept at epoch 41 no longer matches once a
// new payment has moved n to 42. The watched tables must exist before this runs, since a trigger
// cannot be created on a missing table.
void ensureShiftTotalsEpochSchema(SqlRunner& db) {
    run(db,
        "CREATE TABLE IF NOT EXISTS cashier_shift_totals_epoch ("
        "id INTEGER PRIMARY KEY, n INTEGER NOT NULL DEFAULT 0)");
    // A later run must keep the current n. If it went back from 57 to 0, the counter would climb
    // through old values again, and totals kept at one of those epochs could look current although
    // the sales had changed.
    run(db, "INSERT INTO cashier_shift_totals_epoch (id, n) VALUES (1, 0) ON CONFLICT(id) DO NOTHING");
    // shift_id is the primary key, so a shift has at most one kept row, and counting it again has
    // to replace or update that row.
    run(db, "CREATE TABLE IF NOT EXISTS cashier_shift_kept_totals (shift_id TEXT PRIMARY KEY, epoch INTEGER NOT NULL)");
    // The end of the window the kept totals were counted to: a sale or refund
    // dated past it (or, the clock set back, before it) is counted by a read
    // at another time and not by these. Blank for totals kept before the
    // column: they count as out of date until the next count.
    addColumns(db, "cashier_shift_kept_totals", {{"counted_to", "TEXT NOT NULL DEFAULT ''"}});
    // Makes three triggers for each of the five tables, fifteen in all. IF NOT EXISTS goes by the
    // trigger name alone, so after a change to kWatched or kBump a database that already has the
    // trigger keeps its old text; the old trigger must be dropped for the new one to take effect.
    for (const Watched& w : kWatched) {
        const QString table = QString::fromLatin1(w.table);
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + triggerAfter(table, "INSERT"));
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + triggerAfter(table, "DELETE"));
        // Splitting an empty string would otherwise give a list with one empty name, and the
        // condition built from it would be invalid SQL. With empty parts skipped, an empty list
        // stays empty and both optional clauses below drop out.
        const QStringList columns = QString::fromLatin1(w.columns).split(QStringLiteral(", "), Qt::SkipEmptyParts);
        QStringList changed;
        // UPDATE OF fires when a column is named in SET, even if its value stays the same, so the
        // values are compared as well. IS NOT also works with NULL: linking a sale changes
        // shift_id from NULL to an id, which <> would answer with NULL, and the trigger would not
        // fire.
        for (const QString& c : columns) changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
        // For payments this gives "AFTER UPDATE OF id, transaction_id, … ON payments WHEN OLD.id
        // IS NOT NEW.id OR …". For cashier_shift_cash_movements it is just "AFTER UPDATE ON
        // cashier_shift_cash_movements", so any update counts. The optional clauses carry their
        // own leading space. Storing cash_in_total or cash_out_total on a shift does not fire its
        // trigger, or saving totals would itself make them out of date.
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS shift_totals_%1_update AFTER UPDATE%2 ON %1%3 %4")
                    .arg(table,
                         columns.isEmpty() ? QString() : QStringLiteral(" OF ") + columns.join(QStringLiteral(", ")),
                         changed.isEmpty() ? QString() : QStringLiteral(" WHEN ") + changed.join(QStringLiteral(" OR ")),
                         QLatin1String(kBump)));
    }
}

// Builds the same insert trigger as ensureShiftTotalsEpochSchema but without IF NOT EXISTS, so
// running it while that trigger is still there is an error. Sharing triggerAfter keeps the name
// and body of both equal.
QString shiftTotalsInsertTriggerSql(const QString& table) {
    return QStringLiteral("CREATE TRIGGER ") + triggerAfter(table, "INSERT");
}

// Creates the settings and log tables, then seeds one policy row with the id "default" and all
// four switches on. The seed comes after the create it depends on, and running the step again
// leaves the row and its updated_at alone.
void ensureCashDrawerSchema(SqlRunner& db) {
    run(db,
        "CREATE TABLE IF NOT EXISTS cash_drawer_settings ("
        "id TEXT PRIMARY KEY, "
        "allow_manual_open INTEGER NOT NULL DEFAULT 1, "
        "require_manager_pin INTEGER NOT NULL DEFAULT 1, "
        "require_reason INTEGER NOT NULL DEFAULT 1, "
        "log_all_events INTEGER NOT NULL DEFAULT 1, "
        "updated_at TEXT NOT NULL)");
    // cashier_name is stored beside cashier_id, so an entry can be read without looking up the
    // cashier. action_type, status and both times have no default: an insert that leaves one out
    // fails.
    run(db,
        "CREATE TABLE IF NOT EXISTS cash_drawer_logs ("
        "id TEXT PRIMARY KEY, "
        "terminal_id TEXT NOT NULL DEFAULT '', "
        "cashier_id TEXT NOT NULL DEFAULT '', "
        "cashier_name TEXT NOT NULL DEFAULT '', "
        "shift_id TEXT NOT NULL DEFAULT '', "
        "action_type TEXT NOT NULL, "
        "reason TEXT NOT NULL DEFAULT '', "
        "status TEXT NOT NULL, "
        "error_message TEXT NOT NULL DEFAULT '', "
        "opened_at TEXT NOT NULL, "
        "created_at TEXT NOT NULL)");
    // The id is the only key: an existing policy row is kept as the store set it.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO cash_drawer_settings "
                           "(id, allow_manual_open, require_manager_pin, require_reason, log_all_events, updated_at) "
                           "VALUES (?, 1, 1, 1, 1, ?)"),
            {QStringLiteral("default"), schemaTimestamp()});
}

void ensureXReadingSchema(SqlRunner& db) {
    // The number is UNIQUE, so two readings cannot share one. Business, branch and terminal
    // details are stored as text in the row, so later changes elsewhere do not alter a stored
    // reading. item_count is REAL, which leaves room for quantities such as 1.5.
    run(db,
        "CREATE TABLE IF NOT EXISTS x_readings ("
        "id TEXT PRIMARY KEY, "
        "x_reading_number TEXT NOT NULL UNIQUE, "
        "business_date TEXT NOT NULL, "
        "generated_at TEXT NOT NULL, "
        "generated_by_id TEXT NOT NULL DEFAULT '', "
        "generated_by_name TEXT NOT NULL DEFAULT '', "
        "branch_code TEXT NOT NULL DEFAULT '', "
        "branch_name TEXT NOT NULL DEFAULT '', "
        "terminal_id TEXT NOT NULL DEFAULT '', "
        "terminal_name TEXT NOT NULL DEFAULT '', "
        "business_name TEXT NOT NULL DEFAULT '', "
        "trade_name TEXT NOT NULL DEFAULT '', "
        "tin TEXT NOT NULL DEFAULT '', "
        "address TEXT NOT NULL DEFAULT '', "
        "beginning_invoice TEXT NOT NULL DEFAULT '', "
        "ending_invoice TEXT NOT NULL DEFAULT '', "
        "invoice_count INTEGER NOT NULL DEFAULT 0, "
        "void_count INTEGER NOT NULL DEFAULT 0, "
        "refund_count INTEGER NOT NULL DEFAULT 0, "
        "invoice_reprint_count INTEGER NOT NULL DEFAULT 0, "
        "void_total REAL NOT NULL DEFAULT 0, "
        "refund_total REAL NOT NULL DEFAULT 0, "
        "gross_sales REAL NOT NULL DEFAULT 0, "
        "discount_total REAL NOT NULL DEFAULT 0, "
        "net_sales REAL NOT NULL DEFAULT 0, "
        "vatable_sales REAL NOT NULL DEFAULT 0, "
        "vat_amount REAL NOT NULL DEFAULT 0, "
        "vat_exempt_sales REAL NOT NULL DEFAULT 0, "
        "zero_rated_sales REAL NOT NULL DEFAULT 0, "
        "non_vat_sales REAL NOT NULL DEFAULT 0, "
        "cash_total REAL NOT NULL DEFAULT 0, "
        "card_total REAL NOT NULL DEFAULT 0, "
        "gcash_total REAL NOT NULL DEFAULT 0, "
        "maya_total REAL NOT NULL DEFAULT 0, "
        "bank_total REAL NOT NULL DEFAULT 0, "
        "other_total REAL NOT NULL DEFAULT 0, "
        "transaction_count INTEGER NOT NULL DEFAULT 0, "
        "item_count REAL NOT NULL DEFAULT 0, "
        "average_sale REAL NOT NULL DEFAULT 0, "
        "largest_sale REAL NOT NULL DEFAULT 0, "
        "smallest_sale REAL NOT NULL DEFAULT 0, "
        "opening_cash REAL NOT NULL DEFAULT 0, "
        "cash_in REAL NOT NULL DEFAULT 0, "
        "cash_out REAL NOT NULL DEFAULT 0, "
        "expected_cash REAL NOT NULL DEFAULT 0, "
        "shift_started_at TEXT NOT NULL DEFAULT '', "
        "shift_sales REAL NOT NULL DEFAULT 0, "
        "shift_transactions INTEGER NOT NULL DEFAULT 0, "
        "reprint_count INTEGER NOT NULL DEFAULT 0, "
        "last_reprinted_by TEXT NOT NULL DEFAULT '', "
        "last_reprinted_at TEXT NOT NULL DEFAULT '')");
    // The first three columns repeat the CREATE TABLE for tables made without them. The drawer
    // counts, shift_id and the cashier columns appear only here, so fresh tables depend on this
    // step as well.
    addColumns(db, "x_readings",
               {{"invoice_reprint_count", "INTEGER NOT NULL DEFAULT 0"},
                {"void_total", "REAL NOT NULL DEFAULT 0"},
                {"refund_total", "REAL NOT NULL DEFAULT 0"},
                {"drawer_open_count", "INTEGER NOT NULL DEFAULT 0"},
                {"manual_drawer_open_count", "INTEGER NOT NULL DEFAULT 0"},
                {"no_sale_drawer_open_count", "INTEGER NOT NULL DEFAULT 0"},
                {"shift_id", "TEXT NOT NULL DEFAULT ''"},
                {"cashier_id", "TEXT NOT NULL DEFAULT ''"},
                {"cashier_name", "TEXT NOT NULL DEFAULT ''"}});
    db.exec(readingSequenceSql("x_reading_sequences"));
    db.exec(readingAuditLogSql("x_reading_audit_logs", "x_reading"));
    // generated_at is text, so the index follows time only as long as all rows use the same
    // sortable timestamp format.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_x_readings_generated_at "
        "ON x_readings(generated_at DESC)");
}

void ensureZReadingSchema(SqlRunner& db) {
    // transactions must exist already. Sales stored before these columns get a blank z_reading_id
    // and closed_at and is_locked 0, the same values as a new sale that does not set them.
    addColumns(db, "transactions",
               {{"z_reading_id", "TEXT NOT NULL DEFAULT ''"},
                {"closed_at", "TEXT NOT NULL DEFAULT ''"},
                {"is_locked", "INTEGER NOT NULL DEFAULT 0"}});
    run(db,
        "CREATE TABLE IF NOT EXISTS z_readings ("
        "id TEXT PRIMARY KEY, "
        "z_reading_number TEXT NOT NULL UNIQUE, "
        "business_date TEXT NOT NULL, "
        "closed_at TEXT NOT NULL, "
        "cashier_id TEXT NOT NULL DEFAULT '', "
        "cashier_name TEXT NOT NULL DEFAULT '', "
        "branch_id TEXT NOT NULL DEFAULT '', "
        "branch_code TEXT NOT NULL DEFAULT '', "
        "branch_name TEXT NOT NULL DEFAULT '', "
        "terminal_id TEXT NOT NULL DEFAULT '', "
        "terminal_name TEXT NOT NULL DEFAULT '', "
        "business_name TEXT NOT NULL DEFAULT '', "
        "trade_name TEXT NOT NULL DEFAULT '', "
        "tin TEXT NOT NULL DEFAULT '', "
        "address TEXT NOT NULL DEFAULT '', "
        "shift_id TEXT NOT NULL DEFAULT '', "
        "beginning_invoice TEXT NOT NULL DEFAULT '', "
        "ending_invoice TEXT NOT NULL DEFAULT '', "
        "invoice_count INTEGER NOT NULL DEFAULT 0, "
        "cancelled_count INTEGER NOT NULL DEFAULT 0, "
        "void_count INTEGER NOT NULL DEFAULT 0, "
        "refund_count INTEGER NOT NULL DEFAULT 0, "
        "invoice_reprint_count INTEGER NOT NULL DEFAULT 0, "
        "gross_sales REAL NOT NULL DEFAULT 0, "
        "discount_total REAL NOT NULL DEFAULT 0, "
        "net_sales REAL NOT NULL DEFAULT 0, "
        "total_sales REAL NOT NULL DEFAULT 0, "
        "void_total REAL NOT NULL DEFAULT 0, "
        "refund_total REAL NOT NULL DEFAULT 0, "
        "vatable_sales REAL NOT NULL DEFAULT 0, "
        "vat_amount REAL NOT NULL DEFAULT 0, "
        "vat_exempt_sales REAL NOT NULL DEFAULT 0, "
        "zero_rated_sales REAL NOT NULL DEFAULT 0, "
        "non_vat_sales REAL NOT NULL DEFAULT 0, "
        "cash_total REAL NOT NULL DEFAULT 0, "
        "card_total REAL NOT NULL DEFAULT 0, "
        "gcash_total REAL NOT NULL DEFAULT 0, "
        "maya_total REAL NOT NULL DEFAULT 0, "
        "bank_transfer_total REAL NOT NULL DEFAULT 0, "
        "other_payment_total REAL NOT NULL DEFAULT 0, "
        "opening_cash REAL NOT NULL DEFAULT 0, "
        "cash_sales REAL NOT NULL DEFAULT 0, "
        "cash_in REAL NOT NULL DEFAULT 0, "
        "cash_out REAL NOT NULL DEFAULT 0, "
        "expected_cash REAL NOT NULL DEFAULT 0, "
        "actual_cash REAL NOT NULL DEFAULT 0, "
        "short_over_amount REAL NOT NULL DEFAULT 0, "
        "no_sale_drawer_open_count INTEGER NOT NULL DEFAULT 0, "
        "previous_accumulated_total REAL NOT NULL DEFAULT 0, "
        "current_sales_total REAL NOT NULL DEFAULT 0, "
        "current_accumulated_total REAL NOT NULL DEFAULT 0, "
        "status TEXT NOT NULL DEFAULT 'closed', "
        "reprint_count INTEGER NOT NULL DEFAULT 0, "
        "last_reprinted_by TEXT NOT NULL DEFAULT '', "
        "last_reprinted_at TEXT NOT NULL DEFAULT '', "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)");
    // These two counts are missing from the CREATE TABLE above, so new tables receive them here
    // too, as their last columns.
    addColumns(db, "z_readings",
               {{"drawer_open_count", "INTEGER NOT NULL DEFAULT 0"},
                {"manual_drawer_open_count", "INTEGER NOT NULL DEFAULT 0"}});
    db.exec(readingSequenceSql("z_reading_sequences"));
    db.exec(readingAuditLogSql("z_reading_audit_logs", "z_reading"));
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_z_readings_closed_at "
        "ON z_readings(closed_at DESC)");
    // Has to follow the step that adds z_reading_id. The column defaults to '' and not NULL, so
    // sales without a reading are in the index too, together under the blank value.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_transactions_z_reading_id "
        "ON transactions(z_reading_id)");
}

}  // namespace qpos::schema
