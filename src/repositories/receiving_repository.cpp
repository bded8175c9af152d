/*
 * Books deliveries against purchase orders and returns of delivered goods to suppliers, and reads
 * both back for lists, totals and a printable text. Receiving and returning follow the same path:
 * the caller's input is checked, then one transaction reads the stored rows again, checks the
 * quantities against them and writes the document, the product stock and a stock movement. Audit
 * entries and the stock alert callback come after that transaction, so they speak only of what was
 * stored. How much of an order line has been accepted is kept in no counter; it is summed from the
 * receipt lines each time, which makes those rows the source for what may still be received.
 */
#include "repositories/receiving_repository.h"

#include <QSet>
#include <algorithm>
#include <cmath>

#include "local_db/app_database.h"
#include "models/stock_movement.h"
#include "repositories/audit_recorder.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/purchasing_access.h"
#include "repositories/purchasing_numbers.h"
#include "repositories/supplier_ledger_repository.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/money.h"

namespace qpos {

namespace {

// Written for the alias "o", because the same text goes both into the order query and into the
// subselect of acceptedSoFar; a change to it must stay valid in both.
const QString kReceivable = QStringLiteral("o.status IN ('approved', 'partially_received')");
const QString kNotApproved = QStringLiteral("Only approved purchase orders can be received.");
const QString kNothingReceived = QStringLiteral("Enter at least one received quantity.");
// Upper bound on drawing a new id for a supplier return, so a run of taken numbers cannot loop
// forever.
constexpr int kReturnNumberTries = 5;

// Accepted so far per purchase-order line over the receipts of the orders
// that `orderCondition` (on alias "o") selects.
QHash<QString, double> acceptedSoFar(AppDatabase& db, const QString& orderCondition, const QVariantList& args) {
    // Accepted means received less damaged and rejected, floored at 0 per receipt line: 10
    // received with 2 damaged and 1 rejected counts 7. Lines of a cancelled receipt count 0, which
    // gives their quantity back to the order. The condition is pasted into the SQL as it stands,
    // so values belong in args behind a "?".
    const auto rows =
        db.rawQuery(QStringLiteral("SELECT ri.purchase_order_item_id AS item_id, "
                                   "TOTAL(CASE WHEN r.status = 'cancelled' THEN 0 "
                                   "ELSE MAX(ri.received_qty - ri.damaged_qty - ri.rejected_qty, 0) END) AS accepted "
                                   "FROM stock_receipt_items ri JOIN stock_receipts r ON r.id = ri.stock_receipt_id "
                                   "WHERE r.purchase_order_id IN (SELECT o.id FROM purchase_orders o WHERE ") +
                        orderCondition + QStringLiteral(") GROUP BY ri.purchase_order_item_id"),
                    args);
    // A line without any receipt has no entry here; callers read the hash with value(), which
    // answers 0 for it.
    QHash<QString, double> out;
    for (const QVariantMap& row : rows)
        out.insert(readText(row.value(QStringLiteral("item_id")), QStringLiteral("")),
                   readDouble(row.value(QStringLiteral("accepted")), 0));
    return out;
}

// The finite test is needed beside the comparison: infinity passes v >= 0, while NaN fails both.
bool isValidAmount(double v) { return std::isfinite(v) && v >= 0; }

}  // namespace

ReceivingRepository::ReceivingRepository(Dependencies deps) : deps_(std::move(deps)) {}

QString ReceivingRepository::newId() const { return purchasing_access::newId(deps_.uuid); }

QString ReceivingRepository::nowText() const { return purchasing_access::clockOf(deps_.clock).now().toIso(); }

// Gives the year inside receipt and return numbers. It comes from the same clock as nowText, so a
// number and the timestamps beside it follow one source of time.
int ReceivingRepository::currentYear() const {
    return purchasing_access::clockOf(deps_.clock).nowDateTime().date().year();
}

// The ledger schema is needed as well, since receiving opens the supplier payable in the same
// transaction as the receipt. The public methods that touch the database directly call this before
// their first query.
void ReceivingRepository::ensureSchema() {
    deps_.db.ensureReceivingSchema();
    deps_.db.ensureSupplierLedgerSchema();
}

// Averages the old and the new cost by quantity: 12 in stock at 14 and 24 arriving at 20 give (168
// + 480) / 36 = 18. Negative prior stock weighs 0, so goods arriving on a stock of -10 set the
// cost to their own unit cost instead of distorting the average.
double ReceivingRepository::weightedAverageCost(double priorStock, double priorCost, double quantity, double unitCost) {
    const double prior = std::max(0.0, priorStock);
    const double total = prior + quantity;
    // Avoids a division by zero when nothing is in stock and nothing arrives; written as a
    // negation so that a NaN total also ends here.
    if (!(total > 0)) return unitCost;
    return (prior * priorCost + quantity * unitCost) / total;
}

// Lists approved and partly received orders that still have something to accept, latest updated
// first. The accepted quantities of all these orders are read in one query instead of one per
// order.
QList<PurchaseOrder> ReceivingRepository::getReceivablePurchaseOrders() {
    ensureSchema();
    const QList<PurchaseOrder> orders = PurchaseOrderRepository::readOrders(
        deps_.db, kReceivable, {}, QStringLiteral("o.updated_at DESC, o.rowid DESC"));
    if (orders.isEmpty()) return {};
    const QHash<QString, double> accepted = acceptedSoFar(deps_.db, kReceivable, {});
    QList<PurchaseOrder> out;
    for (const PurchaseOrder& order : orders) {
        // One line with a remainder is enough to keep the order listed. Damaged and rejected
        // pieces do not reduce the remainder: of 10 ordered, 10 received with 2 damaged leaves 2
        // to receive.
        const bool open = std::any_of(order.items.begin(), order.items.end(), [&](const PurchaseOrderItem& item) {
            return item.quantity - accepted.value(item.id) > 0;
        });
        if (open) out.append(order);
    }
    return out;
}

// Keyed by purchase-order line id; a line with no receipt yet is absent from the hash. Returns to
// the supplier are not subtracted, so returned goods do not reopen the order line.
QHash<QString, double> ReceivingRepository::receivedQuantitiesByPo(const QString& purchaseOrderId) {
    ensureSchema();
    return acceptedSoFar(deps_.db, QStringLiteral("o.id = ?"), {purchaseOrderId});
}

// Reads receipts newest first, each with its lines, in two queries however many receipts match.
// The condition must use plain stock_receipts column names, because it is placed both in the
// receipt query and in the subselect that picks the lines.
QList<StockReceipt> ReceivingRepository::readReceipts(const QString& where, const QVariantList& args) {
    const QString filter = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM stock_receipts") + filter +
                                            QStringLiteral(" ORDER BY received_at DESC, rowid DESC"),
                                        args);
    if (rows.isEmpty()) return {};
    // The same args are bound a second time, as this query repeats the whole condition.
    const auto itemRows = deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM stock_receipt_items WHERE stock_receipt_id IN (SELECT id FROM stock_receipts") +
            filter + QStringLiteral(") ORDER BY product_name ASC, rowid ASC"),
        args);
    // The lines are grouped by receipt id first, keeping their order by product name; a receipt
    // without lines then simply gets an empty list.
    QHash<QString, QList<StockReceiptItem>> items;
    for (const QVariantMap& row : itemRows) {
        StockReceiptItem item = StockReceiptItem::fromMap(row);
        items[item.stockReceiptId].append(std::move(item));
    }
    QList<StockReceipt> out;
    out.reserve(rows.size());
    for (const QVariantMap& row : rows)
        out.append(
            StockReceipt::fromMap(row, items.value(readText(row.value(QStringLiteral("id")), QStringLiteral("")))));
    return out;
}

