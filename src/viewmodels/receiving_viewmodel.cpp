/*
 * Holds what a receiving screen shows and passes its writes to the repository; readAll fills the
 * members, applyFilter derives the visible receipts from them, and both writes go through the
 * inherited write().
 */
#include "viewmodels/receiving_viewmodel.h"

namespace qpos {

ReceivingViewModel::ReceivingViewModel(ReceivingRepository& repository, QObject* parent)
    : PurchasingListViewModel(parent), repository_(repository) {}

void ReceivingViewModel::readAll() {
    // All three reads finish in locals before a member is assigned, so an exception from one of
    // them leaves the lists and the summary from the previous read together.
    QList<PurchaseOrder> receivable = repository_.getReceivablePurchaseOrders();
    QList<StockReceipt> receipts = repository_.getReceipts();
    ReceivingSummary summary = repository_.summary();
    receivable_ = receivable;
    all_.assign(receipts, purchasing::receiptSearchKey);
    summary_ = summary;
}

void ReceivingViewModel::applyFilter() {
    // The predicate accepts every receipt, so only the search text narrows the list.
    filtered_ = all_.filtered(search(), [](const StockReceipt&) { return true; });
}

StockReceipt ReceivingViewModel::receivePurchaseOrder(const ReceivingInput& input) {
    return write(kReceiveInProgress, [&] { return repository_.receivePurchaseOrder(input); });
}

SupplierReturn ReceivingViewModel::returnToSupplier(const StockReceipt& receipt, const StockReceiptItem& item,
                                                    double quantity, const QString& reason, const QString& userName) {
    return write(kReturnInProgress,
                 [&] { return repository_.returnToSupplier(receipt, item, quantity, reason, userName); });
}

QString ReceivingViewModel::printable(const StockReceipt& receipt) {
    return repository_.buildPrintableStockReceipt(receipt);
}

}  // namespace qpos
