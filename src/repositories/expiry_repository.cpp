/*
 * Keeps dated stock of products and coffee ingredients as batches that a sale uses up earliest
 * expiry first. Receiving stores a batch and switches on tracking for its product; the selling
 * methods then pick the active, unexpired batches, compare what they hold with the wanted quantity
 * and lower them in date order, with a movement row for each batch touched. These writes join the
 * caller's open transaction, so a refusal, thrown as an exception, relies on the rollback to undo
 * the sale. Disposals and supplier returns share one routine that runs its own transaction, also
 * lowers the product's stock and records an audit entry afterwards. Reading the batch list or the
 * dashboard needs no open transaction.
 */
#include "repositories/expiry_repository.h"

#include <QTime>
#include <algorithm>
#include <cmath>

#include "local_db/app_database.h"
#include "repositories/audit_recorder.h"
#include "repositories/permission_checker.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/service_support.h"
#include "utils/sql_values.h"

namespace qpos {

// The database is held by reference and the clock, audit recorder and permission checker as raw
// pointers, so those objects must outlive the repository.
ExpiryRepository::ExpiryRepository(Dependencies deps) : deps_(std::move(deps)) {}

// The text is a function-local static, so the returned reference stays valid between calls. The
// selling checks throw it for a plain shortage too: unexpired batches holding 4 against a quantity
// of 5 give this same message.
const QString& ExpiryRepository::expiredMessage() {
    static const QString text = QStringLiteral("Cannot sell this item because inventory batch is expired.");
    return text;
}

// Batches, expiry movements and stock movements all draw their ids here. An injected generator
// must not repeat a value, because the inserts are made to fail on a clash instead of replacing a
// row.
QString ExpiryRepository::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return newUuidV4();
}

QString ExpiryRepository::nowText() const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return clock.now().toIso();
}

// Expiry is compared by calendar day, so the time is dropped here. It reads the same clock as
// nowText(), which keeps a fixed clock consistent for both the stored times and the expiry tests.
QDate ExpiryRepository::today() const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return clock.nowDateTime().date();
}

// The transaction test comes first, so a call made outside a transaction throws before the schema
// is touched. Once it returns, the expiry tables can be used by the calling method.
void ExpiryRepository::requireTransaction() const {
    if (!deps_.db.inTransaction())
        throw AppError::state(QStringLiteral("Expiry batches can only change inside a database transaction."));
    deps_.db.ensureExpirySchema();
}

// An unknown product id gives false, as does a flag that reads as 0. To validateCanSellProduct
// both mean that the sale is not limited by batches.
bool ExpiryRepository::tracksExpiry(const QString& productId) {
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT track_expiry_date, name FROM products WHERE id = ? LIMIT 1"), {productId});
    return !rows.isEmpty() && readInt(rows.first().value(QStringLiteral("track_expiry_date")), 0) != 0;
}

// SQL drops empty and inactive batches and sets the order; expiry is tested afterwards on the
// parsed batch, by the same isExpired() rule the dashboard uses. The order matters to
// sellFefoForProduct, which walks the list as it comes; created_at puts the older of two batches
// with the same expiry date first. The query relies on the expiry tables being in place, which the
// selling methods ensure through requireTransaction().
QList<ProductExpiryBatch> ExpiryRepository::activeSellableBatches(const QString& productId) {
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM product_expiry_batches WHERE product_id = ? AND quantity > 0 AND "
                       "status = 'active' ORDER BY expiry_date ASC, created_at ASC"),
        {productId});
    const QDate day = today();
    QList<ProductExpiryBatch> out;
    for (const auto& row : rows) {
        ProductExpiryBatch b = ProductExpiryBatch::fromMap(row);
        if (!b.isExpired(day)) out.append(b);
    }
    return out;
}

void ExpiryRepository::validateCanSellProduct(const QString& productId, double quantity) {
    requireTransaction();
    // The negated comparison also catches NaN, which would pass a plain "quantity <= 0" test. Such
    // a quantity, like 0 or a negative one, needs no stock and is let through.
    if (!(quantity > 0) || !tracksExpiry(productId)) return;
    double available = 0;
    for (const auto& b : activeSellableBatches(productId)) available += b.quantity;
    if (available < quantity) throw AppError::state(expiredMessage());
}