// A blank search returns all receipts. Otherwise the trimmed text may stand anywhere in the
// receipt number, the order number or the supplier name.
QList<StockReceipt> ReceivingRepository::getReceipts(const QString& search) {
    ensureSchema();
    const QString term = search.trimmed();
    if (term.isEmpty()) return readReceipts({}, {});
    const QString like = QStringLiteral("%") + term + QStringLiteral("%");
    return readReceipts(QStringLiteral("(receipt_number LIKE ? OR po_number LIKE ? OR supplier_name LIKE ?)"),
                        {like, like, like});
}

QList<StockReceiptItem> ReceivingRepository::getReceiptItems(const QString& receiptId) {
    ensureSchema();
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM stock_receipt_items WHERE stock_receipt_id = ? "
                                                       "ORDER BY product_name ASC, rowid ASC"),
                                        {receiptId});
    QList<StockReceiptItem> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.append(StockReceiptItem::fromMap(row));
    return out;
}

ReceivingSummary ReceivingRepository::summary() {
    ensureSchema();
    ReceivingSummary s;
    // An aggregate without GROUP BY answers one row even on an empty table, and TOTAL gives 0
    // there where SUM would give NULL; the empty map only covers a query that returned no rows.
    const auto first = [&](const QString& sql) {
        const auto rows = deps_.db.rawQuery(sql);
        return rows.isEmpty() ? QVariantMap() : rows.first();
    };
    const QVariantMap receipts = first(QStringLiteral(
        "SELECT COUNT(*) AS n, TOTAL(total_received_cost) AS value FROM stock_receipts WHERE status <> 'cancelled'"));
    s.receipts = readInt(receipts.value(QStringLiteral("n")), 0);
    // Rounded once, after the database has added the values, so floating-point residue of the sum
    // does not show.
    s.receivedValue = roundMoney(readDouble(receipts.value(QStringLiteral("value")), 0));
    s.partiallyReceivedOrders =
        readInt(first(QStringLiteral("SELECT COUNT(*) AS n FROM purchase_orders WHERE status = 'partially_received'"))
                    .value(QStringLiteral("n")),
                0);
    s.damagedRejectedQty =
        readDouble(first(QStringLiteral("SELECT TOTAL(damaged_qty + rejected_qty) AS n FROM stock_receipt_items"))
                       .value(QStringLiteral("n")),
                   0);
    s.returnedQty = readDouble(
        first(QStringLiteral("SELECT TOTAL(quantity) AS n FROM supplier_returns")).value(QStringLiteral("n")), 0);
    return s;
}

