#pragma once

#include <functional>
#include <memory>

#include "app/app_services.h"

namespace qpos {

// The local host and sign-in through a joined host, made after the counter
// whose stored sales and shifts it serves and sends. Its setup hands the core
// part the host that the settings start or stop, and the counter part the
// submission of each stored sale.
class LocalHostPart {
public:
    LocalHostPart(AppDatabase& database, CorePart& core, AccountsPart& accounts, CompliancePart& compliance,
                  CounterPart& counter, ProxyEntries& proxies);
    ~LocalHostPart();

    // Its setup, run by AppServices in start-up order.
    void setupLocalHost();
    // Says and logs the received sales a sign-in's catalogue import left out.
    void tellSignInLeftOut();

    // ---- built on first use ----------------------------------------------
    // Joining this terminal to a local host, from the login screen.
    LocalHostJoinViewModel& localHostJoin();

    // ---- built at start --------------------------------------------------

    // A joined terminal's copy of its host's catalogue and sales.
    LocalHostCatalogImport& localHostCatalog() { return *localHostCatalog_; }
    // This terminal's part in the shop's local network (host and join checks).
    LocalHostNetwork& localNetwork() { return *localNetwork_; }

private:
    AppDatabase& database_;
    CorePart& core_;
    AccountsPart& accounts_;
    CompliancePart& compliance_;
    CounterPart& counter_;
    ProxyEntries& proxies_;

    std::unique_ptr<LocalHostControl> localHost;
    std::unique_ptr<LocalHostHttp> localHostHttp;
    std::unique_ptr<LocalHostSignIn> localHostSignIn;
    LocalHostNetwork* localNetwork_ = nullptr;
    std::unique_ptr<LocalHostJoinViewModel> localHostJoin_;
    std::unique_ptr<LocalHostCatalogImport> localHostCatalog_;
    std::unique_ptr<LocalHostSaleSubmission> localHostSales;
};

}  // namespace qpos
