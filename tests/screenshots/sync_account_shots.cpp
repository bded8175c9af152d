/*
 * Pictures the way to the sync account dialog on a login screen that nobody has logged in through.
 * Each size gets its own screen, while the login bed, the settings and the administrator check are
 * shared and declared first, so that they outlive the screens pointing to them. The prompt is
 * closed unanswered and the dialog is then opened directly, with a callback that refuses the code
 * at once without a server.
 */
#include "sync_account_shots.h"

#include <QLineEdit>
#include <QPushButton>

#include "platform/in_memory_secret_store.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/auth/sync_account_dialog.h"
#include "repositories/settings_repository.h"
#include "services/device_admin_check.h"
#include "services/failed_attempt_throttle.h"
#include "services/local_host_control.h"
#include "services/login_service.h"
#include "services/privileged_pin_verifier.h"
#include "services/session_service.h"
#include "login_bed.h"
#include "shot_support.h"
#include "support/auth_fixture.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/sync_account_rules.h"
#include "widgets/modal_panel.h"

namespace qpos {

void renderSyncAccountShots(const QString& folder, const QString& suffix) {
    shots::LoginBed bed;
    // The names bind to the bed's members by position, so adding or reordering members there means
    // changing this line too.
    auto& [f, login, auth, secrets, session, repository] = bed;
    NoLocalHostControl host;
    SettingsViewModel settings(repository, host);
    settings.loadSettings();
    UserPinVerifier pins(*f.users);
    FailedAttemptThrottle throttle;
    DeviceAdminCheck check({*f.users, pins, &throttle});

    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        const QString dims = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        LoginScreen screen(auth, &settings, [] {});
        screen.setDeviceAdminCheck(&check);
        shots::grabScreen(screen, folder, QStringLiteral("login-sync-account-") + dims + suffix, size);

        screen.openSyncAccount();
        shots::grabScreen(screen, folder, QStringLiteral("sync-account-admin-prompt-") + dims + suffix, size);
        // Closes the prompt before the dialog opens, or both would be in the next picture.
        for (ModalPanel* p : screen.findChildren<ModalPanel*>()) p->reject();
        QCoreApplication::processEvents();

        SyncAccountDialog::open(
            &screen,
            [](const QString&) {
                // A filled optional carries the error text, and the future is already finished, so
                // the refusal needs no waiting beyond the event passes in grabScreen.
                return QtFuture::makeReadyFuture(
                    std::optional<QString>(QStringLiteral("HttpException: Invalid or expired sync code.")));
            },
            SyncAccountRules::failureMessage, [] {});
        shots::grabScreen(screen, folder, QStringLiteral("sync-account-dialog-") + dims + suffix, size);
        // Found by object name among the screen's children and used without a null check, so the
        // dialog must keep this name and parent.
        auto* dialog = screen.findChild<SyncAccountDialog*>(QStringLiteral("syncAccountDialog"));
        dialog->codeInput()->setText(QStringLiteral("1234-5678"));
        dialog->submit();
        shots::grabScreen(screen, folder, QStringLiteral("sync-account-dialog-refused-") + dims + suffix, size);
        for (ModalPanel* p : screen.findChildren<ModalPanel*>()) p->reject();
        QCoreApplication::processEvents();
    }
}

}  // namespace qpos
