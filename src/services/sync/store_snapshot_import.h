#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <memory>

#include "services/sync/store_snapshot.h"

namespace qpos {

class AppDatabase;
class Clock;
class SessionService;

// Brings the local database in line with the store snapshot, all in one
// database transaction: branches, terminals, module stock balances, cashier
// shifts, categories, brands, products, product branch assignments,
// customers and the settings row (merged by mergeRemoteSettings). The
// backend's row wins over the stored row with the same id; a stored row that
// holds a unique key (a branch code, a terminal code, a product and branch
// pair, a branch with resource type and id) under another id is replaced.
//
// What the terminal has not handed over yet stays:
// - module balances and product branch assignments still "pending" are kept
//   (only the synced ones are cleared first), and a pending assignment is not
//   overwritten;
// - a terminal with a local change not yet agreed (a pending or failed
//   "terminal" queue record) is not overwritten;
// - a product's `stock_qty` is taken only while the terminal holds no
//   unsynced stock movement of it, and a customer's `current_balance` and
//   `available_credit` only while it holds no ledger entry of a sale not yet
//   synced nor one made since `localChangesSince`, so a sale made between the
//   push and the import is not undone.
// Columns written are limited to the table's own (PRAGMA table_info), quoted;
// every value is bound.
class StoreSnapshotImport {
public:
    struct Dependencies {
        AppDatabase& db;
        StoreSnapshotClient& client;
        SessionService& session;
        const Clock* clock = nullptr;  // default: Clock::system()
    };
    explicit StoreSnapshotImport(Dependencies deps);
    ~StoreSnapshotImport();

    // Pulls and imports. False, with no request and nothing written, when the
    // endpoint is not usable (empty or not http(s) after cleaning); fails with
    // the pull's or the database's failure (nothing is written then). The
    // answer is read and written on a worker thread with its own connection,
    // so a store of tens of thousands of rows does not hold the window.
    QFuture<bool> syncBootstrapFromBackend(const QString& endpoint, const QString& localChangesSince = {});

    // The writing part alone, on this object's database.
    void importSnapshot(const StoreSnapshot& snapshot, const QString& endpoint, const QString& localChangesSince = {});
    // The writing part on any open connection; `now` stands in for missing times.
    static void importInto(AppDatabase& db, const StoreSnapshot& snapshot, const QString& endpoint,
                           const QString& localChangesSince, const QString& now);

private:
    QString nowText() const;

    Dependencies deps_;
    std::unique_ptr<QObject> guard_;
};

}  // namespace qpos
