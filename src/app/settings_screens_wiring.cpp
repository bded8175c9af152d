/*
 * Registers the settings page, the shortcuts, the user and role pages and the branch and terminal
 * page. Each factory gathers its page's dependencies when the page is built: pointers to objects
 * the services own, and callbacks that ask for the current user, role or connection state when
 * called. File choosers are passed in as callbacks too, so the main window is the parent of every
 * dialog opened here. Changes to users' permissions end in a bump of the shared refresh signal.
 */
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include "app/accounts_wiring.h"
#include "app/sync_exchange_part.h"
#include "app/back_office_wiring.h"
#include "app/app_services.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/kitchen_part.h"
#include "app/local_host_wiring.h"
#include "app/quorvel_pos_app.h"
#include "platform/preference_store.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/reprint_repository.h"
#include "repositories/user_repository.h"
#include "services/bir_profile_service.h"
#include "services/branch_terminal_service.h"
#include "services/data_reset_service.h"
#include "services/invoice_number_service.h"
#include "services/local_host/local_host_network.h"
#include "services/login_service.h"
#include "services/printer_status.h"
#include "services/reprint_control_service.h"
#include "services/role_permission_service.h"
#include "viewmodels/access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_entries.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_navigation.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

// The settings screen, shortcuts, users and roles, branches and terminals.
void QuorvelPosApp::registerSettingsScreens() {
    // The settings screen; a cashier, staff or kitchen user gets the
    // printer setup in its place (all they may set here).
    // Its argument, when given, is the category shown first.
    navigator_->setScreenFactory(routes::settings, [this](const QVariant& argument) -> QWidget* {
        // The callbacks below capture this pointer and not the role or user, so each call answers
        // for whoever is signed in at that time. The view model has to outlive the page.
        AuthViewModel* auth = &services_->accounts().auth();
        // Decided once, as the page is built and before any dependency is gathered. A role that
        // changes later does not swap the page until the route is built again.
        if (settings_nav::viewerFor(auth->isAdmin(), auth->role()).limitedView) return makePrinterSetupScreen();
        SettingsScreen::Dependencies deps;
        deps.settings = &services_->core().settings();
        deps.role = [auth] { return auth->role(); };
        deps.isAdmin = [auth] { return auth->isAdmin(); };
        deps.can = [auth](const QString& key) { return auth->can(key); };
        deps.modules = [auth] { return auth->modulePermissions(); };
        deps.online = [this] { return services_->sync().backendSync().isOnline(); };
        deps.printerStatus = &services_->counter().printerStatus();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        // Worked out as the page is built and not at registration: the window registers the
        // compliance, sync and kitchen screens, among others, after the back office, so hasScreen
        // would not know their routes yet.
        deps.links = settingsEntryRoutes(services_->compliance().access(),
                                         [this](const QString& route) { return navigator_->hasScreen(route); });
        // A cancelled dialog returns an empty path, which the page has to take as "no change". The
        // same holds for the backup choosers below.
        deps.pickLogo = [this] {
            return QFileDialog::getOpenFileName(this, QStringLiteral("Upload Logo"), {},
                                                QStringLiteral("Images (*.png *.jpg *.jpeg)"));
        };
        deps.close = [this] { navigator_->pop(); };
        deps.compliance = &services_->compliance().complianceViewModel();
        deps.birProfiles = &services_->compliance().birProfiles();
        deps.reprints = &services_->counter().reprintControl();
        deps.backups = &services_->backOffice().backupViewModel();
        deps.currentUser = [auth] { return auth->currentUser(); };
        deps.pickBackupFile = [this] {
            return QFileDialog::getOpenFileName(this, QStringLiteral("Restore Center"), {},
                                                QStringLiteral("POS Backup (*.json)"));
        };
        // Only asks for a path, starting from the offered name; writing the backup is left to the
        // caller.
        deps.saveBackupFile = [this](const QString& offeredName) {
            return QFileDialog::getSaveFileName(this, settings_backup::kSaveDialogTitle, offeredName,
                                                QStringLiteral("POS Backup (*.json)"));
        };
        deps.invoiceNumbers = &services_->compliance().invoiceNumbers();
        deps.readSeriesPanel = services_->compliance().seriesPanelReader();
        // Without an argument this is an empty string, meaning that no category was asked for.
        deps.initialCategory = argument.toString();
        deps.sync = &services_->sync().backendSync();
        deps.localNetwork = &services_->localHost().localNetwork();
        deps.dataReset = &services_->backOffice().dataReset();
        deps.changePassword = [auth](const QString& current, const QString& next) {
            return auth->changePasswordAsync(current, next);
        };
        // The window also listens to the auth view model and goes to the sign-in page when a
        // signed-in user becomes signed out. If that has already happened by the time logout
        // returns, the route is login and the check keeps a second sign-in page from being built;
        // otherwise this call does the navigation.
        deps.logoutToLogin = [this, auth] {
            auth->logout();
            if (navigator_->currentRoute() != routes::login) navigator_->pushAndRemoveAll(routes::login);
        };
        // Only the exact text "video" opens the video chooser; the comparison is case-sensitive,
        // so "image", "Video" or an empty type all offer pictures. Several files can be picked,
        // and cancelling returns an empty list.
        deps.pickMedia = [this](const QString& mediaType) {
            return mediaType == QLatin1String("video")
                       ? QFileDialog::getOpenFileNames(this, QStringLiteral("Add Videos"), {},
                                                       QStringLiteral("Videos (*.mp4)"))
                       : QFileDialog::getOpenFileNames(this, QStringLiteral("Add Images"), {},
                                                       QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)"));
        };
        // The dependencies are moved into the screen, so deps must not be used after this line.
        return new SettingsScreen(std::move(deps));
    });
    navigator_->setScreenFactory(routes::shortcutSettings, [this](const QVariant&) -> QWidget* {
        return new ShortcutSettingsScreen(&services_->core().preferences(), &services_->core().settings());
    });
    // A saved permission change bumps the refresh signal: every signed-in
    // check, the shell's gates included, follows without a restart.
    navigator_->setScreenFactory(routes::userManagement, [this](const QVariant&) -> QWidget* {
        UserManagementScreen::Dependencies deps;
        deps.auth = &services_->accounts().auth();
        deps.roles = &services_->accounts().rolePermissions();
        deps.settings = &services_->core().settings();
        // Opens the role page on top of this one, so going back returns to the user list.
        deps.openRolePermissions = [this] { navigator_->push(routes::rolePermissions); };
        deps.permissionsChanged = [this] { services_->core().refresh().bump(); };
        return new UserManagementScreen(std::move(deps));
    });
    navigator_->setScreenFactory(routes::rolePermissions, [this](const QVariant&) -> QWidget* {
        // Filled by position: the auth view model, the permission service, then the callback that
        // bumps the refresh signal, as the user page does for its own changes.
        return new RolePermissionsScreen({&services_->accounts().auth(), &services_->accounts().rolePermissions(),
                                          [this] { services_->core().refresh().bump(); }});
    });
    // Branches and terminals; the signed-in user is the actor of every change.
    navigator_->setScreenFactory(routes::branchTerminals, [this](const QVariant&) -> QWidget* {
        AuthViewModel* auth = &services_->accounts().auth();
        // Asked for before the page is built, because the users callback below only returns the
        // list the view model holds and does not load it.
        auth->loadUsers();
        BranchTerminalScreen::Dependencies deps;
        deps.service = &services_->accounts().branchTerminals();
        // A callback and not a stored user, so a change is put down to the person signed in when
        // it is made.
        deps.actor = [auth] { return auth->currentUser(); };
        deps.users = [auth] { return auth->users(); };
        return new BranchTerminalScreen(std::move(deps));
    });
}

}  // namespace qpos
