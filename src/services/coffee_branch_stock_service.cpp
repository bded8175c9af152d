/*
 * Forwards coffee stock calls to the shared module inventory, adding the coffee resource type
 * where an ingredient is involved. It keeps no stock of its own, so results and errors come
 * straight from inventory_, which must outlive this object.
 */
#include "services/coffee_branch_stock_service.h"

#include "services/module_branch_inventory_service.h"

namespace qpos {

QString CoffeeBranchStockService::currentBranchId() { return inventory_.currentBranchId(); }

double CoffeeBranchStockService::total(const QString& ingredientId) {
    return inventory_.total(ModuleBranchInventoryService::kCoffeeIngredient, ingredientId);
}

double CoffeeBranchStockService::adjust(const QString& branchId, const QString& movementType, const QString& note,
                                        const QString& ingredientId, double quantity) {
    // The resource type follows the ingredient id here but precedes it in total(), so check the
    // argument order of each forwarded call before changing one.
    return inventory_.adjust(branchId, movementType, note, ingredientId,
                             ModuleBranchInventoryService::kCoffeeIngredient, quantity);
}

QList<QVariantMap> CoffeeBranchStockService::assignments(const QString& ingredientId, double defaultLowStock,
                                                         double defaultQuantity) {
    return inventory_.assignments(ingredientId, ModuleBranchInventoryService::kCoffeeIngredient, defaultLowStock,
                                  defaultQuantity);
}

void CoffeeBranchStockService::saveAssignments(const QList<QVariantMap>& assignments, const QString& ingredientId) {
    inventory_.saveAssignments(assignments, ingredientId, ModuleBranchInventoryService::kCoffeeIngredient);
}

}  // namespace qpos
