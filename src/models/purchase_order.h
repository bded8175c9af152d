#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "models/product.h"

namespace qpos {

// The status texts of a purchase order, in their fixed order.
namespace purchase_order_status {
inline const QString kDraft = QStringLiteral("draft");
inline const QString kPendingApproval = QStringLiteral("pending_approval");
inline const QString kApproved = QStringLiteral("approved");
inline const QString kPartiallyReceived = QStringLiteral("partially_received");
inline const QString kReceived = QStringLiteral("received");
inline const QString kCancelled = QStringLiteral("cancelled");
inline const QString kClosed = QStringLiteral("closed");
}  // namespace purchase_order_status

// The attachment list of a purchasing record as stored in attachments_json:
// a JSON list, each element read as text; anything else (or a missing value)
// gives no attachments.
QStringList attachmentsFromJson(const QVariant& value);
QString attachmentsToJson(const QStringList& attachments);

class PurchaseOrderStatus {
public:
    static const QStringList& values();
    // "Pending Approval" for "pending_approval" and so on; any other text as it is.
    static QString label(const QString& status);
};

// One row of purchase_order_items.
struct PurchaseOrderItem {
    QString id{};
    QString purchaseOrderId{};
    QString productId{};
    QString productName{};
    QString sku{};
    QString barcode{};
    double quantity = 0;
    QString unit = QStringLiteral("Piece");
    double conversionQty = 1;
    double cost = 0;
    double discount = 0;
    double tax = 0;
    double subtotal = 0;
    QString notes{};

    // Stock units per ordering unit: the conversion when above 0, else 1.
    double conversion() const { return conversionQty > 0 ? conversionQty : 1.0; }

    static PurchaseOrderItem fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};

// One row of purchase_orders with its lines.
struct PurchaseOrder {
    QString id{};
    QString poNumber{};
    QString branchId{};
    QString branchCode = QStringLiteral("MAIN");
    QString supplierName{};
    QString contactPerson{};
    QString phone{};
    QString address{};
    QString terms{};
    QString status = purchase_order_status::kDraft;
    double subtotal = 0;
    double discountTotal = 0;
    double taxTotal = 0;
    double grandTotal = 0;
    QString createdBy{};
    QString approvedBy{};
    QString receivedBy{};
    QString createdAt{};
    QString updatedAt{};
    QString approvedAt{};
    QString receivedAt{};
    QString notes{};
    QStringList attachments{};
    QList<PurchaseOrderItem> items{};

    bool isDraft() const { return status == purchase_order_status::kDraft; }
    bool canEdit() const { return isDraft() || status == purchase_order_status::kPendingApproval; }
    bool canApprove() const { return status == purchase_order_status::kPendingApproval; }
    bool canCancel() const {
        return status != purchase_order_status::kCancelled && status != purchase_order_status::kClosed &&
               status != purchase_order_status::kReceived;
    }
    bool canClose() const { return status == purchase_order_status::kApproved; }
    // Stock can be received against it (while a line still has a remaining quantity).
    bool isReceivable() const {
        return status == purchase_order_status::kApproved || status == purchase_order_status::kPartiallyReceived;
    }

    // The lines are not in the row: the caller passes them. An
    // attachments_json that is not a JSON list gives no attachments.
    static PurchaseOrder fromMap(const QVariantMap& row, const QList<PurchaseOrderItem>& items = {});
    // The 23 columns, without the lines.
    QVariantMap toMap() const;
    PurchaseOrder copyWith(const std::optional<QString>& status, const std::optional<QString>& approvedBy = {},
                           const std::optional<QString>& approvedAt = {},
                           const std::optional<QString>& updatedAt = {}) const;
};

// An order line as the editor hands it to the save: the existing line's id
// ("" for a new line), the product and the amounts.
struct PurchaseOrderItemDraft {
    QString id{};
    Product product{};
    double quantity = 0;
    QString unit = QStringLiteral("Piece");
    double conversionQty = 1;
    double cost = 0;
    double discount = 0;
    double tax = 0;
    QString notes{};
};

// What a save of an order is given.
struct PurchaseOrderInput {
    QString id{};  // "" for a new order
    QString supplierName{};
    QString contactPerson{};
    QString phone{};
    QString address{};
    QString terms{};
    QString notes{};
    QString branchCode = QStringLiteral("MAIN");
    QString status = purchase_order_status::kDraft;
    QString userName{};
    QStringList attachments{};
    QList<PurchaseOrderItemDraft> items{};
};

struct PurchaseOrderSummary {
    int total = 0;
    int draft = 0;
    int pendingApproval = 0;
    int approved = 0;
    int open = 0;  // pending approval, approved or partially received
    int cancelled = 0;
    double value = 0;  // grand totals of every order that is not cancelled
};

}  // namespace qpos
