#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "models/payment.h"
#include "models/pos_transaction.h"
#include "repositories/audit_recorder.h"

namespace qpos {

class AppDatabase;
class Clock;
class PermissionChecker;
class SaleStockDeduction;

// Open bills after they are stored: listing them, releasing the payment lock
// of a payment that never finished, paying one (which deducts its stock once
// and records the payment) and cancelling one. Every check that can refuse a
// payment or a cancellation runs inside its database transaction, and the
// acting user (the one signed in, not the bill's cashier) is the one recorded.
class OpenBillRepository {
public:
    static constexpr const char* kPayRight = "sales.close_bill";
    static constexpr const char* kVoidRight = "compliance.void";
    static constexpr const char* kNotOpen = "This open bill is already paid or no longer open.";
    static constexpr const char* kLocked = "This transaction is locked by a Z-Reading.";

    struct Dependencies {
        AppDatabase& db;
        AuditRecorder& audit;
        SaleStockDeduction& deduction;
        const PermissionChecker* user = nullptr;  // none: no right is checked (tests, tools)
        // Posts the ledger debit of a bill paid on credit; called inside the
        // payment's transaction, a refusal rolls the payment back.
        std::function<void(const PosTransaction& sale, const Payment& payment)> postCreditSale{};
        // Marks the invoice number voided after a cancellation has committed.
        std::function<void(const PosTransaction& sale)> markInvoiceVoided{};
        // Started after a commit with the products whose stock changed.
        std::function<void(const QStringList& productIds, const QString& source)> stockAlertCheck{};
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
        // Started after a payment has committed with the paid sale's id: its
        // backend push, whatever the automatic-sync switches say. Must
        // neither throw nor block.
        std::function<void(const QString& saleId)> paid{};
    };

    struct BillPayment {
        QString saleId;
        QString paymentMethod;      // as shown to the cashier
        QString paymentMethodId;    // the method's code
        QString paymentMethodName;  // "" stores paymentMethod
        QString paymentType;
        QString reference;
        double receivedAmount = 0;
        double changeAmount = 0;
        // A payment on credit ("Credit" type or the credit code) needs both.
        QString customerId;
        QString customerName;
        QString dueDate;
    };

    explicit OpenBillRepository(Dependencies deps);

    // Releases interrupted payment locks, then the unpaid sales, oldest first.
    QList<PosTransaction> getOpenBills();
    // Bills left "processing" by a payment that never finished become
    // "recovered" and payable again; answers how many.
    int recoverInterruptedOpenBills();
    // Pays the bill: completed, paid, stock deducted unless it already was,
    // the payment row written or updated, OPEN_BILL_PAID audited, and on
    // credit the customer's ledger debited, all in one transaction. Paying a
    // bill that is no longer open leaves one OPEN_BILL_DUPLICATE_PAYMENT_BLOCKED
    // entry and fails with kNotOpen.
    void markTransactionPaid(const BillPayment& payment);
    // Cancels an unpaid bill with a reason: status "voided", bill status
    // "cancelled", its stock given back when it had been taken, and the
    // OPEN_BILL_VOIDED entry, in one transaction. A bill already cancelled is
    // left as it is. Marking the invoice number voided follows the commit and
    // never fails the cancellation.
    void voidOpenBill(const QString& saleId, const QString& reason);

private:
    void requireRight(const char* key, const QString& message) const;
    QString newId() const;
    QString nowText() const;
    void afterCommit(const QSet<QString>& productIds, const QString& source);
    // The entry of an action on a bill: the acting user (the bill's cashier
    // when nobody is signed in), the bill's branch, terminal, device and number.
    AuditRecordOptions auditOf(const PosTransaction& bill) const;

    Dependencies deps_;
};

}  // namespace qpos