void ExpiryRepository::sellFefoForProduct(const QString& createdBy, const QString& productId,
                                          const QString& referenceNumber, double quantity, bool tracksExpiry) {
    requireTransaction();
    // Here tracksExpiry is the parameter, which hides the member function of the same name, so the
    // product row is not read a second time.
    if (!(quantity > 0) || !tracksExpiry) return;
    const QList<ProductExpiryBatch> batches = activeSellableBatches(productId);
    double available = 0;
    for (const auto& b : batches) available += b.quantity;
    // The full sum is checked before the first update, so a refusal leaves the batches as they
    // were. The same list then feeds the loop below, which keeps the check and the deduction on
    // the same batches.
    if (available < quantity) throw AppError::state(expiredMessage());
    double remaining = quantity;
    const QString now = nowText();
    // Takes as much as possible from the earliest batch and carries the rest on. With batches of 3
    // and 5 and a quantity of 4, the first gives 3 and ends at 0, the second gives 1 and ends at
    // 4, and the loop stops if more batches follow.
    for (const ProductExpiryBatch& batch : batches) {
        if (remaining <= 0) break;
        const double take = std::min(remaining, batch.quantity);
        if (take <= 0) continue;
        // The status is left alone: a batch sold down to 0 stays "active" and drops out of later
        // sales through the "quantity > 0" condition. Since take is at most the quantity read, MAX
        // is just a floor under the subtraction.
        deps_.db.execute(QStringLiteral("UPDATE product_expiry_batches SET quantity = MAX(0, quantity - ?), "
                                        "updated_at = ? WHERE id = ?"),
                         {take, now, batch.id});
        insertMovement(batch, QStringLiteral("sold"), take, referenceNumber,
                       QStringLiteral("Sold via ") + referenceNumber, createdBy, now);
        remaining -= take;
    }
}

// The quantity is stored as a positive amount whichever way the stock moves; the direction lies in
// the type, "received" against "sold", "disposed" or "returned". The product's id and name are
// copied from the batch, and createdAt comes from the caller so that the movement carries the same
// time as the batch change it belongs to.
void ExpiryRepository::insertMovement(const ProductExpiryBatch& batch, const QString& type, double quantity,
                                      const QString& reference, const QString& note, const QString& createdBy,
                                      const QString& createdAt) {
    deps_.db.insert(QStringLiteral("expiry_movements"),
                    withEmptyTexts({{QStringLiteral("id"), newId()},
                                    {QStringLiteral("batch_id"), batch.id},
                                    {QStringLiteral("product_id"), batch.productId},
                                    {QStringLiteral("product_name"), batch.productName},
                                    {QStringLiteral("movement_type"), type},
                                    {QStringLiteral("quantity"), quantity},
                                    {QStringLiteral("reference_number"), reference.trimmed()},
                                    {QStringLiteral("note"), note.trimmed()},
                                    {QStringLiteral("created_by"), createdBy.trimmed()},
                                    {QStringLiteral("created_at"), createdAt}}),
                    AppDatabase::Conflict::Abort);
}

// Tells two cases apart that callers must not merge. No active rows with stock gives nullopt, and
// the ingredient is not limited; rows that have all expired give an empty list, and a positive
// quantity is then refused.
std::optional<QList<ExpiryRepository::CoffeeBatch>> ExpiryRepository::coffeeBatches(const QString& ingredientId) {
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT id, ingredient_name, expiry_date, quantity FROM coffee_expiry_batches WHERE "
                       "ingredient_id = ? AND quantity > 0 AND status = 'active' ORDER BY expiry_date ASC, "
                       "created_at ASC"),
        {ingredientId});
    if (rows.isEmpty()) return std::nullopt;
    const QDate day = today();
    QList<CoffeeBatch> kept;
    for (const auto& row : rows) {
        const auto date = ProductExpiryBatch::tryParseDate(readText(row.value(QStringLiteral("expiry_date"))));
        // A batch dated today is still kept, since expiry starts the day after. A date that cannot
        // be parsed does not count as expired, so that batch stays usable.
        if (date && *date < day) continue;
        kept.append({readText(row.value(QStringLiteral("id"))), readText(row.value(QStringLiteral("ingredient_name"))),
                     readDouble(row.value(QStringLiteral("quantity")), 0)});
    }
    return kept;
}

