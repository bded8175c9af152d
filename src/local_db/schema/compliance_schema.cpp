// Compliance records: the append-only audit log, the BIR profile, the
// compliance switches, e-invoice exports, inspection mode, reprint control
// and the indexes of the compliance reports.

#include <initializer_list>

#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

namespace {

// Kept apart from the triggers because ensureAuditTrailSchema creates its indexes between the two.
// A table that already exists is left as it is, so a column added to this text does not reach
// older files without a separate step.
void createAuditLogTable(SqlRunner& db) {
    // Both id and audit_id must be unique, so a plain insert that repeats either one fails and the
    // stored entry stays as it was. audit_id, action, module and created_at have to be supplied
    // along with the id. An entry that names no user is recorded under 'System'.
    run(db, {
                "CREATE TABLE IF NOT EXISTS audit_logs ("
                "id TEXT PRIMARY KEY, "
                "audit_id TEXT NOT NULL UNIQUE, "
                "user_id TEXT NOT NULL DEFAULT '', "
                "user_name TEXT NOT NULL DEFAULT 'System', "
                "role TEXT NOT NULL DEFAULT '', "
                "branch_id TEXT NOT NULL DEFAULT '', "
                "terminal_id TEXT NOT NULL DEFAULT '', "
                "device_id TEXT NOT NULL DEFAULT '', "
                "action TEXT NOT NULL, "
                "module TEXT NOT NULL, "
                "reference_number TEXT NOT NULL DEFAULT '', "
                "before_value TEXT NOT NULL DEFAULT '', "
                "after_value TEXT NOT NULL DEFAULT '', "
                "reason TEXT NOT NULL DEFAULT '', "
                "status TEXT NOT NULL DEFAULT 'success', "
                "ip_address TEXT NOT NULL DEFAULT '', "
                "application_version TEXT NOT NULL DEFAULT '', "
                "is_security_event INTEGER NOT NULL DEFAULT 0, "
                "is_archived INTEGER NOT NULL DEFAULT 0, "
                "created_at TEXT NOT NULL)",
            });
}

// Rows are only ever added, with a plain INSERT. A REPLACE conflict does not
// fire the delete trigger, so nothing may write this table with OR REPLACE.
void createAuditLogTriggers(SqlRunner& db) {
    // RAISE(ABORT) undoes the statement that tried the change and reports the message as its
    // error; earlier statements of the same transaction stay in force. The update trigger names no
    // columns, so a change to any of them is refused. Both are row triggers, so a statement that
    // matches no row passes without an error. Because of IF NOT EXISTS, a new message or condition
    // written here does not replace a trigger already stored: that one would have to be dropped
    // first.
    run(db, {
                "CREATE TRIGGER IF NOT EXISTS audit_logs_block_update BEFORE UPDATE ON audit_logs "
                "BEGIN SELECT RAISE(ABORT, 'Audit logs are immutable and cannot be edited.'); END",
                "CREATE TRIGGER IF NOT EXISTS audit_logs_block_delete BEFORE DELETE ON audit_logs "
                "BEGIN SELECT RAISE(ABORT, 'Audit logs are immutable and cannot be deleted.'); END",
            });
}

}  // namespace

// The short form: the table and its two guards, without the indexes and the retention settings.
// ensureAuditTrailSchema can run before or after it, since each part is created only where it is
// absent.
void ensureAuditLogTable(SqlRunner& db) {
    createAuditLogTable(db);
    createAuditLogTriggers(db);
}

// The full form, which adds the indexes of the audit views and the retention row. It needs no
// other table, so its place among the steps is free as far as this code goes.
void ensureAuditTrailSchema(SqlRunner& db) {
    createAuditLogTable(db);
    // The column order decides which searches gain. The index on (module, action) helps a search
    // by module, or by module and action, but not a lookup by action alone. The security index
    // puts the flag first and the time second, so the newest security events can be read in order
    // without sorting.
    run(db, {
                "CREATE INDEX IF NOT EXISTS idx_audit_logs_created_at ON audit_logs(created_at DESC)",
                "CREATE INDEX IF NOT EXISTS idx_audit_logs_module_action ON audit_logs(module, action)",
                "CREATE INDEX IF NOT EXISTS idx_audit_logs_reference ON audit_logs(reference_number)",
                "CREATE INDEX IF NOT EXISTS idx_audit_logs_security ON audit_logs(is_security_event, created_at DESC)",
            });
    // Repeats the guards after the table is certain to exist; a trigger cannot be created on a
    // table that is absent.
    createAuditLogTriggers(db);
    run(db, {
                "CREATE TABLE IF NOT EXISTS audit_retention_settings ("
                "id TEXT PRIMARY KEY, "
                "keep_logs TEXT NOT NULL DEFAULT 'forever', "
                "updated_at TEXT NOT NULL)",
            });
    // The row has the fixed id "default", so a repeat finds it and is ignored, and a retention
    // choice saved under that id survives.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO audit_retention_settings (id, keep_logs, updated_at) "
                           "VALUES (?, ?, ?)"),
            {QStringLiteral("default"), QStringLiteral("forever"), schemaTimestamp()});
}

