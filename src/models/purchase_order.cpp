/*
 * Converts purchase orders and their lines between database rows and records, and supplies the
 * status texts with their display labels. A line maps to its row on its own; an order row carries
 * no lines, so the caller reads those first and hands them to the order. Attachments travel inside
 * the order row as one JSON text. Amounts are carried as stored, with no totals recalculated here,
 * and a changed order is made as a copy that leaves the original untouched.
 */
#include "models/purchase_order.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "models/detail/purchasing_values.h"
#include "utils/lenient.h"
#include "utils/sql_values.h"

namespace qpos {

using detail::purchasing::number;
using detail::purchasing::text;

QStringList attachmentsFromJson(const QVariant& value) {
    // A missing value is read as an empty JSON list, so it takes the same path as a stored one.
    const QString json = readText(value, QStringLiteral("[]"));
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    QStringList out;
    // Text that does not parse gives a null document, which is not an array either, so this one
    // test covers both malformed JSON and JSON of another shape, such as an object.
    if (!doc.isArray()) return out;
    for (const QJsonValue& v : doc.array()) out << readText(v.toVariant(), QStringLiteral(""));
    return out;
}

// Writes the list as a single line of JSON. An empty list becomes "[]", which attachmentsFromJson
// reads back as an empty list.
QString attachmentsToJson(const QStringList& attachments) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(attachments)).toJson(QJsonDocument::Compact));
}

const QStringList& PurchaseOrderStatus::values() {
    using namespace purchase_order_status;
    // The position in this list is what label() uses to find its text, so a status added, removed
    // or moved here needs the same change in the labels there.
    static const QStringList all{kDraft,    kPendingApproval, kApproved, kPartiallyReceived,
                                 kReceived, kCancelled,       kClosed};
    return all;
}

QString PurchaseOrderStatus::label(const QString& status) {
    static const QStringList labels{QStringLiteral("Draft"),    QStringLiteral("Pending Approval"),
                                    QStringLiteral("Approved"), QStringLiteral("Partially Received"),
                                    QStringLiteral("Received"), QStringLiteral("Cancelled"),
                                    QStringLiteral("Closed")};
    // The match is exact and case-sensitive: "approved" is at index 2 and gives "Approved", while
    // "APPROVED" is not found and comes back unchanged.
    const qsizetype i = values().indexOf(status);
    return i < 0 ? status : labels.at(i);
}

PurchaseOrderItem PurchaseOrderItem::fromMap(const QVariantMap& row) {
    PurchaseOrderItem i;
    i.id = text(row, "id");
    i.purchaseOrderId = text(row, "purchase_order_id");
    i.productId = text(row, "product_id");
    i.productName = text(row, "product_name");
    i.sku = text(row, "sku");
    i.barcode = text(row, "barcode");
    i.quantity = number(row, "quantity");
    i.unit = text(row, "unit", QStringLiteral("Piece"));
    // The fallback of 1 applies to the field itself; a stored 0 or negative number is dealt with
    // later by conversion(), which then counts as 1.
    i.conversionQty = number(row, "conversion_qty", 1);
    i.cost = number(row, "cost");
    i.discount = number(row, "discount");
    i.tax = number(row, "tax");
    // Taken from the row as it stands, not derived from quantity, cost, discount and tax, so code
    // that changes one of those has to set the subtotal too.
    i.subtotal = number(row, "subtotal");
    i.notes = text(row, "notes");
    return i;
}

// The keys must stay the same as those fromMap reads, or a saved line would lose the field on its
// next load.
QVariantMap PurchaseOrderItem::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("purchase_order_id"), purchaseOrderId},
                           {QStringLiteral("product_id"), productId},
                           {QStringLiteral("product_name"), productName},
                           {QStringLiteral("sku"), sku},
                           {QStringLiteral("barcode"), barcode},
                           {QStringLiteral("quantity"), quantity},
                           {QStringLiteral("unit"), unit},
                           {QStringLiteral("conversion_qty"), conversionQty},
                           {QStringLiteral("cost"), cost},
                           {QStringLiteral("discount"), discount},
                           {QStringLiteral("tax"), tax},
                           {QStringLiteral("subtotal"), subtotal},
                           {QStringLiteral("notes"), notes}});
}

