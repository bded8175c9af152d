#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace qpos {

// A delivery partner (rider service) a delivery order may name.
struct DeliveryPartner {
    QString name;
    double deliveryFee = 0;    // in the store currency
    double markupPercent = 0;  // a percentage

    static DeliveryPartner fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    // The JSON array text of a list; each partner's keys in the stored order.
    static QString encodeList(const QList<DeliveryPartner>& list);

    bool operator==(const DeliveryPartner&) const = default;
};

}  // namespace qpos
