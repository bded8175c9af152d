#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qpos {

// What the customer screens show of a customer's sales and laundry orders,
// summed by the database once per load. A group is either the rows that
// carry a customer id, or the rows without one under one customer name
// (trimmed and lower-cased).
struct CustomerActivityTotals {
    int saleCount = 0;
    int laundryCount = 0;
    double completedSales = 0;       // grand totals of completed sales
    double completedSalesToday = 0;  // the same, created today
    // Credit sales still owed (amount due above 0.01, neither voided nor refunded).
    double creditOutstanding = 0;
    double creditOverdue = 0;  // of those, due before today
    std::optional<QDate> nextCreditDue;
    // Laundry orders not "cancelled" with a balance above 0.01.
    double laundryOutstanding = 0;
    double laundryOverdue = 0;  // of those, to be picked up before today
    std::optional<QDate> nextPickup;
    QString lastActivityAt;     // the latest created_at text of either kind
    double collectedToday = 0;  // ledger collections recorded today

    // Adds another group (a customer's id group and its name group).
    void add(const CustomerActivityTotals& other);
};

struct CustomerActivityIndex {
    QHash<QString, CustomerActivityTotals> byCustomerId;
    QHash<QString, CustomerActivityTotals> byNameKey;  // rows without a customer id

    // The name the rows without a customer id are matched by: trimmed, with
    // A-Z lower-cased (the database folds the stored names the same way).
    static QString nameKey(const QString& name);
    // Both groups of a customer added together.
    CustomerActivityTotals totalsFor(const QString& customerId, const QString& customerName) const;
};

// One sale of a customer, as the profile lists it.
struct CustomerSaleLine {
    QString id;
    QString invoiceNumber;
    QString createdAt;
    QString status;
    double grandTotal = 0;
    QString paymentMethod;  // the name the sale shows ("Utang / Credit"), else its code
    QString paymentType;
    double amountDue = 0;
    QString dueDate;

    // A sale on customer credit, whatever it still owes.
    bool isCreditSale() const;
};

// One laundry order of a customer, as the profile lists it.
struct CustomerLaundryLine {
    QString id;
    QString orderNumber;
    QString serviceName;
    QString status;
    double total = 0;
    double paidAmount = 0;
    double balance = 0;
    QString pickupAt;
    QString createdAt;
};

}  // namespace qpos
