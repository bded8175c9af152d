/*
 * Checks who may create, change, reset and delete users by calling the service directly and
 * comparing its answer with "ok" or the exact refusal text. One test runs as a sequence over a
 * shared fixture: four stored users of different rank act on each other, then a copy of the
 * administrator with the built-in id takes over. The steps depend on their order, since the
 * cashier is deleted midway and the audit counts at the end cover all the changes before them.
 */
#include <gtest/gtest.h>

#include "models/role_registry.h"
#include "repositories/user_repository.h"
#include "services/role_permission_service.h"
#include "services/user_management_service.h"
#include "support/auth_fixture.h"

using namespace qpos;
using test::AuthFixture;

namespace {
// Flattens a result to one string, so a table can hold success and refusals in the same column and
// a failure prints the message received.
QString outcome(const Result<User>& r) { return r.isSuccess() ? QStringLiteral("ok") : r.message(); }
QString outcome(const Result<void>& r) { return r.isSuccess() ? QStringLiteral("ok") : r.message(); }
constexpr const char* kAbove = "You cannot assign a role above your own.";
constexpr const char* kHigher = "You cannot change a user whose role is above your own.";
}  // namespace

// The rank rule and the permission hold in the service itself, whichever
// screen (or none) asks.
TEST(UserManagementServiceTest, TheActorsRightAndRankDecideEveryChange) {
    AuthFixture f;
    UserManagementService service(*f.users, f.roles);
    // The manager gets the right to manage users explicitly, so a refusal to this actor comes from
    // rank and not from a missing permission.
    test::putRole(f.db, "manager", {"admin.manage_users"});
    const User owner = f.addUser("Ow", "ow", "owner", "pass1");
    const User admin = f.addUser("Ad", "ad", "admin", "pass1");
    const User manager = f.addUser("Ma", "ma", "manager", "pass1");
    const User cashier = f.addUser("Cy", "cy", "cashier", "pass1");

    struct Case {
        std::optional<User> actor;
        QString newRole;
        QString expected;
    };
    // No actor and a cashier fail on permission, before rank matters. With the right held, one's
    // own rank may be given out but not a higher one.
    const Case creations[] = {
        {std::nullopt, "cashier", UserManagementService::kNoPermission},
        {cashier, "cashier", UserManagementService::kNoPermission},
        {manager, "cashier", "ok"},
        {manager, "admin", kAbove},
        {admin, "owner", kAbove},
        {admin, "admin", "ok"},
        {owner, "owner", "ok"},
    };
    int n = 0;
    for (const auto& c : creations) {
        // The counter keeps names and usernames distinct, so no case can fail for a duplicate.
        User fresh = test::makeUser(QStringLiteral("New %1").arg(n), QStringLiteral("new%1").arg(n), c.newRole);
        ++n;
        EXPECT_EQ(outcome(service.saveUser(c.actor, fresh, QStringLiteral("pass-%1x").arg(n))), c.expected)
            << (c.actor ? c.actor->role.toStdString() : "nobody") << " creating " << c.newRole.toStdString();
    }

    // Changing a stored user: no higher target, no promotion above oneself.
    EXPECT_EQ(outcome(service.resetUserPassword(manager, admin.id, "new-pass-1")), kHigher);
    EXPECT_EQ(outcome(service.deleteUser(manager, owner.id)), kHigher);
    // A changed copy; the next two checks show the save refused and the stored role untouched.
    User promoted = cashier;
    promoted.role = "admin";
    EXPECT_EQ(outcome(service.saveUser(manager, promoted)), kAbove);
    EXPECT_EQ(f.users->findById(cashier.id)->role, "cashier");
    EXPECT_EQ(outcome(service.resetUserPassword(manager, cashier.id, "new-pass-1")), "ok");
    EXPECT_EQ(outcome(service.deleteUser(admin, cashier.id)), "ok");
    EXPECT_FALSE(f.users->findById(cashier.id).has_value());

    // The built-in administrator alone may make an owner, at creation or by
    // promotion; it still may not change an owner.
    User builtIn = admin;
    // Only the id differs from the ordinary administrator, who is refused the same owner creation
    // just below.
    builtIn.id = UserRepository::kAdminId;
    User firstOwner = test::makeUser("First Owner", "first-owner", "owner");
    const Result<User> made = service.saveUser(builtIn, firstOwner, QStringLiteral("owner-pass-1"));
    EXPECT_EQ(outcome(made), "ok");
    EXPECT_EQ(outcome(service.saveUser(admin, test::makeUser("Other", "other-owner", "owner"), "owner-pass-2")),
              kAbove);
    User raised = f.addUser("Rae", "rae", "manager", "pass1");
    // Written with a capital to show that the role is recognised whatever its case; the check
    // normalises the stored value too.
    raised.role = "Owner";
    EXPECT_EQ(outcome(service.saveUser(builtIn, raised)), "ok");
    EXPECT_EQ(RoleRegistry::normalize(f.users->findById(raised.id)->role), "owner");
    EXPECT_EQ(outcome(service.resetUserPassword(builtIn, owner.id, "new-pass-1")), kHigher);

    // Each change that happened is audited with the acting user.
    const auto resets = f.auditRows("PASSWORD_RESET");
    // Three resets were tried and two refused, so a single row also proves that refusals are not
    // audited as resets.
    ASSERT_EQ(resets.size(), 1);
    EXPECT_EQ(resets.first().value("user_id").toString(), manager.id);
    const auto deletes = f.auditRows("DELETE_USER");
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes.first().value("user_id").toString(), admin.id);
}
