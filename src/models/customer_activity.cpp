/*
 * Combines the activity totals of a customer's id group and name group, and tells credit sales
 * from others. totalsFor looks up both groups and merges them through add.
 */
#include "models/customer_activity.h"

namespace qpos {

namespace {

// An absent date means nothing is due, so it must not win over a real one; the result is empty
// only when both are.
std::optional<QDate> earliest(const std::optional<QDate>& a, const std::optional<QDate>& b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

}  // namespace

void CustomerActivityTotals::add(const CustomerActivityTotals& o) {
    saleCount += o.saleCount;
    laundryCount += o.laundryCount;
    completedSales += o.completedSales;
    completedSalesToday += o.completedSalesToday;
    creditOutstanding += o.creditOutstanding;
    creditOverdue += o.creditOverdue;
    nextCreditDue = earliest(nextCreditDue, o.nextCreditDue);
    laundryOutstanding += o.laundryOutstanding;
    laundryOverdue += o.laundryOverdue;
    nextPickup = earliest(nextPickup, o.nextPickup);
    // Compares texts, which gives the later time only while both use the same sortable date
    // format; an empty text loses to any other.
    if (o.lastActivityAt > lastActivityAt) lastActivityAt = o.lastActivityAt;
    collectedToday += o.collectedToday;
}

QString CustomerActivityIndex::nameKey(const QString& name) {
    QString key = name.trimmed();
    // Folds only A-Z, so " ANA É " becomes "ana É". A full toLower would change É as well and miss
    // the stored key.
    for (QChar& c : key)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
    return key;
}

// Adding both groups counts no row twice, since the name group holds only rows without a customer
// id. A key that is not found adds zeros.
CustomerActivityTotals CustomerActivityIndex::totalsFor(const QString& customerId, const QString& customerName) const {
    CustomerActivityTotals out;
    if (!customerId.trimmed().isEmpty()) out.add(byCustomerId.value(customerId));
    const QString key = nameKey(customerName);
    if (!key.isEmpty()) out.add(byNameKey.value(key));
    return out;
}

bool CustomerSaleLine::isCreditSale() const {
    const QString method = paymentMethod.toLower();
    return method.contains(QStringLiteral("utang")) || method.contains(QStringLiteral("credit")) ||
           paymentType.toLower().contains(QStringLiteral("credit"));
}

}  // namespace qpos
