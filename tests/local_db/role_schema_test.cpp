/*
 * Checks how the role and permission tables, the extra user columns and the sign-in guard tables
 * are created, seeded, repaired and upgraded. The usual course of a test is to run an ensure
 * operation on a scratch database, change the tables with plain SQL to imitate an edit, a loss or
 * an older file, run the operation again and compare the rows. The helpers below read grants back
 * and work out the expected sizes from the catalogue and the role registry, so those follow a new
 * key or role. The per-role counts and the number of approval settings are literals and have to be
 * changed by hand.
 */
#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "local_db/schema/schema.h"
#include "local_db/scratch_schema_db.h"
#include "models/permission_catalog.h"
#include "models/role_registry.h"
#include "support/temp_app_data.h"

using namespace qpos;

namespace {

// Counts granted keys alone. A refused key has a row as well, with allowed = 0, so this is smaller
// than the role's row count unless it is granted everything.
int allowedCount(SqlRunner& db, const QString& role) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE role_id = ? AND allowed = 1"), {role})
        .toInt();
}

// The keys the role tables are seeded with, from the catalogue.
QStringList seededKeys() {
    // Comes back in catalogue order, so a caller that compares it with a sorted column has to sort
    // it first.
    QStringList keys;
    for (const auto& p : permissionCatalog())
        if (p.seeded) keys << QString::fromLatin1(p.key);
    return keys;
}

// No real count is negative, so the table of cases can say "as many as are seeded" without a
// number that changes whenever a key joins the catalogue.
constexpr int kAllSeeded = -1;  // a role granted every seeded key

// One grant row per system role and seeded key.
int expectedGrantRows() { return int(RoleRegistry::keys().size() * seededKeys().size()); }

// Takes the first column of each row and sorts it here, not in SQL, so that both sides of a
// comparison are ordered by QString's rules and not by a database collation.
QStringList sortedColumn(SqlRunner& db, const QString& sql) {
    QStringList out;
    for (const auto& row : db.select(sql)) out << row.first().toString();
    out.sort();
    return out;
}

// Tells three states apart: 1 is granted, 0 is a stored refusal and -1 means there is no row.
// Tests that expect 0 therefore also fail when the row is missing.
int grant(SqlRunner& db, const QString& role, const QString& key) {
    const QVariant v = db.scalar(
        QStringLiteral("SELECT allowed FROM role_permissions WHERE role_id = ? AND permission_id = ?"), {role, key});
    return v.isValid() ? v.toInt() : -1;
}

}  // namespace

TEST(RoleSchemaTest, CreatesTablesAndSeedsCatalogueRolesAndSettings) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    // The scratch database has no role tables at this point, so this one call has to create them
    // as well as fill them.
    schema::ensureRolePermissionSchema(db);

    for (const char* table : {"roles", "permissions", "role_permissions", "user_permissions", "approval_logs",
                              "manager_pins", "approval_settings", "user_access_scopes", "session_control_settings"})
        EXPECT_TRUE(db.tableExists(QString::fromLatin1(table))) << table;

    // Whole sorted lists are compared, so a missing key, an extra one and a duplicate each fail.
    QStringList keys = seededKeys();
    keys.sort();
    EXPECT_EQ(sortedColumn(db, QStringLiteral("SELECT id FROM permissions")), keys);
    QStringList roles = RoleRegistry::keys();
    roles.sort();
    // The filter is part of the check: a system role stored as inactive, or not marked as a system
    // role, would drop out of the list and make it differ from the registry.
    EXPECT_EQ(sortedColumn(db, QStringLiteral("SELECT id FROM roles WHERE is_system = 1 AND is_active = 1")), roles);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions")).toInt(), expectedGrantRows());
    // The total alone would still match if one role had a row too many and another a row too few,
    // so each role's share is counted as well.
    for (const QString& role : roles)
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE role_id = ?"), {role}).toInt(),
                  keys.size())
            << role.toStdString();
    // The required settings number 8 here, and a later test finds 8 settings in all, so each
    // seeded approval starts out as required.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM approval_settings WHERE required = 1")).toInt(), 8);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT one_device_per_user FROM session_control_settings WHERE id = 'default'"))
                  .toInt(),
              0);
    // Seeding makes the table but no PIN.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM manager_pins")).toInt(), 0);

    // Catalogue rows: id and code are the key, module is the text before the first dot.
    const auto p = db.select(QStringLiteral("SELECT * FROM permissions WHERE id = 'cash_drawer.open'"));
    // Stops the test here if the row is missing, because the next lines index the first element.
    ASSERT_EQ(p.size(), 1);
    EXPECT_EQ(p[0].value("code").toString(), QStringLiteral("cash_drawer.open"));
    EXPECT_EQ(p[0].value("name").toString(), QStringLiteral("Open Cash Drawer"));
    EXPECT_EQ(p[0].value("module").toString(), QStringLiteral("cash_drawer"));
    // A display name is more than its key in title case: this one has a slash that
    // 'admin.backup_restore' does not contain.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM permissions WHERE id = 'admin.backup_restore'")).toString(),
              QStringLiteral("Backup / Restore"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM roles WHERE id = 'laundry_cashier'")).toString(),
              QStringLiteral("Laundry Cashier"));
}

