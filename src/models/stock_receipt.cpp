/*
 * Carries stock receipts, their lines and supplier returns between structs and database rows, and
 * derives the accepted quantity and the status wording. Reading names each column and gives some
 * of them a default; writing uses the same names. Lines travel apart from their receipt: the
 * caller passes them in on load and has to store them itself, because the receipt's map leaves
 * them out. Costs and subtotals are carried as given and not recomputed here.
 */
#include "models/stock_receipt.h"

#include <algorithm>

#include "models/detail/purchasing_values.h"
#include "utils/lenient.h"
#include "utils/sql_values.h"

namespace qpos {

using detail::purchasing::number;
using detail::purchasing::text;

// The order matters: label() uses a status's position here as the index into its own list of
// labels.
const QStringList& StockReceiptStatus::values() {
    using namespace stock_receipt_status;
    static const QStringList all{kReceived, kPartial, kReturned, kCancelled};
    return all;
}

QString StockReceiptStatus::label(const QString& status) {
    // Parallel to values(): entry i is the wording for status i. A status added there needs a
    // label at the same position here, or labels.at(i) would run past the end or return the wrong
    // text.
    static const QStringList labels{QStringLiteral("Received"), QStringLiteral("Partially Received"),
                                    QStringLiteral("Returned"), QStringLiteral("Cancelled")};
    if (status.trimmed().isEmpty()) return labels.first();
    // The match is exact. Only the blank test above trims, so "Partial" or " partial " is not
    // found and comes back unchanged.
    const qsizetype i = values().indexOf(status);
    return i < 0 ? status : labels.at(i);
}

// With 10 received, 2 damaged and 1 rejected, 7 are accepted; with 2 received and 3 damaged the
// floor gives 0, not -1. baseQty() builds on this, so at a conversion of 12 those 7 become 84
// stock units.
double StockReceiptItem::acceptedQty() const { return std::max(0.0, receivedQty - damagedQty - rejectedQty); }

StockReceiptItem StockReceiptItem::fromMap(const QVariantMap& row) {
    StockReceiptItem i;
    i.id = text(row, "id");
    i.stockReceiptId = text(row, "stock_receipt_id");
    i.purchaseOrderItemId = text(row, "purchase_order_item_id");
    i.productId = text(row, "product_id");
    i.productName = text(row, "product_name");
    i.orderedQty = number(row, "ordered_qty");
    i.receivedQty = number(row, "received_qty");
    i.damagedQty = number(row, "damaged_qty");
    i.missingQty = number(row, "missing_qty");
    i.rejectedQty = number(row, "rejected_qty");
    // This default and the one for the conversion repeat the struct's initial values; keep both
    // places in step, so that a loaded line and a new one start alike.
    i.unit = text(row, "unit", QStringLiteral("Piece"));
    // Calculations should go through conversion(), which reads 0 or less as 1, and not through
    // this raw field.
    i.conversionQty = number(row, "conversion_qty", 1);
    i.actualCost = number(row, "actual_cost");
    i.subtotal = number(row, "subtotal");
    i.reason = text(row, "reason");
    return i;
}

// The accepted and base quantities are not stored; they are derived again from the counts after
// each load. The subtotal is stored as held, so whoever changes a quantity or the cost must update
// it first.
QVariantMap StockReceiptItem::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("stock_receipt_id"), stockReceiptId},
                           {QStringLiteral("purchase_order_item_id"), purchaseOrderItemId},
                           {QStringLiteral("product_id"), productId},
                           {QStringLiteral("product_name"), productName},
                           {QStringLiteral("ordered_qty"), orderedQty},
                           {QStringLiteral("received_qty"), receivedQty},
                           {QStringLiteral("damaged_qty"), damagedQty},
                           {QStringLiteral("missing_qty"), missingQty},
                           {QStringLiteral("rejected_qty"), rejectedQty},
                           {QStringLiteral("unit"), unit},
                           {QStringLiteral("conversion_qty"), conversionQty},
                           {QStringLiteral("actual_cost"), actualCost},
                           {QStringLiteral("subtotal"), subtotal},
                           {QStringLiteral("reason"), reason}});
}

