#pragma once

#include "repositories/coffee_branch_stock.h"

namespace qpos {

class ModuleBranchInventoryService;

// The coffee ingredients' branch stock over the module branch inventory,
// resource type "coffee_ingredient": the same balances, current branch and
// pushes as the sale path and the laundry supplies.
class CoffeeBranchStockService final : public CoffeeBranchStock {
public:
    explicit CoffeeBranchStockService(ModuleBranchInventoryService& inventory) : inventory_(inventory) {}

    QString currentBranchId() override;
    double total(const QString& ingredientId) override;
    double adjust(const QString& branchId, const QString& movementType, const QString& note,
                  const QString& ingredientId, double quantity) override;
    QList<QVariantMap> assignments(const QString& ingredientId, double defaultLowStock,
                                   double defaultQuantity) override;
    void saveAssignments(const QList<QVariantMap>& assignments, const QString& ingredientId) override;

private:
    ModuleBranchInventoryService& inventory_;
};

}  // namespace qpos
