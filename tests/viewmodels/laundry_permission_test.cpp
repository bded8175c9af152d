/*
 * Tests that the stored permission keys, and not the role names, decide who may work on laundry
 * orders and who may change the laundry set-up. A rig joins sign-in, role grants and the laundry
 * view model over one database, so a grant saved through the role service reaches the view model
 * by way of the signed-in user. The tests change grants, sign a user in, and then ask the view
 * model or try an action. Orders needed beforehand are stored through the repository, because the
 * view model would refuse them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "repositories/laundry_repository.h"
#include "repositories/permission_checker.h"
#include "services/login_service.h"
#include "support/auth_fixture.h"
#include "support/table_rows.h"
#include "utils/app_error.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"

using namespace qpos;

namespace {

// The application's view of the signed-in user: every answer is
// AuthViewModel's, over the grants stored in the database.
class LaundryKeysSignedIn : public PermissionChecker {
public:
    explicit LaundryKeysSignedIn(const AuthViewModel& auth) : auth_(auth) {}
    // Asks the view model afresh on each call and keeps no copy, so a sign-in or sign-out after
    // the rig is built takes effect at once.
    bool can(const QString& key) const override { return auth_.can(key); }
    QString currentUserId() const override { return auth_.currentUser() ? auth_.currentUser()->id : QString(); }
    QString currentUserName() const override { return auth_.currentUser() ? auth_.currentUser()->name : QString(); }
    QString currentUserRole() const override { return auth_.role(); }

private:
    const AuthViewModel& auth_;
};

// Sign-in, the role grants and the laundry view model over one database.
struct LaundryKeysRig {
    LaundryKeysRig() {
        test::insertRow(f.db.instance(), QStringLiteral("laundry_services"),
                        {{"id", "s1"}, {"name", "Wash"}, {"pricing_type", "per_kilo"}, {"price", 50}});
        test::insertRow(f.db.instance(), QStringLiteral("laundry_supplies"),
                        {{"id", "det"}, {"name", "Detergent"}, {"unit", "ml"}, {"stock_qty", 100}});
    }

    // Signs in a new user of the role (password "pass1").
    User signIn(const QString& username, const QString& role) {
        // Ends any earlier session first, so one rig can sign in several users in turn. The
        // username must be new each time, since a user is added here.
        auth.logout();
        const User user = f.addUser(username, username, role, QStringLiteral("pass1"));
        EXPECT_TRUE(auth.login(username, QStringLiteral("pass1"))) << role.toStdString();
        return user;
    }
    LaundryService service() { return repo.getServices().value(0); }
    static LaundryOrder draftOrder() {
        LaundryOrder o;
        o.orderNumber = QStringLiteral("L-1");
        o.customerName = QStringLiteral("Bea");
        o.quantity = 2;
        o.rate = 50;
        o.status = QStringLiteral("new");
        return o;
    }
    // Goes through the repository and not the view model, so it works for a user without rights
    // and with nobody signed in.
    LaundryOrder storedOrder() { return repo.createOrder(draftOrder(), service()); }
    User admin() { return *f.users->findById(UserRepository::kAdminId); }
    // Returns the message of the AppError that the action throws, or a fixed text when it goes
    // through, so a missing refusal fails the comparison. Exceptions of other types are not
    // caught.
    QString refusal(const std::function<void()>& action) {
        try {
            action();
        } catch (const AppError& e) {
            return e.message();
        }
        return QStringLiteral("no refusal");
    }

    // Members are built in the order of declaration and most take references to earlier ones:
    // login needs f and backend, auth needs login, signedIn needs auth, and vm needs repo and
    // signedIn. Moving one above what it uses would hand out an object not yet built.
    test::AuthFixture f;
    test::FakeBackend backend;
    test::FakeTerminal terminal;
    LoginService login{*f.users, nullptr, &backend};
    AuthViewModel auth{login, f.roles, &terminal, {}};
    LaundryKeysSignedIn signedIn{auth};
    LaundryRepository repo{{.db = f.db, .deviceId = [] { return QStringLiteral("device-A"); }}};
    LaundryViewModel vm{repo, &signedIn};
};

}  // namespace

// The built-in roles keep the answers they had when the laundry decided by
// role name, now read from their stored grants.
TEST(LaundryPermissionKeys, BuiltInRolesOperateAndManageByTheirGrants) {
    struct Case {
        const char* role;
        bool operate, manage;
    };
    const Case cases[] = {
        {"owner", true, true},     {"admin", true, true},          {"manager", true, true},
        {"cashier", true, false},  {"staff", true, false},         {"laundry_cashier", true, false},
        {"kitchen", true, false},  {"order_display", true, false}, {"queue_counter", true, false},
        {"auditor", false, false}, {"viewer", false, false},
    };
    LaundryKeysRig rig;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        // Numbers the usernames user1, user2 and so on, because all the roles share one database
        // and earlier users stay in it.
        rig.signIn(QStringLiteral("user%1").arg(++n), QString::fromLatin1(c.role));
        EXPECT_EQ(rig.vm.canOperateLaundry(), c.operate);
        EXPECT_EQ(rig.vm.canManageLaundrySetup(), c.manage);
    }
}

TEST(LaundryPermissionKeys, TheKeyDecidesNotTheRoleName) {
    LaundryKeysRig rig;
    // A custom role holding only "laundry.operate" works on orders, without the set-up.
    PermissionMap counter = RolePermissionService::emptyMap();
    counter[permission_keys::kOperateLaundry] = true;
    rig.f.roles.saveRole(rig.admin(), QStringLiteral("Laundry Counter"), counter);
    rig.signIn(QStringLiteral("lena"), QStringLiteral("laundry_counter"));
    EXPECT_TRUE(rig.vm.canOperateLaundry());
    EXPECT_FALSE(rig.vm.canManageLaundrySetup());
    const LaundryOrder order = rig.vm.createOrder(LaundryKeysRig::draftOrder(), rig.service());
    // updateOrderStatus reports a refusal as its return value, with nullopt for success, while the
    // actions run through refusal() throw.
    EXPECT_EQ(rig.vm.updateOrderStatus(order.id, QStringLiteral("washing")), std::nullopt);
    EXPECT_EQ(rig.refusal([&] { rig.vm.deleteService(rig.service()); }), LaundryViewModel::kSetupRefused);

    // A custom role without the key operates nothing, whatever it is called.
    rig.f.roles.saveRole(rig.admin(), QStringLiteral("Shop Laundry Staff"), RolePermissionService::emptyMap());
    rig.signIn(QStringLiteral("lara"), QStringLiteral("Shop Laundry Staff"));
    EXPECT_FALSE(rig.vm.canOperateLaundry());

    // The cashier role with the key revoked on the roles screen.
    PermissionMap cashier = rig.f.roles.rolePermissions(QStringLiteral("cashier"));
    // Stops the test if the grant was not there to begin with, since revoking it would then prove
    // nothing.
    ASSERT_TRUE(cashier.value(permission_keys::kOperateLaundry));
    cashier[permission_keys::kOperateLaundry] = false;
    rig.f.roles.saveRole(rig.admin(), QStringLiteral("Cashier"), cashier, QStringLiteral("cashier"));
    rig.signIn(QStringLiteral("cy"), QStringLiteral("cashier"));
    EXPECT_FALSE(rig.vm.canOperateLaundry());
    const LaundryOrder waiting = rig.storedOrder();
    EXPECT_EQ(rig.vm.updateOrderStatus(waiting.id, QStringLiteral("washing")),
              QString::fromLatin1(LaundryViewModel::kRoleRefused));
    EXPECT_EQ(rig.refusal([&] { rig.vm.saveOrder(waiting); }), LaundryViewModel::kRoleRefused);
    // Reads the order back from the database to show that the refused calls left no trace.
    EXPECT_EQ(rig.repo.getOrder(waiting.id)->status, QStringLiteral("new"));

    // A manager whose own override takes the set-up key away keeps operating.
    const User mia = rig.signIn(QStringLiteral("mia"), QStringLiteral("manager"));
    // Starts from the permissions she already has and takes away one key, so a change in the
    // answers can come from that key alone.
    PermissionMap own = rig.f.roles.effectivePermissions(mia);
    own[permission_keys::kManageLaundrySetup] = false;
    rig.f.roles.saveUserPermissions(rig.admin(), own, mia);
    // Signs out and in again, so the answers below come from a session begun after the override
    // was saved.
    rig.auth.logout();
    ASSERT_TRUE(rig.auth.login(QStringLiteral("mia"), QStringLiteral("pass1")));
    EXPECT_TRUE(rig.vm.canOperateLaundry());
    EXPECT_FALSE(rig.vm.canManageLaundrySetup());
    EXPECT_EQ(rig.refusal([&] { rig.vm.loadSampleSetup(); }), LaundryViewModel::kSetupRefused);
}

TEST(LaundryPermissionKeys, WithNobodySignedInNothingOperates) {
    LaundryKeysRig rig;
    const LaundryOrder order = rig.storedOrder();
    const LaundrySupply det = rig.repo.getSupplies().value(0);
    EXPECT_FALSE(rig.vm.canOperateLaundry());
    EXPECT_FALSE(rig.vm.canManageLaundrySetup());
    // Order, SMS, stock and set-up actions all give this one message, so the missing sign-in is
    // reported ahead of any missing permission.
    const QString signIn = QString::fromLatin1(LaundryViewModel::kSignInRequired);
    EXPECT_EQ(rig.refusal([&] { rig.vm.createOrder(order, rig.service()); }), signIn);
    EXPECT_EQ(rig.refusal([&] { rig.vm.saveOrder(order); }), signIn);
    EXPECT_EQ(rig.vm.updateOrderStatus(order.id, QStringLiteral("washing")), signIn);
    EXPECT_EQ(rig.refusal([&] { rig.vm.saveSmsSettings(LaundrySmsSettings{}); }), signIn);
    EXPECT_EQ(rig.refusal([&] { rig.vm.recordSupplyStock(det, QStringLiteral("stock_in"), 5); }), signIn);
    EXPECT_EQ(rig.refusal([&] { rig.vm.adjustSupply(det.id, QStringLiteral("stock_in"), 5); }), signIn);
    EXPECT_EQ(rig.refusal([&] { rig.vm.resetSetup(true, true); }), signIn);
    EXPECT_EQ(rig.repo.getOrder(order.id)->status, QStringLiteral("new"));
    // Neither stock_in of 5 may have been booked, and the service must have outlived the refused
    // resetSetup.
    EXPECT_EQ(rig.repo.getSupplies().value(0).stockQty, det.stockQty);
    EXPECT_EQ(rig.repo.getServices().size(), 1);
}

// A file from before the laundry keys: the next start gives its roles the
// keys' default grants and leaves what an owner changed alone.
TEST(LaundryPermissionKeys, AnOlderFileGainsTheDefaultsAndKeepsEdits) {
    LaundryKeysRig rig;
    AppDatabase& db = rig.f.db;
    // The grants go before the permissions they refer to.
    db.execute(QStringLiteral("DELETE FROM role_permissions WHERE permission_id LIKE 'laundry.%'"));
    db.execute(QStringLiteral("DELETE FROM permissions WHERE id LIKE 'laundry.%'"));
    // Plays the part of an owner's edit: a grant switched off by hand. Its row still exists, so
    // filling in missing rows must leave it at 0, which the printer.setup check below confirms.
    db.execute(
        QStringLiteral("UPDATE role_permissions SET allowed = 0 WHERE role_id = 'laundry_cashier' AND permission_id = "
                       "'printer.setup'"));
    // Makes the open database behave as on a new start, so the deleted laundry keys are put back
    // before the checks below.
    db.resetSchemaMemo();

    rig.signIn(QStringLiteral("lou"), QStringLiteral("laundry_cashier"));
    EXPECT_TRUE(rig.vm.canOperateLaundry());
    EXPECT_FALSE(rig.vm.canManageLaundrySetup());
    EXPECT_FALSE(rig.auth.can(QStringLiteral("printer.setup")));
    // The keys come back with each role's own default and not as a blanket grant: the viewer still
    // may not operate, while the manager below may manage the set-up.
    rig.signIn(QStringLiteral("val"), QStringLiteral("viewer"));
    EXPECT_FALSE(rig.vm.canOperateLaundry());
    rig.signIn(QStringLiteral("max"), QStringLiteral("manager"));
    EXPECT_TRUE(rig.vm.canManageLaundrySetup());
}
