/*
 * Builds one kitchen view model on the first request and returns that same object on later ones.
 * It is supplied with the counter's transactions, a settings reader, remote calls through the
 * local host part and the refresh controller, whose revision changes are forwarded to it.
 */
#include "app/kitchen_part.h"

#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/local_host_wiring.h"
#include "app/provider_tree.h"
#include "repositories/settings_repository.h"
#include "repositories/transaction_repository.h"
#include "services/app_refresh_controller.h"
#include "services/local_host/local_host_network.h"
#include "viewmodels/kitchen_viewmodel.h"

namespace qpos {

KitchenPart::KitchenPart(CorePart& core, CounterPart& counter, LocalHostPart& host, ProxyEntries& proxies)
    : core_(core), counter_(counter), host_(host), proxies_(proxies) {}
KitchenPart::~KitchenPart() = default;

KitchenViewModel& KitchenPart::viewModel() {
    if (!viewModel_) {
        // The host's kitchen feed, over the pinned certificate and this device's session.
        auto network = [this]() -> LocalHostNetwork& { return host_.localNetwork(); };
        // Both calls fetch the network object when they run, so the host part's network must be
        // set up by the first remote call, not by this point.
        KitchenViewModel::Remote remote{
            .fetchOrders = [network](const QString& host, int port) { return network().client().fetchRemoteOrders(host, port); },
            .updateStatus =
                [network](const QString& host, int port, const QString& status, const QString& id) {
                    return network().client().updateRemoteKitchenStatus(host, port, status, id);
                }};
        viewModel_ = std::make_unique<KitchenViewModel>(
            KitchenViewModel::Dependencies{.transactions = counter_.transactions(),
                                           .settings = [this] { return core_.settingsRepository().getSettings(); },
                                           .remote = std::move(remote),
                                           .refresh = &core_.refresh()});
        KitchenViewModel* kitchen = viewModel_.get();
        // With the view model as context object, Qt drops the connection when it is destroyed, so
        // the captured pointer is not used afterwards.
        QObject::connect(&core_.refresh(), &AppRefreshController::revisionChanged, kitchen,
                         [kitchen](int revision) { kitchen->refreshFromRevision(revision); });
        proxies_.made("KitchenViewModel");
        // Runs last, when the model is stored and connected: a nested viewModel() call then finds
        // it instead of building a second.
        kitchen->initialize();
    }
    return *viewModel_;
}

}  // namespace qpos
