/*
 * Converts delivery partners between stored maps and the record, and writes a list of them as JSON
 * text. Reading goes through the lenient helpers with 0.0 as the fallback of both figures, so a
 * map without them still yields a partner.
 */
#include "models/delivery_partner.h"

#include <nlohmann/json.hpp>

#include "utils/lenient.h"

namespace qpos {

DeliveryPartner DeliveryPartner::fromMap(const QVariantMap& map) {
    DeliveryPartner p;
    p.name = plainText(map.value(QStringLiteral("name")));
    p.deliveryFee = decimalOr(map.value(QStringLiteral("delivery_fee")), 0.0);
    p.markupPercent = decimalOr(map.value(QStringLiteral("markup_percent")), 0.0);
    return p;
}

QVariantMap DeliveryPartner::toMap() const {
    return {{QStringLiteral("name"), name},
            {QStringLiteral("delivery_fee"), deliveryFee},
            {QStringLiteral("markup_percent"), markupPercent}};
}

QString DeliveryPartner::encodeList(const QList<DeliveryPartner>& list) {
    // ordered_json keeps keys in insertion order; the plain json type would sort them and put
    // delivery_fee before name.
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
