// Branches, terminals and device bindings; the device, backend-mode and
// sales-sync switches of the settings row.
#include <initializer_list>
#include <utility>

#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"
#include "utils/app_constants.h"

namespace qpos::schema {

namespace {

// "Empty after trimming" for SQL: spaces, tabs and line breaks.
constexpr const char* kBlank = "TRIM(%1, char(32, 9, 10, 13)) = ''";

}  // namespace

// Creates the four tables if they are absent and then makes sure of a main branch. It can be run
// again on a filled file: existing tables and rows are kept. That also means an existing table
// with an older set of columns is not brought up to date here.
void ensureBranchTerminalSchema(SqlRunner& db) {
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS branches ("
                       "id TEXT PRIMARY KEY, "
                       "name TEXT NOT NULL, "
                       "code TEXT NOT NULL UNIQUE, "
                       "address TEXT NOT NULL DEFAULT '', "
                       "contact_number TEXT NOT NULL DEFAULT '', "
                       "manager_user_id TEXT NOT NULL DEFAULT '', "
                       "manager_name TEXT NOT NULL DEFAULT '', "
                       "status TEXT NOT NULL DEFAULT 'active', "
                       "created_at TEXT NOT NULL, "
                       "updated_at TEXT NOT NULL)"));
    // The terminal code is unique over all branches, not within one. branch_id is required, but no
    // foreign key checks that the branch exists. A new terminal is 'inactive' unless the insert
    // says otherwise, while a new branch is 'active'.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS terminals ("
                       "id TEXT PRIMARY KEY, "
                       "name TEXT NOT NULL, "
                       "code TEXT NOT NULL UNIQUE, "
                       "branch_id TEXT NOT NULL, "
                       "device_id TEXT NOT NULL DEFAULT '', "
                       "machine_id TEXT NOT NULL DEFAULT '', "
                       "serial_number TEXT NOT NULL DEFAULT '', "
                       "hardware_fingerprint TEXT NOT NULL DEFAULT '', "
                       "device_type TEXT NOT NULL DEFAULT 'cashier_pos', "
                       "status TEXT NOT NULL DEFAULT 'inactive', "
                       "assigned_invoice_series_id TEXT NOT NULL DEFAULT '', "
                       "assigned_cashier_id TEXT NOT NULL DEFAULT '', "
                       "assigned_role TEXT NOT NULL DEFAULT '', "
                       "assigned_modules_json TEXT NOT NULL DEFAULT '[]', "
                       "pos_version TEXT NOT NULL DEFAULT '', "
                       "database_version TEXT NOT NULL DEFAULT '', "
                       "module_version TEXT NOT NULL DEFAULT '', "
                       "update_status TEXT NOT NULL DEFAULT 'unknown', "
                       "ip_address TEXT NOT NULL DEFAULT '', "
                       "last_seen_at TEXT NOT NULL DEFAULT '', "
                       "last_sync_at TEXT NOT NULL DEFAULT '', "
                       "created_at TEXT NOT NULL, "
                       "updated_at TEXT NOT NULL)"));
    // The two UNIQUE rules look at no other column, so a row whose status is no longer 'active'
    // still holds its device id and fingerprint. Binding the same device again means changing or
    // deleting that row, because a second insert conflicts. terminal_id is not unique, so one
    // terminal may have several bindings.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS device_bindings ("
                       "id TEXT PRIMARY KEY, "
                       "terminal_id TEXT NOT NULL, "
                       "device_id TEXT NOT NULL, "
                       "machine_id TEXT NOT NULL DEFAULT '', "
                       "hardware_fingerprint TEXT NOT NULL, "
                       "status TEXT NOT NULL DEFAULT 'active', "
                       "bound_at TEXT NOT NULL, "
                       "revoked_at TEXT NOT NULL DEFAULT '', "
                       "UNIQUE(device_id), "
                       "UNIQUE(hardware_fingerprint))"));
    // A terminal can have any number of rows here; only the id must differ.
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS terminal_status_logs ("
                       "id TEXT PRIMARY KEY, "
                       "terminal_id TEXT NOT NULL, "
                       "status TEXT NOT NULL, "
                       "action TEXT NOT NULL DEFAULT '', "
                       "details TEXT NOT NULL DEFAULT '', "
                       "created_at TEXT NOT NULL)"));

    // Read once, so created_at and updated_at of the new branch are equal.
    const QString now = schemaTimestamp();
    // An existing row with id or code "MAIN" is left as it is.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO branches (id, name, code, status, created_at, updated_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("MAIN"), QStringLiteral("Main Branch"), QStringLiteral("MAIN"), QStringLiteral("active"),
             now, now});
}