TEST(RoleSchemaTest, DefaultGrantsOfTheSystemRoles) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureRolePermissionSchema(db);

    // The count and the samples work together. The count notices a default that changes for a key
    // not named here, and the samples show which keys are meant. For the roles with a count of 1
    // or 2 the granted list is complete, so their whole default set is fixed.
    struct Case {
        const char* role;
        int allowed;
        std::vector<const char*> granted;
        std::vector<const char*> refused;
    };
    // Every role but the auditor and the viewer operates the laundry; of the
    // roles with stored grants only the manager manages its set-up.
    const std::vector<Case> cases{
        {"owner", kAllSeeded, {"admin.backup_restore", "shift.override_short_over", "laundry.manage_setup"}, {}},
        {"admin", kAllSeeded, {"admin.manage_roles", "sales.create", "laundry.operate"}, {}},
        {"manager",
         30,
         {"sales.create", "compliance.void", "shift.override_short_over", "inventory.adjust", "laundry.operate",
          "laundry.manage_setup"},
         {"admin.manage_users", "inventory.add_product", "financial.view_profit", "compliance.edit_bir_profile"}},
        {"cashier",
         11,
         {"sales.create", "compliance.reprint_receipt", "printer.setup", "cash_drawer.open", "laundry.operate"},
         {"sales.apply_discount", "compliance.void", "financial.view_sales", "laundry.manage_setup"}},
        {"staff", 11, {"shift.open", "shift.close", "laundry.operate"}, {"compliance.refund", "laundry.manage_setup"}},
        {"auditor",
         9,
         {"financial.view_ledger", "compliance.export_audit", "compliance.x_reading"},
         {"compliance.z_reading", "sales.create", "laundry.operate", "laundry.manage_setup"}},
        {"viewer", 1, {"financial.view_sales"}, {"printer.setup", "laundry.operate", "laundry.manage_setup"}},
        {"queue_counter", 2, {"financial.view_sales", "laundry.operate"}, {"sales.create", "laundry.manage_setup"}},
        {"laundry_cashier", 2, {"printer.setup", "laundry.operate"}, {"sales.create", "laundry.manage_setup"}},
        {"kitchen", 2, {"printer.setup", "laundry.operate"}, {"financial.view_sales", "laundry.manage_setup"}},
        {"order_display", 2, {"printer.setup", "laundry.operate"}, {"shift.open", "laundry.manage_setup"}},
    };
    for (const auto& c : cases) {
        const QString role = QString::fromLatin1(c.role);
        // The sentinel is replaced by the catalogue's own count, so owner and admin must hold each
        // seeded key, while other roles are held to their literal number.
        EXPECT_EQ(allowedCount(db, role), c.allowed == kAllSeeded ? seededKeys().size() : c.allowed) << c.role;
        // Refused keys are stored too: the viewer is granted one key but still has a row for each
        // seeded key.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE role_id = ?"), {role}).toInt(),
                  seededKeys().size())
            << c.role;
        for (const char* key : c.granted) EXPECT_EQ(grant(db, role, QString::fromLatin1(key)), 1) << c.role << key;
        // Expecting 0 rather than "not 1" makes a missing row fail, since the helper gives -1 for
        // it.
        for (const char* key : c.refused) EXPECT_EQ(grant(db, role, QString::fromLatin1(key)), 0) << c.role << key;
    }
}

