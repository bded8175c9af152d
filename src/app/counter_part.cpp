/*
 * Ties the counter part to the parts it draws on and makes its electronic invoice export queue on
 * first use. The constructor only keeps references, so the parts passed in have to outlive this
 * one. The queue joins three of them: the BIR profile comes from compliance, the audit trail from
 * the core and the signed-in user from the accounts.
 */
#include "app/counter_wiring.h"

#include "app/accounts_wiring.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "platform/print_service.h"
#include "platform/printer_link.h"
#include "presentation/screens/pos/sale_receipt_printer.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/open_bill_repository.h"
#include "repositories/reading_repository.h"
#include "repositories/reprint_counter.h"
#include "repositories/reprint_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/transaction_repository.h"
#include "services/audit_trail_service.h"
#include "services/cash_drawer_service.h"
#include "services/correction_service.h"
#include "services/einvoice_export_queue.h"
#include "services/printer_status.h"
#include "services/reprint_control_service.h"
#include "services/reprint_flow.h"
#include "services/sale_document_printer.h"
#include "services/sale_recorder.h"
#include "services/sync/sales_sync_service.h"
#include "services/thermal_printer_service.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/reading_reprint_gate.h"
#include "viewmodels/sales_viewmodel.h"

namespace qpos {

// The counter part's members, made by its setup functions and destroyed with it.
CounterPart::CounterPart(AppDatabase& database, CorePart& core, AccountsPart& accounts, CompliancePart& compliance,
                         BackOfficePart& office, SyncTransportPart& sync, ProxyEntries& proxies)
    : database_(database),
      core_(core),
      accounts_(accounts),
      compliance_(compliance),
      office_(office),
      sync_(sync),
      proxies_(proxies) {}
// Defined here because unique_ptr members can only be destroyed where their types are complete,
// which the includes above provide.
CounterPart::~CounterPart() = default;

EInvoiceExportQueue& CounterPart::eInvoiceExports() {
    if (!eInvoiceExports_) {
        // Made first and kept in a member, since the queue is built on it. transactions_ must
        // already be set, as it is dereferenced here. The check above looks at the queue, which is
        // set last, so a construction that throws is tried again in full on the next call.
        eInvoiceDocuments =
            std::make_unique<EInvoiceDocumentService>(database_, *transactions_, compliance_.birProfiles());
        eInvoiceExports_ = std::make_unique<EInvoiceExportQueue>(
            EInvoiceExportQueue::Dependencies{.db = database_,
                                              .documents = *eInvoiceDocuments,
                                              .audit = core_.audit(),
                                              .signedIn = &accounts_.signedInUser()});
    }
    return *eInvoiceExports_;
}

}  // namespace qpos