// Makes the profile and its change log, then a starting profile if there is none at all. The check
// looks for any row and not for the id "default": OR IGNORE alone would add a second profile
// beside one saved under another id.
void ensureBirProfileSchema(SqlRunner& db) {
    // A log row holds one field name with its old and new value, so recording a change of three
    // fields takes three rows. They may share an audit_id, which is not unique here. user_id and
    // user_name may be NULL, so a change can be logged without a known user.
    run(db, {
                "CREATE TABLE IF NOT EXISTS bir_profiles ("
                "id TEXT PRIMARY KEY, "
                "registered_business_name TEXT NOT NULL DEFAULT '', "
                "trade_name TEXT NOT NULL DEFAULT '', "
                "owner_name TEXT NOT NULL DEFAULT '', "
                "tin TEXT NOT NULL DEFAULT '', "
                "rdo_code TEXT NOT NULL DEFAULT '', "
                "business_style TEXT NOT NULL DEFAULT '', "
                "line_of_business TEXT NOT NULL DEFAULT '', "
                "branch_name TEXT NOT NULL DEFAULT '', "
                "branch_code TEXT NOT NULL DEFAULT '', "
                "registered_address TEXT NOT NULL DEFAULT '', "
                "branch_address TEXT NOT NULL DEFAULT '', "
                "vat_type TEXT NOT NULL DEFAULT 'non_vat', "
                "provider_name TEXT NOT NULL DEFAULT '', "
                "software_name TEXT NOT NULL DEFAULT 'Quorvel POS', "
                "software_version TEXT NOT NULL DEFAULT '', "
                "machine_identification_number TEXT NOT NULL DEFAULT '', "
                "terminal_serial_number TEXT NOT NULL DEFAULT '', "
                "accreditation_number TEXT NOT NULL DEFAULT '', "
                "permit_to_use_number TEXT NOT NULL DEFAULT '', "
                "ptu_date_issued TEXT NOT NULL DEFAULT '', "
                "ptu_valid_until TEXT NOT NULL DEFAULT '', "
                "invoice_footer_notes TEXT NOT NULL DEFAULT '', "
                "bir_footer_text TEXT NOT NULL DEFAULT '', "
                "compliance_lock_enabled INTEGER NOT NULL DEFAULT 0, "
                "created_at TEXT NOT NULL, "
                "updated_at TEXT NOT NULL)",
                "CREATE TABLE IF NOT EXISTS bir_profile_logs ("
                "id TEXT PRIMARY KEY, "
                "profile_id TEXT NOT NULL, "
                "audit_id TEXT NOT NULL, "
                "log_date TEXT NOT NULL, "
                "user_id TEXT, "
                "user_name TEXT, "
                "action TEXT NOT NULL, "
                "field_name TEXT NOT NULL, "
                "old_value TEXT NOT NULL DEFAULT '', "
                "new_value TEXT NOT NULL DEFAULT '', "
                "reason TEXT NOT NULL DEFAULT '')",
            });
    // The store has one profile: a profile under any id means no default row.
    if (db.scalar(QStringLiteral("SELECT 1 FROM bir_profiles LIMIT 1")).isValid()) return;
    // Reached only when the table is empty. One reading of the clock serves both time columns, and
    // the columns not named in the insert take the table's defaults, among them 'non_vat' and a
    // compliance lock that is off.
    const QString now = schemaTimestamp();
    db.exec(QStringLiteral("INSERT OR IGNORE INTO bir_profiles (id, created_at, updated_at) VALUES (?, ?, ?)"),
            {QStringLiteral("default"), now, now});
}

