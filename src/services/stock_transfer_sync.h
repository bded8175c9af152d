#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

namespace qpos {

class BackendPush;
class StockTransferRepository;

// Pushes stock transfers to the backend: a new transfer to
// "api/v1/inventory/transfers", a receipt to
// "api/v1/inventory/transfers/<id>/receive" (the id percent-encoded). A
// success marks the transfer "synced"; any failure leaves it "pending" for
// syncPending, which the transfer screen runs on every load. Nothing here
// fails its caller.
class StockTransferSync {
public:
    StockTransferSync(StockTransferRepository& transfers, BackendPush* push);
    ~StockTransferSync();

    QFuture<bool> pushCreate(const QString& transferId);
    QFuture<bool> pushReceive(const QString& transferId);
    // Every pending transfer, oldest update first, one after another: a
    // received one through the receive path, any other as a new transfer.
    QFuture<void> syncPending();

private:
    QFuture<bool> push(const QString& transferId, bool receipt);

    StockTransferRepository& transfers_;
    BackendPush* push_;
    QObject context_;
};

}  // namespace qpos
