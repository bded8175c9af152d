/*
 * Supplies the supplier ledger screen with suppliers, payables and a summary, on top of the shared
 * purchasing list view model. readAll() refreshes the full data and applyFilter() derives the
 * visible suppliers from it, so a read shows in suppliers() only once the filter has run again.
 */
#include "viewmodels/supplier_ledger_viewmodel.h"

#include "repositories/supplier_ledger_repository.h"

namespace qpos {

SupplierLedgerViewModel::SupplierLedgerViewModel(SupplierLedgerRepository& repository, QObject* parent)
    : PurchasingListViewModel(parent), repository_(repository) {}

void SupplierLedgerViewModel::readAll() {
    // All three reads finish before any member changes, so an exception from one leaves the
    // earlier data whole instead of mixing old and new.
    QList<SupplierProfile> suppliers = repository_.getSuppliers();
    QList<SupplierPayable> payables = repository_.getPayables();
    SupplierLedgerSummary summary = repository_.summary();
    all_.assign(suppliers, purchasing::supplierSearchKey);
    payables_ = payables;
    summary_ = summary;
}

void SupplierLedgerViewModel::applyFilter() {
    // The predicate accepts every supplier, so the search text alone narrows the list.
    filtered_ = all_.filtered(search(), [](const SupplierProfile&) { return true; });
}

SupplierPayment SupplierLedgerViewModel::addPayment(const SupplierPaymentInput& input) {
    return write(kPaymentInProgress, [&] { return repository_.addPayment(input); });
}

QString SupplierLedgerViewModel::statementText(const QString& supplierId) {
    return repository_.buildStatementText(supplierId);
}

}  // namespace qpos
