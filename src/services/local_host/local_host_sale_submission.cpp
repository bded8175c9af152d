/*
 * Sends a stored sale to the local host the settings point to, and marks it synced after a
 * successful send unless backend sync is on.
 */
#include "services/local_host/local_host_sale_submission.h"

#include "repositories/transaction_repository.h"
#include "services/local_host/local_host_address.h"
#include "services/local_host/local_host_client.h"
#include "utils/future_failures.h"
#include "utils/lenient.h"

namespace qpos {

LocalHostSaleSubmission::LocalHostSaleSubmission(Dependencies deps) : deps_(std::move(deps)) {}

void LocalHostSaleSubmission::submitInBackground(const QString& saleId) {
    const QString name = QStringLiteral("Local host sale submission");
    runGuarded(
        name,
        [this, &name, saleId] {
            // Without a settings source the target is worked out from an empty map.
            const QVariantMap settings = deps_.settingsRow ? deps_.settingsRow() : QVariantMap();
            const auto target = LocalHostAddress::clientTarget(settings);
            if (!target) return;
            // Read before sending, so a settings change while the request is in flight does not
            // alter how this sale is marked.
            const bool backendSync = flagBit(settings.value(QStringLiteral("enable_backend_sync"))) == 1;
            const std::optional<TransactionBundle> bundle = deps_.transactions.getTransactionBundle(saleId);
            if (!bundle) return;
            TransactionRepository* sales = &deps_.transactions;
            // A copy, because the bundle is gone by the time the reply arrives.
            const PosTransaction sent = bundle->transaction;
            // A failed send skips the continuation, so the sale stays unmarked.
            reportFutureFailure(name, deps_.network.submitRemoteTransaction(*bundle, target->host, target->port)
                                          .then(&deps_.network, [sales, sent, backendSync] {
                                              if (!backendSync) sales->markTransactionSynced(sent);
                                          }));
        },
        FailureMode::DebugLine);
}

}  // namespace qpos
