/*
 * Works out what a laundry stage consumes, then books each amount against stock.
 * deductStageSupplies picks the source of the amounts and ends with the add-ons; both paths look
 * up the active supply row by id or by name and meet in deductRow, the one place that writes. A
 * returned text is a refusal and is passed straight up, so rows written before it stay until the
 * caller rolls back. The supply log doubles as the memory of what was already taken, which is why
 * the source ids built here must come out the same when a stage is repeated.
 */
#include "repositories/laundry_stage_deduction.h"

#include <QUuid>

#include "local_db/app_database.h"
#include "models/laundry_computation.h"
#include "utils/lenient.h"
#include "utils/number_text.h"
#include "utils/sql_values.h"

namespace qpos {

namespace {

// These texts are stored in rows and compared again later: the first as resource_type of balances
// and movements, the next two as source_type in the supply log. Changing a source type would stop
// the repeat check from finding older log rows, and the same supplies would be taken twice.
const QString kLaundrySupply = QStringLiteral("laundry_supply");
const QString kServiceRecipe = QStringLiteral("service_recipe");
const QString kSupplyAddOn = QStringLiteral("supply_addon");
const QString kPending = QStringLiteral("pending");
const QString kStageUsage = QStringLiteral("Laundry stage usage");

// A column absent from the row gives an invalid QVariant rather than an error, so a misspelt name
// shows up only as an empty or default value.
QVariant col(const QVariantMap& row, const char* name) { return row.value(QString::fromLatin1(name)); }

}  // namespace

// The context keeps a reference to the database, which must outlive this object. The time is fixed
// here as well, so all rows written through one instance carry the same timestamp.
LaundryStageDeduction::LaundryStageDeduction(Context context) : ctx_(std::move(context)) {}

// The words match anywhere in the text, so a unit can decide as well as a name: "Garment Cover
// bag" goes to ready, and so does "Powder packet" because it contains "pack". "Bleach ml" matches
// none and goes to washing.
QString LaundryStageDeduction::addOnStageOf(const QString& supplyNameAndUnit) {
    const QString t = supplyNameAndUnit.toLower();
    for (const char* word : {"bag", "plastic", "tag", "hanger", "pack", "delivery"})
        if (t.contains(QLatin1String(word))) return laundry_vocab::ready();
    return laundry_vocab::washing();
}

// The join drops lines whose supply is inactive. A service whose lines all point at inactive
// supplies therefore comes back empty and is treated by deductStageSupplies as having no recipe.
QList<LaundryRecipeItem> LaundryStageDeduction::recipeItemsForService(const QString& serviceId) {
    QList<LaundryRecipeItem> out;
    for (const QVariantMap& row : ctx_.db.rawQuery(
             QStringLiteral("SELECT r.*, s.name AS supply_name, s.unit AS supply_unit FROM laundry_recipes r "
                            "JOIN laundry_supplies s ON s.id = r.supply_id AND s.is_active = 1 "
                            "WHERE r.product_id = ? ORDER BY s.name ASC, r.rowid"),
             {serviceId}))
        out.append(LaundryRecipeItem::fromMap(row));
    return out;
}

std::optional<QString> LaundryStageDeduction::deductStageSupplies(const LaundryOrder& order,
                                                                  const LaundryService& service, bool washing) {
    const QString stage = washing ? laundry_vocab::washing() : laundry_vocab::ready();
    const double q = order.quantity;
    const QList<LaundryRecipeItem> recipe = recipeItemsForService(service.id);
    // The test looks at the whole recipe, not at the lines of this stage. A service with washing
    // lines only takes no plastic bag at ready, because having any line switches the named
    // defaults off for both stages.
    if (!recipe.isEmpty()) {
        for (const LaundryRecipeItem& line : recipe) {
            if (line.stage != stage) continue;
            const double amount = LaundryComputationHelper::supplyDeductionQuantity(line, q);
            // The recipe line's own id is the source id, so two lines using the same supply in one
            // stage are logged and taken separately.
            if (auto refused = deductById(order.id, line.supplyId, line.id, kServiceRecipe, amount, stage, false))
                return refused;
        }
    } else if (washing) {
        // Rounding happens before the multiplication: 3.2 kg counts as 4, and at 10 ml per kg that
        // takes 40 ml.
        const double kilos = LaundryComputationHelper::roundedUp(q);
        // No recipe line exists here to lend an id, so a fixed lower-case text stands as the
        // source id. It must stay unchanged for the repeat check to recognise earlier deductions.
        if (auto refused = deductByName(order.id, QStringLiteral("Liquid Detergent"),
                                        QStringLiteral("liquid detergent"), stage, service.detergentMlPerKg * kilos))
            return refused;
        if (auto refused = deductByName(order.id, QStringLiteral("Fabcon"), QStringLiteral("fabcon"), stage,
                                        service.fabconMlPerKg * kilos))
            return refused;
    } else {
        // This amount is per order and ignores the weight.
        if (auto refused = deductByName(order.id, QStringLiteral("Plastic Bag"), QStringLiteral("plastic bag"), stage,
                                        service.plasticPcsPerOrder))
            return refused;
    }
    return deductStageAddOns(order, stage);
}

std::optional<QString> LaundryStageDeduction::deductStageAddOns(const LaundryOrder& order, const QString& stage) {
    for (int i = 0; i < order.addOns.size(); ++i) {
        const LaundryAddOn& addOn = order.addOns.at(i);
        const QString supplyId = addOn.supplyId.trimmed();
        // Written as a negated comparison so that a NaN quantity is skipped too, which "quantity
        // <= 0" would let through.
        if (supplyId.isEmpty() || !(addOn.quantity > 0)) continue;
        // Activity is not filtered here because the row only decides the stage; deductById later
        // skips an inactive supply.
        const auto rows = ctx_.db.rawQuery(
            QStringLiteral("SELECT name, unit FROM laundry_supplies WHERE id = ? LIMIT 1"), {addOn.supplyId});
        const QString tested = rows.isEmpty() ? addOn.name
                                              : readText(col(rows.first(), "name")) + QLatin1Char(' ') +
                                                    readText(col(rows.first(), "unit"));
        if (addOnStageOf(tested) != stage) continue;
        // The position in the list keeps two identical add-ons apart: supply "S1" named "Hanger"
        // gives "S1:0:Hanger" and "S1:1:Hanger". The add-ons must keep their order between
        // repeats, or the ids change and the supply is taken again.
        const QString sourceId = addOn.supplyId + QLatin1Char(':') + QString::number(i) + QLatin1Char(':') + addOn.name;
        if (auto refused = deductById(order.id, addOn.supplyId, sourceId, kSupplyAddOn, addOn.quantity, stage, true))
            return refused;
    }
    return std::nullopt;
}

// The name is compared without regard to case, and the lowest rowid wins among active supplies
// sharing it. When none matches, the result is the same as success, so a shop without such a
// supply can still move the order on.
std::optional<QString> LaundryStageDeduction::deductByName(const QString& orderId, const QString& name,
                                                           const QString& sourceId, const QString& stage,
                                                           double quantity) {
    if (!(quantity > 0)) return std::nullopt;
    const auto rows =
        ctx_.db.rawQuery(QStringLiteral("SELECT * FROM laundry_supplies WHERE lower(name) = lower(?) AND is_active = 1 "
                                        "ORDER BY rowid LIMIT 1"),
                         {name});
    if (rows.isEmpty()) return std::nullopt;
    return deductRow(orderId, rows.first(), sourceId, kServiceRecipe, quantity, stage, false);
}

std::optional<QString> LaundryStageDeduction::deductById(const QString& orderId, const QString& supplyId,
                                                         const QString& sourceId, const QString& sourceType,
                                                         double quantity, const QString& stage, bool addOn) {
    if (!(quantity > 0)) return std::nullopt;
    const auto rows = ctx_.db.rawQuery(
        QStringLiteral("SELECT * FROM laundry_supplies WHERE id = ? AND is_active = 1 LIMIT 1"), {supplyId});
    if (rows.isEmpty()) return std::nullopt;
    return deductRow(orderId, rows.first(), sourceId, sourceType, quantity, stage, addOn);
}

// Checks come before writes: first the repeat check, then the available stock, then the updates
// and the log row. All of it relies on the caller's transaction, since a later line's refusal must
// undo what this one wrote.
std::optional<QString> LaundryStageDeduction::deductRow(const QString& orderId, const QVariantMap& supply,
                                                        const QString& sourceId, const QString& sourceType,
                                                        double quantity, const QString& stage, bool addOn) {
    const QString supplyId = readText(col(supply, "id"));
    const QString name = readText(col(supply, "name"));
    const QString unit = readText(col(supply, "unit"));
    // This runs before the stock check so that a repeat passes even if the supply has since run
    // out. The quantity is not part of the key: once 40 ml is logged for a source, a repeat with
    // 60 ml takes nothing more.
    if (ctx_.db.instance()
            .scalar(QStringLiteral("SELECT 1 FROM laundry_supply_logs WHERE order_id = ? AND supply_id = ? "
                                   "AND source_type = ? AND source_id = ? AND stage = ? LIMIT 1"),
                    {orderId, supplyId, sourceType, sourceId, stage})
            .isValid())
        return std::nullopt;

    QVariantMap balance;
    double available = 0;
    if (!ctx_.branchId.isEmpty()) {
        const auto rows = ctx_.db.rawQuery(
            QStringLiteral("SELECT id, quantity, version FROM module_branch_inventory_balances WHERE branch_id = ? "
                           "AND resource_type = ? AND resource_id = ? AND is_active = 1 ORDER BY rowid LIMIT 1"),
            {ctx_.branchId, kLaundrySupply, supplyId});
        // A missing balance row is refused here, while a row holding 0 goes on to the shortage
        // message below.
        if (rows.isEmpty()) return name + QStringLiteral(" is not assigned to the active branch.");
        balance = rows.first();
        available = readDouble(col(balance, "quantity"), 0);
    } else {
        available = readDouble(col(supply, "stock_qty"), 0);
    }
    // Taking exactly what is left is allowed: 5 wanted of 5 leaves 0.
    if (quantity > available)
        return (addOn ? QStringLiteral("Not enough stock for add-on supply:")
                      : QStringLiteral("Not enough stock for")) +
               QLatin1Char(' ') + name + QStringLiteral(". Available: ") + fixedText(available, 2) + QLatin1Char(' ') +
               unit + QStringLiteral(". Add stock in Laundry > Supplies first.");

    double stock = available - quantity;
    if (!ctx_.branchId.isEmpty()) {
        const double after = available - quantity;
        // The version goes up by one and the row becomes pending together with the new quantity,
        // so the changed balance is marked for sync.
        ctx_.db.execute(QStringLiteral("UPDATE module_branch_inventory_balances SET quantity = ?, version = ?, "
                                       "sync_status = ?, updated_at = ? WHERE id = ?"),
                        {after, readInt64(col(balance, "version"), 0) + 1, kPending, ctx_.now, col(balance, "id")});
        const QString movementId = ctx_.uuid();
        ctx_.db.insert(QStringLiteral("module_branch_inventory_movements"),
                       withEmptyTexts({{QStringLiteral("id"), movementId},
                                       {QStringLiteral("movement_uuid"), movementId},
                                       {QStringLiteral("branch_id"), ctx_.branchId},
                                       {QStringLiteral("resource_type"), kLaundrySupply},
                                       {QStringLiteral("resource_id"), supplyId},
                                       {QStringLiteral("movement_type"), QStringLiteral("stock_out")},
                                       {QStringLiteral("quantity"), quantity},
                                       {QStringLiteral("balance_after"), after},
                                       {QStringLiteral("reference_type"), QStringLiteral("laundry_order")},
                                       {QStringLiteral("reference_id"), orderId},
                                       {QStringLiteral("note"), kStageUsage},
                                       {QStringLiteral("sync_status"), kPending},
                                       {QStringLiteral("created_at"), ctx_.now}}),
                       AppDatabase::Conflict::Abort);
        // Read after the update above, so the sum includes the new balance. With 10 in this branch
        // and 7 in another, taking 4 gives 6 + 7 = 13 for stock_qty.
        stock = readDouble(ctx_.db.instance().scalar(
                               QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM module_branch_inventory_balances "
                                              "WHERE resource_type = ? AND resource_id = ? AND is_active = 1"),
                               {kLaundrySupply, supplyId}),
                           0);
    }
    ctx_.db.execute(QStringLiteral("UPDATE laundry_supplies SET stock_qty = ? WHERE id = ?"), {stock, supplyId});
    // This row is what the repeat check finds next time, so it must be written in the same
    // transaction as the stock change. The cost uses the supply's current unit cost: 40 ml at 0.25
    // is logged as 10.
    ctx_.db.insert(QStringLiteral("laundry_supply_logs"),
                   withEmptyTexts({{QStringLiteral("id"), ctx_.uuid()},
                                   {QStringLiteral("order_id"), orderId},
                                   {QStringLiteral("supply_id"), supplyId},
                                   {QStringLiteral("supply_name"), name},
                                   {QStringLiteral("type"), QStringLiteral("order_usage")},
                                   {QStringLiteral("quantity"), quantity},
                                   {QStringLiteral("unit"), unit},
                                   {QStringLiteral("note"), kStageUsage},
                                   {QStringLiteral("cost"), quantity * readDouble(col(supply, "cost_per_unit"), 0)},
                                   {QStringLiteral("source_type"), sourceType},
                                   {QStringLiteral("source_id"), sourceId},
                                   {QStringLiteral("stage"), stage},
                                   {QStringLiteral("branch_id"), ctx_.branchId},
                                   {QStringLiteral("created_at"), ctx_.now}}),
                   AppDatabase::Conflict::Abort);
    return std::nullopt;
}

}  // namespace qpos