// Checks without reserving or writing anything. deductFefoForCoffeeIngredient reads the batches
// again and makes its own check, so it does not depend on this call having been made.
void ExpiryRepository::validateCoffeeIngredientAvailable(const QString& ingredientId, double quantity) {
    requireTransaction();
    if (!(quantity > 0)) return;
    const auto batches = coffeeBatches(ingredientId);
    if (!batches) return;
    double available = 0;
    for (const auto& b : *batches) available += b.quantity;
    if (available < quantity) throw AppError::state(expiredMessage());
}

void ExpiryRepository::deductFefoForCoffeeIngredient(const QString& ingredientId, const QString& referenceNumber,
                                                     double quantity) {
    requireTransaction();
    if (!(quantity > 0)) return;
    // Unlike the product sale, this deducts first and finds a shortage at the end, so it needs a
    // transaction scope of its own around the updates and movements.
    deps_.db.transaction([&] {
        const auto batches = coffeeBatches(ingredientId);
        // Leaves the lambda without an error: an ingredient without usable batch rows gets no
        // deduction and no movement.
        if (!batches) return;
        double remaining = quantity;
        const QString now = nowText();
        for (const CoffeeBatch& batch : *batches) {
            if (remaining <= 0) break;
            const double take = std::min(remaining, batch.quantity);
            if (take <= 0) continue;
            deps_.db.execute(QStringLiteral("UPDATE coffee_expiry_batches SET quantity = MAX(0, quantity - ?), "
                                            "updated_at = ? WHERE id = ?"),
                             {take, now, batch.id});
            deps_.db.insert(QStringLiteral("coffee_expiry_movements"),
                            withEmptyTexts({{QStringLiteral("id"), newId()},
                                            {QStringLiteral("batch_id"), batch.id},
                                            {QStringLiteral("ingredient_id"), ingredientId},
                                            {QStringLiteral("ingredient_name"), batch.ingredientName},
                                            {QStringLiteral("movement_type"), QStringLiteral("sold")},
                                            {QStringLiteral("quantity"), take},
                                            {QStringLiteral("reference_number"), referenceNumber},
                                            {QStringLiteral("note"), QStringLiteral("Used via ") + referenceNumber},
                                            {QStringLiteral("created_by"), QString()},
                                            {QStringLiteral("created_at"), now}}),
                            AppDatabase::Conflict::Abort);
            remaining -= take;
        }
        // With batches of 2 and 1 and a quantity of 5, both are emptied and 2 remains, so this
        // throws after rows were already written. Throwing inside the lambda is what lets the
        // transaction take those updates and movements back.
        if (remaining > 0) throw AppError::state(expiredMessage());
    });
}

