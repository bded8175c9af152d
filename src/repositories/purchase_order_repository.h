#pragma once
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "models/purchase_order.h"

namespace qpos {

class AppDatabase;
class AuditRecorder;
class Clock;
class PermissionChecker;

// The store's purchase orders: the list (with every order's lines read in
// one statement), the summary, saving with PO numbering, the status changes
// with their history and audit entries, and the printable order.
//
// Every change needs a signed-in user; approving needs an owner, admin or
// manager. The status machine is kept here, on the stored status: a save
// leaves an order "draft" or "pending_approval", only a draft is submitted,
// only a pending order approved, only an approved one closed, and received,
// cancelled and closed orders are final. Receiving moves an order to
// "partially_received" or "received" itself.
class PurchaseOrderRepository {
public:
    struct Dependencies {
        AppDatabase& db;
        AuditRecorder& audit;
        const PermissionChecker* user = nullptr;  // none: every change is refused
        std::function<QString()> uuid{};          // default: QUuid v4
        const Clock* clock = nullptr;             // default: Clock::system()
    };
    explicit PurchaseOrderRepository(Dependencies deps);

    // Newest first; the search text matches the number, supplier, contact
    // person or phone (ASCII case ignored), the status is matched exactly.
    QList<PurchaseOrder> getPurchaseOrders(const QString& search = {}, const QString& status = {});
    // The order's lines by product name.
    QList<PurchaseOrderItem> getItems(const QString& purchaseOrderId);
    PurchaseOrderSummary summary();

    // Creates (empty id) or edits an order and returns it with its lines.
    // A new order takes the next number of its branch and year; a number
    // some other order holds already is skipped, never taken over. An edit
    // keeps the id, number, creation time and existing line ids, and
    // replaces the lines.
    PurchaseOrder save(const PurchaseOrderInput& input);
    // "PO-" + year + "-" + six digits, one past the branch's highest of the year.
    QString nextPoNumber(const QString& branchCode = QStringLiteral("MAIN"));

    PurchaseOrder submitForApproval(const PurchaseOrder& order, const QString& userName);
    PurchaseOrder approve(const PurchaseOrder& order, const QString& userName);
    PurchaseOrder cancel(const PurchaseOrder& order, const QString& userName);
    PurchaseOrder close(const PurchaseOrder& order, const QString& userName);

    // Plain text, one line each; the supplier copy and the internal copy
    // differ only in their second line.
    QString buildPrintablePurchaseOrder(const PurchaseOrder& order, bool supplierCopy);

    // Orders of the purchase_orders rows (alias "o") matching `where`, each
    // with its lines by product name; the lines of all of them are read in
    // one statement.
    static QList<PurchaseOrder> readOrders(AppDatabase& db, const QString& where, const QVariantList& args,
                                           const QString& orderBy);

    // The line subtotal of an order: quantity x cost - discount + tax,
    // rounded to centavos, never below 0.
    static double lineSubtotal(double quantity, double cost, double discount, double tax);

private:
    struct StatusChange;
    PurchaseOrder updateStatus(const PurchaseOrder& order, const StatusChange& change, const QString& userName);
    void appendHistory(const QString& purchaseOrderId, const QString& poNumber, const QString& action,
                       const QString& userName, const QString& status, const QString& createdAt);
    void audit(const QString& action, const PurchaseOrder& order, const QString& userName);
    QString newId() const;
    QString nowText() const;

    Dependencies deps_;
};

}  // namespace qpos
