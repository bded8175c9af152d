#pragma once

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "models/transaction_bundle.h"
#include "services/sync/sync_context.h"

namespace qpos {

class ApiService;
class Clock;
class TransactionRepository;

// The pull of the store's sales from the backend (the other terminals'
// sales, and this one's as the backend returns them): each received sale is
// stored "synced" through TransactionRepository::saveTransactionBundleFromRemote,
// each sale in its own (nested) database transaction, a slice of sales per
// turn of the event loop under one commit, so the window stays responsive
// and the disk is not waited on once per sale. A local sale with changes not
// yet pushed is never overwritten.
//
// The session token travels in the query as the backend's contract has it;
// no URL of this request is ever logged (the client logs paths without
// their query).
class RemoteSalesPull {
public:
    struct Dependencies {
        TransactionRepository& sales;
        ApiService& api;
        SyncContextReader& contexts;
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
        int salesPerTurn = 250;
    };
    explicit RemoteSalesPull(Dependencies deps);
    ~RemoteSalesPull();

    // The number of sales stored. Sync off, no usable endpoint or no token:
    // 0 without a request. Fails with the request's error, or after the last
    // row with the first error of a row that could not be read or stored
    // (every other row is stored all the same).
    QFuture<int> pullRemoteTransactions();
    // Why each received sale of the last finished pull was left out (its
    // invoice number held by another sale here): one sentence each, naming
    // both sales; the rest of that pull was stored.
    const QStringList& lastSalesLeftOut() const { return lastLeftOut_; }

    static constexpr const char* kPath = "api/sync/pull";
    // "api/sync/pull?updated_since=" followed by the sync group key, the
    // device id and the session token, each when not blank, form-encoded.
    static QString pullPath(const SyncContext& context);
    // The list of sale rows of an answer (see the .cpp for the shapes read).
    static QJsonArray extractRemoteTransactionRows(const QJsonObject& answer);
    // The bundle of one received row; none for a row without id or invoice
    // number. Throws AppError (format) for a row whose "transaction" is not an
    // object or whose "payments" begins with an entry that is not one.
    static std::optional<TransactionBundle> bundleFromRemoteRow(const QVariantMap& row,
                                                                const std::function<QString()>& uuid,
                                                                const QString& now, const Clock* clock = nullptr);

private:
    struct Run;
    void storeSlice(const std::shared_ptr<Run>& run);
    QString newUuid() const;

    Dependencies deps_;
    std::unique_ptr<QObject> guard_;
    QStringList lastLeftOut_;
};

}  // namespace qpos
