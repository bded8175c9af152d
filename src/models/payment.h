#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace qpos {

class Clock;

// The payment of one sale: a row of `payments`.
struct Payment {
    QString id{};
    QString transactionId{};
    QString method = QStringLiteral("Cash");  // as chosen at the till ("Cash", "GCash", "Pay Later", ...)
    double amount = 0;                        // applied to the sale (its grand total)
    double receivedAmount = 0;                // tendered
    double changeAmount = 0;
    QString createdAt{};
    std::optional<QString> notes{};
    QString paymentMethodId{};
    QString paymentMethodName{};
    QString paymentType{};  // "Cash", "E-Wallet", "Card", "Bank", "Credit", "Other"
    QString referenceNumber{};
    QString paidAt{};
    QString cashierId{};

    // The 14 keys that toMap writes, in the record's order.
    static const QStringList& columns();
    // Reads a stored row or a decoded JSON object; never fails. A missing
    // created_at becomes the current local time (of `clock`, default the
    // system clock).
    static Payment fromMap(const QVariantMap& map, const Clock* clock = nullptr);
    // payment_method_name falls back to method, paid_at to created_at.
    QVariantMap toMap() const;
    // The same values in columns() order, as a statement binds them.
    QVariantList values() const;

    bool operator==(const Payment&) const = default;
};

}  // namespace qpos
