/*
 * Records stock transfers between branches as one stock_transfers row with its
 * stock_transfer_items. createTransfer writes both as in transit, and receiveTransfer later marks
 * the transfer received and fills in the received quantities. Both need the right to adjust stock,
 * and both leave the transfer "pending", which pendingTransfers lists and markSynced clears. The
 * statements here touch only the two transfer tables, not the stock of the products.
 */
#include "repositories/stock_transfer_repository.h"

#include <QHash>
#include <QUuid>

#include "local_db/app_database.h"
#include "repositories/branch_lookup.h"
#include "repositories/permission_checker.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/lenient.h"

namespace qpos {

const QString StockTransferRepository::kInTransit = QStringLiteral("in_transit");
const QString StockTransferRepository::kReceived = QStringLiteral("received");

namespace {

const QString kPending = QStringLiteral("pending");
const QString kItems = QStringLiteral("items");

QString text(const QVariantMap& row, const char* key) { return readText(row.value(QLatin1String(key))); }

}  // namespace

StockTransferRepository::StockTransferRepository(Dependencies deps) : deps_(std::move(deps)) {}

// Drops the first five digits of the milliseconds: 1700000012345 becomes "TRF-00012345". The eight
// digits left repeat after 100,000,000 ms, so the number alone is not unique and createTransfer
// checks it against the table.
QString StockTransferRepository::referenceFor(qint64 msSinceEpoch) {
    return QStringLiteral("TRF-") + QString::number(msSinceEpoch).mid(5);
}

// Called ahead of the queries and, in the writing methods, before the transaction opens.
void StockTransferRepository::ensureSchema() {
    deps_.db.ensureStockTransferSchema();
    deps_.db.ensureBranchTerminalSchema();
}

// A missing user is refused like one without the right. Since actingUser uses deps_.user without a
// check, this must run before it.
void StockTransferRepository::requireAdjustRight() const {
    if (!deps_.user || !deps_.user->isSignedIn() || !deps_.user->can(permission_keys::kAdjustInventory))
        throw AppError::state(QStringLiteral("You do not have permission to adjust stock."));
}

// Falls back to the user id when the name is blank, so the transfer still tells who acted.
QString StockTransferRepository::actingUser() const {
    const QString name = deps_.user->currentUserName().trimmed();
    return name.isEmpty() ? deps_.user->currentUserId().trimmed() : name;
}

QString StockTransferRepository::newId() const {
    return deps_.uuid ? deps_.uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QList<QVariantMap> StockTransferRepository::activeBranches() {
    deps_.db.ensureBranchTerminalSchema();
    return branch_lookup::activeBranches(deps_.db);
}

QString StockTransferRepository::createTransfer(const QString& fromBranchId, const QList<StockTransferDraftItem>& items,
                                                const QString& toBranchId) {
    requireAdjustRight();
    ensureSchema();
    // The branch names are copied into the transfer, so a later rename does not alter it. An id
    // that is not among the active branches gets the general text "Source branch" or "Receiving
    // branch".
    QHash<QString, QString> names;
    for (const QVariantMap& b : branch_lookup::activeBranches(deps_.db))
        names.insert(text(b, "id"), branch_lookup::branchName(b));
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    // One reading of the clock serves the reference and both timestamps, so they agree with each
    // other.
    const LocalTimestamp stamp = clock.now();
    const QString now = stamp.toIso();
    const QString id = newId();
    const QString by = actingUser();
    deps_.db.transaction([&] {
        // Two transfers within one millisecond (or 100,000,000 ms apart)
        // would share the number: the next free one is taken instead.
        qint64 ms = stamp.microsSinceEpoch() / 1000;
        // Looked up inside the transaction that inserts it. If "TRF-00012345" is taken,
        // "TRF-00012346" is tried, and so on; only the number moves on, while dispatched_at keeps
        // the real time.
        QString reference = referenceFor(ms);
        while (!deps_.db.rawQuery(QStringLiteral("SELECT 1 FROM stock_transfers WHERE reference = ?"), {reference})
                    .isEmpty())
            reference = referenceFor(++ms);
        deps_.db.insert(
            QStringLiteral("stock_transfers"),
            {{QStringLiteral("id"), id},
             {QStringLiteral("reference"), reference},
             {QStringLiteral("from_branch_id"), fromBranchId},
             {QStringLiteral("from_branch_name"), names.value(fromBranchId, QStringLiteral("Source branch"))},
             {QStringLiteral("to_branch_id"), toBranchId},
             {QStringLiteral("to_branch_name"), names.value(toBranchId, QStringLiteral("Receiving branch"))},
             {QStringLiteral("status"), kInTransit},
             {QStringLiteral("notes"), QStringLiteral("")},
             {QStringLiteral("created_by"), by},
             {QStringLiteral("received_by"), QStringLiteral("")},
             {QStringLiteral("dispatched_at"), now},
             {QStringLiteral("received_at"), QStringLiteral("")},
             {QStringLiteral("sync_status"), kPending},
             {QStringLiteral("updated_at"), now}},
            AppDatabase::Conflict::Abort);
        // Items are written with the transfer's id in the same transaction, so a failed item does
        // not leave a transfer with half its goods. received_quantity stays 0 until
        // receiveTransfer fills it in, and a blank unit becomes "piece".
        for (const StockTransferDraftItem& item : items) {
            const QString unit = item.product.unit.trimmed();
            deps_.db.insert(
                QStringLiteral("stock_transfer_items"),
                {{QStringLiteral("id"), newId()},
                 {QStringLiteral("stock_transfer_id"), id},
                 {QStringLiteral("product_id"), item.product.id},
                 {QStringLiteral("product_name"), item.product.name.isNull() ? QStringLiteral("") : item.product.name},
                 {QStringLiteral("quantity"), item.quantity},
                 {QStringLiteral("received_quantity"), 0.0},
                 {QStringLiteral("unit"), unit.isEmpty() ? QStringLiteral("piece") : unit}},
                AppDatabase::Conflict::Abort);
        }
    });
    return id;
}

// Newest change first; rowid settles the order of transfers with the same updated_at.
QList<QVariantMap> StockTransferRepository::transfers() {
    ensureSchema();
    QList<QVariantMap> out =
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM stock_transfers ORDER BY updated_at DESC, rowid DESC"));
    if (out.isEmpty()) return out;
    // All items are read in one query and grouped by transfer id, which spares a query per
    // transfer.
    QHash<QString, QVariantList> items;
    items.reserve(out.size());
    for (const QVariantMap& row :
         deps_.db.rawQuery(QStringLiteral("SELECT * FROM stock_transfer_items ORDER BY rowid")))
        items[text(row, "stock_transfer_id")].append(row);
    // A transfer without items gets an empty list, so the "items" key is present on every entry.
    for (QVariantMap& t : out) t.insert(kItems, items.value(text(t, "id")));
    return out;
}

// Gives the same shape as an entry of transfers, with the items in the order they were written.
std::optional<QVariantMap> StockTransferRepository::transfer(const QString& id) {
    ensureSchema();
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM stock_transfers WHERE id = ?"), {id});
    if (rows.isEmpty()) return std::nullopt;
    QVariantMap t = rows.first();
    QVariantList items;
    for (const QVariantMap& row : deps_.db.rawQuery(
             QStringLiteral("SELECT * FROM stock_transfer_items WHERE stock_transfer_id = ? ORDER BY rowid"), {id}))
        items.append(row);
    t.insert(kItems, items);
    return t;
}

bool StockTransferRepository::receiveTransfer(const QString& id) {
    requireAdjustRight();
    ensureSchema();
    const QString now = (deps_.clock ? *deps_.clock : Clock::system()).now().toIso();
    const QString by = actingUser();
    // Both updates share a transaction, so a transfer is not marked received without its
    // quantities.
    return deps_.db.transaction([&] {
        const int updated = deps_.db.execute(
            QStringLiteral("UPDATE stock_transfers SET status = ?, received_at = ?, received_by = ?, sync_status = ?, "
                           "updated_at = ? WHERE id = ?"),
            {kReceived, now, by, kPending, now, id});
        // No row changed means that no transfer has this id; the items are then left alone and the
        // caller gets false.
        if (updated == 0) return false;
        // A transfer is received in full: an item sent with 5 gets a received_quantity of 5.
        deps_.db.execute(
            QStringLiteral("UPDATE stock_transfer_items SET received_quantity = quantity WHERE stock_transfer_id = ?"),
            {id});
        return true;
    });
}

// Oldest change first, so the transfers that have waited longest lead the list.
QList<QVariantMap> StockTransferRepository::pendingTransfers() {
    ensureSchema();
    return deps_.db.rawQuery(QStringLiteral(
        "SELECT id, status FROM stock_transfers WHERE sync_status = 'pending' ORDER BY updated_at ASC, rowid ASC"));
}

// Leaves updated_at alone, so syncing does not move the transfer in the list. It does not call
// ensureSchema, so the table must already exist.
void StockTransferRepository::markSynced(const QString& id) {
    deps_.db.execute(QStringLiteral("UPDATE stock_transfers SET sync_status = 'synced' WHERE id = ?"), {id});
}

}  // namespace qpos
