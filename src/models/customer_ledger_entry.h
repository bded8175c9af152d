#pragma once
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qpos {

// One row of customer_ledger_entries: a "debit" (credit sale) or a "credit"
// (collection).
struct CustomerLedgerEntry {
    QString id{};
    QString customerId{};
    std::optional<QString> saleId{};
    QString invoiceNumber{};
    QString entryType{};
    double amount = 0;
    double balanceAfter = 0;
    QString dueDate{};
    QString paymentMethod{};
    QString referenceNumber{};
    QString notes{};
    QString createdBy{};
    QString createdAt{};

    bool isDebit() const { return entryType.toLower() == QStringLiteral("debit"); }
    bool isCredit() const { return entryType.toLower() == QStringLiteral("credit"); }
    double debit() const { return isDebit() ? amount : 0; }
    double credit() const { return isCredit() ? amount : 0; }

    // Throws a format error when id, customer_id, entry_type or created_at is not a text.
    static CustomerLedgerEntry fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};

// The debit and credit sums of a customer's statement, each summed in whole
// centavos so that binary noise never shows in the totals. The profile panel
// and the printed statement both show these.
struct StatementTotals {
    double debit = 0;
    double credit = 0;
};
StatementTotals statementTotals(const QList<CustomerLedgerEntry>& entries);

}  // namespace qpos
