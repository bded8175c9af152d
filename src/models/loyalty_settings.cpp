#include "models/loyalty_settings.h"

#include "models/detail/account_values.h"
#include "models/detail/lenient_values.h"

namespace qpos {

using namespace detail::account;

LoyaltySettings LoyaltySettings::fromMap(const QVariantMap& map) {
    LoyaltySettings s;
    s.enabled = readBool(firstPresent(map, {"enabled", "enable_loyalty"}), false);
    s.amountPerPoint = readDouble(firstPresent(map, {"amount_per_point", "amountPerPoint"}), 100);
    s.pointValue = readDouble(firstPresent(map, {"point_value", "pointValue"}), 1);
    s.minimumRedeemPoints = readInt(firstPresent(map, {"minimum_redeem_points", "minimumRedeemPoints"})).value_or(0);
    s.expiryDays = readInt(firstPresent(map, {"expiry_days", "expiryDays"}));
    return s;
}

QVariantMap LoyaltySettings::toMap() const {
    return {{QStringLiteral("enabled"), enabled},
            {QStringLiteral("amount_per_point"), amountPerPoint},
            {QStringLiteral("point_value"), pointValue},
            {QStringLiteral("minimum_redeem_points"), minimumRedeemPoints},
            {QStringLiteral("expiry_days"), expiryDays ? QVariant(*expiryDays) : QVariant()}};
}

int LoyaltySettings::pointsForTotal(double total) const {
    if (!enabled || amountPerPoint <= 0 || total <= 0) return 0;
    return detail::truncateToInt(total / amountPerPoint);
}

}  // namespace qpos
