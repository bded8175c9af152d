/*
 * Exercises roles and permissions against a fixture database: how role grants and user overrides
 * combine, who may change them, which branches a user reaches, and how a manager PIN approves an
 * action. Tests seed roles and users, call the service, and compare its answers with the stored
 * rows and audit entries. Approvals can share a throttle, so earlier wrong PINs affect later
 * calls. The prepared PIN check also crosses from a worker back to the event loop, and there the
 * order of releasing, waiting and draining matters.
 */
#include <gtest/gtest.h>
#include <QTimer>

#include "services/failed_attempt_throttle.h"
#include "services/role_permission_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/held_workers.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"
#include "utils/background.h"

using namespace qpos;
using test::AuthFixture;
using test::countRows;

namespace {

// Turns a refusal into text that can be compared. A normal return gives "no error", so a missing
// refusal shows up as a mismatch; exceptions other than AppError are not caught and fail the test.
QString stateError(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

// Counts the keys set to true. The map also holds refused keys as false, so its size says nothing
// about what is granted.
int granted(const PermissionMap& m) { return static_cast<int>(std::count(m.begin(), m.end(), true)); }

}  // namespace

TEST(RolePermissionServiceTest, EffectivePermissionsCombineRoleAndOverrides) {
    AuthFixture f;
    // The number of known keys is fixed here, so adding or removing a permission means changing
    // this line too.
    EXPECT_EQ(RolePermissionService::permissionKeys().size(), 52);
    EXPECT_EQ(RolePermissionService::permissionLabel("supplier_ledger.view"), "View Supplier Ledger");
    EXPECT_EQ(RolePermissionService::permissionLabel("admin.backup_restore"), "Backup / Restore");
    EXPECT_EQ(RolePermissionService::permissionLabel("laundry.manage_setup"), "Manage Laundry Setup");
    test::putRole(f.db, "cashier", {"sales.create", "shift.open"});
    test::putRole(f.db, "viewer", {"financial.view_sales"}, {"inventory.adjust"});
    // A stored grant for a key outside the known list; the viewer's effective map must leave it
    // out.
    f.db.execute(
        "INSERT OR IGNORE INTO role_permissions (role_id, permission_id, allowed) VALUES ('viewer', 'legacy.key', 1)");

    const User cashier = f.addUser("Cy", "cy", "cashier", "pass1");
    const User viewer = f.addUser("Vi", "vi", "Viewer", "pass1");
    User owner = f.addUser("Ow", "ow", "owner", "pass1");
    // An override against the role: the role grants sales.create, this row takes it away from one
    // user, and shift.open stays granted.
    f.db.execute(
        "INSERT INTO user_permissions (user_id, permission_id, allowed, updated_at) VALUES (?, 'sales.create', 0, 'x')",
        {cashier.id});
    f.db.execute(
        "INSERT INTO user_permissions (user_id, permission_id, allowed, updated_at) VALUES (?, 'inventory.adjust', 1, "
        "'x')",
        {viewer.id});
    // The same denial for an owner has no effect: the owner still holds every key below.
    f.db.execute(
        "INSERT INTO user_permissions (user_id, permission_id, allowed, updated_at) VALUES (?, 'sales.create', 0, 'x')",
        {owner.id});

    // Nobody signed in gives a full map with every key false, not an empty map.
    EXPECT_EQ(granted(f.roles.effectivePermissions(std::nullopt)), 0);
    const int allKeys = int(RolePermissionService::permissionKeys().size());
    EXPECT_EQ(f.roles.effectivePermissions(std::nullopt).size(), allKeys);
    EXPECT_EQ(granted(f.roles.effectivePermissions(owner)), allKeys);
    const auto cy = f.roles.effectivePermissions(cashier);
    EXPECT_FALSE(cy.value("sales.create"));
    EXPECT_TRUE(cy.value("shift.open"));
    const auto vi = f.roles.effectivePermissions(viewer);
    EXPECT_TRUE(vi.value("inventory.adjust"));
    EXPECT_FALSE(vi.contains("legacy.key"));

    // An unknown user gives no value here, which differs from a known user who is refused. userCan
    // folds both into false.
    EXPECT_FALSE(f.roles.knownUserCan("nobody", "sales.create").has_value());
    EXPECT_FALSE(f.roles.userCan("nobody", "sales.create"));
    EXPECT_EQ(f.roles.knownUserCan(cashier.id, "shift.open"), std::optional<bool>(true));
    EXPECT_EQ(f.roles.knownUserCan(cashier.id, "sales.create"), std::optional<bool>(false));
}

TEST(RolePermissionServiceTest, SavingRolesIsAuditedAndGuarded) {
    AuthFixture f;
    test::putRole(f.db, "cashier", {"sales.create"});
    const User admin = *f.users->findById(UserRepository::kAdminId);
    const User cashier = f.addUser("Cy", "cy", "cashier", "pass1");

    // The owner guard ignores letter case and applies even to the admin.
    EXPECT_EQ(stateError([&] { f.roles.saveRole(admin, "OWNER", {}); }), "Owner permissions cannot be restricted.");
    EXPECT_EQ(stateError([&] { f.roles.saveRole(cashier, "Night Lead", {}); }),
              "You do not have permission to manage roles.");
    // No id is passed, so this is an attempt to create a role, and Cashier clashes with the
    // existing cashier in spite of the capital letter.
    EXPECT_EQ(stateError([&] { f.roles.saveRole(admin, "Cashier", {}); }), "A role with this name already exists.");
    EXPECT_EQ(f.roles.rolePermissions("cashier").value("sales.create"), true);
    // None of the three refusals left an audit entry.
    EXPECT_EQ(countRows(f.db, "audit_logs"), 0);

    // The owner guard compares the whole name, so a role that merely contains the word Owner may
    // be saved. Its code becomes store_owner.
    f.roles.saveRole(admin, "Store Owner", {{"supplier_ledger.view", true}});
    const auto roles = f.roles.roles();
    const auto it =
        std::find_if(roles.begin(), roles.end(), [](const QVariantMap& r) { return r.value("code") == "store_owner"; });
    ASSERT_NE(it, roles.end());
    EXPECT_EQ(it->value("is_system").toInt(), 0);
    EXPECT_TRUE(f.roles.rolePermissions("Store Owner").value("supplier_ledger.view"));
    // One grant was passed, yet each known key gets a row; the keys left out are stored too.
    EXPECT_EQ(countRows(f.db, "role_permissions", "role_id = ?", {it->value("id")}),
              RolePermissionService::permissionKeys().size());

    const auto audit = f.auditRows("PERMISSION_CHANGE");
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(audit.first().value("module").toString(), "security");
    EXPECT_EQ(audit.first().value("reference_number").toString(), "store_owner");
    EXPECT_EQ(audit.first().value("is_security_event").toInt(), 1);
    EXPECT_EQ(audit.first().value("user_name").toString(), "Quorvel Admin");

    // Without an acting user a save is refused; only the seeding path writes
    // a role for nobody, audited as "System".
    const QString id = it->value("id").toString();
    // Passing the id makes this an update of the existing role; the next call without one would
    // create a new role. Both need an acting user.
    EXPECT_EQ(stateError([&] { f.roles.saveRole(std::nullopt, "Store Owner", {}, id); }),
              "You do not have permission to manage roles.");
    EXPECT_EQ(stateError([&] {
                  f.roles.saveRole(std::nullopt, "Night Lead", {{"sales.create", true}});
              }),
              "You do not have permission to manage roles.");
    // The refused update carried an empty map, so this grant would be gone if any of it had been
    // written.
    EXPECT_TRUE(f.roles.rolePermissions("store_owner").value("supplier_ledger.view"));
    EXPECT_EQ(countRows(f.db, "roles", "code = 'night_lead'"), 0);
    EXPECT_EQ(f.auditRows("PERMISSION_CHANGE").size(), 1);
    // The owner guard holds on the seeding path as well.
    EXPECT_EQ(stateError([&] { f.roles.seedRole("Owner", {}); }), "Owner permissions cannot be restricted.");
    // With the id, the existing name is no clash. The map replaces the grants instead of adding to
    // them, so an empty one clears supplier_ledger.view.
    f.roles.seedRole("Store Owner", {}, id);
    EXPECT_FALSE(f.roles.rolePermissions("store_owner").value("supplier_ledger.view"));
    EXPECT_EQ(f.auditRows("PERMISSION_CHANGE").last().value("user_name").toString(), "System");
}

TEST(RolePermissionServiceTest, UserOverridesAndBranchScope) {
    AuthFixture f;
    const User admin = *f.users->findById(UserRepository::kAdminId);
    const User owner = f.addUser("Ow", "ow", "owner", "pass1");
    const User cashier = f.addUser("Cy", "cy", "cashier", "pass1");
    EXPECT_EQ(stateError([&] { f.roles.saveUserPermissions(admin, {}, owner); }),
              "Owner permissions cannot be restricted.");
    // Users without the right to manage roles cannot grant themselves anything either.
    EXPECT_EQ(stateError([&] {
                  f.roles.saveUserPermissions(cashier, {{"sales.create", true}}, cashier);
              }),
              "You do not have permission to manage roles.");
    // The admin's grants are fixed, as AuthViewModel::can answers; nobody changes a higher role.
    const User secondAdmin = f.addUser("Ad", "ad", "admin", "pass1");
    EXPECT_EQ(stateError([&] { f.roles.saveUserPermissions(admin, {}, secondAdmin); }),
              "Admin permissions are fixed: the admin role holds every permission.");
    EXPECT_EQ(stateError([&] { f.roles.saveRole(admin, "Admin", {}); }),
              "Admin permissions are fixed: the admin role holds every permission.");
    EXPECT_TRUE(f.roles.effectivePermissions(secondAdmin).value("supplier_ledger.view"));
    // This gives managers the right to manage roles. It does not reach upwards: the admin is still
    // refused to them, while another manager below may be changed.
    test::putRole(f.db, "manager", {"admin.manage_roles"});
    const User manager = f.addUser("Ma", "ma", "manager", "pass1");
    EXPECT_EQ(stateError([&] { f.roles.saveUserPermissions(manager, {}, secondAdmin); }),
              "Admin permissions are fixed: the admin role holds every permission.");
    const User otherManager = f.addUser("Mo", "mo", "manager", "pass1");
    f.roles.saveUserPermissions(manager, {{"sales.create", true}}, otherManager);
    f.roles.saveUserPermissions(admin, {{"inventory.adjust", true}, {"sales.create", false}}, cashier);
    EXPECT_TRUE(f.roles.userCan(cashier.id, "inventory.adjust"));
    // The grant and the denial are both stored as rows; a false is an override, not the absence of
    // one.
    EXPECT_EQ(countRows(f.db, "user_permissions", "user_id = ?", {cashier.id}), 2);
    EXPECT_EQ(f.auditRows("PERMISSION_CHANGE").last().value("reason").toString(), "User-specific permissions updated.");

    // The cashier has no scope row yet, and without one any branch is allowed.
    EXPECT_TRUE(f.roles.isBranchAllowed(cashier.id, "any"));
    struct Case {
        const char* mode;
        const char* assigned;
        const char* selected;
        const char* branch;
        bool allowed;
    };
    // The selected list may hold numbers: 7 in [3, 7] matches the branch id "7". A list that
    // cannot be parsed allows nothing, so damaged data narrows access instead of opening it.
    const Case cases[] = {
        {"assigned", "B1", "[]", "B1", true},     {"assigned", "B1", "[]", "B2", false},
        {"selected", "", "[3, 7]", "7", true},    {"selected", "", "[\"a\"]", "b", false},
        {"selected", "", "not json", "7", false}, {"all", "", "", "x", true},
    };
    for (const auto& c : cases) {
        // The upsert keeps one scope row per user, so each case fully replaces the mode, branch
        // and list of the case before.
        f.db.execute(
            "INSERT INTO user_access_scopes (user_id, branch_mode, assigned_branch_id, selected_branches_json, "
            "updated_at) VALUES (?, ?, ?, ?, 'x') ON CONFLICT(user_id) DO UPDATE SET "
            "branch_mode = excluded.branch_mode, assigned_branch_id = excluded.assigned_branch_id, "
            "selected_branches_json = excluded.selected_branches_json",
            {cashier.id, c.mode, c.assigned, c.selected});
        EXPECT_EQ(f.roles.isBranchAllowed(cashier.id, c.branch), c.allowed) << c.mode << " " << c.selected;
    }
}

TEST(RolePermissionServiceTest, ManagerPinApproval) {
    AuthFixture f;
    const User mgr = f.addUser("Mia", "mia", "manager", "pass1", "2222");
    // Has the manager role, but the final false makes this PIN one of those refused below.
    f.addUser("Ina", "ina", "manager", "pass1", "4444", false);
    const User cashier = f.addUser("Cy", "cy", "cashier", "pass1", "1111");
    // An old-style record: a plain PIN, a hash of spaces only that counts as no hash, and a role
    // that must be trimmed and compared without regard to case.
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin, pin_hash) VALUES "
        "('leg', 'Leo', 'leo', 'x', ' Owner ', '5555', '  ')");
    // Here the hash column holds a prefixed SHA-256 digest instead of a plain PIN.
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin_hash) VALUES ('dig', 'Dee', 'dee', 'x', 'admin', "
        "?)",
        {QStringLiteral("sha256:") + CredentialHasher::sha256Hex("6666")});

    EXPECT_TRUE(f.roles.approve("void", " 2222 ", "wrong item", cashier, "INV-1"));
    // Sorting by rowid, newest first, picks the entry just written without relying on timestamps.
    auto logRow = f.db.query("approval_logs", {}, {}, {}, "rowid DESC", 1).first();
    EXPECT_EQ(logRow.value("status").toString(), "approved");
    EXPECT_EQ(logRow.value("approver_id").toString(), mgr.id);
    auto audit = f.auditRows("APPROVAL_GRANTED");
    ASSERT_EQ(audit.size(), 1);
    // The audit reason joins action and reason: "void" and "wrong item" become "void: wrong item".
    EXPECT_EQ(audit.first().value("reason").toString(), "void: wrong item");
    EXPECT_EQ(audit.first().value("reference_number").toString(), "INV-1");

    // Three different grounds: the manager added with false, a cashier's PIN, and an empty PIN.
    // Each leaves its own denied audit entry, which makes the 3 below.
    for (const char* pin : {"4444", "1111", ""}) EXPECT_FALSE(f.roles.approve("void", pin, "r", cashier)) << pin;
    logRow = f.db.query("approval_logs", {}, {}, {}, "rowid DESC", 1).first();
    EXPECT_EQ(logRow.value("status").toString(), "denied");
    // A denied attempt names no approver, even when the PIN belongs to a known user as 1111 does.
    EXPECT_EQ(logRow.value("approver_id").toString(), "");
    EXPECT_EQ(logRow.value("approver_name").toString(), "");
    EXPECT_EQ(f.auditRows("INVALID_MANAGER_APPROVAL").size(), 3);
    EXPECT_EQ(f.auditRows("INVALID_MANAGER_APPROVAL").first().value("status").toString(), "denied");

    // A legacy plain PIN approves once and is then stored in the current form.
    EXPECT_EQ(f.roles.managerForPin("5555")->id, "leg");
    const auto leo = f.db.query("users", {}, "id = 'leg'").first();
    EXPECT_EQ(leo.value("pin").toString(), "");
    EXPECT_TRUE(f.hasher.pinMatches(leo.value("pin_hash").toString(), "5555"));
    // A digest PIN is checked by digest, not compared as text.
    EXPECT_EQ(f.roles.managerForPin("6666")->id, "dig");
    // The stored digest text is not itself a PIN; entering it finds nobody.
    EXPECT_FALSE(f.roles.managerForPin(QStringLiteral("sha256:") + CredentialHasher::sha256Hex("6666")));
}