// Answers a number for the given branch, with "MAIN" standing in for a blank code.
// receivePurchaseOrder does not take its number from here: it draws one inside its own
// transaction, so a number obtained here is not tied to a later receipt.
QString ReceivingRepository::nextReceiptNumber(const QString& branchCode) {
    ensureSchema();
    const QString branch = branchCode.trimmed().isEmpty() ? QStringLiteral("MAIN") : branchCode.trimmed();
    return nextPurchasingNumber(deps_.db, PurchasingDocument::StockReceipt, branch,
                                QStringLiteral("SR-%1-").arg(currentYear()));
}

// Adds one receipt line to the product's stock, adjusts its cost price and writes the stock-in
// movement. Call it inside the transaction that stores the receipt: the new stock is computed from
// a value read just before, and a write in between would be lost.
void ReceivingRepository::applyInventoryIncrease(const StockReceiptItem& line, const QString& note) {
    // Stock is kept in stock units while the order line may be in a larger unit. With a conversion
    // of 12, an actual cost of 240 becomes a unit cost of 20.
    const double quantity = line.baseQty();
    // The cost is entered per unit of the order line; the product's cost is per stock unit.
    const double unitCost = line.actualCost / line.conversion();
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT stock_qty, cost_price FROM products WHERE id = ? LIMIT 1"), {line.productId});
    const double stock = rows.isEmpty() ? 0.0 : readDouble(rows.first().value(QStringLiteral("stock_qty")), 0);
    const double cost = rows.isEmpty() ? 0.0 : readDouble(rows.first().value(QStringLiteral("cost_price")), 0);
    // The accepted quantity is added to the stock as it stands: stock sold
    // ahead of a delivery (-10) and 4 received is -6, never clamped at 0.
    if (unitCost > 0) {
        // The stock uses the signed prior quantity, whereas weightedAverageCost treats a negative
        // one as 0; the two deliberately see different starting values.
        deps_.db.execute(QStringLiteral("UPDATE products SET stock_qty = ?, cost_price = ? WHERE id = ?"),
                         {stock + quantity, weightedAverageCost(stock, cost, quantity, unitCost), line.productId});
    } else {
        // Goods entered at no cost only raise the stock. Averaging them in at 0 would pull the
        // product's cost price down.
        deps_.db.execute(QStringLiteral("UPDATE products SET stock_qty = stock_qty + ? WHERE id = ?"),
                         {quantity, line.productId});
    }
    writeMovement(line.productId, line.productName, movement_types::kStockIn, quantity, note);
}

