#pragma once
#include <QString>
#include <functional>

#include "models/customer_ledger_entry.h"
#include "repositories/customer_repository.h"
#include "utils/app_error.h"

namespace qpos {

class AppDatabase;
class AuditRecorder;
class Clock;

// A refused credit posting; the message is shown to the user unchanged.
class CustomerCreditException : public AppError {
public:
    explicit CustomerCreditException(const QString& message) : AppError(Kind::State, message) {}
};

// What the sale hands to the ledger when it is stored on credit.
struct CreditSale {
    QString saleId{};
    QString invoiceNumber{};
    QString customerId{};
    QString dueDate{};
    double grandTotal = 0;
    QString paymentMethod{};      // the payment method's code, such as "utang_credit"
    QString paymentType{};        // the payment method's type, such as "Credit"
    QString paymentMethodName{};  // as the sale shows it, such as "Utang / Credit"; stored on the entry
    QString referenceNumber{};
    QString notes{};
    QString cashierId{};
    QString cashierName{};
    QString branchId{};
    QString terminalId{};
    QString deviceId{};
    QString createdAt{};
};

// The customer credit ("Utang") ledger. The balance is always recomputed from
// the entries, never taken from the customer row.
class CustomerLedgerService : public CustomerCollections {
public:
    struct Dependencies {
        AppDatabase& db;
        AuditRecorder& audit;
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
    };
    explicit CustomerLedgerService(Dependencies deps);

    // True only for a payment method whose type is "Credit" or whose code is
    // "utang_credit" (either compared trimmed, ignoring case): the one rule of
    // PaymentMethodConfig::isCreditPayment, given the method's code.
    static bool isCreditPayment(const QString& paymentMethod, const QString& paymentType);

    // Posts the debit of a credit sale. Must be called inside the sale's
    // AppDatabase::transaction; every check and write runs there, and a
    // refusal (CustomerCreditException) rolls the whole sale back. A second
    // call for the same sale posts nothing.
    void createCreditSaleEntry(const CreditSale& sale);

    // The customer's ledger balance: debits minus credits plus adjustments.
    double currentBalance(const QString& customerId);

    // Records a collection in its own transaction and settles the customer's
    // sales still owed (neither voided nor refunded), oldest first. The user
    // is the one who collects.
    CustomerLedgerEntry recordCollection(const QString& userId, const QString& customerId, const QString& notes,
                                         const QString& paymentMethod, const QString& referenceNumber, double amount,
                                         const QString& userName) override;

private:
    static QString nextCreditStatus(const QString& status, double balance, double creditLimit);
    QString newId() const;
    QString nowText() const;

    Dependencies deps_;
};

}  // namespace qpos
