/*
 * Sends stock transfers to the backend and marks each one synced once its post succeeds.
 * pushCreate, pushReceive and syncPending all go through push, which reads the transfer from the
 * repository, posts it and updates the repository when the answer arrives. A false result means
 * that the transfer was not sent, was not accepted or could not be marked. The push object may be
 * null, and then nothing is read or sent.
 */
#include "services/stock_transfer_sync.h"

#include <QJsonArray>
#include <QJsonObject>

#include "repositories/stock_transfer_repository.h"
#include "services/backend_push.h"
#include "utils/background.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

// Builds the item list used by both kinds of post, so new transfers and receipts carry the same
// fields. A transfer with no items list gives an empty array.
QJsonArray itemsJson(const QVariantMap& transfer) {
    QJsonArray out;
    for (const QVariant& v : transfer.value(QStringLiteral("items")).toList()) {
        const QVariantMap item = v.toMap();
        const auto text = [&](const char* key) { return readText(item.value(QLatin1String(key))); };
        out.append(QJsonObject{
            {QStringLiteral("id"), text("id")},
            {QStringLiteral("stock_transfer_id"), text("stock_transfer_id")},
            {QStringLiteral("product_id"), text("product_id")},
            {QStringLiteral("product_name"), text("product_name")},
            {QStringLiteral("quantity"), readDouble(item.value(QStringLiteral("quantity")))},
            {QStringLiteral("received_quantity"), readDouble(item.value(QStringLiteral("received_quantity")))},
            {QStringLiteral("unit"), text("unit")}});
    }
    return out;
}

}  // namespace

// Neither object is owned: the repository, and the push object when there is one, must outlive
// this service.
StockTransferSync::StockTransferSync(StockTransferRepository& transfers, BackendPush* push)
    : transfers_(transfers), push_(push) {}

StockTransferSync::~StockTransferSync() = default;

QFuture<bool> StockTransferSync::pushCreate(const QString& transferId) { return push(transferId, false); }

QFuture<bool> StockTransferSync::pushReceive(const QString& transferId) { return push(transferId, true); }

QFuture<bool> StockTransferSync::push(const QString& transferId, bool receipt) {
    if (!push_ || !push_->target()) return QtFuture::makeReadyFuture(false);
    std::optional<QVariantMap> transfer;
    // A read that fails and an id that finds no transfer end the same way, with a finished false
    // future and no post.
    if (!runGuarded(
            QStringLiteral("Reading a stock transfer to push"), [&] { transfer = transfers_.transfer(transferId); },
            FailureMode::DebugLine) ||
        !transfer)
        return QtFuture::makeReadyFuture(false);
    const auto text = [&](const char* key) { return readText(transfer->value(QLatin1String(key))); };
    QFuture<bool> sent;
    if (receipt) {
        sent = push_->post(QStringLiteral("api/v1/inventory/transfers/") + BackendPush::segment(transferId) +
                               QStringLiteral("/receive"),
                           {{QStringLiteral("items"), itemsJson(*transfer)}}, QStringLiteral("Stock transfer receipt"));
    } else {
        sent = push_->post(QStringLiteral("api/v1/inventory/transfers"),
                           {{QStringLiteral("reference"), text("reference")},
                            {QStringLiteral("id"), text("id")},
                            {QStringLiteral("from_branch_id"), text("from_branch_id")},
                            {QStringLiteral("to_branch_id"), text("to_branch_id")},
                            {QStringLiteral("notes"), text("notes")},
                            {QStringLiteral("items"), itemsJson(*transfer)}},
                           QStringLiteral("Stock transfer"));
    }
    // The continuation runs later, so it holds the repository pointer and its own copy of the id;
    // the caller's reference may be gone by then.
    StockTransferRepository* repo = &transfers_;
    // With context_ as the context, the marking runs in that object's thread, and it is dropped if
    // this service is destroyed first.
    return sent.then(&context_, [repo, transferId](bool ok) {
        if (!ok) return false;
        return runGuarded(
            QStringLiteral("Marking a stock transfer synced"), [&] { repo->markSynced(transferId); },
            FailureMode::DebugLine);
    });
}

QFuture<void> StockTransferSync::syncPending() {
    // Checking here as well as in push avoids reading the pending list when there is nowhere to
    // send it.
    if (!push_ || !push_->target()) return QtFuture::makeReadyFuture();
    QList<std::function<QFuture<bool>()>> steps;
    for (const QVariantMap& t : transfers_.pendingTransfers()) {
        const QString id = readText(t.value(QStringLiteral("id")));
        const bool received = readText(t.value(QStringLiteral("status"))) == StockTransferRepository::kReceived;
        // Each step is a function, not a started push, so the posts can run one after another. The
        // path is fixed by the status read here, while push reads the transfer's contents again
        // when its turn comes.
        steps.append([this, id, received] { return push(id, received); });
    }
    return BackendPush::inOrder(&context_, std::move(steps));
}

}  // namespace qpos
