#pragma once
#include <QList>
#include <QString>
#include <QVariantMap>

namespace qpos {

namespace supplier_status {
inline const QString kActive = QStringLiteral("active");
inline const QString kBlocked = QStringLiteral("blocked");
inline const QString kInactive = QStringLiteral("inactive");
}  // namespace supplier_status

namespace supplier_payable_status {
inline const QString kNotDue = QStringLiteral("not_due");
inline const QString kDueToday = QStringLiteral("due_today");
inline const QString kOverdue = QStringLiteral("overdue");
inline const QString kPartial = QStringLiteral("partial");
inline const QString kPaid = QStringLiteral("paid");
}  // namespace supplier_payable_status

class SupplierStatus {
public:
    // "Active", "Blocked", "Inactive"; another text as it is, a blank one "Active".
    static QString label(const QString& status);
};

class SupplierPayableStatus {
public:
    // "Not Due", "Due Today", "Overdue", "Partial", "Paid"; another text as
    // it is, a blank one "Not Due".
    static QString label(const QString& status);
};

// One row of suppliers.
struct SupplierProfile {
    QString id{};
    QString supplierCode{};
    QString name{};
    QString contactPerson{};
    QString phone{};
    QString address{};
    QString creditTerms = QStringLiteral("Cash");
    double creditLimit = 0;
    double currentPayableBalance = 0;
    int defaultDueDays = 0;
    QString status = supplier_status::kActive;
    QString notes{};
    QString createdAt{};
    QString updatedAt{};

    static SupplierProfile fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};

// One row of supplier_payables: what the store owes for one stock receipt.
struct SupplierPayable {
    QString id{};
    QString supplierId{};
    QString supplierName{};
    QString purchaseOrderId{};
    QString stockReceiptId{};
    QString referenceNumber{};
    double originalAmount = 0;
    double paidAmount = 0;
    double balance = 0;
    QString dueDate{};
    QString status = supplier_payable_status::kNotDue;
    QString createdBy{};
    QString createdAt{};
    QString updatedAt{};

    static SupplierPayable fromMap(const QVariantMap& row);
};

// One row of supplier_ledger_entries: a "purchase" (debit) or a "payment" (credit).
struct SupplierLedgerEntry {
    QString id{};
    QString supplierId{};
    QString supplierName{};
    QString purchaseOrderId{};
    QString stockReceiptId{};
    QString referenceNumber{};
    QString entryType{};
    double debit = 0;
    double credit = 0;
    double balanceAfter = 0;
    QString dueDate{};
    QString paymentMethod{};
    QString paymentReference{};
    QString notes{};
    QString createdBy{};
    QString createdAt{};

    static SupplierLedgerEntry fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};

// One row of supplier_payments: a payment as entered.
struct SupplierPayment {
    QString id{};
    QString supplierId{};
    QString supplierName{};
    double amount = 0;
    QString paymentMethod{};
    QString paymentReference{};
    QString paymentDate{};
    QString notes{};
    QString createdBy{};
    QString createdAt{};

    static SupplierPayment fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};

// What the payment sheet hands over.
struct SupplierPaymentInput {
    SupplierProfile supplier{};  // as last loaded
    double amount = 0;
    QString paymentMethod{};  // the method's display name
    bool requiresReference = false;
    QString paymentReference{};
    QString paymentDate{};  // YYYY-MM-DD
    QString notes{};
    QString userName{};
};

// The statement of account, summed from the supplier's ledger.
struct SupplierStatement {
    SupplierProfile supplier{};
    double openingBalance = 0;
    double purchases = 0;
    double payments = 0;
    double adjustments = 0;
    double endingBalance = 0;
    QList<SupplierLedgerEntry> entries{};  // oldest first
};

struct SupplierLedgerSummary {
    int suppliers = 0;
    double totalPayables = 0;
    double overdue = 0;
    double dueToday = 0;
    double paidThisMonth = 0;
};

}  // namespace qpos
