#pragma once

#include <QVariantMap>
#include <functional>
#include <memory>

#include "presentation/screens/pos/open_shift_dialog.h"
#include "presentation/screens/pos/pos_shortcuts.h"
#include "presentation/screens/pos/sale_completion_flow.h"
#include "viewmodels/pos_host_sync.h"

class QWidget;

namespace qpos {

class AppServices;
class Navigator;

// The POS screen's dialogs, sale completion and keyboard over the
// application's services. For the "/pos" route:
//
//   auto* screen = new PosScreen(...);
//   auto flows = makePosScreenFlows(posFlowDependencies(services, navigator));
//   screen->setFlows(flows.get());                        // the screen keeps `flows` alive
//   installPosScanner(screen, posKeyDependencies(services, navigator, flows.get()));
//
// and the screen's search submit calls PosShortcuts::submitSearch.
SaleCompletionFlow::Dependencies posFlowDependencies(AppServices& services, Navigator& navigator);
PosShortcuts::Dependencies posKeyDependencies(AppServices& services, Navigator& navigator, PosScreenFlows* flows);
// The counter's sync with the local host this terminal is joined to.
PosHostSync::Dependencies posHostSyncDependencies(AppServices& services);
// The registration the checkout offers when numbering refuses this device:
// approved by an owner's or administrator's PIN, the signed-in user as actor.
std::function<QVariantMap(const QString& pin)> checkoutDeviceRegistration(AppServices& services);
// The open-shift dialog of the signed-in user over the services.
OpenShiftDialog::Dependencies openShiftDependencies(AppServices& services);

}  // namespace qpos