// The lines are attached as given, without checking that their stockReceiptId matches this row's
// id. Called without them, it yields a receipt with an empty list, which looks the same as a
// receipt that has no lines.
StockReceipt StockReceipt::fromMap(const QVariantMap& row, const QList<StockReceiptItem>& items) {
    StockReceipt r;
    r.id = text(row, "id");
    r.receiptNumber = text(row, "receipt_number");
    r.purchaseOrderId = text(row, "purchase_order_id");
    r.poNumber = text(row, "po_number");
    r.branchId = text(row, "branch_id");
    r.branchCode = text(row, "branch_code", QStringLiteral("MAIN"));
    r.supplierName = text(row, "supplier_name");
    // Any stored status is kept, even one outside StockReceiptStatus::values(); label() then shows
    // it as it is.
    r.status = text(row, "status", stock_receipt_status::kReceived);
    r.freight = number(row, "freight");
    r.additionalCharges = number(row, "additional_charges");
    r.discountTotal = number(row, "discount_total");
    r.totalReceivedCost = number(row, "total_received_cost");
    r.receivedBy = text(row, "received_by");
    r.receivedAt = text(row, "received_at");
    r.notes = text(row, "notes");
    // The attachments share one JSON text column; attachmentsToJson() in toMap() is the
    // counterpart and has to stay compatible with this reader.
    r.attachments = attachmentsFromJson(row.value(QStringLiteral("attachments_json")));
    r.items = items;
    return r;
}

// Saving this map alone does not save changes to the lines: each needs its own
// StockReceiptItem::toMap(). The total received cost is likewise written as held, not summed from
// them.
QVariantMap StockReceipt::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("receipt_number"), receiptNumber},
                           {QStringLiteral("purchase_order_id"), purchaseOrderId},
                           {QStringLiteral("po_number"), poNumber},
                           {QStringLiteral("branch_id"), branchId},
                           {QStringLiteral("branch_code"), branchCode},
                           {QStringLiteral("supplier_name"), supplierName},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("freight"), freight},
                           {QStringLiteral("additional_charges"), additionalCharges},
                           {QStringLiteral("discount_total"), discountTotal},
                           {QStringLiteral("total_received_cost"), totalReceivedCost},
                           {QStringLiteral("received_by"), receivedBy},
                           {QStringLiteral("received_at"), receivedAt},
                           {QStringLiteral("notes"), notes},
                           {QStringLiteral("attachments_json"), attachmentsToJson(attachments)}});
}

// The ids tie the return to its receipt, receipt line and purchase order, while the order number
// and product name are read from this row's own columns, so a later rename elsewhere does not show
// up here.
SupplierReturn SupplierReturn::fromMap(const QVariantMap& row) {
    SupplierReturn r;
    r.id = text(row, "id");
    r.returnNumber = text(row, "return_number");
    r.stockReceiptId = text(row, "stock_receipt_id");
    r.stockReceiptItemId = text(row, "stock_receipt_item_id");
    r.purchaseOrderId = text(row, "purchase_order_id");
    r.poNumber = text(row, "po_number");
    r.productId = text(row, "product_id");
    r.productName = text(row, "product_name");
    r.quantity = number(row, "quantity");
    r.unit = text(row, "unit", QStringLiteral("Piece"));
    // Defaults to 1, so a row without a conversion counts one unit as one stock unit.
    r.conversionQty = number(row, "conversion_qty", 1);
    r.reason = text(row, "reason");
    r.returnedBy = text(row, "returned_by");
    r.returnedAt = text(row, "returned_at");
    // The same text as stock_receipt_status::kReturned, but written out separately here and in the
    // struct, so changing that constant does not change this default.
    r.status = text(row, "status", QStringLiteral("returned"));
    r.note = text(row, "note");
    return r;
}

// Writes every member back under the name fromMap() reads, so a new column has to be added in both
// functions as well as in the struct.
QVariantMap SupplierReturn::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("return_number"), returnNumber},
                           {QStringLiteral("stock_receipt_id"), stockReceiptId},
                           {QStringLiteral("stock_receipt_item_id"), stockReceiptItemId},
                           {QStringLiteral("purchase_order_id"), purchaseOrderId},
                           {QStringLiteral("po_number"), poNumber},
                           {QStringLiteral("product_id"), productId},
                           {QStringLiteral("product_name"), productName},
                           {QStringLiteral("quantity"), quantity},
                           {QStringLiteral("unit"), unit},
                           {QStringLiteral("conversion_qty"), conversionQty},
                           {QStringLiteral("reason"), reason},
                           {QStringLiteral("returned_by"), returnedBy},
                           {QStringLiteral("returned_at"), returnedAt},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("note"), note}});
}

}  // namespace qpos
