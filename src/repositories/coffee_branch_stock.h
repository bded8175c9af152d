#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace qpos {

// The per-branch stock of coffee ingredients as the coffee repository uses
// it: the module branch inventory (resource type "coffee_ingredient", the
// ingredient's id as resource id), whose writes also push themselves to the
// backend. Implemented over ModuleBranchInventoryService; every call may
// throw its refusals (AppError) unchanged.
class CoffeeBranchStock {
public:
    virtual ~CoffeeBranchStock() = default;

    // The branch this terminal works in, the one sales deduct from; "" when
    // no branch can be determined.
    virtual QString currentBranchId() = 0;
    // The active balances over all branches.
    virtual double total(const QString& ingredientId) = 0;
    // Changes the balance at the branch by the movement type's rule and logs
    // the movement; returns the new balance.
    virtual double adjust(const QString& branchId, const QString& movementType, const QString& note,
                          const QString& ingredientId, double quantity) = 0;
    // One map per active branch, by name ("branch_id", "branch_name",
    // "branch_code", "quantity", "low_stock_level", "is_active"); a branch
    // without a balance gets the default quantity when it is the first, else 0.
    virtual QList<QVariantMap> assignments(const QString& ingredientId, double defaultLowStock,
                                           double defaultQuantity) = 0;
    // Replaces the ingredient's branch balances by the maps with a branch id.
    virtual void saveAssignments(const QList<QVariantMap>& assignments, const QString& ingredientId) = 0;
};

}  // namespace qpos