// Creates the table and inserts no row, unlike the retention and reprint steps. After this step
// alone a new file holds no compliance settings, and a query for them returns nothing.
void ensureComplianceConfigurationSchema(SqlRunner& db) {
    // An insert of just an id and the two times gives a complete set of modes: 'business_pos',
    // 'retail', both invoice kinds, basic audit and optional readings. The four rule columns start
    // as the JSON object '{}', so a reader can parse them from the first row on.
    run(db, {
                "CREATE TABLE IF NOT EXISTS compliance_settings ("
                "id TEXT PRIMARY KEY, "
                "compliance_mode TEXT NOT NULL DEFAULT 'business_pos', "
                "store_type TEXT NOT NULL DEFAULT 'retail', "
                "invoice_mode TEXT NOT NULL DEFAULT 'both', "
                "audit_mode TEXT NOT NULL DEFAULT 'basic', "
                "x_reading_mode TEXT NOT NULL DEFAULT 'optional', "
                "z_reading_mode TEXT NOT NULL DEFAULT 'optional', "
                "reprint_mode TEXT NOT NULL DEFAULT 'allowed', "
                "features_json TEXT NOT NULL DEFAULT '{}', "
                "manager_override_settings TEXT NOT NULL DEFAULT '{}', "
                "feature_visibility TEXT NOT NULL DEFAULT '{}', "
                "payment_rules TEXT NOT NULL DEFAULT '{}', "
                "created_at TEXT NOT NULL, "
                "updated_at TEXT NOT NULL)",
            });
}

// The four tables refer to one another through export_id and queue_id, but no foreign key enforces
// this. Deleting an export leaves its queue entries, log lines and failures behind, and code that
// removes one must deal with the others itself.
void ensureEInvoiceSchema(SqlRunner& db) {
    // The list runs from top to bottom, so each table stands before the indexes that name it. The
    // queue index has the status first and queued_at second: entries with status 'queued' can be
    // read oldest first without sorting. retry_count starts at 0 in both the queue and the
    // failures, and the two are separate counters that the writer has to keep in step where they
    // should agree.
    run(db,
        {
            "CREATE TABLE IF NOT EXISTS compliance_exports ("
            "id TEXT PRIMARY KEY, "
            "invoice_number TEXT NOT NULL, "
            "transaction_id TEXT NOT NULL DEFAULT '', "
            "export_type TEXT NOT NULL, "
            "file_name TEXT NOT NULL DEFAULT '', "
            "file_path TEXT NOT NULL DEFAULT '', "
            "status TEXT NOT NULL DEFAULT 'generated', "
            "user_id TEXT NOT NULL DEFAULT '', "
            "error_message TEXT NOT NULL DEFAULT '', "
            "created_at TEXT NOT NULL, "
            "updated_at TEXT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS export_queue ("
            "id TEXT PRIMARY KEY, "
            "export_id TEXT NOT NULL DEFAULT '', "
            "invoice_number TEXT NOT NULL, "
            "transaction_id TEXT NOT NULL DEFAULT '', "
            "export_type TEXT NOT NULL DEFAULT 'json', "
            "status TEXT NOT NULL DEFAULT 'queued', "
            "retry_count INTEGER NOT NULL DEFAULT 0, "
            "payload TEXT NOT NULL DEFAULT '', "
            "last_error TEXT NOT NULL DEFAULT '', "
            "queued_at TEXT NOT NULL, "
            "processing_at TEXT NOT NULL DEFAULT '', "
            "sent_at TEXT NOT NULL DEFAULT '', "
            "cancelled_at TEXT NOT NULL DEFAULT '')",
            "CREATE TABLE IF NOT EXISTS transmission_logs ("
            "id TEXT PRIMARY KEY, "
            "export_id TEXT NOT NULL DEFAULT '', "
            "queue_id TEXT NOT NULL DEFAULT '', "
            "invoice_number TEXT NOT NULL DEFAULT '', "
            "action TEXT NOT NULL, "
            "status TEXT NOT NULL, "
            "message TEXT NOT NULL DEFAULT '', "
            "created_at TEXT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS failed_exports ("
            "id TEXT PRIMARY KEY, "
            "export_id TEXT NOT NULL DEFAULT '', "
            "queue_id TEXT NOT NULL DEFAULT '', "
            "invoice_number TEXT NOT NULL, "
            "export_type TEXT NOT NULL DEFAULT 'json', "
            "error_message TEXT NOT NULL DEFAULT '', "
            "retry_count INTEGER NOT NULL DEFAULT 0, "
            "status TEXT NOT NULL DEFAULT 'failed', "
            "failed_at TEXT NOT NULL, "
            "resolved_at TEXT NOT NULL DEFAULT '')",
            "CREATE INDEX IF NOT EXISTS idx_compliance_exports_invoice ON compliance_exports(invoice_number, "
            "created_at)",
            "CREATE INDEX IF NOT EXISTS idx_compliance_exports_status ON compliance_exports(status, created_at)",
            "CREATE INDEX IF NOT EXISTS idx_export_queue_status ON export_queue(status, queued_at)",
            "CREATE INDEX IF NOT EXISTS idx_transmission_logs_invoice ON transmission_logs(invoice_number, created_at)",
            "CREATE INDEX IF NOT EXISTS idx_failed_exports_status ON failed_exports(status, failed_at)",
        });
}