// Needs settings and cashier_shifts to exist already. Both added columns are NOT NULL with a
// constant default, which SQLite requires in order to fill the rows already stored.
void ensureDeviceReliabilitySchema(SqlRunner& db) {
    addColumns(
        db, "settings",
        {{"keep_screen_awake", "INTEGER NOT NULL DEFAULT 0"}, {"kds_new_order_sound", "INTEGER NOT NULL DEFAULT 1"}});

    // The shift cash work of the cashier-shift step (cashier_shifts itself
    // comes from the base schema).
    ensureShiftCashRecordSchema(db);
}

// The presence of the backend_mode column decides the path. With it, the stored modes and
// endpoints are normalised; without it, the column is added and known old endpoints are moved to
// the cloud one.
void ensureBackendModeSchema(SqlRunner& db) {
    const QString settings = QStringLiteral("settings");
    const QString cloud = AppConstants::kDefaultApiEndpoint;
    const QString localDevelopment = AppConstants::kLocalDevelopmentApiEndpoint;
    // Three updates that build on each other: blank modes become 'live', local ones become 'live'
    // with the cloud endpoint, and the last gives the cloud endpoint to each live row that lacks
    // it. A live row with a NULL endpoint is missed by the IN test of the second, but the IS NOT
    // of the third treats NULL as different and catches it.
    if (db.hasColumn(settings, QStringLiteral("backend_mode"))) {
        db.exec(QStringLiteral("UPDATE settings SET backend_mode = 'live' "
                               "WHERE backend_mode IS NULL OR %1")
                    .arg(QString::fromLatin1(kBlank).arg(QStringLiteral("backend_mode"))));
        db.exec(QStringLiteral("UPDATE settings SET backend_mode = 'live', api_endpoint = ? "
                               "WHERE backend_mode = 'local' OR api_endpoint IN (?, ?)"),
                {cloud, localDevelopment, localDevelopment + QStringLiteral("/api")});
        // Only rows whose endpoint differs are written, so a repeat changes nothing.
        db.exec(QStringLiteral("UPDATE settings SET api_endpoint = ? "
                               "WHERE backend_mode = 'live' AND api_endpoint IS NOT ?"),
                {cloud, cloud});
        return;
    }

    // The default gives the rows already stored the value 'live', so the update below matters for
    // its endpoint.
    db.ensureColumn(settings, QStringLiteral("backend_mode"), QStringLiteral("TEXT NOT NULL DEFAULT 'live'"));
    const QStringList legacy = AppConstants::backendModeLegacyEndpoints();
    QStringList marks;
    // A null QString would bind NULL: the empty text must be bound as text.
    QVariantList args{cloud, QStringLiteral("")};
    // One placeholder per endpoint, with the values in the same order after the first two
    // arguments. Two endpoints give "IN (?, ?)" and four bound values; an empty list gives "IN
    // ()", which SQLite accepts and which matches nothing.
    for (const auto& endpoint : legacy) {
        marks << QStringLiteral("?");
        args << endpoint;
    }
    db.exec(QStringLiteral("UPDATE settings SET backend_mode = 'live', api_endpoint = ? "
                           "WHERE api_endpoint IS NULL OR TRIM(api_endpoint, char(32, 9, 10, 13)) = ? "
                           "OR api_endpoint IN (%1)")
                .arg(marks.join(QStringLiteral(", "))),
            args);
}

// Names and defaults repeat those in the settings table of the base schema, so an upgraded file
// starts with the same sync behaviour as a new one. Change both together.
void ensureSalesSyncSettingsSchema(SqlRunner& db) {
    addColumns(db, "settings",
               {{"auto_sync_sales_to_backend", "INTEGER NOT NULL DEFAULT 1"},
                {"sync_interval_minutes", "INTEGER NOT NULL DEFAULT 10"},
                {"sync_on_sale_completed", "INTEGER NOT NULL DEFAULT 1"},
                {"sync_on_app_start", "INTEGER NOT NULL DEFAULT 1"},
                {"sync_on_reconnect", "INTEGER NOT NULL DEFAULT 1"}});
}

}  // namespace qpos::schema
