#include "app/queueing_wiring.h"

#include "app/app_services.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "models/module_visibility.h"
#include "platform/widgets/dialog_print_service.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/kiosk/kiosk_mode_page.h"
#include "presentation/screens/kiosk/self_service_kiosk_screen.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/sales/today_sales_print.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/tab_focus_rule.h"
#include "presentation/shell/window_placement.h"
#include "repositories/kiosk_repository.h"
#include "repositories/queueing_repository.h"
#include "services/branch_terminal_service.h"
#include "services/compliance_command_center_service.h"
#include "services/einvoice_export_queue.h"
#include "services/local_host/local_host_network.h"
#include "services/offline_compliance_service.h"
#include "services/sync/shared_settings_push.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/session_restore_rules.h"
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/queueing_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_messenger.h"
#include "widgets/leave_guard.h"
#include "widgets/question_box.h"
#include "widgets/revision_visibility.h"

namespace qpos {

AppServices::QueueingPart::QueueingPart() = default;
AppServices::QueueingPart::~QueueingPart() = default;

// Made on first use.
AppServices::QueueingPart& AppServices::queueingPart() {
    if (!queueingPart_) queueingPart_ = std::make_unique<QueueingPart>();
    return *queueingPart_;
}

QueueingRepository& AppServices::queueing() {
    QueueingPart& module = queueingPart();
    if (!module.queueing) module.queueing = std::make_unique<QueueingRepository>(database_);
    return *module.queueing;
}

KioskRepository& AppServices::kiosk() {
    QueueingPart& module = queueingPart();
    if (!module.kiosk) module.kiosk = std::make_unique<KioskRepository>(KioskRepository::Dependencies{.db = database_});
    return *module.kiosk;
}

void QuorvelPosApp::registerQueueingScreens() {
    // The self-service kiosk over the shared kiosk repository: on its route with an
    // app bar, and as the whole home shell body of a kiosk terminal.
    navigator_->setScreenFactory(routes::selfServiceKiosk, [this](const QVariant&) -> QWidget* {
        return SelfServiceKioskScreen::create(services_->kiosk(), false);
    });
    // A kiosk terminal's home shell never runs the kiosk inside a staff
    // session: the body offers to sign out and start it.
    homeBodies_.kiosk = [this]() -> QWidget* {
        return makeKioskLaunchPanel([this] {
            services_->auth().logout();
            openKioskMode();
        });
    };
    // The queueing screen: its own state over the shared queueing tables.
    navigator_->setScreenFactory(routes::queueingSystem, [this](const QVariant&) -> QWidget* {
        auto* queue = new QueueingViewModel(services_->queueing());
        auto* screen = new QueueingSystemScreen({queue, [this] { navigator_->pop(); }});
        queue->setParent(screen);
        return screen;
    });
}

void QuorvelPosApp::openKioskMode() {
    if (!services_) return;
    auto* page = new KioskModePage(SelfServiceKioskScreen::create(services_->kiosk(), true));
    QPointer<KioskModePage> guard(page);
    connect(page, &KioskModePage::exitRequested, this, [this, guard] {
        if (!guard) return;
        DeviceAdminPrompt::ask(
            guard, services_->deviceAdminCheck(),
            QStringLiteral("Leaving the kiosk needs the administrator password or an owner or admin PIN of this "
                           "terminal."),
            [this, guard](const PrivilegedApprover& approver) {
                if (!guard) return;
                const bool kioskType = isKioskTerminal(services_->branchTerminals().currentTerminalDeviceType(), {});
                LeaveKioskPanel::ask(guard, kioskType, [this, approver](bool resetType) {
                    if (resetType) {
                        User actor;
                        actor.id = approver.id;
                        actor.name = approver.name;
                        actor.role = approver.role;
                        try {
                            services_->branchTerminals().setCurrentTerminalDeviceType(actor,
                                                                                      QStringLiteral("cashier_pos"));
                        } catch (const std::exception& e) {
                            qCWarning(lcUi).noquote() << "Kiosk exit could not set the terminal type: " + errorText(e);
                            AppMessenger::showMessage(
                                QStringLiteral("This terminal is still set up as a kiosk. Change its Device Type "
                                               "under Branches & Terminals."),
                                true);
                        }
                    }
                    navigator_->pushAndRemoveAll(routes::login);
                });
            });
    });
    navigator_->showUnattended(routes::selfServiceKiosk, page);
}

}  // namespace qpos