// The quantity and date are checked before the nested transaction opens. The batch, its "received"
// movement and the product's tracking flag are then written together, so a failure in one does not
// leave a batch whose product is sold without an expiry check.
ProductExpiryBatch ExpiryRepository::addProductBatch(const NewExpiryBatch& input) {
    requireTransaction();
    if (!(input.quantity > 0)) throw AppError::state(QStringLiteral("Expiry quantity is required."));
    const auto date = ProductExpiryBatch::tryParseDate(input.expiryDate);
    // An expiry date that cannot be parsed gets the same message as an empty one.
    if (!date) throw AppError::state(QStringLiteral("Expiry date is required."));

    return deps_.db.transaction([&] {
        const QString now = nowText();
        ProductExpiryBatch b;
        b.id = newId();
        b.productId = input.productId;
        b.productName = input.productName;
        // The parsed date is written back as midnight of that day instead of the text passed in.
        // The queries sort on this column, so batches need one common format; the manufacturing
        // and best-before dates are merely trimmed.
        b.expiryDate = isoTimestamp(QDateTime(*date, QTime(0, 0)));
        b.manufacturingDate = input.manufacturingDate.trimmed();
        b.bestBeforeDate = input.bestBeforeDate.trimmed();
        b.quantity = input.quantity;
        // Keeps the received amount, while quantity is what sales, disposals and returns lower.
        b.originalQuantity = input.quantity;
        b.stockReceiptId = input.stockReceiptId.trimmed();
        b.stockReceiptNumber = input.stockReceiptNumber.trimmed();
        b.supplierName = input.supplierName.trimmed();
        b.status = QStringLiteral("active");
        b.createdBy = input.createdBy.trimmed();
        b.createdAt = now;
        b.updatedAt = now;
        deps_.db.insert(QStringLiteral("product_expiry_batches"), b.toMap(), AppDatabase::Conflict::Abort);
        insertMovement(b, QStringLiteral("received"), b.quantity, b.stockReceiptNumber,
                       QStringLiteral("Expiry batch received"), b.createdBy, now);
        setProductExpiryTracking(b.productId);
        return b;
    });
}

// Setting the flag again does no harm. If no product has this id, the update changes no row and
// raises no error.
void ExpiryRepository::setProductExpiryTracking(const QString& productId) {
    requireTransaction();
    deps_.db.execute(QStringLiteral("UPDATE products SET track_expiry_date = 1 WHERE id = ?"), {productId});
}

// What differs between a disposal and a supplier return; takeFromBatch holds the steps they share.
// Both callers fill it by position, so a new or moved field must be matched in their initialisers.
struct ExpiryRepository::BatchAction {
    QString requiredMessage;
    QString exceedsMessage;
    // Stored as the batch's status when the action takes its last stock; a partial take keeps the
    // status it had.
    QString emptiedStatus;
    QString notePrefix;
    QString movementType;
    QString auditAction;
};

QList<ProductExpiryBatch> ExpiryRepository::getAllBatches() {
    deps_.db.ensureExpirySchema();
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM product_expiry_batches ORDER BY expiry_date ASC, created_at ASC"));
    QList<ProductExpiryBatch> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.append(ProductExpiryBatch::fromMap(row));
    return out;
}

// Reads the whole batch list and counts batches that still have stock, whatever their status. The
// three tests are independent, so one batch can raise several counts: with warningDays at 30, a
// batch expiring in 5 days adds to both the expiring and the critical count.
ExpiryDashboardSummary ExpiryRepository::getDashboardSummary(int warningDays) {
    ExpiryDashboardSummary summary;
    const QDate day = today();
    for (const ProductExpiryBatch& b : getAllBatches()) {
        if (!(b.quantity > 0)) continue;
        if (b.isExpired(day)) {
            ++summary.expiredCount;
            summary.expiredQuantity += b.quantity;
        }
        if (b.isExpiringWithin(warningDays, day)) {
            ++summary.expiringCount;
            summary.expiringQuantity += b.quantity;
        }
        if (b.isExpiringWithin(kCriticalDays, day)) ++summary.criticalCount;
    }
    return summary;
}

void ExpiryRepository::disposeBatch(const QString& batchId, const QString& reason, const QString& createdBy,
                                    double quantity) {
    static const BatchAction action{QStringLiteral("Dispose quantity is required."),
                                    QStringLiteral("Dispose quantity exceeds available batch stock."),
                                    QStringLiteral("disposed"),
                                    QStringLiteral("Expired disposal: "),
                                    QStringLiteral("disposed"),
                                    QStringLiteral("EXPIRY_DISPOSAL")};
    takeFromBatch(action, batchId, reason, createdBy, quantity);
}

void ExpiryRepository::returnBatchToSupplier(const QString& batchId, const QString& reason, const QString& createdBy,
                                             double quantity) {
    static const BatchAction action{QStringLiteral("Return quantity is required."),
                                    QStringLiteral("Return quantity exceeds available batch stock."),
                                    QStringLiteral("returned"),
                                    QStringLiteral("Supplier return: "),
                                    QStringLiteral("returned"),
                                    QStringLiteral("SUPPLIER_RETURN")};
    takeFromBatch(action, batchId, reason, createdBy, quantity);
}

