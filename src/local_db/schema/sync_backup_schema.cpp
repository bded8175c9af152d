// Offline sync records and backup records.

#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

namespace {

// The table name is put into the SQL unquoted, so pass only fixed names of tables that already
// exist.
int rowCount(SqlRunner& db, const char* table) {
    // An empty answer counts as no rows.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
}

}  // namespace

// Every statement here is a CREATE with IF NOT EXISTS, so a repeated run changes nothing. For the
// same reason a column added to one of these texts does not reach a table that already exists;
// that takes an addColumns step. The tables come first because the indexes name them.
void ensureOfflineComplianceSchema(SqlRunner& db) {
    // The last constraint allows one queue row per source record and record type: the same source
    // row can be queued under two record types, but not twice under one. A retry therefore has to
    // update the existing row, where attempt_count and last_error are kept.
    run(db,
        "CREATE TABLE IF NOT EXISTS offline_transactions ("
        "id TEXT PRIMARY KEY, "
        "local_transaction_id TEXT NOT NULL UNIQUE, "
        "source_table TEXT NOT NULL, "
        "source_id TEXT NOT NULL, "
        "record_type TEXT NOT NULL, "
        "reference_number TEXT NOT NULL DEFAULT '', "
        "status TEXT NOT NULL DEFAULT 'pending', "
        "payload TEXT NOT NULL DEFAULT '', "
        "attempt_count INTEGER NOT NULL DEFAULT 0, "
        "last_error TEXT NOT NULL DEFAULT '', "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL, "
        "UNIQUE(source_table, source_id, record_type))");
    // completed_at starts as '' and cannot be NULL, so an entry without an end time is found by
    // comparing with '' and not with IS NULL. The same holds for resolved_at and synced_at in the
    // tables below.
    run(db,
        "CREATE TABLE IF NOT EXISTS sync_logs ("
        "id TEXT PRIMARY KEY, "
        "sync_batch_id TEXT NOT NULL DEFAULT '', "
        "action TEXT NOT NULL, "
        "status TEXT NOT NULL, "
        "record_type TEXT NOT NULL DEFAULT '', "
        "source_id TEXT NOT NULL DEFAULT '', "
        "message TEXT NOT NULL DEFAULT '', "
        "pending_count INTEGER NOT NULL DEFAULT 0, "
        "success_count INTEGER NOT NULL DEFAULT 0, "
        "failed_count INTEGER NOT NULL DEFAULT 0, "
        "started_at TEXT NOT NULL, "
        "completed_at TEXT NOT NULL DEFAULT '')");
    // Only the id is unique here, so one source record can have several conflict rows.
    run(db,
        "CREATE TABLE IF NOT EXISTS sync_conflicts ("
        "id TEXT PRIMARY KEY, "
        "conflict_type TEXT NOT NULL, "
        "source_table TEXT NOT NULL DEFAULT '', "
        "source_id TEXT NOT NULL DEFAULT '', "
        "reference_number TEXT NOT NULL DEFAULT '', "
        "details TEXT NOT NULL DEFAULT '', "
        "status TEXT NOT NULL DEFAULT 'pending', "
        "resolution_notes TEXT NOT NULL DEFAULT '', "
        "created_at TEXT NOT NULL, "
        "resolved_at TEXT NOT NULL DEFAULT '')");
    // invoice_number is UNIQUE over the whole table and not per terminal or series, so a number
    // reserved once cannot be reserved again by another terminal.
    run(db,
        "CREATE TABLE IF NOT EXISTS offline_invoice_reservations ("
        "id TEXT PRIMARY KEY, "
        "invoice_number TEXT NOT NULL UNIQUE, "
        "terminal_id TEXT NOT NULL DEFAULT '', "
        "series_id TEXT NOT NULL DEFAULT '', "
        "transaction_id TEXT NOT NULL DEFAULT '', "
        "status TEXT NOT NULL DEFAULT 'reserved', "
        "reserved_at TEXT NOT NULL, "
        "synced_at TEXT NOT NULL DEFAULT '')");
    // audit_id is UNIQUE, so the same audit entry cannot be added twice under different row ids.
    // source_audit_id may repeat or stay blank.
    run(db,
        "CREATE TABLE IF NOT EXISTS offline_audit_logs ("
        "id TEXT PRIMARY KEY, "
        "audit_id TEXT NOT NULL UNIQUE, "
        "source_audit_id TEXT NOT NULL DEFAULT '', "
        "action TEXT NOT NULL, "
        "module TEXT NOT NULL, "
        "reference_number TEXT NOT NULL DEFAULT '', "
        "status TEXT NOT NULL DEFAULT 'pending', "
        "created_at TEXT NOT NULL, "
        "synced_at TEXT NOT NULL DEFAULT '')");
    // With status first and created_at second, the rows of one status come out in time order
    // without a separate sort. The conflict and reservation indexes below are built the same way.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_offline_transactions_status "
        "ON offline_transactions(status, created_at)");
    // The sync center's listing of the whole queue, newest first.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_offline_transactions_created "
        "ON offline_transactions(created_at)");
    // The "already queued?" check of every new record looks here.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_offline_transactions_source "
        "ON offline_transactions(source_table, source_id, record_type)");
    run(db, "CREATE INDEX IF NOT EXISTS idx_sync_logs_started ON sync_logs(started_at DESC)");
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_sync_conflicts_status "
        "ON sync_conflicts(status, created_at)");
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_offline_invoice_status "
        "ON offline_invoice_reservations(status, reserved_at)");
}

