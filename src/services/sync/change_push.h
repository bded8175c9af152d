#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "models/product.h"
#include "repositories/catalog_sync_hook.h"
#include "repositories/stock_sync_hook.h"

class QObject;

namespace qpos {

class AppDatabase;
class ApiService;
class BackendAccess;
class SessionService;
class SyncContextReader;

// The push of each committed catalogue or customer change to the store's
// backend, one change per request on the generic sync path
// ("api/sync/push", body {device_id, changes: [{table, op, data}]}):
// a product upsert (then its branch availability, "PUT
// api/v1/inventory/products/<id>/branches", and its assignment rows marked
// "synced"), a category or brand upsert, a delete of any of the three, and
// a customer upsert.
//
// The hooks return at once; the requests go out one after another from the
// event loop, the product payload (with its image) built on a worker. Changes
// waiting are kept per record: a second save of the same product replaces
// the waiting one, and at most maxWaiting records wait, the oldest dropped
// beyond (the sync cycle's master data push sends the whole catalogue
// again). A failure is one debug line and changes no local row; a 401 is
// answered by one shared token refresh and one repeat.
//
// Safety: nothing is sent while backend sync is off, to an endpoint that is
// neither https nor this machine, or without a token.
class ChangePush : public CatalogSyncHook, public CustomerSyncHook {
public:
    static constexpr int kMaxWaiting = 100;
    struct Dependencies {
        AppDatabase& db;
        ApiService& api;
        BackendAccess& access;
        SessionService& session;
        SyncContextReader& contexts;
        int maxWaiting = kMaxWaiting;  // records that may wait; the oldest dropped beyond
    };
    explicit ChangePush(Dependencies deps);
    ~ChangePush() override;

    static constexpr const char* kPath = "api/sync/push";

    // CatalogSyncHook.
    void productSaved(const Product& product, const QList<QVariantMap>& branchAssignments) override;
    // As many productSaved calls in turn (the same changes wait, in the same
    // order), in time that grows with the list only: each product's newest
    // save waits, the newest maxWaiting records of the queue and the list
    // are kept, and the others are left to the sync cycle (each record
    // counted once as dropped, one debug line for them all).
    void productsSaved(const QList<Product>& products) override;
    void masterDataSaved(const QString& table, const QVariantMap& data) override;
    void masterDataDeleted(const QString& table, const QString& id) override;
    // CustomerSyncHook.
    void customerSaved(const QVariantMap& row) override;

    // No change is waiting or being sent.
    bool isIdle() const;
    // Changes handled since start (sent, failed or skipped), and dropped
    // from a full queue.
    int handled() const { return handled_; }
    int dropped() const { return dropped_; }

    // The request body of one change.
    static QByteArray changeBody(const QString& deviceId, const QString& table, const QString& op,
                                 const QVariant& data);

private:
    struct Change;
    void enqueue(Change change);
    void enqueueProducts(const QList<Product>& products);
    void scheduleNext();
    void runNext();
    QFuture<void> send(const Change& change);
    void finishOne();

    Dependencies deps_;
    std::unique_ptr<QObject> guard_;
    QList<std::shared_ptr<Change>> waiting_;
    bool running_ = false;
    bool scheduled_ = false;
    int handled_ = 0;
    int dropped_ = 0;
};

}  // namespace qpos
