#pragma once

#include <memory>

#include "app/app_services.h"

namespace qpos {

// The laundry module: its tables, supply deduction, sale recorder and board.
struct AppServices::LaundryPart {
    LaundryPart();
    ~LaundryPart();

    std::unique_ptr<LaundrySaleRecorder> laundrySales;
    std::unique_ptr<LaundryRepository> laundry;
    std::unique_ptr<LaundryViewModel> laundryViewModel;
    std::unique_ptr<LaundryBranchStockService> laundryBranchStock;
    std::unique_ptr<LaundrySmsService> laundrySms;
};

}  // namespace qpos