// The quantity is in stock units and positive for both directions; the type tells whether it came
// in or went out. It runs on the caller's transaction, so the movement belongs with the stock
// change it describes.
void ReceivingRepository::writeMovement(const QString& productId, const QString& productName, const QString& type,
                                        double quantity, const QString& note) {
    StockMovement movement;
    movement.id = newId();
    movement.productId = productId;
    movement.productName = productName;
    movement.type = type;
    movement.quantity = quantity;
    movement.note = note;
    movement.createdAt = nowText();
    deps_.inventory.addMovement(movement);
}

// Stores a delivery against an approved or partly received order. Each draft is checked against
// the stored order line, then the receipt, its lines, stock, expiry batches, order status, history
// and payable are written together. Throws a state error when a check fails.
StockReceipt ReceivingRepository::receivePurchaseOrder(const ReceivingInput& input) {
    using namespace purchase_order_status;
    purchasing_access::requireSignedIn(deps_.user, QStringLiteral("You must be signed in to receive stock."));
    ensureSchema();
    // An early refusal on the caller's copy, before a transaction is opened; the stored order is
    // tested again inside it and has the last word.
    if (!input.order.isReceivable()) throw AppError::state(kNotApproved);
    // At least one line must have arrived. Lines that are only missing may accompany it, but
    // cannot form a receipt alone.
    const bool anyReceived = std::any_of(input.items.begin(), input.items.end(),
                                         [](const ReceivingItemDraft& d) { return d.receivedQty > 0; });
    if (!anyReceived) throw AppError::state(kNothingReceived);
    // These amounts are converted to whole centavos for the total, which has no meaning for NaN or
    // infinity.
    for (double amount : {input.freight, input.additionalCharges, input.discount})
        if (!std::isfinite(amount))
            throw AppError::state(QStringLiteral("Freight, charges and discount must be numbers."));

    // Taken once, so the receipt, the order and its history row carry the same time.
    const QString now = nowText();
    const QString userName = purchasing_access::actingName(deps_.user, input.userName);
    // Filled inside the transaction and used after it: the products whose stock rose, and whether
    // a payable was opened. The set keeps a product delivered on several lines from being passed
    // to the alert check twice.
    QSet<QString> productIds;
    bool payableOpened = false;

    StockReceipt receipt = deps_.db.transaction([&] {
        // The stored order and what its lines accepted so far decide; the
        // caller's copy may be stale.
        const QList<PurchaseOrder> stored = PurchaseOrderRepository::readOrders(
            deps_.db, QStringLiteral("o.id = ?"), {input.order.id}, QStringLiteral("o.id"));
        if (stored.isEmpty()) throw AppError::state(QStringLiteral("Purchase order was not found."));
        const PurchaseOrder& order = stored.first();
        if (!order.isReceivable()) throw AppError::state(kNotApproved);
        // A working copy that grows with each accepted draft below, so it serves both the
        // remainder check and the final decision whether the order is complete.
        QHash<QString, double> accepted = acceptedSoFar(deps_.db, QStringLiteral("o.id = ?"), {order.id});

        StockReceipt r;
        r.id = newId();
        r.receiptNumber = nextPurchasingNumber(deps_.db, PurchasingDocument::StockReceipt, order.branchCode,
                                               QStringLiteral("SR-%1-").arg(currentYear()));
        r.purchaseOrderId = order.id;
        r.poNumber = order.poNumber;
        r.branchId = order.branchId;
        r.branchCode = order.branchCode;
        r.supplierName = order.supplierName;
        r.freight = input.freight;
        r.additionalCharges = input.additionalCharges;
        r.discountTotal = input.discount;
        r.receivedBy = userName;
        r.receivedAt = now;
        r.notes = input.notes.trimmed();

        // Runs parallel to r.items. Skipped drafts shift the positions in input.items, and the
        // expiry dates exist only in the draft, so both lists must be appended together. The
        // pointers stay valid because input outlives the transaction.
        QList<const ReceivingItemDraft*> drafts;
        for (const ReceivingItemDraft& d : input.items) {
            // A line left untouched on the form is passed over without an error. A NaN quantity is
            // not passed over, since its comparison is false, and is refused by the check that
            // follows.
            if (d.receivedQty <= 0 && d.damagedQty <= 0 && d.missingQty <= 0 && d.rejectedQty <= 0) continue;
            for (double v : {d.receivedQty, d.damagedQty, d.missingQty, d.rejectedQty, d.actualCost})
                if (!isValidAmount(v))
                    throw AppError::state(QStringLiteral("Receiving quantities cannot be negative."));
            // Damaged and rejected pieces are part of the received count, so 5 received allows at
            // most 5 of them together. Missing pieces never arrived and are left out of this
            // comparison.
            if (d.receivedQty < d.damagedQty + d.rejectedQty)
                throw AppError::state(QStringLiteral("Damaged/rejected quantity cannot exceed received quantity."));
            if ((d.damagedQty > 0 || d.missingQty > 0 || d.rejectedQty > 0) && d.reason.trimmed().isEmpty())
                throw AppError::state(QStringLiteral("Reason is required for damaged, missing, or rejected items."));
            // The line is looked up in the stored order by id. Product, unit, conversion and
            // ordered quantity are then taken from it; the draft supplies only the counts, the
            // actual cost and the reason.
            const auto line = std::find_if(order.items.begin(), order.items.end(),
                                           [&](const PurchaseOrderItem& i) { return i.id == d.item.id; });
            if (line == order.items.end()) throw AppError::state(QStringLiteral("Purchase order line was not found."));

            StockReceiptItem item;
            item.id = newId();
            item.stockReceiptId = r.id;
            item.purchaseOrderItemId = line->id;
            item.productId = line->productId;
            item.productName = line->productName;
            item.orderedQty = line->quantity;
            item.receivedQty = d.receivedQty;
            item.damagedQty = d.damagedQty;
            item.missingQty = d.missingQty;
            item.rejectedQty = d.rejectedQty;
            item.unit = line->unit;
            item.conversionQty = line->conversionQty;
            item.actualCost = d.actualCost;
            item.reason = d.reason.trimmed();
            // Two counts of one line in the same receipt share its remainder.
            const double remaining = std::max(0.0, line->quantity - accepted.value(line->id));
            // With 10 ordered and 6 accepted earlier, a draft of 3 passes and leaves 1, so a
            // second draft of 2 for the same line fails. The tolerance lets through a tiny excess
            // from floating-point arithmetic.
            if (item.acceptedQty() > remaining + kTolerance)
                throw AppError::state(line->productName + QStringLiteral(" exceeds remaining PO quantity."));
            accepted[line->id] += item.acceptedQty();
            // Only accepted pieces are valued, at the cost per order unit; damaged and rejected
            // ones add nothing.
            item.subtotal = roundMoney(item.acceptedQty() * item.actualCost);
            r.items.append(item);
            drafts.append(&d);
        }
        if (r.items.isEmpty()) throw AppError::state(kNothingReceived);

        // Summed in whole centavos so the parts add up exactly: freight 50, charges 10, discount
        // 20 and lines of 100.25 and 200.50 give 340.75. A discount larger than the rest ends at
        // 0, not at a negative cost.
        qint64 total = toCentavos(r.freight) + toCentavos(r.additionalCharges) - toCentavos(r.discountTotal);
        for (const StockReceiptItem& item : r.items) total += toCentavos(item.subtotal);
        r.totalReceivedCost = fromCentavos(std::max<qint64>(0, total));
        // Looks at all lines of the order, including those absent from this receipt, with this
        // receipt's quantities already added.
        const bool complete = std::all_of(order.items.begin(), order.items.end(), [&](const PurchaseOrderItem& i) {
            return accepted.value(i.id) >= i.quantity;
        });
        const QString orderStatus = complete ? kReceived : kPartiallyReceived;
        // The status tells whether this receipt completed the order, not whether its own lines
        // were full. Earlier receipts keep their partial status when a later one completes it.
        r.status = complete ? stock_receipt_status::kReceived : stock_receipt_status::kPartial;

        deps_.db.insert(QStringLiteral("stock_receipts"), r.toMap(), AppDatabase::Conflict::Abort);
        const QString note = QStringLiteral("Stock receipt ") + r.receiptNumber + QStringLiteral(" from ") + r.poNumber;
        for (qsizetype i = 0; i < r.items.size(); ++i) {
            const StockReceiptItem& item = r.items.at(i);
            const ReceivingItemDraft& d = *drafts.at(i);
            deps_.db.insert(QStringLiteral("stock_receipt_items"), item.toMap(), AppDatabase::Conflict::Abort);
            // A line with nothing accepted, such as one wholly damaged, is kept on the receipt but
            // moves no stock and gets no expiry batch.
            if (!(item.baseQty() > 0)) continue;
            applyInventoryIncrease(item, note);
            productIds.insert(item.productId);
            // A batch is made only when an expiry date was entered; manufacturing and best-before
            // dates alone do not create one.
            if (d.expiryDate.trimmed().isEmpty()) continue;
            NewExpiryBatch batch;
            batch.productId = item.productId;
            batch.productName = item.productName;
            batch.quantity = item.baseQty();
            batch.expiryDate = d.expiryDate.trimmed();
            batch.manufacturingDate = d.manufacturingDate;
            batch.bestBeforeDate = d.bestBeforeDate;
            batch.stockReceiptId = r.id;
            batch.stockReceiptNumber = r.receiptNumber;
            batch.supplierName = r.supplierName;
            batch.createdBy = userName;
            deps_.expiry.addProductBatch(batch);
        }
        // Each receipt overwrites the receiver and time on the order, so they show the latest
        // delivery; the history rows added next keep the earlier ones.
        deps_.db.update(QStringLiteral("purchase_orders"),
                        {{QStringLiteral("status"), orderStatus},
                         {QStringLiteral("received_by"), userName},
                         {QStringLiteral("received_at"), now},
                         {QStringLiteral("updated_at"), now}},
                        QStringLiteral("id = ?"), {order.id});
        deps_.db.insert(QStringLiteral("purchase_order_history"),
                        {{QStringLiteral("id"), newId()},
                         {QStringLiteral("purchase_order_id"), order.id},
                         {QStringLiteral("po_number"), order.poNumber},
                         {QStringLiteral("action"), orderStatus},
                         {QStringLiteral("user_name"), userName},
                         {QStringLiteral("status"), orderStatus},
                         {QStringLiteral("created_at"), now}},
                        AppDatabase::Conflict::Abort);
        // Opened within the transaction so that a receipt cannot be stored without the ledger
        // having handled it. Whether an entry came back is remembered for the audit record written
        // afterwards.
        payableOpened = deps_.ledger.createPayableFromReceipt(r, userName).has_value();
        return r;
    });

    if (payableOpened) {
        AuditRecordOptions options = purchasing_access::actingUser(deps_.user, input.userName);
        options.referenceNumber = receipt.receiptNumber;
        options.afterValue = QVariantMap{{QStringLiteral("receipt_number"), receipt.receiptNumber},
                                         {QStringLiteral("supplier_name"), receipt.supplierName},
                                         {QStringLiteral("amount"), receipt.totalReceivedCost}};
        deps_.audit.record(QStringLiteral("SUPPLIER_PAYABLE_CREATED"), QStringLiteral("supplier_ledger"), options);
    }
    AuditRecordOptions options = purchasing_access::actingUser(deps_.user, input.userName);
    options.referenceNumber = receipt.receiptNumber;
    options.afterValue = receipt.toMap();
    options.reason = QStringLiteral("Purchase order received.");
    deps_.audit.record(QStringLiteral("STOCK_RECEIPT_CREATED"), QStringLiteral("receiving"), options);
    if (deps_.stockAlertCheck && !productIds.isEmpty())
        deps_.stockAlertCheck(QStringList(productIds.begin(), productIds.end()), QStringLiteral("stock_receipt"));
    return receipt;
}