TEST(RoleSchemaTest, SecondRunChangesNothingAndKeepsEdits) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureRolePermissionSchema(db);
    // Takes away a grant the cashier has by default, so a rerun that wrote the defaults again
    // would turn it back to 1.
    db.exec(
        QStringLiteral("UPDATE role_permissions SET allowed = 0 WHERE role_id = 'cashier' AND "
                       "permission_id = 'sales.create'"));
    // There is no column list, so the values follow the table's column order, beginning with id,
    // name and code. A column added to roles breaks this insert and the similar ones below.
    db.exec(QStringLiteral("INSERT INTO roles VALUES ('r-1', 'Barista', 'barista', 0, 1, 't', 't')"));
    db.exec(QStringLiteral("INSERT INTO role_permissions VALUES ('r-1', 'sales.create', 1)"));

    // Both measures are taken after the edits and before the rerun. The snapshot compares content,
    // while the change count would also move if a row were rewritten with the values it already
    // holds.
    const std::string before = scratch.snapshot();
    const qint64 changes = scratch.totalChanges();
    schema::ensureRolePermissionSchema(db);
    EXPECT_EQ(scratch.totalChanges(), changes) << "a complete database must not be written";
    EXPECT_EQ(scratch.snapshot(), before);
    // Seeding fills in rows that are absent and leaves the value of an existing grant alone.
    EXPECT_EQ(grant(db, QStringLiteral("cashier"), QStringLiteral("sales.create")), 0);
    // A role outside the list gets no seeded grants.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE role_id = 'r-1'")).toInt(), 1);
}