// Creates four independent tables with their indexes and writes no rows. None of them refers to
// another, and none to the sales tables.
void ensureInspectionSchema(SqlRunner& db) {
    // The first and last indexes begin with the time in descending order, which suits a list of
    // the newest entries. The training index begins with the status instead, so it gives the
    // sessions of one status, such as 'active', from newest to oldest. closed_at and ended_at have
    // defaults, so a session can be inserted when it starts and completed later by an update.
    run(db,
        {
            "CREATE TABLE IF NOT EXISTS inspection_sessions ("
            "id TEXT PRIMARY KEY, "
            "session_type TEXT NOT NULL DEFAULT 'inspection', "
            "status TEXT NOT NULL DEFAULT 'opened', "
            "opened_by TEXT NOT NULL DEFAULT '', "
            "opened_at TEXT NOT NULL, "
            "closed_at TEXT NOT NULL DEFAULT '', "
            "notes TEXT NOT NULL DEFAULT '')",
            "CREATE TABLE IF NOT EXISTS demo_data_sets ("
            "id TEXT PRIMARY KEY, "
            "dataset_name TEXT NOT NULL, "
            "dataset_type TEXT NOT NULL DEFAULT 'sample', "
            "payload TEXT NOT NULL DEFAULT '{}', "
            "created_by TEXT NOT NULL DEFAULT '', "
            "created_at TEXT NOT NULL, "
            "is_active INTEGER NOT NULL DEFAULT 1)",
            "CREATE TABLE IF NOT EXISTS training_sessions ("
            "id TEXT PRIMARY KEY, "
            "session_name TEXT NOT NULL, "
            "status TEXT NOT NULL DEFAULT 'active', "
            "payload TEXT NOT NULL DEFAULT '{}', "
            "started_by TEXT NOT NULL DEFAULT '', "
            "started_at TEXT NOT NULL, "
            "ended_at TEXT NOT NULL DEFAULT '')",
            "CREATE TABLE IF NOT EXISTS inspection_exports ("
            "id TEXT PRIMARY KEY, "
            "export_type TEXT NOT NULL, "
            "file_name TEXT NOT NULL DEFAULT '', "
            "file_path TEXT NOT NULL DEFAULT '', "
            "status TEXT NOT NULL DEFAULT 'generated', "
            "created_by TEXT NOT NULL DEFAULT '', "
            "created_at TEXT NOT NULL)",
            "CREATE INDEX IF NOT EXISTS idx_inspection_sessions_opened ON inspection_sessions(opened_at DESC)",
            "CREATE INDEX IF NOT EXISTS idx_demo_data_sets_created ON demo_data_sets(created_at DESC, is_active)",
            "CREATE INDEX IF NOT EXISTS idx_training_sessions_status ON training_sessions(status, started_at DESC)",
            "CREATE INDEX IF NOT EXISTS idx_inspection_exports_created ON inspection_exports(created_at DESC, status)",
        });
}

