#pragma once

#include <QVariantMap>
#include <functional>
#include <memory>

#include "presentation/screens/pos/discount_approval_dialog.h"
#include "presentation/screens/pos/open_shift_dialog.h"
#include "presentation/screens/pos/pos_shortcuts.h"
#include "presentation/screens/pos/sale_completion_flow.h"
#include "presentation/screens/pos/serial_capture_dialog.h"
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
// Who may approve a counter discount: the active owners, administrators and
// managers, the signed-in user first where they are one.
discount_approval::Dependencies discountApprovalDependencies(AppServices& services);
// The serial capture of a sale over the electronics records: whether it
// runs, the units in stock, the sold check, the catalogue's products (a
// bundle's components) and the marking of a stored sale's units. It runs
// while the store's electronics module is on; with `forSignedInUser` only
// where the serial feature is visible to the signed-in user as well (the
// payment screen). The POS checkout captures a serial-tracked unit whoever
// sells it: a unit sold without its serial could be sold again.
struct SerialSaleWiring {
    std::function<bool()> on;
    SerialCapture::Dependencies capture;
    std::function<void(const QString& customerId, const QList<ElectronicsSoldSerialInput>& units, const QString& soldAt,
                       const QString& saleId)>
        markSold;
};
SerialSaleWiring serialSaleWiring(AppServices& services, bool forSignedInUser);

}  // namespace qpos
