/*
 * Prepares a database for sign-in tests and scripts the answers of a fake remote backend. The
 * fixture's constructor creates the tables first, then the user repository, then the first
 * administrator, since each step uses the one before. The free functions write settings, roles and
 * counts straight through SQL, so a test can set up state without going through the services. The
 * fake's calls return futures that are already finished, except a held heartbeat, which stays open
 * until the test answers it.
 */
#include "support/auth_fixture.h"

#include "support/event_loop.h"
#include "utils/app_error.h"

namespace qpos::test {

// May run again on the same database: existing tables and the default retention row are left as
// they are. A table that already exists also keeps its own columns, which can differ from those
// listed here, so code that writes to one must not assume this exact layout.
void ensureAuthTables(AppDatabase& db) {
    const char* const statements[] = {
        "CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, name TEXT NOT NULL, username TEXT NOT NULL UNIQUE, "
        "password TEXT NOT NULL, role TEXT NOT NULL, pin TEXT, pin_hash TEXT NOT NULL DEFAULT '', "
        "is_active INTEGER NOT NULL DEFAULT 1, source TEXT NOT NULL DEFAULT 'local', "
        "sync_status TEXT NOT NULL DEFAULT 'local', remote_user_id TEXT NOT NULL DEFAULT '', "
        "tenant_id TEXT NOT NULL DEFAULT '', store_id TEXT NOT NULL DEFAULT '', backend_role TEXT NOT NULL DEFAULT '', "
        "permissions_json TEXT NOT NULL DEFAULT '[]', module_permissions_json TEXT NOT NULL DEFAULT '{}', "
        "backend_status TEXT NOT NULL DEFAULT 'active', sync_enabled INTEGER NOT NULL DEFAULT 1, disabled_at TEXT, "
        "last_synced_at TEXT, backend_updated_at TEXT, offline_login_allowed INTEGER NOT NULL DEFAULT 1, "
        "credential_status TEXT NOT NULL DEFAULT 'unknown', offline_credential_hash TEXT NOT NULL DEFAULT '', "
        "created_at TEXT, updated_at TEXT)",
        "CREATE TABLE IF NOT EXISTS settings (id TEXT PRIMARY KEY, api_endpoint TEXT, enable_backend_sync INTEGER, "
        "sync_group_key TEXT)",
        "CREATE TABLE IF NOT EXISTS roles (id TEXT PRIMARY KEY, name TEXT NOT NULL, code TEXT NOT NULL UNIQUE, "
        "is_system INTEGER NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS permissions (id TEXT PRIMARY KEY, code TEXT NOT NULL UNIQUE, name TEXT NOT NULL, "
        "module TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS role_permissions (role_id TEXT NOT NULL, permission_id TEXT NOT NULL, "
        "allowed INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(role_id, permission_id))",
        "CREATE TABLE IF NOT EXISTS user_permissions (user_id TEXT NOT NULL, permission_id TEXT NOT NULL, "
        "allowed INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT NULL, PRIMARY KEY(user_id, permission_id))",
        "CREATE TABLE IF NOT EXISTS approval_logs (id TEXT PRIMARY KEY, action TEXT NOT NULL, "
        "requester_id TEXT NOT NULL DEFAULT '', requester_name TEXT NOT NULL DEFAULT '', "
        "approver_id TEXT NOT NULL DEFAULT '', approver_name TEXT NOT NULL DEFAULT '', "
        "reference_number TEXT NOT NULL DEFAULT '', reason TEXT NOT NULL DEFAULT '', status TEXT NOT NULL, "
        "created_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS user_access_scopes (user_id TEXT PRIMARY KEY, "
        "branch_mode TEXT NOT NULL DEFAULT 'all', assigned_branch_id TEXT NOT NULL DEFAULT '', "
        "selected_branches_json TEXT NOT NULL DEFAULT '[]', terminal_mode TEXT NOT NULL DEFAULT 'all', "
        "assigned_terminal_id TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS audit_retention_settings (id TEXT PRIMARY KEY, "
        "keep_logs TEXT NOT NULL DEFAULT 'forever', updated_at TEXT NOT NULL)",
        "INSERT OR IGNORE INTO audit_retention_settings (id, keep_logs, updated_at) "
        "VALUES ('default', 'forever', '2025-01-01T00:00:00.000')",
        "CREATE TABLE IF NOT EXISTS offline_audit_logs (id TEXT PRIMARY KEY, audit_id TEXT NOT NULL UNIQUE, "
        "source_audit_id TEXT NOT NULL DEFAULT '', action TEXT NOT NULL, module TEXT NOT NULL, "
        "reference_number TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'pending', "
        "created_at TEXT NOT NULL, synced_at TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS compliance_settings (id TEXT PRIMARY KEY, "
        "compliance_mode TEXT NOT NULL DEFAULT 'business_pos', store_type TEXT NOT NULL DEFAULT 'retail', "
        "invoice_mode TEXT NOT NULL DEFAULT 'both', audit_mode TEXT NOT NULL DEFAULT 'basic', "
        "x_reading_mode TEXT NOT NULL DEFAULT 'optional', z_reading_mode TEXT NOT NULL DEFAULT 'optional', "
        "reprint_mode TEXT NOT NULL DEFAULT 'allowed', features_json TEXT NOT NULL DEFAULT '{}', "
        "manager_override_settings TEXT NOT NULL DEFAULT '{}', feature_visibility TEXT NOT NULL DEFAULT '{}', "
        "payment_rules TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
    };
    for (const char* s : statements) db.execute(QString::fromLatin1(s));
    // The audit table and its triggers come from the audit trail itself.
    AuditTrailService(db).ensureAuditTable();
}

// Looks up the real columns of settings first, because the table may be the small one created by
// ensureAuthTables or a fuller one that was there before. Columns the table lacks are left out of
// the row, since naming an unknown column would make the insert fail.
void addSettingsRow(AppDatabase& db, const QString& id, const QString& endpoint, bool syncOn,
                    const QString& syncGroupKey) {
    const QStringList columns = db.instance().columnNames(QStringLiteral("settings"));
    QVariantMap row{{QStringLiteral("id"), id},
                    {QStringLiteral("api_endpoint"), endpoint},
                    {QStringLiteral("enable_backend_sync"), syncOn ? 1 : 0}};
    if (columns.contains(QStringLiteral("sync_group_key")))
        row.insert(QStringLiteral("sync_group_key"), bindable(syncGroupKey));
    // Placeholder text for columns a fuller table may have; the small table has none of them, so
    // nothing is added there.
    for (const char* c : {"store_name", "address", "contact_number", "receipt_header", "receipt_footer", "currency"})
        if (columns.contains(QLatin1String(c))) row.insert(QString::fromLatin1(c), QStringLiteral("x"));
    if (columns.contains(QStringLiteral("tax_rate"))) row.insert(QStringLiteral("tax_rate"), 0.0);
    // In the table made above id is the primary key, so adding the same id twice is a conflict and
    // does not replace the earlier row.
    db.insert(QStringLiteral("settings"), row, AppDatabase::Conflict::Abort);
}

// Clears the table first, so exactly one row, with id default, remains whatever was there before.
// Use addSettingsRow to put further rows beside it.
void setBackendSettings(AppDatabase& db, const QString& endpoint, bool syncOn, const QString& syncGroupKey) {
    db.execute(QStringLiteral("DELETE FROM settings"));
    addSettingsRow(db, QStringLiteral("default"), endpoint, syncOn, syncGroupKey);
}

// The code doubles as the role's id and name, and each permission key doubles as the permission
// id; no row is added to permissions. An existing role row is kept unchanged and only its grants
// are updated. Grants not named in either list stay as they were, so a second call adds to the
// first.
void putRole(AppDatabase& db, const QString& code, const QStringList& allowed, const QStringList& refused) {
    db.execute(QStringLiteral("INSERT INTO roles (id, name, code, is_system, is_active, created_at, updated_at) "
                              "VALUES (?, ?, ?, 1, 1, 'x', 'x') ON CONFLICT(id) DO NOTHING"),
               {code, code, code});
    // excluded.allowed is the value just offered, so the latest write wins. Refusals are written
    // last: a key in both lists ends with allowed = 0.
    auto grant = [&](const QString& key, int value) {
        db.execute(QStringLiteral("INSERT INTO role_permissions (role_id, permission_id, allowed) VALUES (?, ?, ?) "
                                  "ON CONFLICT(role_id, permission_id) DO UPDATE SET allowed = excluded.allowed"),
                   {code, key, value});
    };
    for (const QString& k : allowed) grant(k, 1);
    for (const QString& k : refused) grant(k, 0);
}

// The table name is quoted as an identifier, but where is pasted in as raw SQL, so values belong
// in args behind question marks. COUNT(*) gives one row even for an empty table, which is why
// first() has something to read.
int countRows(AppDatabase& db, const QString& table, const QString& where, const QVariantList& args) {
    QString sql = QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(SqlRunner::quoteIdentifier(table));
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    return db.rawQuery(sql, args).first().value(QStringLiteral("n")).toInt();
}

// An empty pin leaves the field at its default instead of storing an empty string. No id is set
// here.
User makeUser(const QString& name, const QString& username, const QString& role, const QString& pin) {
    User u;
    u.name = name;
    u.username = username;
    u.role = role;
    if (!pin.isEmpty()) u.pin = pin;
    return u;
}

// The members are built in the order the struct declares them, so fresh, hasher and audit exist
// before roles takes them. users stays null until the body, because the repository is created only
// after the tables are in place.
AuthFixture::AuthFixture(QString initialAdminPassword) : db(fresh.db()), audit(db), roles(db, audit, hasher) {
    ensureAuthTables(db);
    UserRepository::Options options;
    // Captures the password by value, since the callback is kept in the options and may run after
    // the constructor's parameter is gone.
    options.initialAdminPassword = [initialAdminPassword] { return initialAdminPassword; };
    users = std::make_unique<UserRepository>(db, audit, session, hasher, options);
    users->ensureOfflineAdminUser();
}

User AuthFixture::addUser(const QString& name, const QString& username, const QString& role, const QString& password,
                          const QString& pin, bool active) {
    User u = makeUser(name, username, role, pin);
    u.isActive = active;
    return users->saveUserLocally(u, password);
}

// An empty action returns the rows of every action. Sorting by rowid gives a stable order,
// normally that of insertion, so tests can compare positions.
QList<QVariantMap> AuthFixture::auditRows(const QString& action) {
    if (action.isEmpty()) return db.query(QStringLiteral("audit_logs"), {}, {}, {}, QStringLiteral("rowid"));
    return db.query(QStringLiteral("audit_logs"), {}, QStringLiteral("action = ?"), {action}, QStringLiteral("rowid"));
}

// throwText takes precedence over loginAnswer. The error travels inside the future, with status 0,
// so the caller meets it on reading the result and not at the call. With neither set, the answer
// is an ordinary failure result. The call is counted in each case.
QFuture<Result<User>> FakeBackend::loginAsync(const QString&, const QString&, const QString&,
                                              std::shared_ptr<const CredentialHasher>) {
    ++loginCalls;
    if (!throwText.isEmpty())
        return QtFuture::makeExceptionalFuture<Result<User>>(std::make_exception_ptr(AppError::http(throwText, 0)));
    return QtFuture::makeReadyFuture(loginAnswer.value_or(Result<User>::failure(QStringLiteral("Backend refused."))));
}

// The promise is shared so that it can outlive this call when held. Only the newest one is kept: a
// second held heartbeat drops the first promise, and Qt then cancels that unfinished future.
QFuture<bool> FakeBackend::sendDeviceHeartbeat(const User&) {
    ++heartbeatCalls;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    if (!holdHeartbeats) {
        promise->addResult(heartbeatOk);
        promise->finish();
    } else {
        openHeartbeat = promise;
    }
    return promise->future();
}

// Does nothing when no heartbeat is open, so a second answer is harmless. The member is cleared
// before finishing because a continuation may run inside finish() and send the next heartbeat;
// clearing afterwards would discard that new promise.
void FakeBackend::answerHeartbeat(bool ok) {
    if (!openHeartbeat) return;
    auto p = openHeartbeat;
    openHeartbeat.reset();
    p->addResult(ok);
    p->finish();
}

// Finishes normally with a failure result, so a caller sees a refused sync and not an exception.
QFuture<Result<int>> FakeBackend::syncBackendUsers(bool) {
    QPromise<Result<int>> p;
    p.start();
    p.addResult(Result<int>::failure(QStringLiteral("not in tests")));
    p.finish();
    return p.future();
}

}  // namespace qpos::test