// Refuses in a fixed order: permission first, then the quantity, and then, with the batch read, an
// unknown id or too large an amount. Without a permission checker the action is refused too.
// Nothing is written until these checks have passed.
void ExpiryRepository::takeFromBatch(const BatchAction& action, const QString& batchId, const QString& reason,
                                     const QString& createdBy, double quantity) {
    if (!deps_.user || !deps_.user->can(permission_keys::kAdjustInventory))
        throw AppError::state(QStringLiteral("You do not have permission to adjust stock."));
    if (!std::isfinite(quantity) || !(quantity > 0)) throw AppError::state(action.requiredMessage);
    deps_.db.ensureExpirySchema();
    const QString now = nowText();
    const QString trimmedReason = reason.trimmed();

    // The batch is read inside the transaction, so two actions on one batch
    // can never take more than it holds between them.
    const ProductExpiryBatch batch = deps_.db.transaction([&] {
        const auto rows =
            deps_.db.rawQuery(QStringLiteral("SELECT * FROM product_expiry_batches WHERE id = ? LIMIT 1"), {batchId});
        if (rows.isEmpty()) throw AppError::state(QStringLiteral("Expiry batch not found."));
        ProductExpiryBatch b = ProductExpiryBatch::fromMap(rows.first());
        if (b.quantity < quantity) throw AppError::state(action.exceedsMessage);
        // Taking 4 from a batch of 10 leaves 6 and keeps its status; taking 10 leaves 0 and sets
        // the status to the action's emptiedStatus.
        const double left = std::max(0.0, b.quantity - quantity);
        deps_.db.execute(
            QStringLiteral("UPDATE product_expiry_batches SET quantity = ?, status = ?, updated_at = ? WHERE id = ?"),
            {left, left > 0 ? b.status : action.emptiedStatus, now, b.id});
        // The product's total is lowered separately from the batch and stops at 0: a stock of 3
        // with 5 taken becomes 0. The quantity is bound twice because the expression uses it
        // twice.
        deps_.db.execute(QStringLiteral("UPDATE products SET stock_qty = CASE WHEN stock_qty - ? < 0 THEN 0 ELSE "
                                        "stock_qty - ? END WHERE id = ?"),
                         {quantity, quantity, b.productId});
        deps_.db.execute(QStringLiteral("INSERT INTO stock_movements (id, product_id, product_name, type, quantity, "
                                        "note, created_at, sync_status) VALUES (?, ?, ?, 'stock_out', ?, ?, ?, "
                                        "'pending')"),
                         {newId(), b.productId, b.productName, quantity, action.notePrefix + reason, now});
        insertMovement(b, action.movementType, quantity, b.stockReceiptNumber, trimmedReason, createdBy, now);
        // This is the batch as read, before the take. The audit entry below uses its ids and
        // receipt number and takes the amount from the quantity argument.
        return b;
    });

    // Runs once the transaction has returned, so a rolled-back action leaves no audit entry, and
    // an error in recording no longer undoes the stock change.
    if (deps_.audit) {
        AuditRecordOptions options;
        const QString user = createdBy.trimmed();
        options.userName = user.isEmpty() ? QStringLiteral("System") : user;
        if (deps_.user) {
            options.userId = deps_.user->currentUserId();
            options.role = deps_.user->currentUserRole();
        }
        options.referenceNumber = batch.stockReceiptNumber;
        options.afterValue = QVariantMap{{QStringLiteral("batch_id"), batch.id},
                                         {QStringLiteral("product_id"), batch.productId},
                                         {QStringLiteral("quantity"), quantity},
                                         {QStringLiteral("reason"), trimmedReason}};
        options.reason = trimmedReason;
        deps_.audit->record(action.auditAction, QStringLiteral("inventory_expiry"), options);
    }
}

}  // namespace qpos
