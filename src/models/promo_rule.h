#pragma once

#include <QString>
#include <QVariantMap>

namespace qpos {

// One promotion of the account, as the backend sent it.
struct PromoRule {
    QString id;
    QString promoName = QStringLiteral("Promo");
    QString promoType;
    QString discountType;
    double discountValue = 0;
    double minimumSpend = 0;
    int priority = 0;
    bool stackable = false;
    bool active = true;
    QVariantMap rules;

    // Never fails on missing or malformed members.
    static PromoRule fromMap(const QVariantMap& map);
    QVariantMap toMap() const;

    bool isSupported() const;
    // The discount in pesos for a cart subtotal, clamped to 0..subtotal.
    double discountFor(double subtotal) const;
};

}  // namespace qpos