TEST(RolePermissionServiceTest, RepeatedBadPinsLockApprovals) {
    AuthFixture f;
    QDateTime now = QDateTime::fromString("2025-01-01T08:00:00", Qt::ISODate);
    // The throttle reads the local time variable by reference, so the test moves time by changing
    // it.
    FailedAttemptThrottle throttle([&] { return now; });
    f.roles.setThrottle(&throttle);
    f.addUser("Mia", "mia", "manager", "pass1", "2222");
    const User cashier = f.addUser("Cy", "cy", "cashier", "pass1");
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(f.roles.approve("void", "0000", "r", cashier));
    EXPECT_TRUE(throttle.isLocked());
    // The PIN is right, but while the lock holds it is refused like a wrong one.
    EXPECT_FALSE(f.roles.approve("void", "2222", "r", cashier));
    now = now.addSecs(31);
    EXPECT_TRUE(f.roles.approve("void", "2222", "r", cashier));
    // Five wrong PINs plus the right one refused under the lock make 6. The approval after the
    // lock adds none.
    EXPECT_EQ(f.auditRows("INVALID_MANAGER_APPROVAL").size(), 6);
}

// The manager PIN is derived on a worker: the caller's queue keeps turning
// meanwhile, the approval then answers as it does at once, and nothing runs
// once the guard is gone.
TEST(RolePermissionServiceTest, ThePreparedManagerPinCheckRunsOnlyWhileItsGuardLives) {
    AuthFixture f;
    FailedAttemptThrottle throttle;
    f.roles.setThrottle(&throttle);
    f.addUser("Mia", "mia", "manager", "pass1", "2222");
    const User cashier = f.addUser("Cy", "cy", "cashier", "pass1", "1111");
    // Only the plain PIN is set, so this user takes the path that also replaces the stored PIN.
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin) VALUES "
        "('leg', 'Leo', 'leo', 'x', 'Owner', '5555')");
    f.db.ensureRolePermissionSchema();
    struct Case {
        const char* pin;
        // When true, the guard object is destroyed while the worker is still held back, and the
        // callback must then never run.
        bool guardGoes;
        const char* status;  // "" nothing ran
    } cases[] = {
        {"2222", false, "approved"}, {"5555", false, "approved"}, {"1111", false, "denied"}, {"2222", true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pin);
        // Clears failures left by the previous case, so the denied PIN does not count against the
        // next one.
        throttle.recordSuccess();
        const int logsBefore = countRows(f.db, "approval_logs");
        std::optional<bool> answer;
        // The guard is an object of its own on the heap, so it can be destroyed in the middle of a
        // case.
        auto caller = std::make_unique<QObject>();
        {
            // Keeps the worker from running until this block ends, so the state before the PIN is
            // derived can be inspected without a race.
            test::HeldWorkerPool held;
            bool timerRan = false;
            // Fires only if the event loop turns, which shows that the caller is not blocked while
            // the PIN check is pending.
            QTimer::singleShot(0, [&] { timerRan = true; });
            f.roles.whenPreparedForManagerPin(caller.get(), c.pin,
                                              [&] { answer = f.roles.approve("stock", c.pin, "r", cashier); });
            ASSERT_TRUE(test::waitUntil([&] { return timerRan; }));
            // Delivers calls that are already queued, so an answer given too early would be seen
            // by the check below.
            test::drainQueuedCalls();
            EXPECT_FALSE(answer.has_value());
            if (c.guardGoes) caller.reset();
        }
        if (c.guardGoes) {
            // First the worker must finish, then its queued calls must be delivered. Checking
            // earlier could pass simply because the callback had not arrived yet.
            workerPool().waitForDone(5000);
            test::drainQueuedCalls();
            EXPECT_FALSE(answer.has_value());
            // Not even a denied entry may appear: the approval itself never ran.
            EXPECT_EQ(countRows(f.db, "approval_logs"), logsBefore);
            continue;
        }
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, QString::fromLatin1(c.status) == "approved");
        // Besides the answer, the newest log row must carry the matching status, so the prepared
        // path records as the direct one does.
        EXPECT_EQ(f.db.query("approval_logs", {}, {}, {}, "rowid DESC", 1).first().value("status").toString(),
                  c.status);
    }
    // The prepared path also replaces the plain PIN with a hash.
    const auto leo = f.db.query("users", {}, "id = 'leg'").first();
    EXPECT_EQ(leo.value("pin").toString(), "");
    EXPECT_TRUE(f.hasher.pinMatches(leo.value("pin_hash").toString(), "5555"));
}

