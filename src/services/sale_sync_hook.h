#pragma once
#include <QString>

namespace qpos {

// Where SaleRecorder hands a committed sale to the backend push when
// automatic sync on sale completion is on. Called after the commit only; must
// neither throw nor block: an implementation starts its network work and
// returns, and on failure marks the sale "pending" for the sync cycle. The
// default does nothing, which is what a terminal without backend sync needs.
class SaleSyncHook {
public:
    virtual ~SaleSyncHook() = default;
    // Push this sale (with its lines and payment) to the backend.
    virtual void syncTransactionInBackground(const QString& transactionId) {}
    // Push the stock movements not yet synced and mark them synced.
    virtual void syncStockMovements() {}
};

}  // namespace qpos