TEST(RoleSchemaTest, MissingSeedRowsComeBackWithTheirDefaults) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureRolePermissionSchema(db);
    // The four deletions each hit a different table, so each kind of seed row has to be restored
    // for itself and not only when its table is empty.
    db.exec(QStringLiteral(
        "DELETE FROM role_permissions WHERE role_id = 'viewer' AND permission_id = 'financial.view_sales'"));
    db.exec(QStringLiteral("DELETE FROM permissions WHERE id = 'shift.close'"));
    db.exec(QStringLiteral("DELETE FROM roles WHERE id = 'auditor'"));
    db.exec(QStringLiteral("DELETE FROM approval_settings WHERE action = 'z_reading'"));
    schema::ensureRolePermissionSchema(db);
    // The value matters as well as the row: this is the viewer's one default grant, so a row
    // restored as refused would be wrong.
    EXPECT_EQ(grant(db, QStringLiteral("viewer"), QStringLiteral("financial.view_sales")), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM permissions WHERE id = 'shift.close'")).toString(),
              QStringLiteral("Close Shift"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM roles WHERE id = 'auditor'")).toString(),
              QStringLiteral("Auditor"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM approval_settings")).toInt(), 8);
    // Whatever grant rows went missing along with the deleted role and permission, the full grid
    // of roles and seeded keys must stand again.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions")).toInt(), expectedGrantRows());
}

// A file made before the laundry keys joined the catalogue: its roles gain
// the keys' default grants on the next run, and every grant an owner set,
// before or after, keeps its value.
TEST(RoleSchemaTest, AnOlderFileGainsTheLaundryGrantsAndKeepsEditedOnes) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureRolePermissionSchema(db);
    // An older file is imitated by taking the laundry keys out of a current one, both their grants
    // and their catalogue rows, so the rerun has to bring back both.
    db.exec(QStringLiteral("DELETE FROM role_permissions WHERE permission_id LIKE 'laundry.%'"));
    db.exec(QStringLiteral("DELETE FROM permissions WHERE id LIKE 'laundry.%'"));
    db.exec(
        QStringLiteral("UPDATE role_permissions SET allowed = 0 WHERE role_id = 'cashier' AND "
                       "permission_id = 'sales.create'"));
    // A grant the file already holds (a role saved with every key, then restored here).
    db.exec(QStringLiteral("INSERT INTO role_permissions VALUES ('kitchen', 'laundry.operate', 0)"));
    db.exec(QStringLiteral("INSERT INTO roles VALUES ('r-1', 'Barista', 'barista', 0, 1, 't', 't')"));
    db.exec(QStringLiteral("INSERT INTO role_permissions VALUES ('r-1', 'sales.create', 1)"));

    // This run meets three kinds of row at once: grants that are missing, grants that were edited,
    // and a role the registry does not know.
    schema::ensureRolePermissionSchema(db);

    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM permissions WHERE id = 'laundry.operate'")).toString(),
              QStringLiteral("Operate Laundry"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT module FROM permissions WHERE id = 'laundry.manage_setup'")).toString(),
              QStringLiteral("laundry"));
    // The expected value of laundry.operate and of laundry.manage_setup for one role.
    struct Grants {
        const char* role;
        int operate, manage;
    };
    // The kitchen shows the kept edit: by default it operates the laundry, as the order display
    // does, but its row was already stored as 0 and stays so. The auditor and the viewer also gain
    // rows, holding refusals.
    const Grants expected[] = {{"owner", 1, 1},   {"admin", 1, 1},         {"manager", 1, 1},
                               {"cashier", 1, 0}, {"staff", 1, 0},         {"laundry_cashier", 1, 0},
                               {"kitchen", 0, 0}, {"order_display", 1, 0}, {"queue_counter", 1, 0},
                               {"auditor", 0, 0}, {"viewer", 0, 0}};
    for (const Grants& g : expected) {
        const QString role = QString::fromLatin1(g.role);
        EXPECT_EQ(grant(db, role, QStringLiteral("laundry.operate")), g.operate) << g.role;
        EXPECT_EQ(grant(db, role, QStringLiteral("laundry.manage_setup")), g.manage) << g.role;
    }
    EXPECT_EQ(grant(db, QStringLiteral("cashier"), QStringLiteral("sales.create")), 0);
    // The one row beyond the grid is the sales.create grant of 'r-1'. The kitchen row inserted
    // above is not an extra, because it fills a place the grid has anyway.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions")).toInt(), expectedGrantRows() + 1);
    // Here -1 is wanted: a role outside the registry gets no row at all, not even a refusal.
    EXPECT_EQ(grant(db, QStringLiteral("r-1"), QStringLiteral("laundry.operate")), -1);

    // An owner's later revocation stays revoked.
    db.exec(
        QStringLiteral("UPDATE role_permissions SET allowed = 0 WHERE role_id = 'cashier' AND "
                       "permission_id = 'laundry.operate'"));
    // The key is now in the catalogue and its row exists, so this run must treat the 0 as an edit
    // and not as a grant still to be given.
    schema::ensureRolePermissionSchema(db);
    EXPECT_EQ(grant(db, QStringLiteral("cashier"), QStringLiteral("laundry.operate")), 0);
}

// Asks for the defaults without any database, so stored edits play no part in the answers. Both
// role and key must be known: 'barista' is refused a key that several system roles have.
TEST(RoleSchemaTest, DefaultGrantsAnswerForSystemRolesOnly) {
    EXPECT_TRUE(schema::isDefaultRoleGrant(QStringLiteral("owner"), QStringLiteral("laundry.manage_setup")));
    EXPECT_TRUE(schema::isDefaultRoleGrant(QStringLiteral("laundry_cashier"), QStringLiteral("laundry.operate")));
    EXPECT_FALSE(schema::isDefaultRoleGrant(QStringLiteral("laundry_cashier"), QStringLiteral("sales.create")));
    EXPECT_FALSE(schema::isDefaultRoleGrant(QStringLiteral("barista"), QStringLiteral("laundry.operate")));
    // Keys outside the seed are granted to nobody, the owner included.
    EXPECT_FALSE(schema::isDefaultRoleGrant(QStringLiteral("owner"), QStringLiteral("supplier_ledger.view")));
    // Sharing the laundry prefix is not enough, as the whole key has to be a seeded one.
    EXPECT_FALSE(schema::isDefaultRoleGrant(QStringLiteral("owner"), QStringLiteral("laundry.unknown")));
}

// Names are treated differently from grants: an edited grant survives a rerun, but the name of a
// system role is set back to its own.
TEST(RoleSchemaTest, SystemRoleNameComesBack) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureRolePermissionSchema(db);
    db.exec(QStringLiteral("UPDATE roles SET name = 'Head Cashier' WHERE id = 'cashier'"));
    schema::ensureRolePermissionSchema(db);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM roles WHERE id = 'cashier'")).toString(),
              QStringLiteral("Cashier"));
}

