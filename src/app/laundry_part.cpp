/*
 * Puts together the laundry module. The constructor makes the sale recorder and the branch stock
 * service, then the repository that uses them; the view model over that repository waits for its
 * first request.
 */
#include "app/laundry_part.h"

#include "app/accounts_wiring.h"
#include "app/back_office_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/provider_tree.h"
#include "local_db/app_database.h"
#include "platform/laundry_sms_service.h"
#include "repositories/laundry_repository.h"
#include "repositories/settings_repository.h"
#include "services/app_refresh_controller.h"
#include "services/audit_trail_service.h"
#include "services/laundry_branch_stock_service.h"
#include "services/laundry_sale_recorder.h"
#include "services/session_service.h"
#include "viewmodels/laundry_viewmodel.h"

namespace qpos {

// `office` and `counter` are used only while the part is made and are not kept as members.
LaundryPart::LaundryPart(AppDatabase& database, CorePart& core, AccountsPart& accounts, BackOfficePart& office,
                         CounterPart& counter, ProxyEntries& proxies)
    : database_(database), core_(core), accounts_(accounts), proxies_(proxies) {
    sales_ = std::make_unique<LaundrySaleRecorder>(
        LaundrySaleRecorder::Dependencies{counter.saleRecorder(), counter.shiftRepository(),
                                          [this] { return core_.settingsRepository().getSettings(); }});
    // The repository gets plain pointers to the recorder and the stock service, which this part
    // owns. Both are therefore made before it, and being declared before it in the class, they are
    // destroyed after it.
    LaundryRepository::Dependencies deps{database_, sales_.get()};
    deps.deviceId = [this] { return core_.session().getOrCreateDeviceId(); };
    branchStock_ = std::make_unique<LaundryBranchStockService>(office.moduleBranchInventory());
    deps.stock = branchStock_.get();
    deps.audit = &core_.audit();
    repository_ = std::make_unique<LaundryRepository>(deps);
    sms_ = std::make_unique<DesktopLaundrySmsService>();
}
LaundryPart::~LaundryPart() = default;

LaundryViewModel& LaundryPart::viewModel() {
    if (!viewModel_) {
        viewModel_ = std::make_unique<LaundryViewModel>(*repository_, &accounts_.signedInUser());
        // Wired inside the first-use block, so the refresh signal and the worker's database path
        // are set once, before a caller sees the model.
        viewModel_->revisions().follow(&core_.refresh());
        // A year of orders is read on a worker's own connection.
        viewModel_->setWorkerDatabase(database_.databasePath());
        proxies_.made("LaundryViewModel");
    }
    return *viewModel_;
}

}  // namespace qpos
