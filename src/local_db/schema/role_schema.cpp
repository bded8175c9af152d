// Roles, the permission catalogue with the default grants of the system
// roles, manager approvals, access scopes, session control, and the user
// metadata columns.
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"
#include "models/permission_catalog.h"

namespace qpos::schema {

namespace {

// The keys the role tables are seeded with, in their stored order.
const QList<PermissionDefinition>& seededPermissions() {
    static const QList<PermissionDefinition> list = [] {
        QList<PermissionDefinition> l;
        for (const auto& p : permissionCatalog())
            if (p.seeded) l << p;
        return l;
    }();
    return list;
}

const QStringList& cashierSet() {
    static const QStringList keys{
        QStringLiteral("sales.create"),     QStringLiteral("sales.edit_draft"),
        QStringLiteral("sales.complete"),   QStringLiteral("sales.open_bill"),
        QStringLiteral("sales.close_bill"), QStringLiteral("compliance.reprint_receipt"),
        QStringLiteral("shift.open"),       QStringLiteral("shift.close"),
        QStringLiteral("cash_drawer.open"), QStringLiteral("printer.setup"),
    };
    return keys;
}

QStringList managerSet() {
    QStringList keys = cashierSet();
    keys << QStringLiteral("sales.delete_draft") << QStringLiteral("sales.apply_discount")
         << QStringLiteral("sales.override_price") << QStringLiteral("compliance.void")
         << QStringLiteral("compliance.refund") << QStringLiteral("compliance.reprint")
         << QStringLiteral("compliance.reprint_x_reading") << QStringLiteral("compliance.reprint_z_reading")
         << QStringLiteral("compliance.reprint_void_document") << QStringLiteral("compliance.reprint_refund_document")
         << QStringLiteral("compliance.x_reading") << QStringLiteral("compliance.z_reading")
         << QStringLiteral("inventory.adjust") << QStringLiteral("financial.view_sales")
         << QStringLiteral("financial.view_cash_drawer") << QStringLiteral("shift.approve_cash_in")
         << QStringLiteral("shift.approve_cash_out") << QStringLiteral("shift.override_short_over");
    return keys;
}

QStringList auditorSet() {
    return {QStringLiteral("financial.view_sales"),       QStringLiteral("financial.view_profit"),
            QStringLiteral("financial.view_cost"),        QStringLiteral("financial.view_expenses"),
            QStringLiteral("financial.view_cash_drawer"), QStringLiteral("financial.view_ledger"),
            QStringLiteral("compliance.view_audit"),      QStringLiteral("compliance.export_audit"),
            QStringLiteral("compliance.x_reading")};
}

struct SystemRole {
    QString code;
    QString label;
    bool allKeys;
    QSet<QString> defaults;
};

// The system roles in their stored order, each with its default grants.
// Every role but the auditor and the viewer works on laundry orders, and the
// manager also manages the laundry set-up (owner and admin hold every key).
const std::vector<SystemRole>& systemRoles() {
    static const std::vector<SystemRole> roles = [] {
        auto set = [](const QStringList& keys) { return QSet<QString>(keys.begin(), keys.end()); };
        const QString operateLaundry = QStringLiteral("laundry.operate");
        const QString manageLaundry = QStringLiteral("laundry.manage_setup");
        const QString printer = QStringLiteral("printer.setup");
        const QString viewSales = QStringLiteral("financial.view_sales");
        return std::vector<SystemRole>{
            {QStringLiteral("owner"), QStringLiteral("Owner"), true, {}},
            {QStringLiteral("admin"), QStringLiteral("Admin"), true, {}},
            {QStringLiteral("manager"), QStringLiteral("Manager"), false,
             set(managerSet() << operateLaundry << manageLaundry)},
            {QStringLiteral("cashier"), QStringLiteral("Cashier"), false,
             set(cashierSet() + QStringList{operateLaundry})},
            {QStringLiteral("auditor"), QStringLiteral("Auditor"), false, set(auditorSet())},
            {QStringLiteral("viewer"), QStringLiteral("Viewer"), false, {viewSales}},
            {QStringLiteral("laundry_cashier"), QStringLiteral("Laundry Cashier"), false, {printer, operateLaundry}},
            {QStringLiteral("staff"), QStringLiteral("Staff"), false, set(cashierSet() + QStringList{operateLaundry})},
            {QStringLiteral("kitchen"), QStringLiteral("Kitchen"), false, {printer, operateLaundry}},
            {QStringLiteral("order_display"), QStringLiteral("Order Display"), false, {printer, operateLaundry}},
            {QStringLiteral("queue_counter"), QStringLiteral("Queue Counter"), false, {viewSales, operateLaundry}},
        };
    }();
    return roles;
}

const SystemRole* findSystemRole(const QString& code) {
    for (const auto& role : systemRoles())
        if (role.code == code) return &role;
    return nullptr;
}

constexpr std::array<const char*, 8> kApprovalActions{"void",
                                                      "refund",
                                                      "discount_override",
                                                      "price_override",
                                                      "inventory_adjustment",
                                                      "drawer_open_without_sale",
                                                      "z_reading",
                                                      "backup_restore"};

QString placeholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// Runs INSERT OR IGNORE with many rows per statement: a seed of hundreds of
// rows costs a few statements (and commits) instead of hundreds. The driver
// looks up every bound value's name, which grows with the square of the values
// in one statement, so a statement binds about a hundred values at most.
constexpr int kMaxBindsPerStatement = 100;

void insertOrIgnoreRows(SqlRunner& db, const QString& table, const QStringList& columns,
                        const QList<QVariantList>& rows) {
    if (rows.isEmpty()) return;
    QStringList quoted;
    for (const auto& c : columns) quoted << SqlRunner::quoteIdentifier(c);
    const QString head = QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES ")
                             .arg(SqlRunner::quoteIdentifier(table), quoted.join(QStringLiteral(", ")));
    const QString tuple = QLatin1Char('(') + placeholders(columns.size()) + QLatin1Char(')');
    const int perStatement = std::max(1, kMaxBindsPerStatement / static_cast<int>(columns.size()));
    for (int start = 0; start < rows.size(); start += perStatement) {
        const int end = std::min<int>(static_cast<int>(rows.size()), start + perStatement);
        QStringList tuples;
        QVariantList args;
        for (int r = start; r < end; ++r) {
            tuples << tuple;
            args << rows.at(r);
        }
        db.exec(head + tuples.join(QStringLiteral(", ")), args);
    }
}

// The role a stored code stands for, or empty when it stands for none.
QString canonicalRoleCode(const QString& code) {
    static const QRegularExpression separators(QStringLiteral("[\\s_-]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QString key = code.trimmed().toLower().remove(separators);
    if (key == QLatin1String("laundry") || key == QLatin1String("laundrycashier"))
        return QStringLiteral("laundry_cashier");
    if (key == QLatin1String("kds") || key == QLatin1String("kitchen") || key == QLatin1String("kitchendisplay"))
        return QStringLiteral("kitchen");
    if (key == QLatin1String("display") || key == QLatin1String("orderdisplay")) return QStringLiteral("order_display");
    if (key == QLatin1String("queue") || key == QLatin1String("queuecounter")) return QStringLiteral("queue_counter");
    if (findSystemRole(code)) return code;
    return {};
}

// How many of the given ids a table already holds (ids are its primary key).
int presentIds(SqlRunner& db, const QString& table, const QString& column, const QVariantList& ids) {
    return db
        .scalar(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN (%3)")
                .arg(SqlRunner::quoteIdentifier(table), SqlRunner::quoteIdentifier(column), placeholders(ids.size())),
            ids)
        .toInt();
}

}  // namespace

bool isDefaultRoleGrant(const QString& roleCode, const QString& key) {
    const SystemRole* role = findSystemRole(roleCode);
    if (!role) return false;
    const bool seeded = std::any_of(seededPermissions().begin(), seededPermissions().end(),
                                    [&](const PermissionDefinition& p) { return key == QLatin1String(p.key); });
    return seeded && (role->allKeys || role->defaults.contains(key));
}

void ensureUserMetadataColumns(SqlRunner& db) {
    addColumns(db, "users",
               {
                   {"source", "TEXT NOT NULL DEFAULT 'local'"},
                   {"sync_status", "TEXT NOT NULL DEFAULT 'local'"},
                   {"created_at", "TEXT"},
                   {"updated_at", "TEXT"},
                   {"pin_hash", "TEXT NOT NULL DEFAULT ''"},
                   {"remote_user_id", "TEXT NOT NULL DEFAULT ''"},
                   {"tenant_id", "TEXT NOT NULL DEFAULT ''"},
                   {"store_id", "TEXT NOT NULL DEFAULT ''"},
                   {"backend_role", "TEXT NOT NULL DEFAULT ''"},
                   {"permissions_json", "TEXT NOT NULL DEFAULT '[]'"},
                   {"module_permissions_json", "TEXT NOT NULL DEFAULT '{}'"},
                   {"backend_status", "TEXT NOT NULL DEFAULT 'active'"},
                   {"sync_enabled", "INTEGER NOT NULL DEFAULT 1"},
                   {"disabled_at", "TEXT"},
                   {"last_synced_at", "TEXT"},
                   {"backend_updated_at", "TEXT"},
                   {"offline_login_allowed", "INTEGER NOT NULL DEFAULT 1"},
                   {"credential_status", "TEXT NOT NULL DEFAULT 'unknown'"},
                   {"offline_credential_hash", "TEXT NOT NULL DEFAULT ''"},
               });
}

void ensureSignInGuardSchema(SqlRunner& db) {
    run(db,
        {
            // One row per throttled kind of attempt ("sign_in", ...): the failures
            // in a row and the times that decide the lock, so a restart does not
            // lift it.
            "CREATE TABLE IF NOT EXISTS failed_attempt_throttles ("
            "id TEXT PRIMARY KEY, "
            "failure_count INTEGER NOT NULL DEFAULT 0, "
            "first_failure_at TEXT, "
            "last_failure_at TEXT, "
            "locked_until TEXT, "
            "updated_at TEXT NOT NULL)",
            // A deterministic derivation of each user's PIN under one salt of this
            // database, valid while the user's pin_hash is the one recorded with it:
            // two users hold the same PIN exactly when their fingerprints are equal.
            "CREATE TABLE IF NOT EXISTS user_pin_fingerprints ("
            "user_id TEXT PRIMARY KEY, "
            "pin_hash TEXT NOT NULL, "
            "fingerprint TEXT NOT NULL, "
            "updated_at TEXT NOT NULL)",
            "CREATE INDEX IF NOT EXISTS idx_user_pin_fingerprints_fingerprint ON user_pin_fingerprints(fingerprint)",
            // The local host's sessions of other terminals' users, one row per
            // user (the name trimmed and lower-cased), so a restart of the host
            // keeps them. Only the SHA-256 digest of a token is kept.
            "CREATE TABLE IF NOT EXISTS local_host_sessions ("
            "user_key TEXT PRIMARY KEY, "
            "username TEXT NOT NULL, "
            "user_id TEXT NOT NULL DEFAULT '', "
            "role TEXT NOT NULL DEFAULT '', "
            "device_id TEXT NOT NULL DEFAULT '', "
            "device_name TEXT NOT NULL DEFAULT '', "
            "token_digest TEXT NOT NULL DEFAULT '', "
            "login_at TEXT NOT NULL DEFAULT '', "
            "last_seen_at TEXT NOT NULL DEFAULT '', "
            "status TEXT NOT NULL DEFAULT 'active', "
            "logout_at TEXT NOT NULL DEFAULT '', "
            "expired_at TEXT NOT NULL DEFAULT '')",
        });
}

void ensureRolePermissionSchema(SqlRunner& db) {
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS roles ("
                       "id TEXT PRIMARY KEY, "
                       "name TEXT NOT NULL, "
                       "code TEXT NOT NULL UNIQUE, "
                       "is_system INTEGER NOT NULL DEFAULT 0, "
                       "is_active INTEGER NOT NULL DEFAULT 1, "
                       "created_at TEXT NOT NULL, "
                       "updated_at TEXT NOT NULL)"));
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS permissions ("
                       "id TEXT PRIMARY KEY, "
                       "code TEXT NOT NULL UNIQUE, "
                       "name TEXT NOT NULL, "
                       "module TEXT NOT NULL DEFAULT '')"));
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS role_permissions ("
                       "role_id TEXT NOT NULL, "
                       "permission_id TEXT NOT NULL, "
                       "allowed INTEGER NOT NULL DEFAULT 0, "
                       "PRIMARY KEY(role_id, permission_id))"));
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS user_permissions ("
                       "user_id TEXT NOT NULL, "
                       "permission_id TEXT NOT NULL, "
                       "allowed INTEGER NOT NULL DEFAULT 0, "
                       "updated_at TEXT NOT NULL, "
                       "PRIMARY KEY(user_id, permission_id))"));
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS approval_logs ("
                       "id TEXT PRIMARY KEY, "
                       "action TEXT NOT NULL, "
                       "requester_id TEXT NOT NULL DEFAULT '', "
                       "requester_name TEXT NOT NULL DEFAULT '', "
                       "approver_id TEXT NOT NULL DEFAULT '', "
                       "approver_name TEXT NOT NULL DEFAULT '', "
                       "reference_number TEXT NOT NULL DEFAULT '', "
                       "reason TEXT NOT NULL DEFAULT '', "
                       "status TEXT NOT NULL, "
                       "created_at TEXT NOT NULL)"));
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS manager_pins ("
                       "user_id TEXT PRIMARY KEY, "
                       "pin_hash TEXT NOT NULL DEFAULT '', "
                       "is_active INTEGER NOT NULL DEFAULT 1, "
                       "updated_at TEXT NOT NULL)"));
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS approval_settings ("
                       "action TEXT PRIMARY KEY, "
                       "required INTEGER NOT NULL DEFAULT 1, "
                       "updated_at TEXT NOT NULL)"));
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS user_access_scopes ("
                       "user_id TEXT PRIMARY KEY, "
                       "branch_mode TEXT NOT NULL DEFAULT 'all', "
                       "assigned_branch_id TEXT NOT NULL DEFAULT '', "
                       "selected_branches_json TEXT NOT NULL DEFAULT '[]', "
                       "terminal_mode TEXT NOT NULL DEFAULT 'all', "
                       "assigned_terminal_id TEXT NOT NULL DEFAULT '', "
                       "updated_at TEXT NOT NULL)"));
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS session_control_settings ("
                       "id TEXT PRIMARY KEY, "
                       "one_device_per_user INTEGER NOT NULL DEFAULT 0, "
                       "updated_at TEXT NOT NULL)"));

    const QString now = schemaTimestamp();

    // The seeds are insert-or-ignore; when every seeded key is already present
    // the insert would ignore every row, so a complete database skips it. This
    // step runs before each permission check.
    QVariantList keys;
    for (const auto& p : seededPermissions()) keys << QString::fromLatin1(p.key);
    QVariantList codes;
    for (const auto& role : systemRoles()) codes << role.code;

    QList<QVariantList> rows;
    if (presentIds(db, QStringLiteral("permissions"), QStringLiteral("id"), keys) < keys.size()) {
        for (const auto& p : seededPermissions()) {
            const QString key = QString::fromLatin1(p.key);
            rows.append({key, key, QString::fromLatin1(p.label), key.section(QLatin1Char('.'), 0, 0)});
        }
        insertOrIgnoreRows(
            db, QStringLiteral("permissions"),
            {QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("module")}, rows);
    }

    if (presentIds(db, QStringLiteral("roles"), QStringLiteral("id"), codes) < codes.size()) {
        rows.clear();
        for (const auto& role : systemRoles()) rows.append({role.code, role.label, role.code, 1, 1, now, now});
        insertOrIgnoreRows(
            db, QStringLiteral("roles"),
            {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("code"), QStringLiteral("is_system"),
             QStringLiteral("is_active"), QStringLiteral("created_at"), QStringLiteral("updated_at")},
            rows);
    }

    // Every role gets a grant row for every catalogue key; grants that exist
    // (including a user's edits) keep their value.
    const int presentGrants =
        db.scalar(
              QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE role_id IN (%1) AND permission_id IN (%2)")
                  .arg(placeholders(codes.size()), placeholders(keys.size())),
              codes + keys)
            .toInt();
    if (presentGrants < codes.size() * keys.size()) {
        rows.clear();
        for (const auto& role : systemRoles()) {
            for (const auto& p : seededPermissions()) {
                const QString key = QString::fromLatin1(p.key);
                rows.append({role.code, key, isDefaultRoleGrant(role.code, key) ? 1 : 0});
            }
        }
        insertOrIgnoreRows(db, QStringLiteral("role_permissions"),
                           {QStringLiteral("role_id"), QStringLiteral("permission_id"), QStringLiteral("allowed")},
                           rows);
    }

    rows.clear();
    for (const char* action : kApprovalActions) rows.append({QString::fromLatin1(action), 1, now});
    insertOrIgnoreRows(db, QStringLiteral("approval_settings"),
                       {QStringLiteral("action"), QStringLiteral("required"), QStringLiteral("updated_at")}, rows);

    insertOrIgnoreRows(db, QStringLiteral("session_control_settings"),
                       {QStringLiteral("id"), QStringLiteral("one_device_per_user"), QStringLiteral("updated_at")},
                       {{QStringLiteral("default"), 0, now}});

    normalizeLegacyRoleDefinitions(db);
}

