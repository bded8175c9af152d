/*
 * Keeps coffee ingredients, their stock and the product recipes in the local database, and derives
 * usage and costing reports from them. Stock is held per branch behind deps_.branches;
 * coffee_ingredients.stock_qty is a copy of the total over the branches, rewritten in the same
 * transaction as the branch change. Ingredient and recipe writes commit locally first and then go
 * to the optional sync hook, while a stock adjustment calls no hook here because the branch
 * inventory pushes its own writes. Recipes store a cost computed when they are saved, which the
 * costing report prefers over a fresh calculation.
 */
#include "repositories/coffee_shop_repository.h"

#include <QHash>
#include <QUuid>
#include <cmath>

#include "local_db/app_database.h"
#include "repositories/coffee_branch_stock.h"
#include "repositories/coffee_sync_hook.h"
#include "utils/clock.h"
#include "utils/coffee_unit_converter.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/sql_values.h"

namespace qpos {

namespace {

// The resource type under which the branch inventory files ingredient balances. getIngredients
// reads that table directly, so a different text here would find no balances and show every stock
// as 0.
const QString kCoffeeIngredient = QStringLiteral("coffee_ingredient");

QVariant col(const QVariantMap& row, const char* name) { return row.value(QLatin1String(name)); }

// A value that is missing, unreadable, infinite or NaN becomes 0, so one bad cell cannot turn a
// whole sum or cost into NaN.
double number(const QVariant& value) {
    const double d = readDouble(value, 0.0);
    return std::isfinite(d) ? d : 0.0;
}

QString text(const QVariant& value) { return readText(value, QStringLiteral("")); }

// The reports compare created_at with their bounds as text, so a bound has to be written in the
// same ISO form as the stored times, or the range would select the wrong rows.
QString isoOf(const QDateTime& time) { return LocalTimestamp(time).toIso(); }

// The usage rows the reports count: logged with an ingredient, by a sale
// whose status reads "completed", inside the bounds (both included). The
// created_at index serves the range.
const char* const kQualifyingRows =
    "FROM coffee_usage_logs u JOIN transactions t ON t.id = u.transaction_id "
    "WHERE u.created_at >= ? AND u.created_at <= ? AND u.ingredient_id <> '' "
    "AND LOWER(TRIM(COALESCE(t.status, ''))) = 'completed' ";

// The same rows with their sold line, whose total is the line's amount.
const char* const kQualifyingLineRows =
    "FROM coffee_usage_logs u JOIN transactions t ON t.id = u.transaction_id "
    "JOIN transaction_items ti ON ti.id = u.transaction_item_id "
    "WHERE u.created_at >= ? AND u.created_at <= ? AND u.ingredient_id <> '' "
    "AND LOWER(TRIM(COALESCE(t.status, ''))) = 'completed' ";

// What rows used, summed by the kind of their logged unit: grams (g, kg,
// ...), millilitres (ml, liter, cup, ...) and pieces, each converted to its
// base. The select list and the values it binds, which come before the
// bounds of the rows.
struct UnitSums {
    QString select;
    // Spelling and factor alternate in the order of the placeholders in `select`; the two must be
    // built together.
    QVariantList values;
};

// Builds one SUM per base unit. Each known spelling becomes a WHEN branch that multiplies the
// logged quantity by its factor, and a unit of another kind falls to ELSE 0. A row of 0.5 kg thus
// adds 500 to grams and nothing to ml or pcs.
UnitSums unitSums() {
    UnitSums sums;
    QStringList parts;
    for (const char* base : {"grams", "ml", "pcs"}) {
        QString cases;
        for (const auto& [spelling, factor] : CoffeeUnitConverter::baseSpellings(QString::fromLatin1(base))) {
            // The trailing space matters: the cases are pasted directly before ELSE in the
            // template below.
            cases += QStringLiteral("WHEN ? THEN ? ");
            sums.values << spelling << factor;
        }
        parts << QStringLiteral("SUM(u.quantity_used * CASE LOWER(TRIM(u.ingredient_unit)) %1ELSE 0 END) AS %2")
                     .arg(cases, QLatin1String(base));
    }
    sums.select = parts.join(QStringLiteral(", ")) + QLatin1Char(' ');
    return sums;
}

// Placeholders bind by position, and the unit sums stand in the select list, ahead of the WHERE
// bounds. The list is taken by value so that the same UnitSums can serve more than one query.
QVariantList withBounds(QVariantList values, const QString& from, const QString& to) {
    values << from << to;
    return values;
}

}  // namespace

CoffeeShopRepository::CoffeeShopRepository(Dependencies deps) : deps_(std::move(deps)) {}

// Called first by the public methods that run SQL on the coffee tables themselves. The repair runs
// only when the schema is not current, so the usual cost is one check.
void CoffeeShopRepository::ensureSchema() {
    if (!deps_.db.schemaCurrent()) deps_.db.repairSchema();
}

// Without an injected generator a random UUID is used, written without braces.
QString CoffeeShopRepository::newId() const {
    return deps_.uuid ? deps_.uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString CoffeeShopRepository::nowText() const { return (deps_.clock ? *deps_.clock : Clock::system()).now().toIso(); }

QString CoffeeShopRepository::currentBranchId() { return deps_.branches.currentBranchId(); }

// Returns the active ingredients with the stock of the current branch, not the total in stock_qty.
// Without a current branch, or without an active balance there, the stock shows as 0.
QList<CoffeeIngredient> CoffeeShopRepository::getIngredients() {
    ensureSchema();
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM coffee_ingredients WHERE is_active = 1 ORDER BY name"));
    // The current branch's balances of every ingredient, in one read.
    QHash<QString, double> balances;
    const QString branch = deps_.branches.currentBranchId();
    if (!branch.isEmpty()) {
        for (const QVariantMap& b : deps_.db.rawQuery(
                 QStringLiteral("SELECT resource_id, quantity FROM module_branch_inventory_balances "
                                "WHERE branch_id = ? AND resource_type = ? AND is_active = 1 ORDER BY rowid"),
                 {branch, kCoffeeIngredient})) {
            const QString id = text(col(b, "resource_id"));
            // Should an ingredient have several active balances at the branch, the one with the
            // lowest rowid wins; the query's order makes that choice stable.
            if (!balances.contains(id)) balances.insert(id, number(col(b, "quantity")));
        }
    }
    QList<CoffeeIngredient> out;
    out.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        CoffeeIngredient i = CoffeeIngredient::fromMap(row);
        // Replaces the all-branch total that fromMap may have read from the row.
        i.stockQty = balances.value(i.id, 0.0);
        out.append(std::move(i));
    }
    return out;
}

// Fills in units, unit cost, id and times, stores the row, then lets the branch balances decide
// the stock. The returned record carries these derived values, so a caller should go on with it
// and not with its own copy.
CoffeeIngredient CoffeeShopRepository::saveIngredient(const CoffeeIngredient& ingredient,
                                                      const QList<QVariantMap>& assignments) {
    ensureSchema();
    const QString now = nowText();
    CoffeeIngredient record = ingredient;
    if (record.id.isEmpty()) record.id = newId();
    // Blank units fall back in a chain: the stock unit to the ingredient's unit, the purchase unit
    // to the stock unit.
    const QString stockUnit =
        ingredient.stockUnit.trimmed().isEmpty() ? ingredient.unit : ingredient.stockUnit.trimmed();
    const QString purchaseUnit =
        ingredient.purchaseUnit.trimmed().isEmpty() ? stockUnit : ingredient.purchaseUnit.trimmed();
    // The purchased quantity expressed in the stock unit. When the two units cannot be converted,
    // the quantity is taken as if it were already in the stock unit.
    const double purchaseInStock = CoffeeUnitConverter::convert(purchaseUnit, stockUnit, ingredient.purchaseQuantity)
                                       .value_or(ingredient.purchaseQuantity);
    // A positive unit cost from the caller wins; otherwise it is derived from the purchase. Buying
    // 2 kg for 500 with grams as stock unit gives 500 / 2000 = 0.25 per gram. With no purchased
    // quantity the cost stays 0, which also avoids a division by zero.
    double unitCost = 0;
    if (ingredient.unitCost > 0)
        unitCost = ingredient.unitCost;
    else if (purchaseInStock > 0)
        unitCost = ingredient.purchaseCost / purchaseInStock;
    // The three unit fields are kept equal, so the stock and the unit cost refer to one unit
    // whichever field a reader takes.
    record.unit = record.stockUnit = record.baseUnit = stockUnit;
    record.purchaseUnit = purchaseUnit;
    record.unitCost = std::isfinite(unitCost) ? unitCost : 0.0;
    // Only a record without a creation time gets one. Since the whole row is replaced below, an
    // edited ingredient must bring its createdAt along to keep it.
    if (record.createdAt.isEmpty()) record.createdAt = now;
    record.updatedAt = now;

    bool existed = false;
    // The row and its branch balances commit together: a refused branch
    // write leaves no ingredient whose stock no branch holds.
    deps_.db.transaction([&] {
        // Has to be read before the insert, after which the row would exist in either case. The
        // sync hook is told whether this was an update or a new ingredient.
        existed =
            !deps_.db.rawQuery(QStringLiteral("SELECT 1 FROM coffee_ingredients WHERE id = ? LIMIT 1"), {record.id})
                 .isEmpty();
        // coffee_ingredients has no unique key besides its id: replacing the
        // whole row is the intended upsert.
        deps_.db.insert(QStringLiteral("coffee_ingredients"), record.toMap(), AppDatabase::Conflict::Replace);
        // Without assignments from the caller, the current ones are read and saved back. For an
        // ingredient no branch holds yet, this puts its stock at the first branch and 0 at the
        // others.
        QList<QVariantMap> branches = assignments;
        if (branches.isEmpty()) branches = deps_.branches.assignments(record.id, record.lowStockLevel, record.stockQty);
        if (!branches.isEmpty()) {
            deps_.branches.saveAssignments(branches, record.id);
            // The balances just saved may add up to something other than the caller's stockQty,
            // which the insert above has already written. The total is therefore read again and
            // put into both the record and the row. With no branches at all, the caller's figure
            // stands.
            record.stockQty = deps_.branches.total(record.id);
            deps_.db.execute(QStringLiteral("UPDATE coffee_ingredients SET stock_qty = ? WHERE id = ?"),
                             {record.stockQty, record.id});
        }
    });
    // Runs after the commit, so the hook never announces a row that was rolled back.
    if (deps_.sync) deps_.sync->ingredientSaved(record, existed);
    return record;
}

// Hides the ingredient instead of removing its row, so getReport can still look up its stock for
// past usage. Its recipe rows are really deleted, disabled ones included, in the same transaction.
void CoffeeShopRepository::deleteIngredient(const CoffeeIngredient& ingredient) {
    ensureSchema();
    const QString now = nowText();
    deps_.db.transaction([&] {
        deps_.db.execute(QStringLiteral("UPDATE coffee_ingredients SET is_active = 0, updated_at = ? WHERE id = ?"),
                         {now, ingredient.id});
        deps_.db.execute(QStringLiteral("DELETE FROM coffee_recipes WHERE ingredient_id = ?"), {ingredient.id});
    });
    if (deps_.sync) deps_.sync->ingredientDeleted(ingredient.id);
}

// Changes the current branch's balance, refreshes the stored total and logs the movement as one
// unit. A refusal thrown by the branch inventory comes before any write made here.
void CoffeeShopRepository::adjustIngredientStock(const CoffeeIngredient& ingredient, const QString& note,
                                                 const QString& movementType, double quantity) {
    ensureSchema();
    const QString now = nowText();
    deps_.db.transaction([&] {
        const QString branch = deps_.branches.currentBranchId();
        deps_.branches.adjust(branch, movementType, note, ingredient.id, quantity);
        // adjust returns the balance of one branch, while stock_qty holds the total, so the total
        // is read separately. If one branch goes from 300 to 250 and another holds 200, stock_qty
        // becomes 450.
        const double total = deps_.branches.total(ingredient.id);
        deps_.db.execute(QStringLiteral("UPDATE coffee_ingredients SET stock_qty = ? WHERE id = ?"),
                         {total, ingredient.id});
        deps_.db.insert(QStringLiteral("coffee_stock_movements"),
                        withEmptyTexts({{QStringLiteral("id"), newId()},
                                        {QStringLiteral("ingredient_id"), ingredient.id},
                                        {QStringLiteral("ingredient_name"), ingredient.name},
                                        {QStringLiteral("type"), movementType},
                                        {QStringLiteral("quantity"), quantity},
                                        {QStringLiteral("note"), note},
                                        {QStringLiteral("branch_id"), branch},
                                        {QStringLiteral("created_at"), now}}),
                        AppDatabase::Conflict::Abort);
    });
}

// Lists the movements of all branches, newest first; rowid puts the later insert first when two
// share a time. The ingredient's id and name travel in the product fields of StockMovement.
QList<StockMovement> CoffeeShopRepository::getStockMovements() {
    ensureSchema();
    QList<StockMovement> out;
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT id, ingredient_id, ingredient_name, type, quantity, note, created_at "
                                         "FROM coffee_stock_movements ORDER BY created_at DESC, rowid DESC"));
    out.reserve(rows.size());
    for (const QVariantMap& row : rows)
        out.append(StockMovement{.id = text(col(row, "id")),
                                 .productId = text(col(row, "ingredient_id")),
                                 .productName = text(col(row, "ingredient_name")),
                                 .type = text(col(row, "type")),
                                 .quantity = number(col(row, "quantity")),
                                 .note = text(col(row, "note")),
                                 .createdAt = text(col(row, "created_at"))});
    return out;
}