PurchaseOrder PurchaseOrder::fromMap(const QVariantMap& row, const QList<PurchaseOrderItem>& items) {
    PurchaseOrder o;
    o.id = text(row, "id");
    o.poNumber = text(row, "po_number");
    o.branchId = text(row, "branch_id");
    o.branchCode = text(row, "branch_code", QStringLiteral("MAIN"));
    o.supplierName = text(row, "supplier_name");
    o.contactPerson = text(row, "contact_person");
    o.phone = text(row, "phone");
    o.address = text(row, "address");
    o.terms = text(row, "terms");
    // A row without a status counts as a draft, which canEdit() accepts. The text is not checked
    // against PurchaseOrderStatus::values().
    o.status = text(row, "status", purchase_order_status::kDraft);
    o.subtotal = number(row, "subtotal");
    o.discountTotal = number(row, "discount_total");
    o.taxTotal = number(row, "tax_total");
    o.grandTotal = number(row, "grand_total");
    o.createdBy = text(row, "created_by");
    o.approvedBy = text(row, "approved_by");
    o.receivedBy = text(row, "received_by");
    o.createdAt = text(row, "created_at");
    o.updatedAt = text(row, "updated_at");
    o.approvedAt = text(row, "approved_at");
    o.receivedAt = text(row, "received_at");
    o.notes = text(row, "notes");
    o.attachments = attachmentsFromJson(row.value(QStringLiteral("attachments_json")));
    // The lines are attached as given; nothing here compares their purchaseOrderId with this
    // order's id.
    o.items = items;
    return o;
}

// The lines are left out, so they have to be stored separately through PurchaseOrderItem::toMap.
QVariantMap PurchaseOrder::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("po_number"), poNumber},
                           {QStringLiteral("branch_id"), branchId},
                           {QStringLiteral("branch_code"), branchCode},
                           {QStringLiteral("supplier_name"), supplierName},
                           {QStringLiteral("contact_person"), contactPerson},
                           {QStringLiteral("phone"), phone},
                           {QStringLiteral("address"), address},
                           {QStringLiteral("terms"), terms},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("subtotal"), subtotal},
                           {QStringLiteral("discount_total"), discountTotal},
                           {QStringLiteral("tax_total"), taxTotal},
                           {QStringLiteral("grand_total"), grandTotal},
                           {QStringLiteral("created_by"), createdBy},
                           {QStringLiteral("approved_by"), approvedBy},
                           {QStringLiteral("received_by"), receivedBy},
                           {QStringLiteral("created_at"), createdAt},
                           {QStringLiteral("updated_at"), updatedAt},
                           {QStringLiteral("approved_at"), approvedAt},
                           {QStringLiteral("received_at"), receivedAt},
                           {QStringLiteral("notes"), notes},
                           {QStringLiteral("attachments_json"), attachmentsToJson(attachments)}});
}

// An absent argument keeps the current value, while a present but empty text overwrites it, which
// is how an approver can be cleared. The status is set without consulting canApprove(),
// canCancel() or canClose(), so callers check those first. The update time does not move by
// itself: copyWith(kCancelled) alone keeps the old updatedAt.
PurchaseOrder PurchaseOrder::copyWith(const std::optional<QString>& newStatus,
                                      const std::optional<QString>& newApprovedBy,
                                      const std::optional<QString>& newApprovedAt,
                                      const std::optional<QString>& newUpdatedAt) const {
    PurchaseOrder copy = *this;
    if (newStatus) copy.status = *newStatus;
    if (newApprovedBy) copy.approvedBy = *newApprovedBy;
    if (newApprovedAt) copy.approvedAt = *newApprovedAt;
    if (newUpdatedAt) copy.updatedAt = *newUpdatedAt;
    return copy;
}

}  // namespace qpos