TEST(RoleSchemaTest, LegacyRoleCodesMergeIntoTheirCanonicalRoles) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureRolePermissionSchema(db);

    // A role row as an older file may hold it, under its own id, with the system role it should
    // end up in and the keys it was granted.
    struct Legacy {
        const char* id;
        const char* code;
        const char* canonical;  // "" = left untouched
        std::vector<const char*> allowed;
    };
    // The codes cover several spellings: capitals, a space for the underscore, a hyphen with
    // blanks around it, and short names such as 'KDS' for kitchen. 'Owner' differs from a system
    // role's key by its capital alone and still must not be merged into it.
    const std::vector<Legacy> cases{
        // A key outside the seeded catalogue is carried over too.
        {"u-kds", "KDS", "kitchen", {"sales.create", "supplier_ledger.view"}},
        {"u-laundry", "Laundry Cashier", "laundry_cashier", {"financial.view_sales"}},
        {"u-display", " order-display ", "order_display", {"shift.open"}},
        {"u-queue", "Queue", "queue_counter", {"sales.complete"}},
        {"u-owner", "Owner", "", {"sales.create"}},
        {"u-custom", "barista", "", {"sales.create"}},
    };
    for (const auto& c : cases) {
        db.exec(QStringLiteral("INSERT INTO roles VALUES (?, ?, ?, 0, 1, 't', 't')"),
                {QString::fromLatin1(c.id), QStringLiteral("Legacy"), QString::fromLatin1(c.code)});
        for (const char* key : c.allowed)
            db.exec(QStringLiteral("INSERT INTO role_permissions VALUES (?, ?, 1)"),
                    {QString::fromLatin1(c.id), QString::fromLatin1(key)});
        // Each legacy role also gets one refusal, so 'u-kds' starts with three grant rows, two
        // granted and one refused. The refusal is used below to show that merging adds grants and
        // removes none.
        db.exec(QStringLiteral("INSERT INTO role_permissions VALUES (?, 'admin.manage_users', 0)"),
                {QString::fromLatin1(c.id)});
    }

    schema::ensureRolePermissionSchema(db);

    for (const auto& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        const QString canonical = QString::fromLatin1(c.canonical);
        const int roleRows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM roles WHERE id = ?"), {id}).toInt();
        const int grantRows =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE role_id = ?"), {id}).toInt();
        // An untouched role keeps its own row and all its grants: for 'barista' that is one
        // granted key plus the refusal, so two rows.
        if (canonical.isEmpty()) {
            EXPECT_EQ(roleRows, 1) << c.code;
            EXPECT_EQ(grantRows, static_cast<int>(c.allowed.size()) + 1) << c.code;
            continue;
        }
        // After a merge neither the old role nor any grant under its id remains, so no grant row
        // is left pointing at a role that is gone.
        EXPECT_EQ(roleRows, 0) << c.code;
        EXPECT_EQ(grantRows, 0) << c.code;
        // A merged grant overrides a default refusal: the kitchen is not granted sales.create when
        // seeded, and holds 1 for it after taking in 'u-kds'.
        for (const char* key : c.allowed) EXPECT_EQ(grant(db, canonical, QString::fromLatin1(key)), 1) << c.code << key;
        // A refused legacy grant does not take anything from the canonical role.
        EXPECT_EQ(grant(db, canonical, QStringLiteral("admin.manage_users")), 0) << c.code;
    }
    // The owner-like role keeps its stored name too, so it was neither merged nor renamed.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM roles WHERE id = 'u-owner'")).toString(),
              QStringLiteral("Legacy"));
}