// Returns the enabled recipe rows of all the product's variants. A NULL in enabled counts as
// enabled, and a row whose ingredient no longer exists is dropped by the join.
QList<CoffeeRecipeItem> CoffeeShopRepository::getRecipe(const QString& productId) {
    ensureSchema();
    QList<CoffeeRecipeItem> out;
    // Each row is a copy because a blank unit is filled in before fromMap reads it.
    for (QVariantMap row : deps_.db.rawQuery(
             QStringLiteral("SELECT r.*, i.name AS ingredient_name, i.unit AS ingredient_unit FROM coffee_recipes r "
                            "JOIN coffee_ingredients i ON i.id = r.ingredient_id "
                            "WHERE r.product_id = ? AND COALESCE(r.enabled, 1) <> 0 "
                            "ORDER BY r.variant_name ASC, i.name ASC, r.rowid ASC"),
             {productId})) {
        if (text(col(row, "unit")).trimmed().isEmpty())
            row.insert(QStringLiteral("unit"), text(col(row, "ingredient_unit")));
        out.append(CoffeeRecipeItem::fromMap(row));
    }
    return out;
}

// Replaces the product's recipe with the given items. Rows are prepared and costed first, so the
// transaction holds little more than the delete and the inserts. An empty list clears the recipe,
// except for disabled rows the caller asks to keep.
void CoffeeShopRepository::saveRecipe(const QList<CoffeeRecipeItem>& items, const QString& productId,
                                      DisabledRows disabled) {
    ensureSchema();
    QHash<QString, CoffeeIngredient> active;
    for (const QVariantMap& row :
         deps_.db.rawQuery(QStringLiteral("SELECT * FROM coffee_ingredients WHERE is_active = 1"))) {
        CoffeeIngredient i = CoffeeIngredient::fromMap(row);
        const QString id = i.id;
        active.insert(id, std::move(i));
    }
    const QString now = nowText();
    QList<CoffeeRecipeItem> stored;
    for (const CoffeeRecipeItem& item : items) {
        CoffeeRecipeItem row = item;
        // For an active ingredient the name and cost come from its current record, whatever the
        // caller sent. An item whose ingredient is unknown or inactive is not refused: it keeps
        // the caller's own name, unit and cost.
        const auto found = active.constFind(item.ingredientId);
        if (found != active.cend()) {
            const CoffeeIngredient& ingredient = *found;
            row.unit = item.unit.trimmed().isEmpty() ? ingredient.costingUnit() : item.unit.trimmed();
            row.computedCost = CoffeeUnitConverter::costFor(ingredient.costingUnit(), row.unit, item.quantityPerUnit,
                                                            ingredient.unitCost);
            row.ingredientName = ingredient.name;
            row.productId = productId;
        }
        // Written as !(x > 0) so that NaN is skipped along with zero and negative quantities. A
        // skipped item is not stored, and its earlier row goes with the delete below.
        if (row.ingredientId.trimmed().isEmpty() || !(row.quantityPerUnit > 0)) continue;
        // What is pushed is what is stored, ids included.
        if (row.id.isEmpty()) row.id = newId();
        // Set again for items that matched no active ingredient above, so the pushed rows all name
        // this product.
        row.productId = productId;
        row.variantName = row.variantName.trimmed();
        row.recipeName = row.recipeName.trimmed();
        row.notes = row.notes.trimmed();
        stored.append(row);
    }
    const bool keepDisabled = disabled == DisabledRows::keep;
    QList<CoffeeRecipeItem> kept;
    deps_.db.transaction([&] {
        // The disabled rows stay untouched in the table. They are read here only so that the hook
        // can receive them together with the new ones.
        if (keepDisabled) {
            for (const QVariantMap& row :
                 deps_.db.rawQuery(QStringLiteral("SELECT * FROM coffee_recipes WHERE product_id = ? AND enabled = 0 "
                                                  "ORDER BY created_at, id"),
                                   {productId}))
                kept.append(CoffeeRecipeItem::fromMap(row));
            deps_.db.execute(QStringLiteral("DELETE FROM coffee_recipes WHERE product_id = ? AND enabled <> 0"),
                             {productId});
        } else {
            deps_.db.execute(QStringLiteral("DELETE FROM coffee_recipes WHERE product_id = ?"), {productId});
        }
        // Rows are inserted anew on each save, so created_at and updated_at both hold the time of
        // this save, while a kept disabled row retains its older times.
        for (const CoffeeRecipeItem& row : stored) {
            deps_.db.insert(QStringLiteral("coffee_recipes"),
                            withEmptyTexts({{QStringLiteral("id"), row.id},
                                            {QStringLiteral("product_id"), productId},
                                            {QStringLiteral("ingredient_id"), row.ingredientId},
                                            {QStringLiteral("quantity_per_unit"), row.quantityPerUnit},
                                            {QStringLiteral("variant_name"), row.variantName},
                                            {QStringLiteral("unit"), row.unit},
                                            {QStringLiteral("recipe_name"), row.recipeName},
                                            {QStringLiteral("computed_cost"), row.computedCost},
                                            {QStringLiteral("notes"), row.notes},
                                            {QStringLiteral("enabled"), row.enabled ? 1 : 0},
                                            {QStringLiteral("created_at"), now},
                                            {QStringLiteral("updated_at"), now}}),
                            AppDatabase::Conflict::Abort);
        }
    });
    // The backend replaces the whole recipe too, so it gets the kept rows as well.
    if (deps_.sync) deps_.sync->recipeSaved(productId, stored + kept);
}

