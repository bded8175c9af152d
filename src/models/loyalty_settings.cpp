/*
 * Reads loyalty settings out of a loosely typed map, writes them back under snake_case keys, and
 * turns a sale total into points, with fromMap accepting either snake_case or camelCase spellings.
 */
#include "models/loyalty_settings.h"

#include "utils/lenient.h"

namespace qpos {

LoyaltySettings LoyaltySettings::fromMap(const QVariantMap& map) {
    LoyaltySettings s;
    s.enabled = knownFlagOr(firstPresent(map, {"enabled", "enable_loyalty"}), false, FlagWords::ActiveInactive);
    s.amountPerPoint = decimalOr(firstPresent(map, {"amount_per_point", "amountPerPoint"}), 100);
    s.pointValue = decimalOr(firstPresent(map, {"point_value", "pointValue"}), 1);
    s.minimumRedeemPoints = clampedIntOr(firstPresent(map, {"minimum_redeem_points", "minimumRedeemPoints"}), 0);
    // Has no fallback value, unlike the fields above, because an unset expiry is a state of its
    // own that toMap writes as an invalid QVariant.
    s.expiryDays = readClampedInt(firstPresent(map, {"expiry_days", "expiryDays"}));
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
    // Guards the division below against a zero rate and keeps refunds or empty sales from earning
    // points.
    if (!enabled || amountPerPoint <= 0 || total <= 0) return 0;
    return clampedIntOr(total / amountPerPoint, 0);
}

}  // namespace qpos