// Sends accepted goods of one receipt line back. The quantity is in the unit of the order line;
// the stored receipt and line, found by the ids of the caller's copies, decide how much can go
// back. The receipt itself is not changed.
SupplierReturn ReceivingRepository::returnToSupplier(const StockReceipt& receipt, const StockReceiptItem& item,
                                                     double quantity, const QString& reason, const QString& userName) {
    purchasing_access::requireSignedIn(deps_.user, QStringLiteral("You must be signed in to return stock."));
    ensureSchema();
    if (!std::isfinite(quantity) || !(quantity > 0))
        throw AppError::state(QStringLiteral("Return quantity is required."));
    const QString why = reason.trimmed();
    if (why.isEmpty()) throw AppError::state(QStringLiteral("Return reason is required."));
    const QString now = nowText();
    const QString actor = purchasing_access::actingName(deps_.user, userName);

    SupplierReturn ret = deps_.db.transaction([&] {
        const auto receiptRows =
            deps_.db.rawQuery(QStringLiteral("SELECT * FROM stock_receipts WHERE id = ? LIMIT 1"), {receipt.id});
        // Both ids must match, so a line paired with a receipt it does not belong to is treated as
        // not found.
        const auto lineRows = deps_.db.rawQuery(
            QStringLiteral("SELECT * FROM stock_receipt_items WHERE id = ? AND stock_receipt_id = ? LIMIT 1"),
            {item.id, receipt.id});
        if (receiptRows.isEmpty() || lineRows.isEmpty())
            throw AppError::state(QStringLiteral("Stock receipt line was not found."));
        const StockReceipt storedReceipt = StockReceipt::fromMap(receiptRows.first());
        const StockReceiptItem line = StockReceiptItem::fromMap(lineRows.first());
        const auto earlier = deps_.db.rawQuery(
            QStringLiteral("SELECT TOTAL(quantity) AS n FROM supplier_returns WHERE stock_receipt_item_id = ?"),
            {line.id});
        // All earlier returns of the line count: with 8 accepted and 5 returned, at most 3 more
        // can go back. Reading this inside the transaction keeps the limit in step with the row
        // inserted below.
        const double returned = earlier.isEmpty() ? 0.0 : readDouble(earlier.first().value(QStringLiteral("n")), 0);
        if (quantity > line.acceptedQty() - returned + kTolerance)
            throw AppError::state(QStringLiteral("Return quantity exceeds the accepted quantity not yet returned."));

        SupplierReturn r;
        // The number carries six characters of the id; an id whose number
        // is taken already is drawn again.
        for (int attempt = 0; attempt < kReturnNumberTries; ++attempt) {
            r.id = newId();
            // In a year 2030, an id beginning "A1B2C3" gives "RTS-2030-a1b2c3".
            r.returnNumber = QStringLiteral("RTS-%1-").arg(currentYear()) + r.id.left(6).toLower();
            if (deps_.db
                    .rawQuery(QStringLiteral("SELECT 1 FROM supplier_returns WHERE return_number = ? LIMIT 1"),
                              {r.returnNumber})
                    .isEmpty())
                break;
        }
        r.stockReceiptId = storedReceipt.id;
        r.stockReceiptItemId = line.id;
        r.purchaseOrderId = storedReceipt.purchaseOrderId;
        r.poNumber = storedReceipt.poNumber;
        r.productId = line.productId;
        r.productName = line.productName;
        r.quantity = quantity;
        r.unit = line.unit;
        r.conversionQty = line.conversionQty;
        r.reason = why;
        r.returnedBy = actor;
        r.returnedAt = now;
        deps_.db.insert(QStringLiteral("supplier_returns"), r.toMap(), AppDatabase::Conflict::Abort);

        // Converted to stock units, as on receipt: returning 2 with a conversion of 12 takes out
        // 24. The product's cost price is left as it is.
        const double base = quantity * line.conversion();
        deps_.db.execute(QStringLiteral("UPDATE products SET stock_qty = MAX(0, stock_qty - ?) WHERE id = ?"),
                         {base, line.productId});
        writeMovement(line.productId, line.productName, movement_types::kStockOut, base,
                      QStringLiteral("Return to supplier from ") + storedReceipt.receiptNumber);
        return r;
    });

    AuditRecordOptions options = purchasing_access::actingUser(deps_.user, userName);
    options.referenceNumber = receipt.receiptNumber;
    options.afterValue = QVariantMap{{QStringLiteral("product_name"), ret.productName},
                                     {QStringLiteral("quantity"), ret.quantity},
                                     {QStringLiteral("unit"), ret.unit},
                                     {QStringLiteral("reason"), ret.reason}};
    options.reason = ret.reason;
    deps_.audit.record(QStringLiteral("SUPPLIER_RETURN_CREATED"), QStringLiteral("receiving"), options);
    // Runs after the transaction, and only when a callback was supplied; a return can bring the
    // product down to a level worth an alert.
    if (deps_.stockAlertCheck) deps_.stockAlertCheck({ret.productId}, QStringLiteral("supplier_return"));
    return ret;
}

