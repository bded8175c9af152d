/*
 * Binds the back office part to the database, the earlier parts it works over and the shared proxy
 * entries, and does nothing else: AppServices runs setupBackOffice() later. The members are
 * references, so those objects must outlive this part; AppServices makes them first and, in its
 * destructor, resets this part before the compliance, accounts, sync and core parts.
 */
#include "app/back_office_wiring.h"

#include "repositories/customer_repository.h"
#include "repositories/dashboard_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/receiving_repository.h"
#include "repositories/stock_transfer_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "services/backup_service.h"
#include "services/customer_ledger_service.h"
#include "services/data_reset_service.h"
#include "services/module_branch_inventory_service.h"
#include "services/qa_test_data_service.h"
#include "services/stock_transfer_sync.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/receiving_viewmodel.h"
#include "viewmodels/supplier_ledger_viewmodel.h"

namespace qpos {

// The back office part's members, made by its setup functions and destroyed with it.
BackOfficePart::BackOfficePart(AppDatabase& database, CorePart& core, AccountsPart& accounts, CompliancePart& compliance, SyncTransportPart& sync, ProxyEntries& proxies)
    : database_(database),
      core_(core),
      accounts_(accounts),
      compliance_(compliance),
      sync_(sync),
      proxies_(proxies) {}
// Defaulted here and not in the class, where the headers above make the types complete: a
// std::unique_ptr to a class that is only forward-declared cannot be destroyed.
BackOfficePart::~BackOfficePart() = default;

}  // namespace qpos
