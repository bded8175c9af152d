/*
 * Turns a loosely keyed promotion map into a record and back, and works out what the promotion
 * takes off a cart. Reading accepts several key spellings and fills in defaults, while writing
 * uses one snake_case key per field. The discount depends on the active switch, the two type texts
 * and the minimum spend.
 */
#include "models/promo_rule.h"

#include <QStringList>
#include <algorithm>

#include "utils/lenient.h"

namespace qpos {

PromoRule PromoRule::fromMap(const QVariantMap& map) {
    PromoRule p;
    p.id = plainText(firstPresent(map, {"id", "promo_id"}));
    const QVariant name = firstPresent(map, {"promo_name", "name"});
    p.promoName = isMissing(name) ? QStringLiteral("Promo") : plainText(name);
    p.promoType = plainText(firstPresent(map, {"promo_type", "type"}));
    // The bare "type" key is also a fallback for promo_type, so a map holding only type =
    // "percent" fills both fields.
    p.discountType = plainText(firstPresent(map, {"discount_type", "discountType", "type"}));
    p.discountValue = decimalOr(firstPresent(map, {"discount_value", "discountValue"}), 0);
    p.rules = readMap(map.value(QStringLiteral("rules")));
    QVariant minimum = firstPresent(map, {"minimum_spend", "minimumSpend"});
    // The map's own minimum wins; the nested rules are consulted only when it is missing, so they
    // must be read before this.
    if (isMissing(minimum)) minimum = firstPresent(p.rules, {"minimum_spend", "minimumSpend"});
    p.minimumSpend = decimalOr(minimum, 0);
    p.priority = clampedIntOr(map.value(QStringLiteral("priority")), 0);
    p.stackable = knownFlagOr(map.value(QStringLiteral("stackable")), false, FlagWords::ActiveInactive);
    // A promotion stays active unless its switch plainly says otherwise.
    p.active = activeFlag(map.value(QStringLiteral("active")));
    return p;
}

QVariantMap PromoRule::toMap() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("promo_name"), promoName},
            {QStringLiteral("promo_type"), promoType},
            {QStringLiteral("discount_type"), discountType},
            {QStringLiteral("discount_value"), discountValue},
            {QStringLiteral("minimum_spend"), minimumSpend},
            {QStringLiteral("priority"), priority},
            {QStringLiteral("stackable"), stackable},
            {QStringLiteral("active"), active},
            {QStringLiteral("rules"), rules}};
}

bool PromoRule::isSupported() const {
    static const QStringList promoTypes = {"percentage",    "percentage_discount",   "percent",
                                           "fixed",         "fixed_amount",          "fixed_amount_discount",
                                           "minimum_spend", "minimum_spend_discount"};
    static const QStringList discountTypes = {"percentage", "percent", "fixed", "amount"};
    // One recognised text is enough: promoType "bundle" with discountType "amount" is supported.
    return promoTypes.contains(promoType.trimmed().toLower()) ||
           discountTypes.contains(discountType.trimmed().toLower());
}

double PromoRule::discountFor(double subtotal) const {
    if (!active || !isSupported() || subtotal <= 0) return 0;
    if (minimumSpend > 0 && subtotal < minimumSpend) return 0;
    // Either text can select percent, so "fixed" with "percentage" is a percentage: 10 on 250
    // gives 25.
    const bool percent = promoType.trimmed().toLower().contains(QLatin1String("percent")) ||
                         discountType.trimmed().toLower().contains(QLatin1String("percent"));
    const double raw = percent ? discountValue / 100.0 * subtotal : discountValue;
    // A fixed 50 on a subtotal of 30 gives 30, and a negative value gives 0. The early return for
    // a subtotal of 0 or less keeps the bounds in order, which std::clamp requires.
    return std::clamp(raw, 0.0, subtotal);
}

}  // namespace qpos
