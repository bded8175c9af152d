#pragma once
#include <QVariantMap>

namespace qpos {

struct StockMovement;

// Where InventoryRepository hands each committed manual stock movement to the
// backend push. Called after the commit; must neither throw nor block. The
// default does nothing, which is what a terminal without backend sync needs:
// the row stays "pending" for the sync cycle.
class StockSyncHook {
public:
    virtual ~StockSyncHook() = default;
    virtual void movementWritten(const StockMovement& movement) {}
};

// Where CustomerRepository hands a committed customer row to the backend push
// (table "customers", op "upsert"). Called after the commit only; must neither
// throw nor block. The default does nothing: customer data stays on the
// terminal while backend sync is off.
class CustomerSyncHook {
public:
    virtual ~CustomerSyncHook() = default;
    virtual void customerSaved(const QVariantMap& row) {}
};

}  // namespace qpos
