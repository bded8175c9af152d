/*
 * Registers the factory that builds the sync center screen from the application's services.
 */
#include "app/app_services.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/sync_exchange_part.h"
#include "presentation/screens/sync/sync_center_screen.h"
#include "presentation/shell/navigator.h"
#include "viewmodels/pos_layout_rules.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

void QuorvelPosApp::registerSyncScreens() {
    // The sync center over the offline queue and the sync cycle.
    navigator_->setScreenFactory(routes::syncCenter, [this](const QVariant&) -> QWidget* {
        // Filled at each factory call, so the view model behind backendSync() is not built until
        // the screen is first asked for, unless another caller came earlier.
        SyncCenterScreen::Dependencies deps;
        deps.offline = &services_->compliance().offlineCompliance();
        deps.sync = &services_->sync().backendSync();
        AppServices* app = services_;
        // Both settings questions are asked live, through the services pointer, and answer false
        // while no settings are loaded; the test on loaded must stay ahead of the dereference.
        deps.joinedToHost = [app] {
            const auto& loaded = app->core().settings().settings();
            return loaded && pos_rules::isHostClient(&*loaded);
        };
        deps.backendSync = [app] {
            const auto& loaded = app->core().settings().settings();
            return loaded && loaded->enableBackendSync;
        };
        deps.hostSync = posHostSyncDependencies(*services_);
        return new SyncCenterScreen(std::move(deps));
    });
}

}  // namespace qpos
