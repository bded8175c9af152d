#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "utils/service_support.h"

namespace qpos {

class AppDatabase;
class ApiService;
class BackendUserSync;
class SessionService;
class TransactionRepository;
struct StoreSnapshot;

// The store snapshot imported when a terminal is connected to its account
// (a backend sign-in, or pairing by sync code), so the terminal holds the
// store's catalogue, branches, terminals, customers, users, recent sales and
// settings before anyone starts working.
//
// Unlike the sync cycle's import it also stores the snapshot's users and
// recent sales, does not import cashier shifts, and builds the settings row
// mostly from what this terminal already has: the backend decides the store
// details, receipts, tax and the business modules; the device's printer,
// kitchen host and display choices stay. A product the snapshot sends
// without "is_active" or "track_stock_quantity" is active and tracked, as the
// sync cycle's import reads it, so a sign-in never hides what the next cycle
// shows. Everything but the users is written in one transaction.
class ConnectionSnapshotImport {
public:
    struct Dependencies {
        AppDatabase& db;
        ApiService& api;
        SessionService& session;
        TransactionRepository& sales;
        BackendUserSync& users;
        NowFn now = systemNow;
    };

    explicit ConnectionSnapshotImport(Dependencies deps);

    // Pulls the snapshot and, once it is in, imports it on this object's
    // thread (while the import lives); a blank token does nothing. The
    // future carries the pull's or the database's failure.
    QFuture<void> importAtConnection(const QString& endpoint, const QString& token,
                                     const std::optional<QString>& storeName);
    // The writes of one pulled snapshot.
    void apply(const StoreSnapshot& snapshot, const QString& endpoint, const std::optional<QString>& storeName);

    // The settings row built from the first snapshot settings row R and the
    // stored row L (module switches from the snapshot's modules object; the
    // payment methods and delivery partners from the snapshot's own tables,
    // else R's and L's lists, as the sync cycle's import builds them).
    static QVariantMap settingsRow(const QVariantMap& R, const QVariantMap& L, const QVariantMap& modules,
                                   const QString& endpoint, const std::optional<QString>& storeName,
                                   const QList<QVariantMap>& paymentMethods = {},
                                   const QList<QVariantMap>& deliveryPartners = {});

private:
    Dependencies deps_;
    QObject context_;
};

}  // namespace qpos
