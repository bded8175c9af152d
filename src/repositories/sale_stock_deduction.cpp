/*
 * Turns one sold line into stock updates, movement rows and usage logs. deductLine() checks that a
 * transaction is open and that the quantity is usable, then hands the line to a short-lived
 * LineDeduction whose run() picks the paths that apply: combo components, recipes, component
 * options or the product's own stock. Those paths share the database and, when the caller supplies
 * it, a map of product rows that must stay equal to the stored ones, so that a later line of the
 * same sale starts from what earlier lines left. Checks and writes alternate along the way, so a
 * refusal can come after rows were already changed, and it is the caller's rollback that undoes
 * them.
 */
#include "repositories/sale_stock_deduction.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <optional>

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "local_db/read_connection.h"
#include "local_db/sql_runner.h"
#include "models/laundry_models.h"
#include "models/product.h"
#include "repositories/branch_lookup.h"
#include "repositories/expiry_repository.h"
#include "repositories/offline_record_queue.h"
#include "repositories/settings_repository.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/coffee_unit_converter.h"
#include "utils/compact_json.h"
#include "utils/lenient.h"
#include "utils/number_text.h"
#include "utils/service_support.h"
#include "utils/sql_values.h"

namespace qpos {

namespace {

// These texts are stored in type, status and resource columns and are also matched in WHERE
// clauses, so changing one would stop the code from finding the balance rows stored under the old
// text.
const QString kStockOut = QStringLiteral("stock_out");
const QString kPending = QStringLiteral("pending");
const QString kCoffeeIngredient = QStringLiteral("coffee_ingredient");
const QString kLaundrySupply = QStringLiteral("laundry_supply");

// The eight placeholders are bound by position, so this column list and the value list in
// insertStockMovement() must change together.
const QString kInsertMovement = QStringLiteral(
    "INSERT INTO \"stock_movements\" (\"id\", \"product_id\", \"product_name\", \"type\", \"quantity\", "
    "\"note\", \"created_at\", \"sync_status\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
const QString kSetStock = QStringLiteral("UPDATE products SET stock_qty = ? WHERE id = ?");
// Writes both stock columns in one statement, for a plain sale that may lower the variant figures
// together with the total.
const QString kSetStockAndVariants =
    QStringLiteral("UPDATE products SET stock_qty = ?, variant_stocks = ? WHERE id = ?");

// A column that the row lacks gives an invalid QVariant, which the readers below turn into their
// default: 0 for a quantity, on for a tracking flag.
QVariant col(const QVariantMap& row, const char* name) { return row.value(QString::fromLatin1(name)); }

// A stored on/off column where a missing value means "on" (stock tracking).
bool flagDefaultOn(const QVariant& value) { return Product::boolFromDb(value, true); }

// A stored quantity; a missing or unreadable one counts as 0.
double quantityOf(const QVariant& value) {
    // NaN and infinity are also turned into 0. A NaN stock would otherwise pass the shortage
    // checks, because "stock < needed" is false for NaN.
    const double d = readDouble(value, 0.0);
    return std::isfinite(d) ? d : 0.0;
}

// The whole work of one line, over the dependencies of the deduction.
class LineDeduction {
public:
    // The object keeps references to the dependencies and the line, so both must outlive it;
    // deductLine() builds it and runs it within one expression.
    LineDeduction(const SaleStockDeduction::Dependencies& deps, const SaleLineDeduction& line)
        : deps_(deps), db_(deps.db), line_(line) {}

    // Returns the ids of catalogue products whose stock was written. Ingredients and supplies used
    // by recipes are not products in this sense and add nothing to the set.
    QSet<QString> run() {
        const Product product = currentProduct();
        QSet<QString> changed;

        // A combo is sold purely through its components: returning here means that its own stock,
        // recipes and variant options are not touched.
        if (product.productType.trimmed().toLower() == QLatin1String("combo")) {
            changed.unite(applyComboComponentUsage(product));
            return changed;
        }
        // Recipe usage needs both the store's module switch and the product's own flag, and it
        // does not replace the stock steps below: a coffee item with tracked stock loses
        // ingredients and its own stock.
        if (line_.modules.coffeeShop && product.isCoffeeItem) applyCoffeeRecipeUsage();
        if (line_.modules.laundryShop && product.isLaundryItem) applyLaundryRecipeUsage();

        // Collects the chosen options that stand for another product, without repeats, so that an
        // option named twice in the selection takes its component once.
        QStringList componentOptions;
        for (const QString& option : Product::variantNamesFromSelection(line_.variantName))
            if (product.isProductComponentOption(option) && !componentOptions.contains(option))
                componentOptions << option;
        if (!componentOptions.isEmpty()) changed.unite(applyVariantComponentUsage(product, componentOptions));

        // A line with a component option leaves the product's own stock alone, even if that option
        // ended up taking nothing. Plain stock is for tracked products sold without such options.
        if (product.trackStockQuantity && componentOptions.isEmpty()) {
            applyPlainStock();
            changed.insert(product.id);
        }
        return changed;
    }

private:
    // Falls back to a random UUID when no generator was supplied.
    QString newId() const { return deps_.uuid ? deps_.uuid() : newUuidV4(); }
    // Gives the current time for the branch balance rows; the other movements and logs carry the
    // line's movementTime instead.
    QString nowText() const { return (deps_.clock ? *deps_.clock : Clock::system()).now().toIso(); }

    // ---- catalogue stock --------------------------------------------------------

    // The stored stock of a product, read now.
    std::optional<QVariantMap> productStockRow(const QString& id) {
        // Goes to the database even when the sale has a product map, since a component need not be
        // among the sold products in that map. No result means the product row is gone.
        const auto rows = db_.rawQuery(
            QStringLiteral("SELECT name, stock_qty, track_stock_quantity FROM products WHERE id = ? LIMIT 1"), {id});
        if (rows.isEmpty()) return std::nullopt;
        return rows.first();
    }

    // Each stock write must also reach the sale's map, or a later line that sells this same
    // product would start from the old figure in currentProduct(). A product absent from the map
    // needs no update there.
    void setProductStock(const QString& id, double stock) {
        db_.keptStatement(kSetStock).run({stock, id});
        if (line_.products) {
            const auto kept = line_.products->find(id);
            if (kept != line_.products->end()) kept->stockQty = stock;
        }
    }

    // The sold product as stored now: from the sale's rows when it has them
    // (kept current by every stock change of this sale), else read.
    Product currentProduct() {
        // The result is a copy, so later changes to the map do not show in it; a caller that needs
        // fresh figures has to call again.
        if (line_.products) {
            const auto kept = line_.products->constFind(line_.productId);
            if (kept != line_.products->cend()) return *kept;
        }
        const auto rows =
            db_.rawQuery(QStringLiteral("SELECT * FROM products WHERE id = ? LIMIT 1"), {line_.productId});
        // Nothing can be deducted without the product row, so the missing product ends the sale
        // with a message instead of being skipped.
        if (rows.isEmpty()) throw AppError::state(QStringLiteral("A product in this bill no longer exists."));
        return Product::fromMap(rows.first());
    }

    // The quantity is stored as a positive amount, with the direction given by the type. The new
    // id is returned so that the caller can refer to the movement.
    QString insertStockMovement(const QString& productId, const QString& productName, double quantity,
                                const QString& note) {
        const QString id = newId();
        db_.keptStatement(kInsertMovement)
            .run(withEmptyTexts(
                QVariantList{id, productId, productName, kStockOut, quantity, note, line_.movementTime, kPending}));
        return id;
    }

    // Takes qty_used times the line quantity from each tracked component. With qty_used 2 and 3
    // combos sold, 6 are needed, so a stock of 10 becomes 4 and a stock of 5 refuses the sale.
    QSet<QString> applyComboComponentUsage(const Product& combo) {
        const auto rows = db_.rawQuery(
            QStringLiteral("SELECT cc.component_product_id, cc.qty_used, p.name, p.stock_qty, p.track_stock_quantity "
                           "FROM combo_components cc JOIN products p ON p.id = cc.component_product_id "
                           "WHERE cc.combo_product_id = ? ORDER BY cc.rowid"),
            {combo.id});
        // The inner join drops components whose product row is gone, so a combo whose components
        // have all been deleted is refused here too, not just one that was set up without any.
        if (rows.isEmpty())
            throw AppError::state(combo.name +
                                  QStringLiteral(" has no combo components. Please update the product setup."));
        QSet<QString> changed;
        for (const QVariantMap& row : rows) {
            const QString componentId = readText(col(row, "component_product_id")).trimmed();
            if (componentId.isEmpty()) continue;
            const double needed = quantityOf(col(row, "qty_used")) * line_.quantity;
            // An untracked component is skipped before the shortage check, so it can neither block
            // the sale nor get a movement.
            if (!(needed > 0) || !flagDefaultOn(col(row, "track_stock_quantity"))) continue;
            // Read again: an earlier line of this sale may have taken from it.
            const auto current = productStockRow(componentId);
            // Both rows name their columns alike, so the joined row can stand in if the fresh read
            // finds nothing.
            const QVariantMap& stockRow = current ? *current : row;
            const QString name = readText(col(stockRow, "name"));
            const double stock = quantityOf(col(stockRow, "stock_qty"));
            // A stock exactly equal to the need passes and ends at 0.
            if (stock < needed)
                throw AppError::state(QStringLiteral("Insufficient stock for %1. Required %2, available %3.")
                                          .arg(name, fixedText(needed, 2), fixedText(stock, 2)));
            changed.insert(componentId);
            setProductStock(componentId, std::max(0.0, stock - needed));
            insertStockMovement(componentId, name, needed,
                                QStringLiteral("Sold via ") + line_.reference + QStringLiteral(" as ") + combo.name +
                                    QStringLiteral(" component"));
        }
        return changed;
    }

    // Takes the linked product of each chosen option. With a component quantity of 0.5 for the
    // option and 4 items sold, 2 are taken from the linked product. The first option that is short
    // throws, after earlier options may already have been written.
    QSet<QString> applyVariantComponentUsage(const Product& product, const QStringList& options) {
        QSet<QString> changed;
        for (const QString& option : options) {
            const QString linkedId = product.variantComponentProductIds.value(option).trimmed();
            // An option without a link, or one linked to the sold product itself, takes nothing
            // here.
            if (linkedId.isEmpty() || linkedId == product.id) continue;
            const double needed = product.componentQtyForVariant(option) * line_.quantity;
            if (!(needed > 0)) continue;
            const auto row = productStockRow(linkedId);
            // A linked product that no longer exists refuses the sale. This check has to come
            // before the tracking flag, which is read from the same row.
            if (!row)
                throw AppError::state(QStringLiteral("Component product for ") + option +
                                      QStringLiteral(" was not found."));
            const QVariant storedName = col(*row, "name");
            // The option's own text stands in for a NULL product name, so the error message and
            // the movement still name something the cashier knows.
            const QString name = storedName.isNull() ? option : storedName.toString();
            if (!flagDefaultOn(col(*row, "track_stock_quantity"))) continue;
            const double stock = quantityOf(col(*row, "stock_qty"));
            if (stock < needed)
                throw AppError::state(QStringLiteral("Not enough stock for ") + name + QStringLiteral("."));
            changed.insert(linkedId);
            setProductStock(linkedId, std::max(0.0, stock - needed));
            insertStockMovement(linkedId, name, needed,
                                QStringLiteral("Sold via ") + line_.reference + QStringLiteral(" as ") + product.name +
                                    QStringLiteral(": ") + option);
        }
        return changed;
    }

    void applyPlainStock() {
        // The row as it is now: earlier lines of this sale may have changed it.
        const Product product = currentProduct();

        // The total stops at 0 rather than going negative: with 2 in stock and 3 sold it becomes
        // 0, while the movement below still records the full 3.
        const double newStock = std::max(0.0, product.stockQty - line_.quantity);
        // The new figures go into a copy, while the old ones are still read from product, so
        // lowering one option does not affect what is read for the next.
        OrderedMap<double> variantStocks = product.variantStocks;
        if (product.trackVariantQuantity && !line_.variantName.trimmed().isEmpty()) {
            // Every chosen option loses the full line quantity. Selling 2 of "Large, Oat" lowers
            // both Large and Oat by 2, but the product total by 2 once.
            for (const QString& option : Product::variantNamesFromSelection(line_.variantName))
                variantStocks.insert(option, std::max(0.0, product.availableStockForVariant(option) - line_.quantity));
        }
        QString variantText = Product::encodeVariantValues(variantStocks);
        if (variantText.isNull()) variantText = QStringLiteral("");  // NULL would break the NOT NULL column
        db_.keptStatement(kSetStockAndVariants).run({newStock, variantText, product.id});
        // Mirrors the update in the sale's map, including the variant figures, which
        // setProductStock() does not handle. Without this, a second line for the same product
        // would overwrite this deduction with figures worked out from the old stock.
        if (line_.products) {
            const auto kept = line_.products->find(product.id);
            if (kept != line_.products->end()) {
                kept->stockQty = newStock;
                kept->variantStocks = variantStocks;
            }
        }

        // The movement row has to exist first, because its id is what the offline queue entry
        // refers to.
        const QString movementId = insertStockMovement(product.id, line_.productName, line_.quantity,
                                                       QStringLiteral("Sold via ") + line_.reference);
        deps_.offline.enqueueNewSourceRecord(QStringLiteral("inventory_movement"), line_.reference, movementId,
                                             QStringLiteral("stock_movements"));
        // Checks the sellable batches and takes from them, earliest expiry first.
        deps_.expiry.sellFefoForProduct(line_.userName, product.id, line_.reference, line_.quantity,
                                        product.trackExpiryDate);
    }

    // ---- branches -----------------------------------------------------------

    QString currentBranchId() {
        // Without a device id provider the lookup gets an empty identifier.
        return branch_lookup::currentBranchId(db_, deps_.deviceId ? deps_.deviceId() : QString());
    }

    // Takes the amount from the resource's balance in the branch; answers the
    // new balance (0 when no branch is known, and nothing is touched).
    double deductModuleBranchStock(const QString& branchId, const QString& note, const QString& resourceId,
                                   double amount, const QString& resourceType) {
        if (branchId.isEmpty()) return 0;
        // Inactive balances are ignored, and if several active ones match, the one with the lowest
        // rowid is used, so the choice stays the same from line to line.
        const auto rows = db_.rawQuery(
            QStringLiteral("SELECT id, quantity, version FROM module_branch_inventory_balances WHERE branch_id = ? "
                           "AND resource_type = ? AND resource_id = ? AND is_active = 1 ORDER BY rowid LIMIT 1"),
            {branchId, resourceType, resourceId});
        // A known branch without a balance row is an error, unlike an unknown branch, which is
        // passed over above.
        if (rows.isEmpty())
            throw AppError::state(QStringLiteral("Required stock is not assigned to the active branch."));
        const QVariantMap& balance = rows.first();
        const double quantity = quantityOf(col(balance, "quantity"));
        // The balance may reach exactly 0 but not go below it.
        if (quantity < amount)
            throw AppError::state(QStringLiteral("Insufficient branch stock for ") + note + QStringLiteral("."));
        const double after = quantity - amount;
        const QString now = nowText();
        // Raises the version by one, counting a missing version as 0, and marks the row pending
        // again because its quantity has changed since it was last stored.
        db_.execute(QStringLiteral("UPDATE module_branch_inventory_balances SET quantity = ?, version = ?, "
                                   "sync_status = ?, updated_at = ? WHERE id = ?"),
                    {after, readInt64(col(balance, "version"), 0) + 1, kPending, now, col(balance, "id")});
        // One id fills both the id and movement_uuid columns, so either identifies the same
        // movement.
        const QString movementId = newId();
        // balance_after records the figure just written to the balance, and created_at equals its
        // updated_at, so the movement can be matched to that change.
        db_.insert(QStringLiteral("module_branch_inventory_movements"),
                   withEmptyTexts({{QStringLiteral("id"), movementId},
                                   {QStringLiteral("movement_uuid"), movementId},
                                   {QStringLiteral("branch_id"), branchId},
                                   {QStringLiteral("resource_type"), resourceType},
                                   {QStringLiteral("resource_id"), resourceId},
                                   {QStringLiteral("movement_type"), kStockOut},
                                   {QStringLiteral("quantity"), amount},
                                   {QStringLiteral("balance_after"), after},
                                   {QStringLiteral("reference_type"), QStringLiteral("sale")},
                                   {QStringLiteral("reference_id"), line_.reference},
                                   {QStringLiteral("note"), note},
                                   {QStringLiteral("sync_status"), kPending},
                                   {QStringLiteral("created_at"), now}}),
                   AppDatabase::Conflict::Abort);
        return after;
    }

    // Adds up the active balances of one resource across branches; with no such rows the sum is 0.
    double moduleBranchTotal(const QString& resourceType, const QString& resourceId) {
        return quantityOf(db_.instance().scalar(
            QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM module_branch_inventory_balances "
                           "WHERE resource_type = ? AND resource_id = ? AND is_active = 1"),
            {resourceType, resourceId}));
    }

    // The stock of a module resource after an amount is taken: the total over
    // all branches when a branch is known, else the stored stock less the
    // amount, never below 0.
    double moduleStockAfter(const QString& table, const QString& resourceType, const QString& resourceId,
                            const QString& branchId, double amount) {
        // The branch balance must already be lowered when this runs. With branches holding 5 and 7
        // and 2 taken from the first, the sum is already 10; subtracting the amount again would
        // count it twice.
        if (!branchId.isEmpty()) return moduleBranchTotal(resourceType, resourceId);
        // table comes from the fixed pair coffee_ingredients / laundry_supplies.
        const QVariant stored = db_.instance().scalar(
            QStringLiteral("SELECT stock_qty FROM %1 WHERE id = ?").arg(SqlRunner::quoteIdentifier(table)),
            {resourceId});
        // Without a branch nothing has been taken yet, so the amount comes off here: a stored 3
        // less 5 gives 0, as does a missing value.
        return std::max(0.0, quantityOf(stored) - amount);
    }

    // ---- coffee -------------------------------------------------------------

    QList<QVariantMap> coffeeRecipeLines(const QStringList& options) {
        // The text ends in AND, so each use must append a variant condition. A NULL enabled counts
        // as enabled, and inactive ingredients drop out.
        const QString base = QStringLiteral(
            "SELECT r.ingredient_id, r.quantity_per_unit, r.unit AS recipe_unit, i.name, i.unit, i.track_stock "
            "FROM coffee_recipes r JOIN coffee_ingredients i ON i.id = r.ingredient_id "
            "WHERE r.product_id = ? AND (r.enabled IS NULL OR r.enabled <> 0) AND i.is_active = 1 AND ");
        // Recipe lines for the chosen options come first. There is one placeholder per option,
        // bound after the product id in the same order, and option names travel as values rather
        // than as SQL text.
        if (!options.isEmpty()) {
            QStringList marks;
            QVariantList args{line_.productId};
            for (const QString& option : options) {
                marks << QStringLiteral("?");
                args << option;
            }
            const auto rows = db_.rawQuery(
                base +
                    QStringLiteral("TRIM(r.variant_name) IN (%1) ORDER BY r.rowid").arg(marks.join(QLatin1Char(','))),
                args);
            // Lines found for an option replace the general recipe instead of adding to it. The
            // general lines, those with a blank variant, are used when no chosen option has a line
            // of its own.
            if (!rows.isEmpty()) return rows;
        }
        return db_.rawQuery(base + QStringLiteral("TRIM(COALESCE(r.variant_name, '')) = '' ORDER BY r.rowid"),
                            {line_.productId});
    }

    // Works through the recipe one ingredient at a time. For a tracked ingredient the order is
    // availability check, branch balance, overall stock, movement and finally expiry batches; a
    // usage log follows whether the ingredient is tracked or not.
    void applyCoffeeRecipeUsage() {
        const QString branchId = currentBranchId();
        const QString note = QStringLiteral("Used by ") + line_.productName;
        for (const QVariantMap& row : coffeeRecipeLines(Product::variantNamesFromSelection(line_.variantName))) {
            const QString ingredientId = readText(col(row, "ingredient_id"));
            const QString ingredientName = readText(col(row, "name"));
            const QString ingredientUnit = readText(col(row, "unit"));
            QString recipeUnit = readText(col(row, "recipe_unit")).trimmed();
            // A recipe line without a unit is read in the ingredient's own unit, so its quantity
            // needs no conversion.
            if (recipeUnit.isEmpty()) recipeUnit = ingredientUnit;
            const double perUnit = quantityOf(col(row, "quantity_per_unit"));
            // The recipe may be typed in any unit of the ingredient's kind
            // (grams against a kilogram bag); other kinds are taken as typed.
            const double amount =
                CoffeeUnitConverter::convert(recipeUnit, ingredientUnit, perUnit).value_or(perUnit) * line_.quantity;
            if (!(amount > 0)) continue;

            if (flagDefaultOn(col(row, "track_stock"))) {
                // Runs before this ingredient's first write, so a refusal here leaves its balance
                // and stock as they were.
                deps_.expiry.validateCoffeeIngredientAvailable(ingredientId, amount);
                deductModuleBranchStock(branchId, note, ingredientId, amount, kCoffeeIngredient);
                // Relies on the branch deduction above having been done, because with a known
                // branch the new stock is the sum of the balances.
                const double stock = moduleStockAfter(QStringLiteral("coffee_ingredients"), kCoffeeIngredient,
                                                      ingredientId, branchId, amount);
                db_.execute(QStringLiteral("UPDATE coffee_ingredients SET stock_qty = ? WHERE id = ?"),
                            {stock, ingredientId});
                db_.insert(QStringLiteral("coffee_stock_movements"),
                           withEmptyTexts({{QStringLiteral("id"), newId()},
                                           {QStringLiteral("ingredient_id"), ingredientId},
                                           {QStringLiteral("ingredient_name"), ingredientName},
                                           {QStringLiteral("type"), kStockOut},
                                           {QStringLiteral("quantity"), amount},
                                           {QStringLiteral("note"), note + QStringLiteral(" via ") + line_.reference},
                                           {QStringLiteral("branch_id"), branchId},
                                           {QStringLiteral("created_at"), line_.movementTime}}),
                           AppDatabase::Conflict::Abort);
                deps_.expiry.deductFefoForCoffeeIngredient(ingredientId, line_.reference, amount);
            }

            // The coffee, milk and cup figures of the row: the amount in grams,
            // millilitres or pieces when the ingredient's unit is of that kind.
            const auto amountIf = [&](const char* base) {
                // A unit of another kind gives no value and is logged as 0. For 0.036 kilograms,
                // coffee_grams is 36 while milk_ml and cups are 0.
                return CoffeeUnitConverter::amountInBase(ingredientUnit, amount, QLatin1String(base)).value_or(0.0);
            };
            // Written outside the tracking check, so consumption is logged even for an ingredient
            // whose stock is not counted. Here quantity is the number of items sold, and
            // quantity_used is the ingredient amount for the whole line.
            db_.insert(QStringLiteral("coffee_usage_logs"),
                       withEmptyTexts({{QStringLiteral("id"), newId()},
                                       {QStringLiteral("transaction_id"), line_.saleId},
                                       {QStringLiteral("transaction_item_id"), line_.lineId},
                                       {QStringLiteral("product_id"), line_.productId},
                                       {QStringLiteral("product_name"), line_.productName},
                                       {QStringLiteral("quantity"), line_.quantity},
                                       {QStringLiteral("coffee_grams"), amountIf("grams")},
                                       {QStringLiteral("milk_ml"), amountIf("ml")},
                                       {QStringLiteral("cups"), amountIf("pcs")},
                                       {QStringLiteral("ingredient_id"), ingredientId},
                                       {QStringLiteral("ingredient_name"), ingredientName},
                                       {QStringLiteral("ingredient_unit"), ingredientUnit},
                                       {QStringLiteral("quantity_used"), amount},
                                       {QStringLiteral("branch_id"), branchId},
                                       {QStringLiteral("created_at"), line_.movementTime}}),
                       AppDatabase::Conflict::Abort);
        }
    }

    // ---- laundry ------------------------------------------------------------

    void applyLaundryRecipeUsage() {
        // Follows the coffee path in outline, but without unit conversion, a tracking flag or
        // expiry batches: quantity_per_unit is taken as being in the supply's own unit.
        const QString branchId = currentBranchId();
        const QString selection = line_.variantName.trimmed();
        const QString note = QStringLiteral("Used by ") + line_.productName;
        const auto rows = db_.rawQuery(
            QStringLiteral("SELECT r.supply_id, r.quantity_per_unit, r.variant_name, r.usage_basis, s.name, s.unit "
                           "FROM laundry_recipes r JOIN laundry_supplies s ON s.id = r.supply_id AND s.is_active = 1 "
                           "WHERE r.product_id = ? ORDER BY r.rowid"),
            {line_.productId});
        for (const QVariantMap& row : rows) {
            // A line without a variant applies to every variant.
            const QString variant = LaundryRecipeItem::productVariantOf(readText(col(row, "variant_name")),
                                                                        readText(col(row, "usage_basis")));
            // The variant is compared with the whole trimmed selection, not with its separate
            // options as in the coffee recipes, so a recipe for "Wash" does not apply to a line
            // sold as "Wash, Dry".
            if (!variant.isEmpty() && variant != selection) continue;
            const double amount = quantityOf(col(row, "quantity_per_unit")) * line_.quantity;
            if (!(amount > 0)) continue;
            const QString supplyId = readText(col(row, "supply_id"));
            // With a known branch, a missing or short balance throws here, before the supply's
            // overall stock is rewritten and the log is added.
            deductModuleBranchStock(branchId, note, supplyId, amount, kLaundrySupply);
            const double stock =
                moduleStockAfter(QStringLiteral("laundry_supplies"), kLaundrySupply, supplyId, branchId, amount);
            db_.execute(QStringLiteral("UPDATE laundry_supplies SET stock_qty = ? WHERE id = ?"), {stock, supplyId});
            db_.insert(QStringLiteral("laundry_supply_logs"),
                       withEmptyTexts({{QStringLiteral("id"), newId()},
                                       {QStringLiteral("order_id"), line_.saleId},
                                       {QStringLiteral("supply_id"), supplyId},
                                       {QStringLiteral("supply_name"), readText(col(row, "name"), QString())},
                                       {QStringLiteral("type"), kStockOut},
                                       {QStringLiteral("quantity"), amount},
                                       {QStringLiteral("unit"), readText(col(row, "unit"), QString())},
                                       {QStringLiteral("note"), note + QStringLiteral(" via ") + line_.reference},
                                       {QStringLiteral("created_at"), line_.movementTime},
                                       {QStringLiteral("product_id"), line_.productId},
                                       {QStringLiteral("product_name"), line_.productName},
                                       {QStringLiteral("branch_id"), branchId}}),
                       AppDatabase::Conflict::Abort);
        }
    }

    const SaleStockDeduction::Dependencies& deps_;
    AppDatabase& db_;
    const SaleLineDeduction& line_;
};

}  // namespace

// The struct holds references to the database, the expiry repository and the offline queue, so
// these must outlive this object.
SaleStockDeduction::SaleStockDeduction(Dependencies deps) : deps_(std::move(deps)) {}

SaleModuleSwitches SaleStockDeduction::readModuleSwitches() {
    const QVariantMap row = SettingsRepository::preferredSettingsRow(
        deps_.db, {QStringLiteral("enable_coffee_shop"), QStringLiteral("enable_laundry_shop")});
    // With no settings row both modules stay off, and recipes are left out of the deduction.
    if (row.isEmpty()) return {};
    // A missing or unreadable switch reads as 0 and so means off, the opposite of the stock
    // tracking flags, where a missing value means on.
    const auto on = [&](const char* column) { return quantityOf(col(row, column)) != 0; };
    return {.coffeeShop = on("enable_coffee_shop"), .laundryShop = on("enable_laundry_shop")};
}

QHash<QString, Product> SaleStockDeduction::readSaleProducts(const QStringList& productIds) {
    QHash<QString, Product> out;
    if (productIds.isEmpty()) return out;
    // One statement text for any number of ids: they travel as one JSON
    // array, and the statement is kept (it runs with every sale). The
    // record's columns are read by their place, without a map of each row.
    static const QString sql = [] {
        // The select list is built from Product::columns() in its own order, so that the value at
        // place i below belongs to column i, as fromValues() expects.
        QStringList quoted;
        for (const QString& c : Product::columns()) quoted << SqlRunner::quoteIdentifier(c);
        return QStringLiteral("SELECT %1 FROM products WHERE id IN (SELECT value FROM json_each(?))")
            .arg(quoted.join(QStringLiteral(", ")));
    }();
    ReadStatement& read = deps_.db.keptReads().statement(sql);
    // Parameters count from 1, while the result columns read below count from 0.
    read.bind(1, compactJsonArray(productIds));
    const int n = int(Product::columns().size());
    QVariantList values(n);
    out.reserve(productIds.size());
    try {
        while (read.next()) {
            for (int i = 0; i < n; ++i) values[i] = read.value(i);
            Product p = Product::fromValues(values);
            // The id is copied out first because p is moved into the hash in the same call that
            // uses the id as its key.
            const QString id = p.id;
            out.insert(id, std::move(p));
        }
    } catch (...) {
        // The statement is kept for later sales, so it must not be left standing in the middle of
        // a result when a row fails.
        read.reset();
        throw;
    }
    return out;
}

QSet<QString> SaleStockDeduction::deductLine(const SaleLineDeduction& line) {
    // Checked before the quantity, so even a line that would take nothing is refused outside a
    // transaction. Without one, a shortage found halfway would leave the earlier writes in place.
    if (!deps_.db.inTransaction())
        throw AppError::state(QStringLiteral("Stock can only be deducted inside a database transaction."));
    // A line that sells nothing takes nothing (a negative quantity would add stock).
    if (!(line.quantity > 0) || !std::isfinite(line.quantity)) return {};
    return LineDeduction(deps_, line).run();
}

}  // namespace qpos
