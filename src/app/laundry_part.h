#pragma once

#include <memory>

namespace qpos {

class AppDatabase;
class AccountsPart;
class BackOfficePart;
class CorePart;
class CounterPart;
class LaundryBranchStockService;
class LaundryRepository;
class LaundrySaleRecorder;
class LaundrySmsService;
class LaundryViewModel;
class ProxyEntries;

// The laundry module: its tables, stage moves with their supply deduction and
// the sale of a completed paid order through the sale recorder, made with the
// part; the view model of its screens, made on first use (follows the refresh
// signal).
class LaundryPart {
public:
    LaundryPart(AppDatabase& database, CorePart& core, AccountsPart& accounts, BackOfficePart& office,
                CounterPart& counter, ProxyEntries& proxies);
    ~LaundryPart();

    LaundryRepository& repository() { return *repository_; }
    LaundryViewModel& viewModel();
    // The text-message sender of the laundry SMS dialog and settings sheet:
    // on this desktop the inert one (no SIM), which every send check stops
    // before it is reached.
    LaundrySmsService& sms() { return *sms_; }

private:
    AppDatabase& database_;
    CorePart& core_;
    AccountsPart& accounts_;
    ProxyEntries& proxies_;
    std::unique_ptr<LaundrySaleRecorder> sales_;
    std::unique_ptr<LaundryBranchStockService> branchStock_;
    std::unique_ptr<LaundryRepository> repository_;
    std::unique_ptr<LaundryViewModel> viewModel_;
    std::unique_ptr<LaundrySmsService> sms_;
};

}  // namespace qpos
