#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "models/product.h"

namespace qpos {

class AppDatabase;
class Clock;
class PermissionChecker;

// One line of a transfer being built: the product (its id, name and unit are
// copied) and the quantity sent, above 0 as the screen accepts it.
struct StockTransferDraftItem {
    Product product;
    double quantity = 0;
};

// The transfer documents between the store's branches: a stock_transfers
// header and one stock_transfer_items row per line sent. A transfer changes
// no stock on this terminal (no stock_qty, stock movement or module balance):
// the backend moves the two branches' stock when it receives the documents.
//
// Creating and receiving need the signed-in user's "inventory.adjust"; that
// user is stored as created_by / received_by. Each write is one transaction
// and leaves the header's sync_status "pending" for the push
// (StockTransferSync).
class StockTransferRepository {
public:
    struct Dependencies {
        AppDatabase& db;
        const PermissionChecker* user = nullptr;  // none: creating and receiving are refused
        std::function<QString()> uuid{};          // default: QUuid v4
        const Clock* clock = nullptr;             // default: Clock::system()
    };
    explicit StockTransferRepository(Dependencies deps);

    static const QString kInTransit;  // "in_transit"
    static const QString kReceived;   // "received"

    // The branches a transfer may name (status "active"), by name.
    QList<QVariantMap> activeBranches();

    // Stores a transfer "in_transit" with reference "TRF-" + 8 digits (the
    // clock's milliseconds without their first five digits; a number already
    // taken moves on to the next free one) and one item row per draft line,
    // each received_quantity 0. A branch id that is not an active branch is
    // stored with the name "Source branch" / "Receiving branch". The caller
    // checks that the branches differ and that there is a line. Returns the
    // new transfer's id.
    QString createTransfer(const QString& fromBranchId, const QList<StockTransferDraftItem>& items,
                           const QString& toBranchId);

    // Every transfer, most recently updated first, each a map of its columns
    // plus "items": its item rows in storage order. The items of all
    // transfers are read in one statement.
    QList<QVariantMap> transfers();
    // One transfer as above; none when no transfer has that id.
    std::optional<QVariantMap> transfer(const QString& id);

    // Marks every item received in full, the transfer "received" with
    // received_at now (again on a second receipt). False, with nothing
    // written, when no transfer has that id.
    bool receiveTransfer(const QString& id);

    // The transfers waiting for a push, oldest update first: "id" and "status".
    QList<QVariantMap> pendingTransfers();
    void markSynced(const QString& id);

    // "TRF-" and the decimal milliseconds without their first five characters.
    static QString referenceFor(qint64 msSinceEpoch);

private:
    void requireAdjustRight() const;
    QString actingUser() const;
    QString newId() const;
    void ensureSchema();

    Dependencies deps_;
};

}  // namespace qpos
