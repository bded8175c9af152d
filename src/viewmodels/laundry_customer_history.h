#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/customer.h"
#include "models/laundry_order_records.h"

namespace qpos {

// Who has been here before: a customer's laundry visits and newest order,
// answered from the order groups read once (one grouped query), so a
// keystroke in a search costs a few hash look-ups however many orders exist.
//
// An order belongs to a customer linked by id when its customer_id is that
// id. Without an id it belongs when its contact number and the typed phone
// normalise to the same mobile number, or its trimmed, lower-cased name is
// the typed one. The newest order looks at all three ways at once, so a
// customer whose earlier orders were never linked can show 0 visits and
// still a last order.
class LaundryCustomerHistory {
public:
    LaundryCustomerHistory() = default;
    explicit LaundryCustomerHistory(QList<LaundryCustomerOrderGroup> groups);

    int visitCount(const QString& name, const QString& phone, const QString& customerId) const;
    // The newest created_at text among the customer's orders, "" for none.
    QString lastOrderCreatedAt(const QString& name, const QString& phone, const QString& customerId) const;
    // That order's time as "Jan 05, 2025 01:05 PM"; "" for none or a time
    // that does not parse.
    QString lastOrderDate(const QString& name, const QString& phone, const QString& customerId) const;

    // Looks for the newest order among the others than one (the order the
    // details sheet shows), whose visit still counts: its group's newest
    // becomes the newest other order of that group ("" when it was alone).
    void setNewestBesides(const QString& customerId, const QString& customerName, const QString& contactNumber,
                          const QString& newestOtherCreatedAt);

    const QList<LaundryCustomerOrderGroup>& groups() const { return groups_; }

private:
    QList<int> groupsOf(const QString& name, const QString& phone, const QString& customerId, bool byIdOnly) const;

    QList<LaundryCustomerOrderGroup> groups_;
    QHash<QString, QList<int>> byId_;
    QHash<QString, QList<int>> byPhone_;
    QHash<QString, QList<int>> byName_;
};

// The customer search of the picker and the order dialog's suggestions: the
// first customers, in list order, whose name, a blank and mobile number
// contain the text, ignoring case (every customer for an empty text). The
// lower-cased texts are built once per list.
class LaundryCustomerSearch {
public:
    LaundryCustomerSearch() = default;
    explicit LaundryCustomerSearch(const QList<Customer>& customers);

    QList<Customer> find(const QString& text, int limit) const;
    int size() const { return static_cast<int>(customers_.size()); }

private:
    QList<Customer> customers_;
    QStringList haystacks_;
};

}  // namespace qpos
