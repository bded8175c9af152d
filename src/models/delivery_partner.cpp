#include "models/delivery_partner.h"

#include <nlohmann/json.hpp>

#include "models/detail/lenient_values.h"

namespace qpos {

namespace {
double readNumber(const QVariant& v) {
    if (detail::isNumberValue(v)) return v.toDouble();
    return detail::parseDecimal(detail::textOf(v)).value_or(0.0);
}
}  // namespace

DeliveryPartner DeliveryPartner::fromMap(const QVariantMap& map) {
    DeliveryPartner p;
    p.name = detail::textOf(map.value(QStringLiteral("name")));
    p.deliveryFee = readNumber(map.value(QStringLiteral("delivery_fee")));
    p.markupPercent = readNumber(map.value(QStringLiteral("markup_percent")));
    return p;
}

QVariantMap DeliveryPartner::toMap() const {
    return {{QStringLiteral("name"), name},
            {QStringLiteral("delivery_fee"), deliveryFee},
            {QStringLiteral("markup_percent"), markupPercent}};
}

QString DeliveryPartner::encodeList(const QList<DeliveryPartner>& list) {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const auto& p : list) {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["name"] = p.name.toStdString();
        o["delivery_fee"] = p.deliveryFee;
        o["markup_percent"] = p.markupPercent;
        arr.push_back(std::move(o));
    }
    return QString::fromStdString(arr.dump());
}

}  // namespace qpos
