#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "models/stock_movement.h"
#include "repositories/stock_sync_hook.h"
#include "services/sync/sync_context.h"

namespace qpos {

class AppDatabase;
class ApiService;
class BackendAccess;
class Clock;
class OfflineComplianceService;

// The push of stock movements to the store's backend. The batch push sends
// every movement not yet synced (NULL counts as not synced) in one request,
// oldest first, and marks them synced once the backend took them; a sale's
// own stock-outs ("stock_out" noted "Sold via " + invoice) travel with the
// sale and are only marked here. A failed request changes no row.
//
// As the StockSyncHook of the inventory it pushes one manual movement at
// once after its commit (one token refresh and one retry after a 401) and
// marks it synced; a failure leaves it "pending" for the batch push.
//
// Marking binds the ids in chunks well below SQLite's parameter limit, all
// in one transaction, so any number of rows is settled at once.
class StockMovementSync : public StockSyncHook {
public:
    struct Dependencies {
        AppDatabase& db;
        ApiService& api;
        BackendAccess& access;
        SyncContextReader& contexts;
        OfflineComplianceService* offline = nullptr;  // none: no queue records are marked
        const Clock* clock = nullptr;                 // default: Clock::system()
    };
    explicit StockMovementSync(Dependencies deps);
    ~StockMovementSync() override;

    // The number of rows settled (sent and sale-generated), 0 when nothing
    // was done or the request failed. Fails only when marking fails.
    QFuture<int> syncStockMovements();
    // The same without being awaited: failures are a debug line.
    void syncStockMovementsInBackground();

    // The queue whose "inventory_movement" records are marked with the rows
    // (the application makes the queue after the inventory's hook).
    void setOfflineQueue(OfflineComplianceService* offline) { deps_.offline = offline; }

    // StockSyncHook.
    void movementWritten(const StockMovement& movement) override;
    // The push of one movement; true when the backend took it and the row
    // is marked synced.
    QFuture<bool> pushMovement(const StockMovement& movement);

    // A stock-out that a sale wrote.
    static bool isSaleGeneratedStockOut(const QVariantMap& row);
    // Marks the rows of these ids synced with the current time.
    void markStockMovementsSynced(const QStringList& ids);
    static QByteArray batchBody(const SyncContext& context, const QList<QVariantMap>& rows);

    static constexpr const char* kPath = "api/sync/stock-movements";

private:
    QString nowText() const;
    void startQueuedSync();
    void pushWritten(const StockMovement& movement);

    Dependencies deps_;
    std::unique_ptr<QObject> guard_;
};

}  // namespace qpos
