#pragma once

#include "repositories/laundry_branch_stock.h"

namespace qpos {

class ModuleBranchInventoryService;

// The laundry supplies' branch stock over the module branch inventory,
// resource type "laundry_supply": the same balances, current branch and
// pushes as the stage deductions and the sale path.
class LaundryBranchStockService final : public LaundryBranchStock {
public:
    explicit LaundryBranchStockService(ModuleBranchInventoryService& inventory) : inventory_(inventory) {}

    double total(const QString& supplyId) override;
    double adjust(const QString& branchId, const QString& movementType, const QString& note, const QString& supplyId,
                  double quantity) override;
    QList<QVariantMap> assignments(const QString& supplyId, double defaultLowStock, double defaultQuantity) override;
    void saveAssignments(const QList<QVariantMap>& assignments, const QString& supplyId) override;

private:
    ModuleBranchInventoryService& inventory_;
};

}  // namespace qpos