void normalizeLegacyRoleDefinitions(SqlRunner& db) {
    const auto roles = db.select(QStringLiteral("SELECT id, code FROM roles"));
    for (const auto& row : roles) {
        const QString id = row.value(QStringLiteral("id")).toString();
        const QString code = row.value(QStringLiteral("code")).toString();
        const QString canonical = canonicalRoleCode(code);
        if (canonical.isEmpty()) continue;

        if (code == canonical) {
            // Only writes when the name differs, so a complete database stays untouched.
            db.exec(QStringLiteral("UPDATE roles SET name = ? WHERE id = ? AND name IS NOT ?"),
                    {findSystemRole(canonical)->label, id, findSystemRole(canonical)->label});
            continue;
        }

        if (const SystemRole* own = findSystemRole(id)) {
            // A system role's row is keyed by its code. When that row carries a
            // legacy code (for example id "kitchen" with code "KDS"), merging it
            // "into itself" would delete the role and its grants: restore its code
            // instead. OR IGNORE leaves it alone if another row holds that code.
            db.exec(QStringLiteral("UPDATE OR IGNORE roles SET code = ?, name = ? WHERE id = ?"),
                    {own->code, own->label, id});
            continue;
        }

        // A legacy role: its allowed grants move to the canonical role, then it goes.
        // Grants on keys the seed does not cover (the service also stores keys
        // outside the catalogue) are added rather than lost.
        db.exec(QStringLiteral("INSERT INTO role_permissions (role_id, permission_id, allowed) "
                               "SELECT ?, permission_id, 1 FROM role_permissions WHERE role_id = ? AND allowed = 1 "
                               "ON CONFLICT(role_id, permission_id) DO UPDATE SET allowed = 1"),
                {canonical, id});
        db.exec(QStringLiteral("DELETE FROM role_permissions WHERE role_id = ?"), {id});
        db.exec(QStringLiteral("DELETE FROM roles WHERE id = ?"), {id});
    }
}

}  // namespace qpos::schema
