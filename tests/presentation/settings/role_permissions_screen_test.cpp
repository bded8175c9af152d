/*
 * Drives the role permissions screen on the fixture's database and checks its switches against
 * what the role service stores and what the signed-in user may do. SetUp signs in an owner and
 * hands the screen a callback that bumps a counter, reports it as a new revision and drains queued
 * calls, so the access snapshot is reloaded before the callback returns. Tests pick a role by its
 * code, change switches through the screen, save, then read the service, the audit rows and the
 * message bar.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>

#include "local_db/app_database.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "services/login_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/message_bar.h"
#include "viewmodels/auth_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace {

class RolePermissionsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppMessenger::reset();
        f.db.ensureRolePermissionSchema();
        auth = std::make_unique<AuthViewModel>(login, f.roles);
        f.addUser("Olivia", "olivia", "owner", "owner-pass");
        auth->restoreSession();  // as the splash does: refreshes reload the access snapshot from now on
        ASSERT_TRUE(auth->login("olivia", "owner-pass"));
        // The callback captures this and uses auth when it runs, so auth has to be set before the
        // screen and outlive it.
        screen = std::make_unique<RolePermissionsScreen>(
            RolePermissionsScreen::Dependencies{auth.get(), &f.roles, [this] {
                                                    ++bumps;
                                                    auth->revisions().revisionArrived(bumps);
                                                    test::drainQueuedCalls();
                                                }});
        screen->resize(1366, 768);
        screen->show();
        AppMessenger::attachHost(screen.get());
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The screen goes first, while the view model and role service it points to still exist.
        screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
    }
    // Looks the row up afresh on each call, since creating a role changes the list. An unknown
    // code gives -1.
    int indexOf(const QString& code) {
        for (int i = 0; i < screen->roles().size(); ++i)
            if (screen->roles().at(i).value("code").toString() == code) return i;
        return -1;
    }
    SwitchButton* sw(const QString& key) { return screen->findChild<SwitchButton*>("rolePermission_" + key); }

    // The order matters: login is built from f.users, so f must be declared before it.
    test::AuthFixture f;
    LoginService login{*f.users};
    std::unique_ptr<AuthViewModel> auth;
    std::unique_ptr<RolePermissionsScreen> screen;
    int bumps = 0;
};

TEST_F(RolePermissionsScreenTest, OwnerAndAdminGrantsAreFixedAndShownReadOnly) {
    ASSERT_FALSE(screen->roles().isEmpty());
    for (const char* code : {"owner", "admin"}) {
        const int i = indexOf(code);
        ASSERT_GE(i, 0) << code;
        screen->selectRole(i);
        EXPECT_EQ(screen->selectedCode(), code);
        for (const QString& key : RolePermissionService::permissionKeys()) {
            EXPECT_TRUE(sw(key)->isChecked()) << code << " " << key.toStdString();
            EXPECT_FALSE(sw(key)->isEnabled());
        }
        EXPECT_FALSE(screen->findChild<QAbstractButton*>("saveRolePermissionsButton")->isEnabled());
    }
}

TEST_F(RolePermissionsScreenTest, SavedGrantsTakeEffectAtTheNextCheck) {
    f.addUser("Cara", "cara", "cashier", "cara-pass");
    screen->selectRole(indexOf("cashier"));
    // Reads the present grant instead of assuming a default, so the test flips it whichever way it
    // starts.
    const bool before = f.roles.rolePermissions("cashier").value("inventory.adjust");
    screen->setPermission("inventory.adjust", !before);
    // Another role and back: the unsaved switch is dropped.
    screen->selectRole(indexOf("manager"));
    screen->selectRole(indexOf("cashier"));
    EXPECT_EQ(sw("inventory.adjust")->isChecked(), before);
    screen->setPermission("inventory.adjust", !before);
    screen->save();
    EXPECT_EQ(test::messageBarText(), "Role permissions saved.");
    EXPECT_EQ(f.roles.rolePermissions("cashier").value("inventory.adjust"), !before);
    // The audit row carries the name of the signed-in owner, not of the role that was changed.
    EXPECT_EQ(f.auditRows("PERMISSION_CHANGE").last().value("user_name").toString(), "Olivia");

    // The cashier signed in now holds the saved grant; and after another save
    // the signed-in check follows without a new sign-in.
    auth->logout();
    ASSERT_TRUE(auth->login("cara", "cara-pass"));
    EXPECT_EQ(auth->can("inventory.adjust"), !before);
    // This change goes past the screen, so its callback does not run. The test sends the next
    // revision itself, counting on from the callback's number.
    test::putRole(f.db, "cashier", {}, {"inventory.adjust"});
    auth->revisions().revisionArrived(++bumps);
    test::drainQueuedCalls();
    EXPECT_FALSE(auth->can("inventory.adjust"));
    // Without admin.manage_roles the service refuses the save.
    screen->setPermission("inventory.adjust", true);
    // Clears the earlier "saved" message, so the text read below can come only from the refused
    // save.
    AppMessenger::reset();
    AppMessenger::attachHost(screen.get());
    screen->save();
    EXPECT_EQ(test::messageBarText(), "Unable to save role permissions.");
}

TEST_F(RolePermissionsScreenTest, CustomRolesAreCreatedWithEveryPermissionOff) {
    screen->createRoleNamed("Inventory Clerk");
    EXPECT_EQ(screen->selectedCode(), "inventory_clerk");
    for (const QString& key : RolePermissionService::permissionKeys()) EXPECT_FALSE(sw(key)->isChecked());
    screen->createRoleNamed("Night-Shift Lead");
    // Capitals become small letters, and both the hyphen and the space become underscores.
    EXPECT_GE(indexOf("night_shift_lead"), 0);
    // The selection is compared with the first row of the list, not with the code just created.
    EXPECT_EQ(screen->selectedCode(), screen->roles().first().value("code").toString());
    const int count = screen->roles().size();
    // Differs from the existing cashier role only in its capital letter, and is refused.
    screen->createRoleNamed("Cashier");
    EXPECT_EQ(test::messageBarText(), "Unable to create role. Please try again.");
    screen->createRoleNamed("   ");
    // One count covers both refusals: neither the taken name nor the blank one added a row.
    EXPECT_EQ(screen->roles().size(), count);
}

TEST_F(RolePermissionsScreenTest, NarrowWindowsShowTheRolesAsAStrip) {
    // 899 and 900 are the two sides of the limit: 900 is the first width that counts as wide.
    screen->resize(899, 768);
    // The layout is read after the resize has been processed, not straight after the call.
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->isWide());
    EXPECT_EQ(screen->findChild<QListWidget*>("roleList")->height(), 92);
    screen->resize(900, 768);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isWide());
}

}  // namespace
