#pragma once

#include <memory>

#include "app/app_services.h"

namespace qpos {

// The local host, sign-in through a joined host and this terminal as a device.
struct LocalHostPart {
    LocalHostPart();
    ~LocalHostPart();

    // This device's terminal: registration, heartbeat and the sign-in rules it sets.
    BranchTerminalService& branchTerminals() { return *branchTerminals_; }
    // A joined terminal's copy of its host's catalogue and sales.
    LocalHostCatalogImport& localHostCatalog() { return *localHostCatalog_; }
    // This terminal's part in the shop's local network (host and join checks).
    KdsLocalNetworkService& localNetwork() { return *localNetwork_; }

    std::unique_ptr<LocalHostControl> localHost;
    std::unique_ptr<BranchTerminalService> branchTerminals_;
    std::unique_ptr<LocalHostHttp> localHostHttp;
    std::unique_ptr<LocalHostSignIn> localHostSignIn;
    KdsLocalNetworkService* localNetwork_ = nullptr;
    std::unique_ptr<LocalHostJoinViewModel> localHostJoin;
    std::unique_ptr<LocalHostCatalogImport> localHostCatalog_;
    std::unique_ptr<LocalHostSaleSubmission> localHostSales;
};

}  // namespace qpos
