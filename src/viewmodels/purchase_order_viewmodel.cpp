/*
 * Keeps the loaded purchase orders beside a filtered copy, and passes changes to the repository
 * through the base class's write(), which reloads after a success. A load runs on a worker when a
 * background reader is set, else through readAll() on the calling thread. Both routes fill all_
 * and summary_, after which the base class calls applyFilter() to rebuild filtered_.
 */
#include "viewmodels/purchase_order_viewmodel.h"

#include "repositories/purchase_order_repository.h"

namespace qpos {

PurchaseOrderViewModel::PurchaseOrderViewModel(PurchaseOrderRepository& repository, QObject* parent)
    : PurchasingListViewModel(parent), repository_(repository) {}

void PurchaseOrderViewModel::setStatus(const QString& status) {
    status_ = status;
    applyFilter();
    emit changed();
}

void PurchaseOrderViewModel::readAll() {
    // Both reads finish into locals before a member changes, so a failing summary leaves the old
    // orders and the old summary together.
    QList<PurchaseOrder> orders = repository_.getPurchaseOrders();
    PurchaseOrderSummary summary = repository_.summary();
    all_.assign(orders, purchasing::poSearchKey);
    summary_ = summary;
}

bool PurchaseOrderViewModel::readInBackground() {
    if (!backgroundRead_) return false;
    // If a second load starts before the first answers, the first answer is dropped and the busy
    // flag stays set until the second arrives.
    const quint64 ticket = answers_.ask();
    runOnWorker(
        this, QStringLiteral("purchase orders load"), backgroundRead_,
        [this, ticket](Read read) {
            if (!answers_.isNewest(ticket)) return;
            finishBackgroundLoad(
                [&] {
                    all_.assign(read.orders, purchasing::poSearchKey);
                    summary_ = read.summary;
                },
                {});
        },
        [this, ticket](const QString& error) {
            // An empty error would mean success to finishBackgroundLoad(), so a failure without
            // text gets a message of its own.
            if (answers_.isNewest(ticket))
                finishBackgroundLoad({},
                                     error.isEmpty() ? QStringLiteral("Purchase orders could not be loaded.") : error);
        });
    return true;
}

void PurchaseOrderViewModel::applyFilter() { filtered_ = purchasing::filterPurchaseOrders(all_, search(), status_); }

PurchaseOrder PurchaseOrderViewModel::save(const PurchaseOrderInput& input) {
    return write(kSaveInProgress, [&] { return repository_.save(input); });
}

PurchaseOrder PurchaseOrderViewModel::submitForApproval(const PurchaseOrder& order, const QString& userName) {
    return write(kSaveInProgress, [&] { return repository_.submitForApproval(order, userName); });
}

PurchaseOrder PurchaseOrderViewModel::approve(const PurchaseOrder& order, const QString& userName) {
    return write(kSaveInProgress, [&] { return repository_.approve(order, userName); });
}

PurchaseOrder PurchaseOrderViewModel::cancel(const PurchaseOrder& order, const QString& userName) {
    return write(kSaveInProgress, [&] { return repository_.cancel(order, userName); });
}

PurchaseOrder PurchaseOrderViewModel::close(const PurchaseOrder& order, const QString& userName) {
    return write(kSaveInProgress, [&] { return repository_.close(order, userName); });
}

// Goes around write(): printing sets no saving flag, is not refused during a save and triggers no
// reload.
QString PurchaseOrderViewModel::printable(const PurchaseOrder& order, bool supplierCopy) {
    return repository_.buildPrintablePurchaseOrder(order, supplierCopy);
}

}  // namespace qpos
