#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace qpos {

// The per-branch stock of laundry supplies as the laundry repository's
// set-up writes it: the module branch inventory (resource type
// "laundry_supply", the supply's id as resource id), whose writes also push
// themselves to the backend. Implemented over ModuleBranchInventoryService;
// every call may throw its refusals (AppError) unchanged.
class LaundryBranchStock {
public:
    virtual ~LaundryBranchStock() = default;

    // The active balances over all branches.
    virtual double total(const QString& supplyId) = 0;
    // Changes the supply's balance at the branch and records the movement
    // (ModuleBranchInventoryService::adjust); returns the new balance.
    virtual double adjust(const QString& branchId, const QString& movementType, const QString& note,
                          const QString& supplyId, double quantity) = 0;
    // One map per active branch, by name ("branch_id", "branch_name",
    // "branch_code", "quantity", "low_stock_level", "is_active"); a branch
    // without a balance gets the default quantity when it is the first, else 0.
    virtual QList<QVariantMap> assignments(const QString& supplyId, double defaultLowStock, double defaultQuantity) = 0;
    // Replaces the supply's branch balances by the maps with a branch id.
    virtual void saveAssignments(const QList<QVariantMap>& assignments, const QString& supplyId) = 0;
};

}  // namespace qpos