// Here the legacy code sits on the row that is itself the merge target. Treating it like any other
// legacy role would merge the kitchen into itself and then delete its only row and its grants.
TEST(RoleSchemaTest, SystemRoleRowUnderALegacyCodeIsRepairedNotDeleted) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureRolePermissionSchema(db);
    // The kitchen role's own row came back (a restore, a sync) with a legacy code
    // and an edited grant.
    db.exec(QStringLiteral("UPDATE roles SET code = 'KDS', name = 'KDS' WHERE id = 'kitchen'"));
    // By default the kitchen holds just two grants, and this is not one of them, so the 1 found
    // later can only come from this edit.
    db.exec(
        QStringLiteral("UPDATE role_permissions SET allowed = 1 WHERE role_id = 'kitchen' AND "
                       "permission_id = 'sales.complete'"));

    schema::ensureRolePermissionSchema(db);

    const auto rows = db.select(QStringLiteral("SELECT * FROM roles WHERE id = 'kitchen'"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("code").toString(), QStringLiteral("kitchen"));
    EXPECT_EQ(rows[0].value("name").toString(), QStringLiteral("Kitchen"));
    // The grants were neither removed nor doubled by the repair of the role row.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE role_id = 'kitchen'")).toInt(),
              seededKeys().size());
    EXPECT_EQ(grant(db, QStringLiteral("kitchen"), QStringLiteral("sales.complete")), 1);
    EXPECT_EQ(grant(db, QStringLiteral("kitchen"), QStringLiteral("printer.setup")), 1);
}