// The ingredient's own low-stock level and stock serve as defaults for branches that have no
// balance yet.
QList<QVariantMap> CoffeeShopRepository::ingredientBranchAssignments(const CoffeeIngredient& ingredient) {
    return deps_.branches.assignments(ingredient.id, ingredient.lowStockLevel, ingredient.stockQty);
}

// Builds the report from separate queries over the logged usage of completed sales: totals, sold
// lines, ingredients and the daily trend. The low-stock list is the exception: it shows the
// present stock and ignores the dates.
CoffeeUsageReport CoffeeShopRepository::getReport(const QDateTime& start, const QDateTime& end) {
    ensureSchema();
    const QString from = isoOf(start);
    const QString to = isoOf(end);
    CoffeeUsageReport report;

    // One amount per sold line: a line has one usage row per ingredient.
    const QVariantMap totals =
        deps_.db
            .rawQuery(
                QStringLiteral("SELECT COALESCE(SUM(amount), 0) AS total, COUNT(DISTINCT transaction_id) AS orders "
                               "FROM (SELECT u.transaction_id, MAX(ti.total) AS amount %1"
                               "GROUP BY u.transaction_id, u.transaction_item_id)")
                    .arg(QLatin1String(kQualifyingLineRows)),
                {from, to})
            .value(0);
    // With a line of 150 that used three ingredients and a line of 120 in the same sale, MAX per
    // line followed by SUM gives 270 and one order. Summing the joined rows directly would count
    // the 150 three times.
    report.totalSales = number(col(totals, "total"));
    report.orderCount = readInt(col(totals, "orders"), 0);
    // Shared by the line query and the trend query, so both convert units by the same factors.
    const UnitSums sums = unitSums();

    // Yields one item per sold line, so a product sold on two lines appears twice. Quantity and
    // line total repeat on each usage row and are taken with MAX, while the used amounts differ
    // per ingredient and are summed. The split into the three amounts goes by the kind of unit
    // alone.
    for (const QVariantMap& row : deps_.db.rawQuery(
             QStringLiteral("SELECT u.product_name, MAX(u.quantity) AS quantity, MAX(ti.total) AS sales, %2%1"
                            "GROUP BY u.transaction_id, u.transaction_item_id, u.product_name "
                            "ORDER BY sales DESC, MIN(u.rowid) ASC")
                 .arg(QLatin1String(kQualifyingLineRows), sums.select),
             withBounds(sums.values, from, to)))
        report.items.append(CoffeeUsageItem{.productName = text(col(row, "product_name")),
                                            .quantity = number(col(row, "quantity")),
                                            .sales = number(col(row, "sales")),
                                            .coffeeGrams = number(col(row, "grams")),
                                            .milkMl = number(col(row, "ml")),
                                            .cups = number(col(row, "pcs"))});

    // Uses the rows without the sold line, since no amounts of money are needed. Quantities are
    // not converted: an ingredient logged in both g and kg gives two entries, each in its own
    // unit. Stock is the present total and reads 0 when the ingredient row is gone.
    for (const QVariantMap& row : deps_.db.rawQuery(
             QStringLiteral("SELECT u.ingredient_name, u.ingredient_unit, SUM(u.quantity_used) AS used, "
                            "(SELECT i.stock_qty FROM coffee_ingredients i WHERE i.id = u.ingredient_id) AS stock %1"
                            "GROUP BY u.ingredient_id, u.ingredient_name, u.ingredient_unit "
                            "ORDER BY used DESC, MIN(u.rowid) ASC")
                 .arg(QLatin1String(kQualifyingRows)),
             {from, to}))
        report.ingredientUsage.append(CoffeeIngredientUsage{.ingredientName = text(col(row, "ingredient_name")),
                                                            .unit = text(col(row, "ingredient_unit")),
                                                            .quantityUsed = number(col(row, "used")),
                                                            .stockQty = number(col(row, "stock"))});

    // The level itself counts as low: a stock of 500 with a level of 500 is listed. The comparison
    // uses the stored total, not a single branch's balance.
    for (const QVariantMap& row :
         deps_.db.rawQuery(QStringLiteral("SELECT name, unit, stock_qty, low_stock_level FROM coffee_ingredients "
                                          "WHERE is_active = 1 AND stock_qty <= low_stock_level ORDER BY name ASC")))
        report.lowStockIngredients.append(CoffeeIngredientStock{.name = text(col(row, "name")),
                                                                .unit = text(col(row, "unit")),
                                                                .stockQty = number(col(row, "stock_qty")),
                                                                .lowStockLevel = number(col(row, "low_stock_level"))});

    // The trend: from local midnight six days before start's day up to end.
    const QString trendFrom = isoOf(QDateTime(start.date().addDays(-6), QTime(0, 0)));
    // The inner query reduces usage rows to one amount per sold line, and the outer one adds the
    // lines up by day, the first ten characters of created_at. A report for a single Friday
    // therefore reaches back to the Saturday before, seven days in all. Days without qualifying
    // sales have no entry, and the newest day comes first.
    for (const QVariantMap& row : deps_.db.rawQuery(
             QStringLiteral("SELECT day, SUM(amount) AS sales, SUM(grams) AS grams, SUM(ml) AS ml, SUM(pcs) AS pcs "
                            "FROM (SELECT SUBSTR(u.created_at, 1, 10) AS day, MAX(ti.total) AS amount, %2%1"
                            "GROUP BY day, u.transaction_id, u.transaction_item_id) "
                            "GROUP BY day ORDER BY day DESC")
                 .arg(QLatin1String(kQualifyingLineRows), sums.select),
             withBounds(sums.values, trendFrom, to)))
        report.dailyUsage.append(CoffeeDailyUsage{.dateLabel = text(col(row, "day")),
                                                  .sales = number(col(row, "sales")),
                                                  .coffeeGrams = number(col(row, "grams")),
                                                  .milkMl = number(col(row, "ml")),
                                                  .cups = number(col(row, "pcs"))});
    return report;
}