TEST(RolePermissionServiceTest, TheRolesHoldingARightAreNamedOwnerAndAdminFirst) {
    AuthFixture f;
    // Owner and admin are given no grants here, yet both must be listed: they hold the right by
    // role and not by a stored row.
    test::putRole(f.db, "owner", {});
    test::putRole(f.db, "admin", {});
    test::putRole(f.db, "manager", {"compliance.z_reading"});
    // The second list marks the right as not granted, so a row for the key alone must not put the
    // cashier in the result.
    test::putRole(f.db, "cashier", {"sales.create"}, {"compliance.z_reading"});
    test::putRole(f.db, "auditor", {"compliance.z_reading"});
    // Gives the three roles names that differ from their codes, which shows that the result holds
    // names.
    f.db.execute("UPDATE roles SET name = 'Owner' WHERE code = 'owner'");
    f.db.execute("UPDATE roles SET name = 'Admin' WHERE code = 'admin'");
    f.db.execute("UPDATE roles SET name = 'Manager' WHERE code = 'manager'");
    // The auditor has the grant but is inactive, and that is enough to leave the role out.
    f.db.execute("UPDATE roles SET is_active = 0 WHERE code = 'auditor'");

    const QStringList names = f.roles.roleNamesHolding("compliance.z_reading");
    // At least three and not exactly three, so further roles holding the right do not break the
    // test.
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.mid(0, 2), (QStringList{"Owner", "Admin"}));
    EXPECT_TRUE(names.contains("Manager"));
    EXPECT_FALSE(names.contains("cashier"));
    EXPECT_FALSE(names.contains("auditor"));
}