TEST(RoleSchemaTest, OlderUsersTableGainsMetadataColumnsInOrder) {
    test::ScratchSchemaDb scratch;
    scratch.createBaseTables();
    SqlRunner& db = scratch.db();
    // The row goes in before the columns are added, so the checks below show what a user who
    // already existed gets in them.
    db.exec(QStringLiteral(
        "INSERT INTO users (id, name, username, password, role) VALUES ('u1', 'Ana', 'ana', 'x', 'cashier')"));

    schema::ensureUserMetadataColumns(db);

    // The order is checked, not just the set. SQLite puts an added column at the end of the table,
    // so the list also fixes the sequence in which the columns are added.
    const QStringList expected{"id",
                               "name",
                               "username",
                               "password",
                               "role",
                               "pin",
                               "is_active",
                               "source",
                               "sync_status",
                               "created_at",
                               "updated_at",
                               "pin_hash",
                               "remote_user_id",
                               "tenant_id",
                               "store_id",
                               "backend_role",
                               "permissions_json",
                               "module_permissions_json",
                               "backend_status",
                               "sync_enabled",
                               "disabled_at",
                               "last_synced_at",
                               "backend_updated_at",
                               "offline_login_allowed",
                               "credential_status",
                               "offline_credential_hash"};
    EXPECT_EQ(db.columnNames(QStringLiteral("users")), expected);

    // An empty result gives a default row here instead of an index out of range, and the text
    // checks that follow then fail.
    const auto row = db.select(QStringLiteral("SELECT * FROM users WHERE id = 'u1'")).value(0);
    EXPECT_EQ(row.value("credential_status").toString(), QStringLiteral("unknown"));
    EXPECT_EQ(row.value("offline_login_allowed").toInt(), 1);
    EXPECT_EQ(row.value("sync_enabled").toInt(), 1);
    EXPECT_EQ(row.value("source").toString(), QStringLiteral("local"));
    EXPECT_EQ(row.value("permissions_json").toString(), QStringLiteral("[]"));
    EXPECT_EQ(row.value("module_permissions_json").toString(), QStringLiteral("{}"));
    // The user inserted without a creation time is left without one, as no date is made up for
    // existing rows.
    EXPECT_TRUE(row.value("created_at").isNull());

    // SQLite refuses to add a column that is already there, so a second run has to look at the
    // table first and then leave it as it is.
    const std::string before = scratch.snapshot();
    schema::ensureUserMetadataColumns(db);
    EXPECT_EQ(scratch.snapshot(), before);
}

TEST(RoleSchemaTest, RunsInsideTheCallersTransaction) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    // No transaction of its own: inside the caller's it runs, and rolls back with it.
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    // SQLite does not nest BEGIN, so the call would fail here if it opened a transaction for
    // itself.
    schema::ensureRolePermissionSchema(db);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions")).toInt(), expectedGrantRows());
    // Creating a table is transactional in SQLite, so the rollback takes away the tables along
    // with their rows.
    db.exec(QStringLiteral("ROLLBACK"));
    EXPECT_FALSE(db.tableExists(QStringLiteral("roles")));

    test::FreshDatabase fresh;
    AppDatabase& app = fresh.db();
    // The same holds one level up, where AppDatabase opens the transaction. The count is read
    // after the commit and must equal the seeded keys, with nothing stored twice.
    app.transaction([&] { app.ensureRolePermissionSchema(); });
    EXPECT_EQ(app.instance().scalar(QStringLiteral("SELECT COUNT(*) FROM permissions")).toInt(), seededKeys().size());
}

TEST(RoleSchemaTest, SignInGuardTablesAreAddedOnceAndToOlderFiles) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureSignInGuardSchema(db);
    EXPECT_TRUE(db.tableExists(QStringLiteral("failed_attempt_throttles")));
    EXPECT_TRUE(db.tableExists(QStringLiteral("user_pin_fingerprints")));
    // A stored row makes the second run meaningful: dropping and recreating the table would lose
    // the count of 3 and change the snapshot.
    db.exec(
        QStringLiteral("INSERT INTO failed_attempt_throttles (id, failure_count, updated_at) VALUES ('k', 3, 't')"));
    const std::string before = scratch.snapshot();
    schema::ensureSignInGuardSchema(db);
    EXPECT_EQ(scratch.snapshot(), before);

    // A file already at the current revision gets them from the public ensure
    // operation that their users call first.
    test::FreshDatabase fresh;
    // Both tables are dropped by plain SQL to imitate a file that never had them.
    fresh.db().execute(QStringLiteral("DROP TABLE failed_attempt_throttles"));
    fresh.db().execute(QStringLiteral("DROP TABLE user_pin_fingerprints"));
    // The drops went past the database object's own schema calls, so what it remembers of schema
    // work already done is cleared before the ensure call.
    fresh.db().resetSchemaMemo();
    fresh.db().ensureSignInGuardSchema();
    EXPECT_TRUE(fresh.db().instance().tableExists(QStringLiteral("failed_attempt_throttles")));
    EXPECT_TRUE(fresh.db().instance().tableExists(QStringLiteral("user_pin_fingerprints")));
}
