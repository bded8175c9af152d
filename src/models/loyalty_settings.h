#pragma once

#include <QVariantMap>
#include <optional>

namespace qpos {

// The account's loyalty programme.
struct LoyaltySettings {
    bool enabled = false;
    double amountPerPoint = 100;
    double pointValue = 1;
    int minimumRedeemPoints = 0;
    std::optional<int> expiryDays;

    // An empty map gives all defaults; never fails.
    static LoyaltySettings fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    // Whole points earned by a sale total.
    int pointsForTotal(double total) const;
};

}  // namespace qpos
