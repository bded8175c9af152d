#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "models/stock_movement.h"

namespace qpos {

class AppDatabase;
class Clock;
class PermissionChecker;
class StockSyncHook;
struct Product;

// Manual stock changes (stock in, stock out, set to a counted level), the
// movement log and the low-stock list.
class InventoryRepository {
public:
    struct Dependencies {
        AppDatabase& db;
        const PermissionChecker* user = nullptr;  // none: manual changes are refused
        StockSyncHook* sync = nullptr;            // none: nothing is pushed
        std::function<QString()> uuid{};          // default: QUuid v4
        const Clock* clock = nullptr;             // default: Clock::system()
        // InventoryAlertService::checkProductsByIds(ids, source) after a change.
        std::function<void(const QStringList&, const QString&)> stockAlertCheck{};
    };

    explicit InventoryRepository(Dependencies deps);

    // Changes the product's stock_qty and writes its movement row in one
    // transaction. The new level is computed by the database from the stored
    // level ("stock_in" adds, "stock_out" subtracts, any other type sets),
    // never below 0; the movement keeps the quantity as entered.
    // movementId is the idempotency key of the change (the form takes one
    // when it opens): a second call with the same id changes nothing and
    // returns false. Empty: a new id is taken.
    // Needs the "inventory.adjust" right.
    bool applyStockChange(const Product& product, const QString& type, double quantity, const QString& note,
                          const QString& movementId = {});

    // Inserts one movement with sync_status "pending"; an empty id gets a new
    // UUID. An existing row with the same id is kept (returns false).
    bool addMovement(const StockMovement& movement);

    QList<StockMovement> getMovements();
    QList<Product> getLowStockProducts();

    // The log read in pages, newest first (ties by id, so pages never
    // overlap): what a list view fetches as it scrolls.
    int movementCount();
    QList<StockMovement> getMovementsPage(int offset, int limit);

    // Movements whose type contains "adjust" (letter case and blanks ignored)
    // created in [start, end); start and end are ISO-8601 local texts.
    int countAdjustmentsBetween(const QString& start, const QString& end);
    // Per product: the "stock_in" and "stock_out" quantities created in
    // [start, end), summed by the database.
    struct MovementTotals {
        double stockIn = 0;
        double stockOut = 0;
    };
    QHash<QString, MovementTotals> movementTotalsBetween(const QString& start, const QString& end);

    // The coffee-shop ingredients as the stock report lists them, by name,
    // and their "stock_in"/"stock_out" totals from coffee_stock_movements
    // created in [start, end), by ingredient id.
    struct IngredientStock {
        QString id;
        QString name;
        QString unit;
        double stockQty = 0;
        double lowStockLevel = 0;
        bool isActive = true;
    };
    QList<IngredientStock> getCoffeeIngredients();
    QHash<QString, MovementTotals> coffeeMovementTotalsBetween(const QString& start, const QString& end);

private:
    QHash<QString, MovementTotals> totalsBetween(const QString& table, const QString& idColumn, const QString& start,
                                                 const QString& end);
    QString newId() const;
    QString nowText() const;

    Dependencies deps_;
};

}  // namespace qpos
