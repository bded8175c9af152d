#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "models/purchase_order.h"
#include "models/stock_receipt.h"

namespace qpos {

class AppDatabase;
class AuditRecorder;
class Clock;
class ExpiryRepository;
class InventoryRepository;
class PermissionChecker;
class SupplierLedgerRepository;

// What a receive is given besides the line counts.
struct ReceivingInput {
    PurchaseOrder order{};
    QList<ReceivingItemDraft> items{};
    QString userName{};
    QString notes{};
    double freight = 0;
    double additionalCharges = 0;
    double discount = 0;
};

// Receiving deliveries against approved purchase orders, and returns of
// received goods to the supplier.
//
// A receipt is one transaction: the receipt and its lines, the stock of
// each product at a weighted-average cost per stock unit with one
// "stock_in" movement per line, the expiry batches, the order's status and
// history, and the supplier payable; the audit entries follow the commit.
// The order, its lines and the quantities already accepted are read inside
// that transaction, so a stale copy of the order can never receive more
// than remains. A return lowers the stock with a "stock_out" movement and
// may not exceed what the line accepted less its earlier returns. Both need
// a signed-in user.
class ReceivingRepository {
public:
    static constexpr double kTolerance = 0.0001;

    struct Dependencies {
        AppDatabase& db;
        AuditRecorder& audit;
        SupplierLedgerRepository& ledger;
        ExpiryRepository& expiry;
        InventoryRepository& inventory;           // writes the stock movements
        const PermissionChecker* user = nullptr;  // none: receiving and returns are refused
        std::function<QString()> uuid{};          // default: QUuid v4
        const Clock* clock = nullptr;             // default: Clock::system()
        // InventoryAlertService::checkProductsByIds(ids, source) after a commit.
        std::function<void(const QStringList&, const QString&)> stockAlertCheck{};
    };
    explicit ReceivingRepository(Dependencies deps);

    // Approved or partly received orders with a line still to receive,
    // last changed first, each with its lines.
    QList<PurchaseOrder> getReceivablePurchaseOrders();
    // Per purchase-order line: the quantity accepted so far over the
    // order's receipts that are not cancelled (returns do not lower it).
    QHash<QString, double> receivedQuantitiesByPo(const QString& purchaseOrderId);
    // Newest first, each with its lines; the search text matches the
    // receipt number, PO number or supplier (ASCII case ignored).
    QList<StockReceipt> getReceipts(const QString& search = {});
    QList<StockReceiptItem> getReceiptItems(const QString& receiptId);
    ReceivingSummary summary();
    // "SR-" + year + "-" + six digits, one past the branch's highest of the year.
    QString nextReceiptNumber(const QString& branchCode = QStringLiteral("MAIN"));

    StockReceipt receivePurchaseOrder(const ReceivingInput& input);
    QString buildPrintableStockReceipt(const StockReceipt& receipt);

    // Sends `quantity` (in the line's unit) of a receipt line back.
    SupplierReturn returnToSupplier(const StockReceipt& receipt, const StockReceiptItem& item, double quantity,
                                    const QString& reason, const QString& userName);

    // The product's cost per stock unit after `quantity` stock units came
    // in at `unitCost` each: the average over the prior stock (a level
    // below 0 counts as none) and the new units.
    static double weightedAverageCost(double priorStock, double priorCost, double quantity, double unitCost);

private:
    void ensureSchema();
    void applyInventoryIncrease(const StockReceiptItem& line, const QString& note);
    void writeMovement(const QString& productId, const QString& productName, const QString& type, double quantity,
                       const QString& note);
    QList<StockReceipt> readReceipts(const QString& where, const QVariantList& args);
    QString newId() const;
    QString nowText() const;
    int currentYear() const;

    Dependencies deps_;
};

}  // namespace qpos
