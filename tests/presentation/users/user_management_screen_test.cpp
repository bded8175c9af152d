/*
 * Drives a UserManagementScreen over an AuthFixture's storage with the owner Olivia signed in, and
 * checks its dialogs, its layout forms and the rank rules behind them. SetUp makes the view model
 * and signs in; a test that needs the screen then calls build, which hands it the view model and
 * the roles by pointer. Dialogs are opened with createUser or runAction, filled and pressed by
 * object name, and the outcome is read from the list model, the message bar or the stored data.
 * The rank test leaves the screen out and calls the view model directly.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>

#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/users/user_dialogs.h"
#include "presentation/screens/users/user_management_screen.h"
#include "services/login_service.h"
#include "support/auth_fixture.h"
#include "support/message_bar.h"
#include "support/theme_check.h"
#include "utils/role_groups.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/user_management_rules.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace {

class UserManagementFlow : public ::testing::Test {
protected:
    // The messenger is reached through static calls, so it is reset here and again in TearDown to
    // keep one test's messages out of the next.
    void SetUp() override {
        AppMessenger::reset();
        auth = std::make_unique<AuthViewModel>(login, f.roles);
        f.addUser("Olivia", "olivia", "owner", "owner-pass");
        ASSERT_TRUE(auth->login("olivia", "owner-pass"));
    }
    // The screen goes first because it holds pointers to auth and to the roles. The last
    // processEvents runs whatever is still queued while those members are alive.
    void TearDown() override {
        screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }
    // May be called more than once in a test: the new screen is built first, and the assignment
    // then destroys the old one. The default width gives the table form, and anything under 760
    // the cards.
    void build(QSize size = {1366, 768}) {
        UserManagementScreen::Dependencies deps;
        deps.auth = auth.get();
        deps.roles = &f.roles;
        deps.openRolePermissions = [this] { ++rolesOpened; };
        deps.permissionsChanged = [this] { ++permissionChanges; };
        screen = std::make_unique<UserManagementScreen>(std::move(deps));
        screen->resize(size);
        screen->show();
        AppMessenger::attachHost(screen.get());
        QCoreApplication::processEvents();
    }
    // ASSERT_NE leaves only this helper, so a missing field fails the test while the caller
    // carries on with its next step.
    static void fill(QWidget* root, const char* field, const QString& text) {
        auto* f = root->findChild<AppTextField*>(QString::fromLatin1(field));
        ASSERT_NE(f, nullptr) << field;
        f->setText(text);
    }
    // Presses a button by object name and, for the two saves that end later, polls until the
    // outcome is known, so callers can check right after. For those two names root has to be a
    // ModalPanel, as it is cast to one without a check.
    static void click(QWidget* root, const char* name) {
        auto* b = root->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
        QCoreApplication::processEvents();
        // A user editor's save finishes on a worker first.
        if (QString::fromLatin1(name) == QLatin1String("userEditorSave")) {
            // The panel may be deleted while the wait runs, hence the QPointer. A refused save
            // ends the wait with the form no longer saving and the panel open; an accepted one may
            // also end it by closing or deleting the panel.
            QPointer<QWidget> guard(root);
            test::waitUntil([&] {
                auto* form = guard ? guard->findChild<UserEditorForm*>() : nullptr;
                return !form || !form->isSaving() || static_cast<ModalPanel*>(guard.data())->isClosed();
            });
        }
        // So does a password reset: its save takes presses again once answered.
        if (QString::fromLatin1(name) == QLatin1String("passwordDialogSave")) {
            QPointer<QAbstractButton> pressed(b);
            QPointer<QWidget> guard(root);
            test::waitUntil([&] {
                return !guard || static_cast<ModalPanel*>(guard.data())->isClosed() || !pressed || pressed->isEnabled();
            });
        }
    }
    // Reads the list the screen shows, not the database, so a hit also proves that the list was
    // refreshed. The result is a copy, which later changes do not reach; call it again after each
    // action.
    std::optional<qpos::User> listed(const QString& username) {
        for (const qpos::User& u : screen->model().users())
            if (u.username == username) return u;
        return std::nullopt;
    }

    // The order of these members matters: login is built from f, and destruction runs upwards, so
    // the screen goes before auth, and both before the storage they use.
    test::AuthFixture f;
    LoginService login{*f.users};
    std::unique_ptr<AuthViewModel> auth;
    std::unique_ptr<UserManagementScreen> screen;
    int rolesOpened = 0;
    int permissionChanges = 0;
};

TEST_F(UserManagementFlow, AnOwnerCreatesEditsResetsDeactivatesAndDeletesACashier) {
    build();
    EXPECT_EQ(screen->form(), UserManagementScreen::Form::table);
    EXPECT_EQ(screen->model().rowCount(), 1);  // the owner; the built-in administrator is not listed

    // A closed panel may be deleted as events run, so the pointer is guarded and the checks below
    // take a null one as closed.
    QPointer<ModalPanel> editor = screen->createUser();
    ASSERT_TRUE(editor);
    fill(editor, "userNameField", "Cara Cruz");
    fill(editor, "userUsernameField", "cara");
    fill(editor, "userPasswordField", "cara-pass");
    fill(editor, "userPinField", "2468");
    fill(editor, "userConfirmPinField", "2468");
    auto* password = editor->findChild<AppTextField*>("userPasswordField");
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(editor->findChild<AppTextField*>("userPinField")->lineEdit()->echoMode(), QLineEdit::Password);
    click(editor, "userEditorSave");
    QCoreApplication::processEvents();
    EXPECT_TRUE(!editor || editor->isClosed());
    auto cara = listed("cara");
    ASSERT_TRUE(cara);
    // No role was picked in the editor, so this is the role it gives by default.
    EXPECT_EQ(cara->role, "cashier");
    EXPECT_EQ(userStateChip(*cara).text, "Active");
    // The audit row carries the user who did the work, not the one created.
    EXPECT_EQ(f.auditRows("CREATE_USER").last().value("user_name").toString(), "Olivia");

    // A PIN another active user holds is refused; the dialog stays open.
    editor = screen->createUser();
    fill(editor, "userNameField", "Dan");
    fill(editor, "userUsernameField", "dan");
    fill(editor, "userPasswordField", "dan-pass");
    fill(editor, "userPinField", "2468");
    fill(editor, "userConfirmPinField", "2468");
    click(editor, "userEditorSave");
    EXPECT_TRUE(editor && !editor->isClosed());
    EXPECT_NE(test::messageBarText(), "<none>");
    editor->reject();
    QCoreApplication::processEvents();

    editor = screen->runAction(cara->id, UserAction::edit);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->findChild<AppTextField*>("userNameField")->text(), "Cara Cruz");
    fill(editor, "userNameField", "Cara C. Cruz");
    click(editor, "userEditorSave");
    cara = listed("cara");
    EXPECT_EQ(cara->name, "Cara C. Cruz");
    // The account is still active, yet after the edit its chip tells the sync state instead.
    EXPECT_EQ(userStateChip(*cara).text, "Pending Sync");

    QPointer<ModalPanel> reset = screen->runAction(cara->id, UserAction::changePassword);
    ASSERT_TRUE(reset);
    // Three characters are one short of the minimum of four. The refusal leaves the panel open, so
    // the same dialog takes the longer password next.
    fill(reset, "newPasswordField", "abc");
    click(reset, "passwordDialogSave");
    EXPECT_EQ(test::messageBarText(), "Password must be at least 4 characters.");
    EXPECT_TRUE(reset && !reset->isClosed());
    fill(reset, "newPasswordField", "cara-new-1");
    click(reset, "passwordDialogSave");
    EXPECT_TRUE(!reset || reset->isClosed());

    // The cashier signs in with the new password as a counter user.
    auth->logout();
    ASSERT_TRUE(auth->login("cara", "cara-new-1"));
    EXPECT_TRUE(isCashierLikeRole(auth->role()));
    auth->logout();
    // The screen shares this view model, so the steps below act as whoever is signed in here.
    ASSERT_TRUE(auth->login("olivia", "owner-pass"));

    screen->runAction(cara->id, UserAction::active);
    EXPECT_FALSE(listed("cara")->isActive);

    QPointer<ModalPanel> confirm = screen->runAction(cara->id, UserAction::remove);
    ASSERT_TRUE(confirm);
    click(confirm, "deleteUserCancel");
    EXPECT_TRUE(listed("cara"));
    confirm = screen->runAction(cara->id, UserAction::remove);
    click(confirm, "deleteUserConfirm");
    EXPECT_FALSE(listed("cara"));
}

TEST_F(UserManagementFlow, CardsBelow760AndTheEmptyPanelWithNoUsers) {
    build({759, 768});
    EXPECT_EQ(screen->form(), UserManagementScreen::Form::cards);
    screen->resize(760, 768);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->form(), UserManagementScreen::Form::table);
    // The delete spares only the built-in administrator, whom the list leaves out, so a table with
    // one row still counts as empty. It goes past the view model, hence the reload.
    f.db.execute("DELETE FROM users WHERE id <> ?", {QString::fromLatin1(UserRepository::kAdminId)});
    auth->loadUsers();
    EXPECT_EQ(screen->form(), UserManagementScreen::Form::empty);
}

TEST_F(UserManagementFlow, PerUserPermissionsSaveOverridesAndShowFixedGrantsReadOnly) {
    const qpos::User ben = f.addUser("Ben", "ben", "cashier", "ben-pass");
    const qpos::User olivia = *f.users->findById(auth->currentUser()->id);
    // Ben was added through the fixture after sign-in, so the list is loaded again before the
    // screen looks him up.
    auth->loadUsers();
    build();
    QPointer<ModalPanel> dialog = screen->runAction(ben.id, UserAction::permissions);
    ASSERT_TRUE(dialog);
    // An exact count: a permission switch added to the dialog or dropped from it has to change
    // this number.
    EXPECT_EQ(dialog->findChildren<SwitchButton*>().size(), 52);
    auto* adjust = dialog->findChild<SwitchButton*>("userPermission_inventory.adjust");
    ASSERT_NE(adjust, nullptr);
    // The starting state is read rather than assumed, so the test holds whichever way the cashier
    // role sets this permission.
    const bool before = adjust->isChecked();
    adjust->click();
    click(dialog, "userPermissionsSave");
    EXPECT_EQ(test::messageBarText(), "User permissions saved.");
    EXPECT_EQ(f.roles.effectivePermissions(ben).value("inventory.adjust"), !before);
    EXPECT_EQ(permissionChanges, 1);

    dialog = screen->runAction(olivia.id, UserAction::permissions);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChildren<SwitchButton*>().isEmpty());
    EXPECT_EQ(dialog->findChild<QLabel*>("userPermissionsFixed")->text(),
              "Owner always has full access and cannot be restricted.");
    EXPECT_FALSE(dialog->findChild<QAbstractButton*>("userPermissionsSave")->isEnabled());
}

TEST_F(UserManagementFlow, AManagerCanNeitherAssignNorChangeAHigherRole) {
    test::putRole(f.db, "manager", {"admin.manage_users"});
    f.addUser("Mia", "mia", "manager", "mia-pass");
    // Taken before the logout, while the signed-in user is still Olivia.
    const qpos::User owner = *f.users->findById(auth->currentUser()->id);
    const qpos::User ben = f.addUser("Ben", "ben", "cashier", "ben-pass");
    auth->logout();
    ASSERT_TRUE(auth->login("mia", "mia-pass"));

    qpos::User admin = test::makeUser("Al", "al", "admin");
    // saveUser returns the text of a refusal, or nothing when the change went through, so an
    // unexpected success shows up as a mismatch with "". Two rules are tried below: the role being
    // given may not outrank the manager, and neither may the user being changed.
    EXPECT_EQ(auth->saveUser(admin, QStringLiteral("al-pass")).value_or(""),
              "You cannot assign a role above your own.");
    qpos::User promoted = ben;
    promoted.role = "owner";
    EXPECT_EQ(auth->saveUser(promoted).value_or(""), "You cannot assign a role above your own.");
    EXPECT_EQ(auth->resetUserPassword(owner.id, "new-pass").value_or(""),
              "You cannot change a user whose role is above your own.");
    EXPECT_EQ(auth->deleteUser(owner.id).value_or(""), "You cannot change a user whose role is above your own.");
    EXPECT_TRUE(f.users->findById(owner.id));
    // A change at or below the manager's own rank goes through.
    qpos::User renamed = ben;
    renamed.name = "Benjamin";
    EXPECT_FALSE(auth->saveUser(renamed).has_value());
    // Per-user grants need admin.manage_roles.
    EXPECT_THROW(f.roles.saveUserPermissions(*auth->currentUser(), {}, ben), std::exception);
}

}  // namespace

// A theme switch recolours the header card of both forms of the list.
TEST_F(UserManagementFlow, ASwitchOfThemeRecoloursTheHeaderCard) {
    // Each pass makes its own ThemeScope and screen, so both the table and the cards start light.
    // Asking for at least one surface keeps the check from passing when it found nothing to
    // compare.
    for (QSize size : {QSize(1366, 768), QSize(759, 768)}) {
        SCOPED_TRACE(size.width());
        test::ThemeScope theme(false);
        build(size);
        EXPECT_GE(test::expectThemeSwitchFollowed(*screen).surfaces, 1);
    }
}
