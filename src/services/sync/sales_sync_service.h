#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "models/transaction_bundle.h"
#include "services/sale_sync_hook.h"
#include "services/sync/sync_context.h"
#include "utils/app_error.h"

namespace qpos {

class AppDatabase;
class ApiService;
class AuditRecorder;
class OfflineComplianceService;
class StockMovementSync;
class TransactionRepository;

// The push of stored sales to the store's backend: one request per sale, in
// list order, each awaited before the next is sent. The list travels in
// batches: a worker connection reads a batch's sales and writes their bodies
// (the event loop only sends and settles; the next batch is read while one
// is sent, so each id is expected once in a list), and once the batch's last answer
// is in, its sales are settled in one transaction on a worker's connection
// (the window's thread neither writes them nor waits for the commit; a sale
// stored at the counter meanwhile waits at most that short transaction), and
// the next batch is sent once it is settled. A sale the backend took
// is marked "synced" with its queue records; a refused one goes back to
// "pending" with a failed queue record and the list goes on. When the
// batch's transaction fails it rolls back whole: its sales stay "pending",
// count as failed and travel again with the next push (the backend takes a
// sale it already has as the same sale). Settings and the sync context are
// read once per run.
//
// Which sales travel: finished sales ("completed") and the ones a correction
// changed after they were finished ("voided", "refunded",
// "partially_refunded"), so the backend's totals follow voids and refunds.
// Open bills ("unpaid") wait until they are paid; a sale without a payment
// row is skipped, not failed.
//
// As the hook SaleRecorder calls after a commit it starts its work on the
// event loop and returns at once; nothing of it can fail or delay the sale.
class SalesSyncService : public SaleSyncHook {
public:
    struct Dependencies {
        AppDatabase& db;
        TransactionRepository& sales;
        OfflineComplianceService& offline;
        ApiService& api;
        SyncContextReader& contexts;
        AuditRecorder* audit = nullptr;      // none: the batch push records no audit entries
        StockMovementSync* stock = nullptr;  // none: syncStockMovements does nothing
        int salesPerBatch = 200;             // sales read, sent and settled together
    };
    explicit SalesSyncService(Dependencies deps);
    ~SalesSyncService() override;

    // Pushes the listed sales; gives how many the backend took. Fails only
    // when none was taken and at least one failed, with "Sales sync failed
    // for N transaction(s). Open Sync Center for details.". Sync off: 0. No
    // usable endpoint: the listed sales become "pending", 0. No token: 0.
    QFuture<int> syncTransactionsByIds(const QStringList& ids);
    // Every travelling sale not yet synced, oldest first, with SYNC_STARTED /
    // SYNC_COMPLETED / SYNC_FAILED audit entries.
    QFuture<int> syncPendingTransactions();

    // SaleSyncHook: pushes one sale without being awaited; any failure sets
    // the sale "pending" again and is dropped.
    void syncTransactionInBackground(const QString& transactionId) override;
    void syncStockMovements() override;

    // The body of one sale's push (compact JSON, members in protocol order).
    static QByteArray saleBody(const SyncContext& context, const TransactionBundle& bundle);
    // The statuses of sales that travel, lower-cased.
    static const QStringList& travellingStatuses();

    static constexpr const char* kSalesPath = "api/sales/sync";
    static constexpr const char* kFallbackPath = "api/sync/transactions";

private:
    struct Run;
    struct Outgoing;
    struct Settled;
    struct Settlement;
    QFuture<int> pushIds(const QStringList& ids, const std::optional<SyncContext>& context);
    void readBatch(const std::shared_ptr<Run>& run);
    void takeBatch(const std::shared_ptr<Run>& run, QList<Outgoing> batch);
    void queueRead(std::function<void()> start);
    void nextRead();
    void sendNext(const std::shared_ptr<Run>& run);
    void settleBatch(const std::shared_ptr<Run>& run);
    static Settlement settleOn(AppDatabase& db, OfflineComplianceService& offline, const QList<Settled>& settled);
    void batchSettled(const std::shared_ptr<Run>& run);
    void finishRun(const std::shared_ptr<Run>& run);
    void recordFailure(const std::shared_ptr<Run>& run, const PosTransaction& sale, const AppError& failure);
    static void markFailed(AppDatabase& db, OfflineComplianceService& offline, const PosTransaction& sale,
                           const AppError& failure);
    void setPending(const QString& id);
    static void setPendingOn(AppDatabase& db, const QString& id);
    void pushInBackground(const QString& transactionId);
    void audit(const QString& action, const QVariantMap& after, const QString& reason, bool failed,
               const QString& deviceId);

    Dependencies deps_;
    // Worker reads run one at a time in the order asked, so runs started one
    // after another send their first sales in that order.
    QList<std::function<void()>> reads_;
    bool reading_ = false;
    std::unique_ptr<QObject> guard_;
};

}  // namespace qpos
