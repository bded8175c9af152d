#include "models/promo_rule.h"

#include <QStringList>
#include <algorithm>

#include "models/detail/lenient_values.h"
#include "models/detail/account_values.h"

namespace qpos {

using namespace detail::account;

PromoRule PromoRule::fromMap(const QVariantMap& map) {
    PromoRule p;
    p.id = detail::textOf(firstPresent(map, {"id", "promo_id"}));
    const QVariant name = firstPresent(map, {"promo_name", "name"});
    p.promoName = detail::isNullValue(name) ? QStringLiteral("Promo") : name.toString();
    p.promoType = detail::textOf(firstPresent(map, {"promo_type", "type"}));
    p.discountType = detail::textOf(firstPresent(map, {"discount_type", "discountType", "type"}));
    p.discountValue = readDouble(firstPresent(map, {"discount_value", "discountValue"}), 0);
    p.rules = decodeMap(map.value(QStringLiteral("rules")));
    QVariant minimum = firstPresent(map, {"minimum_spend", "minimumSpend"});
    if (detail::isNullValue(minimum)) minimum = firstPresent(p.rules, {"minimum_spend", "minimumSpend"});
    p.minimumSpend = readDouble(minimum, 0);
    p.priority = readInt(map.value(QStringLiteral("priority"))).value_or(0);
    p.stackable = readBool(map.value(QStringLiteral("stackable")), false);
    p.active = readBool(map.value(QStringLiteral("active")), true);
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
    static const QStringList promoTypes = {"percentage", "percentage_discount", "percent", "fixed",
                                           "fixed_amount", "fixed_amount_discount", "minimum_spend",
                                           "minimum_spend_discount"};
    static const QStringList discountTypes = {"percentage", "percent", "fixed", "amount"};
    return promoTypes.contains(promoType.trimmed().toLower()) ||
           discountTypes.contains(discountType.trimmed().toLower());
}

double PromoRule::discountFor(double subtotal) const {
    if (!active || !isSupported() || subtotal <= 0) return 0;
    if (minimumSpend > 0 && subtotal < minimumSpend) return 0;
    const bool percent = promoType.trimmed().toLower().contains(QLatin1String("percent")) ||
                         discountType.trimmed().toLower().contains(QLatin1String("percent"));
    const double raw = percent ? discountValue / 100.0 * subtotal : discountValue;
    return std::clamp(raw, 0.0, subtotal);
}

}  // namespace qpos
