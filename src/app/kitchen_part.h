#pragma once

#include <memory>

namespace qpos {

class CorePart;
class CounterPart;
class LocalHostPart;
class KitchenViewModel;
class ProxyEntries;

// The kitchen display and the customer order display: one kitchen view model,
// made on first use with its first load and polling.
class KitchenPart {
public:
    KitchenPart(CorePart& core, CounterPart& counter, LocalHostPart& host, ProxyEntries& proxies);
    ~KitchenPart();

    // Reloads once per refresh revision and bumps the revision after each move.
    KitchenViewModel& viewModel();

private:
    CorePart& core_;
    CounterPart& counter_;
    LocalHostPart& host_;
    ProxyEntries& proxies_;
    std::unique_ptr<KitchenViewModel> viewModel_;
};

}  // namespace qpos