// Builds the receipt as plain text, one field per row and ending in a newline. Quantities and
// costs are shown per unit of the order line, not per stock unit.
QString ReceivingRepository::buildPrintableStockReceipt(const StockReceipt& receipt) {
    // A receipt passed without its lines has them read from the database; lines already present
    // are printed as given.
    const QList<StockReceiptItem> items = receipt.items.isEmpty() ? getReceiptItems(receipt.id) : receipt.items;
    const auto qty = [](double v) { return AppFormatters::quantity(v); };
    const auto money = [](double v) { return AppFormatters::currency(v); };
    QStringList lines{QStringLiteral("STOCK RECEIPT"),
                      receipt.receiptNumber,
                      QStringLiteral("PO: ") + receipt.poNumber,
                      QStringLiteral("Supplier: ") + receipt.supplierName,
                      QStringLiteral("Branch: ") + receipt.branchCode,
                      QStringLiteral("Status: ") + StockReceiptStatus::label(receipt.status),
                      QStringLiteral("Received by: ") + receipt.receivedBy,
                      QStringLiteral("Received at: ") + receipt.receivedAt,
                      QString(),
                      QStringLiteral("ITEMS")};
    for (const StockReceiptItem& item : items) {
        lines << item.productName + QStringLiteral(" (") + item.unit + QStringLiteral(")");
        lines << QStringLiteral("  Received ") + qty(item.receivedQty) + QStringLiteral(" | Accepted ") +
                     qty(item.acceptedQty()) + QStringLiteral(" | Cost ") + money(item.actualCost);
        // The row of damaged (D), missing (M) and rejected (R) counts with the reason appears only
        // for lines that have an issue.
        if (item.hasIssue())
            lines << QStringLiteral("  Issue D:") + qty(item.damagedQty) + QStringLiteral(" M:") +
                         qty(item.missingQty) + QStringLiteral(" R:") + qty(item.rejectedQty) + QStringLiteral(" - ") +
                         item.reason;
    }
    lines << QString() << QStringLiteral("Freight: ") + money(receipt.freight)
          << QStringLiteral("Charges: ") + money(receipt.additionalCharges)
          << QStringLiteral("Discount: ") + money(receipt.discountTotal)
          << QStringLiteral("Total Cost: ") + money(receipt.totalReceivedCost);
    if (!receipt.notes.isEmpty()) lines << QStringLiteral("Notes: ") + receipt.notes;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace qpos
