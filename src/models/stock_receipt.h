#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "models/purchase_order.h"

namespace qpos {

namespace stock_receipt_status {
inline const QString kReceived = QStringLiteral("received");
inline const QString kPartial = QStringLiteral("partial");
inline const QString kReturned = QStringLiteral("returned");
inline const QString kCancelled = QStringLiteral("cancelled");
}  // namespace stock_receipt_status

class StockReceiptStatus {
public:
    static const QStringList& values();
    // "Partially Received" for "partial" and so on; another text as it is,
    // a blank one "Received".
    static QString label(const QString& status);
};

// One row of stock_receipt_items. Quantities and the cost are in the
// purchase-order line's unit.
struct StockReceiptItem {
    QString id{};
    QString stockReceiptId{};
    QString purchaseOrderItemId{};
    QString productId{};
    QString productName{};
    double orderedQty = 0;
    double receivedQty = 0;
    double damagedQty = 0;
    double missingQty = 0;
    double rejectedQty = 0;
    QString unit = QStringLiteral("Piece");
    double conversionQty = 1;
    double actualCost = 0;
    double subtotal = 0;
    QString reason{};

    // Received less damaged and rejected, never below 0 (missing does not lower it).
    double acceptedQty() const;
    double conversion() const { return conversionQty > 0 ? conversionQty : 1.0; }
    // The accepted quantity in the product's stock unit.
    double baseQty() const { return acceptedQty() * conversion(); }
    bool hasIssue() const { return damagedQty > 0 || missingQty > 0 || rejectedQty > 0; }

    static StockReceiptItem fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};

// One row of stock_receipts with its lines.
struct StockReceipt {
    QString id{};
    QString receiptNumber{};
    QString purchaseOrderId{};
    QString poNumber{};
    QString branchId{};
    QString branchCode = QStringLiteral("MAIN");
    QString supplierName{};
    QString status = stock_receipt_status::kReceived;
    double freight = 0;
    double additionalCharges = 0;
    double discountTotal = 0;
    double totalReceivedCost = 0;
    QString receivedBy{};
    QString receivedAt{};
    QString notes{};
    QStringList attachments{};
    QList<StockReceiptItem> items{};

    static StockReceipt fromMap(const QVariantMap& row, const QList<StockReceiptItem>& items = {});
    // The 16 columns, without the lines.
    QVariantMap toMap() const;
};

// The count of one purchase-order line as the receive sheet hands it over.
// Quantities and the cost are in the line's unit; the dates may be blank.
struct ReceivingItemDraft {
    PurchaseOrderItem item{};
    double receivedQty = 0;
    double damagedQty = 0;
    double missingQty = 0;
    double rejectedQty = 0;
    double actualCost = 0;
    QString reason{};
    QString expiryDate{};
    QString manufacturingDate{};
    QString bestBeforeDate{};
};

struct ReceivingSummary {
    int receipts = 0;
    int partiallyReceivedOrders = 0;
    double receivedValue = 0;
    double damagedRejectedQty = 0;
    double returnedQty = 0;  // each return in its own line's unit
};

// One row of supplier_returns.
struct SupplierReturn {
    QString id{};
    QString returnNumber{};
    QString stockReceiptId{};
    QString stockReceiptItemId{};
    QString purchaseOrderId{};
    QString poNumber{};
    QString productId{};
    QString productName{};
    double quantity = 0;
    QString unit = QStringLiteral("Piece");
    double conversionQty = 1;
    QString reason{};
    QString returnedBy{};
    QString returnedAt{};
    QString status = QStringLiteral("returned");
    QString note{};

    static SupplierReturn fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};

}  // namespace qpos
