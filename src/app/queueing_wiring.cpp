/*
 * Registers the kiosk and queueing screens and runs the way into and out of unattended kiosk mode.
 * Starting it from the home shell signs the staff user out first and then shows the kiosk page.
 * Leaving goes through two questions, an administrator check and then a panel that may reset the
 * terminal type, and ends at the login route. Each step continues in a callback, so the page is
 * held by a guarded pointer and tested again before the next question.
 */
#include "app/accounts_wiring.h"
#include "app/queueing_part.h"

#include "app/app_services.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/kiosk/kiosk_mode_page.h"
#include "presentation/screens/kiosk/self_service_kiosk_screen.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/kiosk_repository.h"
#include "repositories/queueing_repository.h"
#include "services/branch_terminal_service.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/queueing_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/session_restore_rules.h"
#include "widgets/app_messenger.h"

namespace qpos {

void QuorvelPosApp::registerQueueingScreens() {
    // The self-service kiosk over the shared kiosk repository: on its route with an
    // app bar, and as the whole home shell body of a kiosk terminal.
    navigator_->setScreenFactory(routes::selfServiceKiosk, [this](const QVariant&) -> QWidget* {
        return SelfServiceKioskScreen::create(services_->queueing().kiosk(), false);
    });
    // A kiosk terminal's home shell never runs the kiosk inside a staff
    // session: the body offers to sign out and start it.
    homeBodies_.kiosk = [this]() -> QWidget* {
        return makeKioskLaunchPanel([this] {
            // Logging out has to come before the kiosk opens, or customers would be using it
            // inside the staff member's session.
            services_->accounts().auth().logout();
            openKioskMode();
        });
    };
    // The queueing screen: its own state over the shared queueing tables.
    navigator_->setScreenFactory(routes::queueingSystem, [this](const QVariant&) -> QWidget* {
        auto* queue = new QueueingViewModel(services_->queueing().queue());
        auto* screen = new QueueingSystemScreen({queue, [this] { navigator_->pop(); }});
        // The view model is made before the screen that needs it, so it has no parent at first;
        // this hands it to the screen, which then deletes it.
        queue->setParent(screen);
        return screen;
    });
}

// Does nothing until the services exist. Unlike the kiosk on its ordinary route, this one is
// created with true and wrapped in a page that can ask to be left.
void QuorvelPosApp::openKioskMode() {
    if (!services_) return;
    auto* page = new KioskModePage(SelfServiceKioskScreen::create(services_->queueing().kiosk(), true));
    QPointer<KioskModePage> guard(page);
    connect(page, &KioskModePage::exitRequested, this, [this, guard] {
        if (!guard) return;
        DeviceAdminPrompt::ask(
            guard, services_->accounts().deviceAdminCheck(),
            QStringLiteral("Leaving the kiosk needs the administrator password or an owner or admin PIN of this "
                           "terminal."),
            [this, guard](const PrivilegedApprover& approver) {
                // The page may have gone while the prompt was open, and the panel needs it as its
                // parent.
                if (!guard) return;
                const bool kioskType =
                    isKioskTerminal(services_->accounts().branchTerminals().currentTerminalDeviceType(), {});
                LeaveKioskPanel::ask(guard, kioskType, [this, approver](bool resetType) {
                    if (resetType) {
                        // The change is made in the name of the person who approved the exit,
                        // since the kiosk may be running with nobody signed in.
                        User actor;
                        actor.id = approver.id;
                        actor.name = approver.name;
                        actor.role = approver.role;
                        try {
                            services_->accounts().branchTerminals().setCurrentTerminalDeviceType(
                                actor, QStringLiteral("cashier_pos"));
                        } catch (const std::exception& e) {
                            // A failed reset is logged and shown but does not stop the exit, so
                            // staff can still reach the login and change the type there later.
                            qCWarning(lcUi).noquote() << "Kiosk exit could not set the terminal type: " + errorText(e);
                            AppMessenger::showMessage(
                                QStringLiteral("This terminal is still set up as a kiosk. Change its Device Type "
                                               "under Branches & Terminals."),
                                true);
                        }
                    }
                    // Clears the whole stack, so going back from the login cannot lead into the
                    // kiosk or an earlier staff page.
                    navigator_->pushAndRemoveAll(routes::login);
                });
            });
    });
    navigator_->showUnattended(routes::selfServiceKiosk, page);
}

}  // namespace qpos
