/*
 * Forwards every branch stock call for a laundry supply to the shared module branch inventory
 * under the laundry supply resource type, keeping no figures of its own, so balances and movements
 * live in that inventory alone.
 */
#include "services/laundry_branch_stock_service.h"

#include "services/module_branch_inventory_service.h"

namespace qpos {

double LaundryBranchStockService::total(const QString& supplyId) {
    return inventory_.total(ModuleBranchInventoryService::kLaundrySupply, supplyId);
}

// The inventory's total takes the resource type first, while this call and the two below take it
// after the supply id, so check the order at each call.
double LaundryBranchStockService::adjust(const QString& branchId, const QString& movementType, const QString& note,
                                         const QString& supplyId, double quantity) {
    return inventory_.adjust(branchId, movementType, note, supplyId, ModuleBranchInventoryService::kLaundrySupply,
                             quantity);
}

QList<QVariantMap> LaundryBranchStockService::assignments(const QString& supplyId, double defaultLowStock,
                                                          double defaultQuantity) {
    return inventory_.assignments(supplyId, ModuleBranchInventoryService::kLaundrySupply, defaultLowStock,
                                  defaultQuantity);
}

void LaundryBranchStockService::saveAssignments(const QList<QVariantMap>& assignments, const QString& supplyId) {
    inventory_.saveAssignments(assignments, supplyId, ModuleBranchInventoryService::kLaundrySupply);
}

}  // namespace qpos
