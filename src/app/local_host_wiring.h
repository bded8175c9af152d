#pragma once

#include <memory>

#include "app/app_services.h"

namespace qpos {

// The local host, sign-in through a joined host and this terminal as a device.
struct AppServices::LocalHostPart {
    LocalHostPart();
    ~LocalHostPart();

    std::unique_ptr<LocalHostControl> localHost;
    std::unique_ptr<BranchTerminalService> branchTerminals;
    std::unique_ptr<LocalHostHttp> localHostHttp;
    std::unique_ptr<LocalHostSignIn> localHostSignIn;
    LocalHostNetwork* localNetwork = nullptr;
    std::unique_ptr<LocalHostJoinViewModel> localHostJoin;
    std::unique_ptr<LocalHostCatalogImport> localHostCatalog;
    std::unique_ptr<LocalHostSaleSubmission> localHostSales;
};

}  // namespace qpos
