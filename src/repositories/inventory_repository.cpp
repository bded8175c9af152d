/*
 * Changes product stock and logs the changes as movement rows, and answers the stock questions of
 * lists and reports. A change is checked, then its movement row and the new level are written in
 * one transaction; the sync hook and the stock alert check follow once that has succeeded. The
 * movement id guards against applying a change twice, so a caller that may retry must pass the
 * same id again. The remaining methods read: movements whole or by page, counts and totals over a
 * time range, low stock and coffee ingredients.
 */
#include "repositories/inventory_repository.h"

#include <QDebug>
#include <QUuid>
#include <cmath>

#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/permission_checker.h"
#include "repositories/stock_sync_hook.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {
const QString kMovements = QStringLiteral("stock_movements");
}  // namespace

InventoryRepository::InventoryRepository(Dependencies deps) : deps_(std::move(deps)) {}

QString InventoryRepository::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The movement queries sort and compare created_at as text, so the times written here must keep a
// format whose text order is also time order.
QString InventoryRepository::nowText() const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return clock.now().toIso();
}

// Returns true if the row was new and false if its id was already there, which applyStockChange
// uses to spot a repeat. A blank id is filled in on a copy, so the caller does not learn the
// generated one. The stock level is not touched here.
bool InventoryRepository::addMovement(const StockMovement& movement) {
    StockMovement row = movement;
    if (row.id.trimmed().isEmpty()) row.id = newId();
    // A movement already written (a repeated save) keeps its row and its
    // sync state: the conflict on the id writes nothing.
    const QVariantMap v = row.toMap();
    const int inserted = deps_.db.execute(
        QStringLiteral("INSERT INTO stock_movements (id, product_id, product_name, type, quantity, note, "
                       "created_at, sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, 'pending') "
                       "ON CONFLICT(id) DO NOTHING"),
        {v.value(QStringLiteral("id")), v.value(QStringLiteral("product_id")), v.value(QStringLiteral("product_name")),
         v.value(QStringLiteral("type")), v.value(QStringLiteral("quantity")), v.value(QStringLiteral("note")),
         v.value(QStringLiteral("created_at"))});
    return inserted > 0;
}

bool InventoryRepository::applyStockChange(const Product& product, const QString& type, double quantity,
                                           const QString& note, const QString& movementId) {
    if (!deps_.user || !deps_.user->can(permission_keys::kAdjustInventory))
        throw AppError::state(QStringLiteral("You do not have permission to adjust stock."));
    if (!std::isfinite(quantity)) throw AppError::state(QStringLiteral("Quantity must be a number."));
    // A negative stock in or out would move the level the other way; a
    // negative count is stored as 0.
    if (quantity < 0 && (type == movement_types::kStockIn || type == movement_types::kStockOut))
        throw AppError::state(QStringLiteral("Quantity cannot be negative."));
    if (product.id.trimmed().isEmpty()) throw AppError::state(QStringLiteral("Product was not found."));

    StockMovement movement;
    // A caller's id makes a retry recognisable. With a blank one a fresh id is made on each call,
    // so repeating the call applies the change again.
    movement.id = movementId.trimmed().isEmpty() ? newId() : movementId.trimmed();
    movement.productId = product.id;
    movement.productName = product.name;
    movement.type = type;
    movement.quantity = quantity;
    movement.note = note;
    movement.createdAt = nowText();

    // Picks how the quantity acts on the level. With 5 in stock, a stock-in of 3 gives 8 and a
    // stock-out of 8 stops at 0, while the movement still carries 8. Every other type counts as a
    // stocktake: a quantity of 3 sets the level to 3, whatever it was.
    QString levelSql;
    if (type == movement_types::kStockIn)
        levelSql = QStringLiteral("MAX(0, stock_qty + ?)");
    else if (type == movement_types::kStockOut)
        levelSql = QStringLiteral("MAX(0, stock_qty - ?)");
    else
        levelSql = QStringLiteral("MAX(0, ?)");

    const bool applied = deps_.db.transaction([&] {
        // The movement row goes first: when its id is already there this
        // change was applied before and nothing else is written.
        if (!addMovement(movement)) return false;
        // Just the fixed expression chosen above goes into the SQL text; the quantity and id are
        // bound.
        const int changed = deps_.db.execute(
            QStringLiteral("UPDATE products SET stock_qty = %1 WHERE id = ?").arg(levelSql), {quantity, product.id});
        // SQLite counts matched rows even when the value stays the same, so 0 means that the
        // product does not exist. Throwing here also rolls back the movement row written just
        // before; otherwise its id would make a later retry look already applied.
        if (changed == 0) throw AppError::state(QStringLiteral("Product was not found."));
        return true;
    });
    // A repeat ends here, so the sync hook and the alert check do not run a second time for the
    // same movement.
    if (!applied) return false;

    // After the commit, without waiting: the push and the alert check.
    if (deps_.sync) {
        // The stock change is already committed, so a failed push is logged and not passed on; the
        // caller still gets true. The movement row was stored as "pending" beforehand.
        try {
            deps_.sync->movementWritten(movement);
        } catch (const std::exception& e) {
            qCDebug(lcDb).noquote() << "Inventory sync failed for api/sync/stock-movements: " << e.what();
        }
    }
    if (deps_.stockAlertCheck) deps_.stockAlertCheck({product.id}, QStringLiteral("stock_adjustment"));
    return true;
}