// The order matters: tables first, then the added column and the indexes, then the default rows.
// The destination is seeded before the schedule because the schedule looks up its id.
void ensureBackupComplianceSchema(SqlRunner& db) {
    run(db,
        "CREATE TABLE IF NOT EXISTS backup_logs ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "backup_id TEXT NOT NULL UNIQUE, "
        "backup_type TEXT NOT NULL, "
        "destination_type TEXT NOT NULL DEFAULT 'local', "
        "destination_path TEXT NOT NULL DEFAULT '', "
        "file_name TEXT NOT NULL DEFAULT '', "
        "file_size INTEGER NOT NULL DEFAULT 0, "
        "encrypted INTEGER NOT NULL DEFAULT 0, "
        "checksum TEXT NOT NULL DEFAULT '', "
        "status TEXT NOT NULL DEFAULT 'created', "
        "message TEXT NOT NULL DEFAULT '', "
        "created_by TEXT NOT NULL DEFAULT '', "
        "created_at TEXT NOT NULL)");
    run(db,
        "CREATE TABLE IF NOT EXISTS restore_logs ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "restore_id TEXT NOT NULL UNIQUE, "
        "restore_type TEXT NOT NULL DEFAULT 'full_system', "
        "source_backup TEXT NOT NULL DEFAULT '', "
        "source_checksum TEXT NOT NULL DEFAULT '', "
        "reason TEXT NOT NULL DEFAULT '', "
        "requested_by TEXT NOT NULL DEFAULT '', "
        "approved_by TEXT NOT NULL DEFAULT '', "
        "validation_status TEXT NOT NULL DEFAULT 'pending', "
        "result TEXT NOT NULL DEFAULT 'pending', "
        "message TEXT NOT NULL DEFAULT '', "
        "started_at TEXT NOT NULL, "
        "completed_at TEXT NOT NULL DEFAULT '')");
    // destination_id may be NULL and has no foreign key, so the database does not stop a
    // destination from being deleted while a schedule still names it. Schedules are off unless
    // enabled is set.
    run(db,
        "CREATE TABLE IF NOT EXISTS backup_schedules ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "schedule_type TEXT NOT NULL DEFAULT 'daily', "
        "backup_time TEXT NOT NULL DEFAULT '23:00', "
        "retention_days INTEGER NOT NULL DEFAULT 30, "
        "enabled INTEGER NOT NULL DEFAULT 0, "
        "destination_id INTEGER, "
        "encryption_enabled INTEGER NOT NULL DEFAULT 0, "
        "last_run_at TEXT NOT NULL DEFAULT '', "
        "next_run_at TEXT NOT NULL DEFAULT '', "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)");
    // AUTOINCREMENT keeps SQLite from giving out the id of a deleted row again, so a stale
    // destination_id cannot come to mean a different destination later.
    run(db,
        "CREATE TABLE IF NOT EXISTS backup_destinations ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "name TEXT NOT NULL, "
        "destination_type TEXT NOT NULL DEFAULT 'local', "
        "path TEXT NOT NULL DEFAULT '', "
        "enabled INTEGER NOT NULL DEFAULT 1, "
        "cloud_provider TEXT NOT NULL DEFAULT '', "
        "notes TEXT NOT NULL DEFAULT '', "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)");
    // The day of the month a monthly schedule runs on (0: the day it was saved).
    db.ensureColumn(QStringLiteral("backup_schedules"), QStringLiteral("run_day"),
                    QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    run(db, "CREATE INDEX IF NOT EXISTS idx_backup_logs_created ON backup_logs(created_at DESC)");
    run(db, "CREATE INDEX IF NOT EXISTS idx_backup_logs_status ON backup_logs(status, created_at)");
    run(db, "CREATE INDEX IF NOT EXISTS idx_restore_logs_started ON restore_logs(started_at DESC)");
    // Serves a search for enabled schedules by their next run time. A blank next_run_at sorts
    // before every timestamp, so a comparison such as next_run_at <= now also matches schedules
    // that have no time yet.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_backup_schedules_enabled "
        "ON backup_schedules(enabled, next_run_at)");

    // Default rows are added only to an empty table, so a store's own destinations are left alone.
    // If all of them were deleted, the default comes back on the next run.
    const int destinations = rowCount(db, "backup_destinations");
    // Taken once, so created_at and updated_at are equal in the seeded rows.
    const QString now = schemaTimestamp();
    // The count is what prevents duplicates: name is not unique and the id is generated, so OR
    // IGNORE alone would add another "Local Storage" on every run.
    if (destinations == 0) {
        db.exec(QStringLiteral("INSERT OR IGNORE INTO backup_destinations "
                               "(name, destination_type, path, enabled, cloud_provider, notes, created_at, updated_at) "
                               "VALUES (?, ?, '', 1, '', ?, ?, ?)"),
                {QStringLiteral("Local Storage"), QStringLiteral("local"),
                 QStringLiteral("Default local/manual backup destination."), now, now});
    }
    // The default schedule is daily at 23:00 with 30 days of retention, but enabled is 0, so it is
    // stored switched off. run_day is not listed and takes its default of 0. When the store
    // already has destinations with ids 4 and 7, MIN(id) picks 4.
    if (rowCount(db, "backup_schedules") == 0) {
        // The default schedule names the store's first destination. On a fresh
        // table that is the seeded "Local Storage" with id 1; after every
        // destination was deleted and re-seeded its id is higher, and a fixed 1
        // would point at no destination.
        db.exec(QStringLiteral("INSERT OR IGNORE INTO backup_schedules "
                               "(schedule_type, backup_time, retention_days, enabled, destination_id, "
                               "encryption_enabled, last_run_at, next_run_at, created_at, updated_at) "
                               "VALUES (?, ?, 30, 0, (SELECT MIN(id) FROM backup_destinations), 0, '', '', ?, ?)"),
                {QStringLiteral("daily"), QStringLiteral("23:00"), now, now});
    }
}

}  // namespace qpos::schema
