/*
 * Fills a user database with one account for each of several roles and a synced one, logs in the
 * owner and pictures the user and role screens at each size. One fixture serves all sizes, because
 * each editor is rejected after its picture and so leaves the accounts unchanged. Panels are
 * children of the screen, so grabbing the screen takes in the open one.
 */
#include "users_shots.h"

#include <QCoreApplication>
#include <QDir>

#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/users/user_management_screen.h"
#include "services/login_service.h"
#include "shot_support.h"
#include "support/auth_fixture.h"
#include "viewmodels/auth_viewmodel.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;
using qpos::shots::grabScreen;
using qpos::shots::sized;

void renderUsersShots(const QString& folder, const QString& suffix) {
    test::AuthFixture f;
    f.addUser(QStringLiteral("Olivia Santos"), QStringLiteral("olivia"), QStringLiteral("owner"),
              QStringLiteral("owner-pass"));
    f.addUser(QStringLiteral("Ana Reyes"), QStringLiteral("ana"), QStringLiteral("cashier"), QStringLiteral("ana-pass"),
              QStringLiteral("1234"));
    f.addUser(QStringLiteral("Marco Dela Cruz"), QStringLiteral("marco"), QStringLiteral("manager"),
              QStringLiteral("marco-pass"));
    f.addUser(QStringLiteral("Bea Lim"), QStringLiteral("bea"), QStringLiteral("staff"), QStringLiteral("bea-pass"), {},
              false);
    // Built by hand and saved directly, because the source and the remote id have to be set before
    // the account is stored.
    User synced = test::makeUser(QStringLiteral("Joy Tan"), QStringLiteral("joy"), QStringLiteral("cashier"));
    synced.source = QStringLiteral("synced");
    synced.remoteUserId = QStringLiteral("remote-7");
    f.users->saveUserLocally(synced);
    LoginService login(*f.users);
    AuthViewModel auth(login, f.roles);
    // Has to come before the screens, which read the current user and the user list from auth.
    auth.login(QStringLiteral("olivia"), QStringLiteral("owner-pass"));

    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)}) {
        UserManagementScreen::Dependencies deps;
        deps.auth = &auth;
        deps.roles = &f.roles;
        UserManagementScreen screen(deps);
        grabScreen(screen, folder, sized("user-management", size, suffix), size);
        ModalPanel* editor = screen.createUser();
        grabScreen(screen, folder, sized("user-editor", size, suffix), size);
        if (editor) editor->reject();
        // Looks the account up by username, since its id is not known here; if joy were not in the
        // list, the picture would be left out without an error.
        for (const User& u : auth.users()) {
            if (u.username != QLatin1String("joy")) continue;
            ModalPanel* edit = screen.runAction(u.id, UserAction::edit);
            grabScreen(screen, folder, sized("user-editor-synced", size, suffix), size);
            if (edit) edit->reject();
        }
        for (const User& u : auth.users()) {
            if (u.username != QLatin1String("ana")) continue;
            ModalPanel* perms = screen.runAction(u.id, UserAction::permissions);
            grabScreen(screen, folder, sized("user-permissions", size, suffix), size);
            if (perms) perms->reject();
        }
        // Gives the rejected panels a chance to finish closing while their screen still exists.
        QCoreApplication::processEvents();

        RolePermissionsScreen roles({&auth, &f.roles, {}});
        grabScreen(roles, folder, sized("role-permissions", size, suffix), size);
    }
}
