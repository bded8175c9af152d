#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace qpos {

class AppDatabase;
class BackendPush;
class Clock;

// The per-branch stock of the business modules' own supplies: coffee
// ingredients ("coffee_ingredient") and laundry supplies ("laundry_supply").
// Each branch that carries a resource keeps its own physical quantity and
// low-stock level in module_branch_inventory_balances; every change appends a
// module_branch_inventory_movements row. The sale path deducts from the same
// balances (SaleStockDeduction) with the same current branch.
//
// After a local change the backend push starts without being awaited and
// never fails the caller; syncPending retries what is still "pending".
class ModuleBranchInventoryService {
public:
    static const QString kCoffeeIngredient;  // "coffee_ingredient"
    static const QString kLaundrySupply;     // "laundry_supply"

    struct Dependencies {
        AppDatabase& db;
        std::function<QString()> deviceId{};  // SessionService::getOrCreateDeviceId
        BackendPush* push = nullptr;          // none: nothing is sent
        std::function<QString()> uuid{};      // default: QUuid v4
        const Clock* clock = nullptr;         // default: Clock::system()
    };
    explicit ModuleBranchInventoryService(Dependencies deps);
    ~ModuleBranchInventoryService();

    // The branch this terminal works in (branch_lookup::currentBranchId):
    // a usable terminal's branch, else the first active branch by name, else "".
    QString currentBranchId();
    // The active balance at the current branch; 0 without a branch or row.
    double currentQuantity(const QString& resourceType, const QString& resourceId);
    // The active balances over all branches.
    double total(const QString& resourceType, const QString& resourceId);

    // Changes the balance of the resource at the branch and records the
    // movement, in one transaction that also reads the balance (a sale
    // deducting meanwhile is never overwritten). "stock_in" and "return" add
    // |quantity|, "adjustment" and "set" set it, any other type subtracts
    // |quantity|. The movement keeps the quantity as given. Refusals, in
    // this order, with nothing written: "Set up a branch before updating
    // stock.", "This item is not assigned to the active branch.",
    // "Insufficient stock in the active branch." (a result below 0), and
    // "Enter a valid quantity." for a quantity that is not a number.
    // Returns the new balance.
    double adjust(const QString& branchId, const QString& movementType, const QString& note, const QString& resourceId,
                  const QString& resourceType, double quantity);

    // One map per active branch, by name: "branch_id", "branch_name",
    // "branch_code", "quantity", "low_stock_level", "is_active". A branch
    // without a balance row gets the default quantity when it is the first
    // branch (0 for the others), the default low-stock level and is_active 1.
    QList<QVariantMap> assignments(const QString& resourceId, const QString& resourceType, double defaultLowStock,
                                   double defaultQuantity);

    // Replaces the resource's assignments in one transaction: every row of the
    // resource becomes inactive, then each map with a branch id is written
    // active at version 1 with its "quantity" and "low_stock_level" (id
    // "<type>:<resource>:<branch>"). Branches left out keep their quantity
    // but no longer count in total().
    void saveAssignments(const QList<QVariantMap>& assignments, const QString& resourceId, const QString& resourceType);

    // Pushes the pending assignments (per resource) and movements, one after
    // another; answers how many it tried.
    QFuture<int> syncPending();

    // The pushes that adjust() and saveAssignments() start; true once the
    // backend took it (and the rows are marked "synced").
    QFuture<bool> pushAdjustment(const QVariantMap& movement);
    QFuture<bool> pushAssignments(const QString& resourceType, const QString& resourceId,
                                  const QList<QVariantMap>& branches);

private:
    QString newId() const;
    QString nowText() const;

    Dependencies deps_;
    QObject context_;  // the pushes' continuations end with the service
};

}  // namespace qpos