// Lists the active coffee products with their enabled recipe rows and cost. The enabled test
// belongs in the join: in WHERE it would drop a product whose recipe rows are all disabled, which
// should appear with no items and a cost of 0.
QList<CoffeeProductCosting> CoffeeShopRepository::getCostingReport() {
    ensureSchema();
    const auto rows = deps_.db.rawQuery(QStringLiteral(
        "SELECT p.id AS product_id, p.name AS product_name, p.selling_price, r.id AS recipe_id, r.ingredient_id, "
        "r.quantity_per_unit, r.variant_name, r.unit AS recipe_unit, r.recipe_name, r.computed_cost, r.notes, "
        "r.enabled, i.name AS ingredient_name, i.unit AS ingredient_unit, i.unit_cost, i.stock_unit "
        "FROM products p "
        "LEFT JOIN coffee_recipes r ON r.product_id = p.id AND COALESCE(r.enabled, 1) <> 0 "
        "LEFT JOIN coffee_ingredients i ON i.id = r.ingredient_id "
        "WHERE COALESCE(p.is_coffee_item, 0) <> 0 AND COALESCE(p.is_active, 1) <> 0 "
        "ORDER BY p.name ASC, p.id ASC, i.name ASC, r.rowid ASC"));
    QList<CoffeeProductCosting> out;
    // Holds indexes and not pointers, because appending to `out` may move its elements.
    QHash<QString, qsizetype> byProduct;  // product id -> index in out
    for (const QVariantMap& row : rows) {
        const QString productId = text(col(row, "product_id"));
        if (productId.trimmed().isEmpty()) continue;
        auto at = byProduct.constFind(productId);
        // The first row of a product creates its entry, so `out` keeps the query's order by
        // product name.
        if (at == byProduct.cend()) {
            out.append(CoffeeProductCosting{.productName = text(col(row, "product_name")),
                                            .sellingPrice = number(col(row, "selling_price"))});
            at = byProduct.insert(productId, out.size() - 1);
        }
        const QString ingredientId = text(col(row, "ingredient_id"));
        if (ingredientId.trimmed().isEmpty()) continue;  // a product without recipe rows
        const QString recipeUnit = text(col(row, "recipe_unit")).trimmed();
        const QVariant storedStockUnit = col(row, "stock_unit");
        // An ingredient without a stock unit is costed in its general unit, and a recipe row
        // without a unit is read as being in this one.
        const QString stockUnit =
            (isMissing(storedStockUnit) ? text(col(row, "ingredient_unit")) : text(storedStockUnit)).trimmed();
        const double quantity = number(col(row, "quantity_per_unit"));
        const double stored = number(col(row, "computed_cost"));
        // A positive stored cost is used as it stands, so a later change of the ingredient's unit
        // cost shows only once the recipe is saved again. Otherwise 0.018 kg of an ingredient
        // stocked in grams at 0.5 per gram gives 18 * 0.5 = 9. If the units do not convert, the
        // quantity is multiplied unchanged.
        const double cost = stored > 0 ? stored
                                       : CoffeeUnitConverter::convert(recipeUnit.isEmpty() ? stockUnit : recipeUnit,
                                                                      stockUnit, quantity)
                                                 .value_or(quantity) *
                                             number(col(row, "unit_cost"));
        out[*at].items.append(CoffeeRecipeItem{.id = text(col(row, "recipe_id")),
                                               .productId = productId,
                                               .ingredientId = ingredientId,
                                               .ingredientName = text(col(row, "ingredient_name")),
                                               .unit = recipeUnit.isEmpty() ? stockUnit : recipeUnit,
                                               .quantityPerUnit = quantity,
                                               .variantName = text(col(row, "variant_name")),
                                               .recipeName = text(col(row, "recipe_name")),
                                               .computedCost = cost,
                                               .notes = text(col(row, "notes")),
                                               .enabled = readInt(col(row, "enabled"), 1) != 0});
    }
    // Totals are added from the costs placed in the items, so the total always matches the lines
    // shown with it.
    for (CoffeeProductCosting& costing : out) {
        double total = 0;
        for (const CoffeeRecipeItem& item : costing.items) total += item.computedCost;
        costing.totalCost = total;
    }
    return out;
}

}  // namespace qpos