QList<StockMovement> InventoryRepository::getMovements() {
    QList<StockMovement> out;
    const auto rows = deps_.db.query(kMovements, {}, {}, {}, QStringLiteral("created_at DESC"));
    out.reserve(rows.size());
    for (const auto& row : rows) out.append(StockMovement::fromMap(row));
    return out;
}

// A level equal to the threshold counts as low: 5 in stock with a low level of 5 is listed. The
// comparison is repeated on the parsed product, since its values are the ones handed out. Rows
// where either column is NULL do not pass the SQL test.
QList<Product> InventoryRepository::getLowStockProducts() {
    QList<Product> out;
    // The level test runs in SQL so only candidates are read whole; the
    // tracking flag is read by Product's own rules.
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM products WHERE stock_qty <= low_stock_level ORDER BY stock_qty ASC"));
    for (const auto& row : rows) {
        Product p = Product::fromMap(row);
        if (p.trackStockQuantity && p.stockQty <= p.lowStockLevel) out.append(p);
    }
    return out;
}

int InventoryRepository::movementCount() {
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM stock_movements"));
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("n")).toInt();
}

// Ordering by id as well gives movements with the same time a fixed order, so they do not shift
// between pages. An offset of 40 with a limit of 20 gives the 41st to the 60th newest.
QList<StockMovement> InventoryRepository::getMovementsPage(int offset, int limit) {
    QList<StockMovement> out;
    // SQLite reads a negative LIMIT as no limit, so without this test a limit of -1 would load the
    // whole table.
    if (limit <= 0) return out;
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT id, product_id, product_name, type, quantity, note, created_at FROM stock_movements "
                       "ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?"),
        {limit, qMax(0, offset)});
    out.reserve(rows.size());
    for (const auto& row : rows) out.append(StockMovement::fromMap(row));
    return out;
}

// The start is included and the end is not, so back-to-back ranges count a movement on the
// boundary once. The type matches if it contains "adjust" in any case, so "Stock_Adjustment"
// counts while "stock_in" does not.
int InventoryRepository::countAdjustmentsBetween(const QString& start, const QString& end) {
    // created_at is sortable ISO text, so the range uses the created_at index.
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT COUNT(*) AS n FROM stock_movements WHERE created_at >= ? AND created_at < ? "
                       "AND instr(lower(trim(type)), 'adjust') > 0"),
        {start, end});
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("n")).toInt();
}

QHash<QString, InventoryRepository::MovementTotals> InventoryRepository::movementTotalsBetween(const QString& start,
                                                                                               const QString& end) {
    return totalsBetween(kMovements, QStringLiteral("product_id"), start, end);
}

QHash<QString, InventoryRepository::MovementTotals> InventoryRepository::coffeeMovementTotalsBetween(
    const QString& start, const QString& end) {
    return totalsBetween(QStringLiteral("coffee_stock_movements"), QStringLiteral("ingredient_id"), start, end);
}

// Adds up stock in and stock out per owner over a range that includes its start but not its end.
// Movements of 5 in, 2 in and 3 out give 7 and 3. Owners without such movements in the range are
// missing from the result, so a lookup must allow for that; stocktakes are left out, as their
// quantity is a level and not a change.
QHash<QString, InventoryRepository::MovementTotals> InventoryRepository::totalsBetween(const QString& table,
                                                                                       const QString& idColumn,
                                                                                       const QString& start,
                                                                                       const QString& end) {
    // table and idColumn come from the two fixed callers above.
    QHash<QString, MovementTotals> out;
    // CASE gives NULL for the other type, which TOTAL skips, and TOTAL returns 0.0 where SUM would
    // return NULL. An owner with stock in alone therefore gets 0 for stock out.
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT %2 AS owner_id, "
                                         "TOTAL(CASE WHEN type = 'stock_in' THEN quantity END) AS stock_in, "
                                         "TOTAL(CASE WHEN type = 'stock_out' THEN quantity END) AS stock_out "
                                         "FROM %1 WHERE created_at >= ? AND created_at < ? "
                                         "AND type IN ('stock_in', 'stock_out') GROUP BY %2")
                              .arg(table, idColumn),
                          {start, end});
    for (const auto& row : rows)
        out.insert(
            row.value(QStringLiteral("owner_id")).toString(),
            {row.value(QStringLiteral("stock_in")).toDouble(), row.value(QStringLiteral("stock_out")).toDouble()});
    return out;
}

// Inactive ingredients are included and marked by their flag, so the caller decides whether to
// show them. The values are placed by position and must follow the field order of IngredientStock.
QList<InventoryRepository::IngredientStock> InventoryRepository::getCoffeeIngredients() {
    QList<IngredientStock> out;
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT id, name, unit, stock_qty, low_stock_level, is_active FROM coffee_ingredients "
                       "ORDER BY name COLLATE NOCASE ASC, id ASC"));
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.append({row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("name")).toString(),
                    row.value(QStringLiteral("unit")).toString(), row.value(QStringLiteral("stock_qty")).toDouble(),
                    row.value(QStringLiteral("low_stock_level")).toDouble(),
                    activeFlag(row.value(QStringLiteral("is_active")))});
    return out;
}

}  // namespace qpos