// Brings together the reprint rules, a record of reprints and the print columns on the sales. The
// sales table must already exist, because the columns are added to it and not created with it.
void ensureReprintControlSchema(SqlRunner& db) {
    // The settings hold yes/no values as 0 or 1. In invoice_reprints neither the reference nor its
    // pair with the document type is unique, so a document can have one row for each reprint. The
    // reference index begins with document_type: a lookup should give both the type and the
    // number, since the number alone cannot seek in it.
    run(db, {
                "CREATE TABLE IF NOT EXISTS reprint_control_settings ("
                "id TEXT PRIMARY KEY, "
                "allow_reprint INTEGER NOT NULL DEFAULT 1, "
                "require_reason INTEGER NOT NULL DEFAULT 1, "
                "require_manager_pin INTEGER NOT NULL DEFAULT 0, "
                "track_reprint_count INTEGER NOT NULL DEFAULT 1, "
                "print_reprint_copy_label INTEGER NOT NULL DEFAULT 1, "
                "maximum_reprints INTEGER NOT NULL DEFAULT 0, "
                "custom_reasons_json TEXT NOT NULL DEFAULT '[]', "
                "updated_at TEXT NOT NULL)",
                "CREATE TABLE IF NOT EXISTS invoice_reprints ("
                "id TEXT PRIMARY KEY, "
                "document_type TEXT NOT NULL, "
                "reference_number TEXT NOT NULL, "
                "user_id TEXT NOT NULL DEFAULT '', "
                "user_name TEXT NOT NULL DEFAULT '', "
                "branch_id TEXT NOT NULL DEFAULT '', "
                "terminal_id TEXT NOT NULL DEFAULT '', "
                "reason TEXT NOT NULL DEFAULT '', "
                "reprint_count INTEGER NOT NULL DEFAULT 0, "
                "approved_by TEXT NOT NULL DEFAULT '', "
                "approved_by_id TEXT NOT NULL DEFAULT '', "
                "created_at TEXT NOT NULL)",
                "CREATE INDEX IF NOT EXISTS idx_invoice_reprints_reference ON invoice_reprints(document_type, "
                "reference_number)",
                "CREATE INDEX IF NOT EXISTS idx_invoice_reprints_created ON invoice_reprints(created_at)",
            });
    // Sales stored before this step take the defaults, so an old sale begins with a reprint_count
    // of 0. A NOT NULL column can be added to a filled table only with a default that is not NULL;
    // dropping the defaults would make the step fail.
    addColumns(db, "transactions",
               {{"original_printed_at", "TEXT NOT NULL DEFAULT ''"},
                {"last_reprint_at", "TEXT NOT NULL DEFAULT ''"},
                {"last_reprinted_by", "TEXT NOT NULL DEFAULT ''"},
                {"reprint_count", "INTEGER NOT NULL DEFAULT 0"},
                {"invoice_original_printed_at", "TEXT NOT NULL DEFAULT ''"}});
    // The values follow the column list by position: reprinting allowed, a reason required, no
    // manager PIN, counting on, copy label on, and 0 for maximum_reprints. They are the same as
    // the table's defaults, so a new default has to be changed in both places. A "default" row
    // that is already there keeps its values.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO reprint_control_settings (id, allow_reprint, require_reason, "
                           "require_manager_pin, track_reprint_count, print_reprint_copy_label, maximum_reprints, "
                           "custom_reasons_json, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("default"), 1, 1, 0, 1, 1, 0, QStringLiteral("[]"), schemaTimestamp()});
}

// Only adds indexes, so it changes how fast the reports run and not what they return. It must run
// after the sales, stock and reading tables exist: IF NOT EXISTS covers an index of the same name,
// not an absent table, and the statement would fail.
void ensureComplianceReportIndexes(SqlRunner& db) {
    // The terminal, cashier and payment indexes put the value searched for first and created_at
    // second. For the sales of one terminal on one day, SQLite can go straight to that terminal
    // and read only the entries of that day; with the columns the other way round it would pass
    // over the other terminals' sales too.
    run(db, {
                "CREATE INDEX IF NOT EXISTS idx_transactions_created ON \"transactions\"(created_at)",
                "CREATE INDEX IF NOT EXISTS idx_transactions_invoice ON \"transactions\"(invoice_number)",
                "CREATE INDEX IF NOT EXISTS idx_transactions_terminal ON \"transactions\"(terminal_id, created_at)",
                "CREATE INDEX IF NOT EXISTS idx_transactions_cashier ON \"transactions\"(cashier_id, created_at)",
                "CREATE INDEX IF NOT EXISTS idx_transactions_payment ON \"transactions\"(payment_method, created_at)",
                "CREATE INDEX IF NOT EXISTS idx_transaction_items_transaction ON transaction_items(transaction_id)",
                "CREATE INDEX IF NOT EXISTS idx_stock_movements_created ON stock_movements(created_at)",
                "CREATE INDEX IF NOT EXISTS idx_x_readings_business_date ON x_readings(business_date)",
                "CREATE INDEX IF NOT EXISTS idx_z_readings_business_date ON z_readings(business_date)",
            });
    // Only over the columns they name: every file the application opens has
    // them by this step, a table made by hand with fewer columns gets no index.
    if (db.hasColumn(QStringLiteral("transaction_items"), QStringLiteral("quantity")))
        // A sale's item count read off the index alone (the daily report).
        db.exec(QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_transaction_items_quantity ON transaction_items(transaction_id, quantity)"));
    // The index also carries status, both totals and the time, so a report that uses only these
    // five columns need not read the sale rows. Adding another column to that report sends SQLite
    // back to the table for each sale unless the index gets it as well.
    if (db.hasColumn(QStringLiteral("transactions"), QStringLiteral("cashier_name")) &&
        db.hasColumn(QStringLiteral("transactions"), QStringLiteral("discount_total")))
        // The cashier report summed in the index's order, without sorting the sales.
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_transactions_cashier_sales ON \"transactions\"("
                               "cashier_name, status, grand_total, discount_total, created_at)"));
}

}  // namespace qpos::schema
