/*
 * Turns loosely shaped permission data into a complete module map and writes such a map back as
 * compact JSON. Input goes through decode, which yields a JSON value, then extractModuleMap, which
 * finds the module object inside any accepted wrapper, and normalize copies the known keys over an
 * all-off map. Role defaults are built from the same key list without any input. The key table
 * drives every step, so a key missing from it is neither read nor encoded.
 */
#include "models/module_permissions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

#include "models/role_registry.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

// The order here is the order encode writes, so moving an entry changes the encoded text. encode
// also puts these names between quotes without escaping, so they must stay free of quotes,
// backslashes and control characters.
const char* const kKeys[] = {
    "pos_sales",
    "products",
    "sales_history",
    "inventory",
    "customers",
    "reports",
    "coffee_shop",
    "restaurant_features",
    "laundry_shop",
    "retail_merchandise",
    "wholesale",
    "product_variants",
    "returns_exchange",
    "supplier_management",
    "purchase_orders",
    "supplier_receiving",
    "cost_tracking",
    "profit_margin_reports",
    "slow_dead_stock_reports",
    "reorder_suggestions",
    "gift_cards_store_credit",
    "layaway_reservations",
    "warranty_serial_tracking",
    "electronics_appliances",
    "serial_imei_tracking",
    "warranty_claims",
    "repair_jobs",
    "pc_bundles",
    "trade_ins",
    "electronics_print_templates",
    "open_bills",
    "delivery",
    "payment_methods",
    "kitchen_display",
    "order_display",
    "queueing_system",
    "self_service_kiosk",
    "user_management",
    "backup_restore",
    "settings",
    "receipt_printer",
    "product_labels",
    "low_stock_alerts",
    "loyalty_points",
    "promo_engine",
    "laundry_sms_alerts",
    "messenger_sms_alerts",
};

// A stored or received value decoded to JSON; Undefined when there is nothing.
QJsonValue decode(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QJsonValue(QJsonValue::Undefined);
    // Text is parsed as JSON, and blank, malformed or non-container text becomes Undefined, which
    // extractModuleMap rejects because it is not an object. Already decoded values skip the parser
    // and are converted by type below.
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty()) return QJsonValue(QJsonValue::Undefined);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) return QJsonValue(QJsonValue::Undefined);
        if (doc.isObject()) return doc.object();
        if (doc.isArray()) return doc.array();
        return QJsonValue(QJsonValue::Undefined);
    }
    if (value.typeId() == QMetaType::QJsonObject) return value.toJsonObject();
    if (value.typeId() == QMetaType::QJsonValue) return value.toJsonValue();
    if (value.typeId() == QMetaType::QVariantMap) return QJsonObject::fromVariantMap(value.toMap());
    if (value.typeId() == QMetaType::QVariantHash) return QJsonObject::fromVariantHash(value.toHash());
    return QJsonValue::fromVariant(value);
}

// Looks for the module object in a fixed order: "modules", "module_permissions", then the same two
// names inside "data". A wrapper counts only if its value is an object, so {"modules": null} does
// not stop the search. When none matches, the object itself is taken as the flat map. For example,
// {"data": {"modules": {"products": true}}} yields {"products": true}.
std::optional<QJsonObject> extractModuleMap(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    if (o.value(QLatin1String("modules")).isObject()) return o.value(QLatin1String("modules")).toObject();
    if (o.value(QLatin1String("module_permissions")).isObject())
        return o.value(QLatin1String("module_permissions")).toObject();
    if (o.value(QLatin1String("data")).isObject()) {
        const QJsonObject d = o.value(QLatin1String("data")).toObject();
        if (d.value(QLatin1String("modules")).isObject()) return d.value(QLatin1String("modules")).toObject();
        if (d.value(QLatin1String("module_permissions")).isObject())
            return d.value(QLatin1String("module_permissions")).toObject();
    }
    return o;
}

// Starts from the all-off map so that the result still holds every key. The names passed in must
// be spelled as in kKeys, because operator[] would add an unknown one as an extra entry.
ModuleMap withKeys(std::initializer_list<const char*> enabled) {
    ModuleMap map = ModulePermissions::defaults();
    for (const char* k : enabled) map[QString::fromLatin1(k)] = true;
    return map;
}

}  // namespace

const QStringList& ModulePermissions::keys() {
    // Built once on the first call and then shared, so the returned reference stays valid for the
    // rest of the program.
    static const QStringList list = [] {
        QStringList l;
        for (const char* k : kKeys) l << QString::fromLatin1(k);
        return l;
    }();
    return list;
}

ModuleMap ModulePermissions::defaults() {
    ModuleMap map;
    for (const QString& k : keys()) map.insert(k, false);
    return map;
}

QString ModulePermissions::encode(const ModuleMap& map) {
    QString out;
    out.reserve(1200);
    out += QLatin1Char('{');
    bool first = true;
    // Walks the key list rather than the map, because QMap iterates in sorted key order and the
    // output must follow kKeys.
    for (const QString& k : keys()) {
        if (!first) out += QLatin1Char(',');
        first = false;
        out += QLatin1Char('"') + k + QLatin1String("\":");
        out += map.value(k, false) ? QLatin1String("true") : QLatin1String("false");
    }
    out += QLatin1Char('}');
    return out;
}

ModuleMap ModulePermissions::localRoleDefaults(const QString& role) {
    const QString key = RoleRegistry::normalize(role);
    if (key == QLatin1String("admin") || key == QLatin1String("manager")) {
        ModuleMap all;
        for (const QString& k : keys()) all.insert(k, true);
        return all;
    }
    if (key == QLatin1String("laundry_cashier"))
        return withKeys({"laundry_shop", "customers", "sales_history", "receipt_printer", "laundry_sms_alerts",
                         "messenger_sms_alerts"});
    if (key == QLatin1String("kitchen")) return withKeys({"kitchen_display", "receipt_printer"});
    if (key == QLatin1String("order_display")) return withKeys({"order_display", "receipt_printer"});
    // Fallback for a plain cashier and for any role not matched above, including unknown ones.
    return withKeys({"pos_sales", "sales_history", "customers", "open_bills", "receipt_printer"});
}

ModuleMap ModulePermissions::normalize(const QVariant& value) {
    ModuleMap map = defaults();
    const auto modules = extractModuleMap(decode(value));
    if (!modules || modules->isEmpty()) return map;
    for (const QString& k : keys()) {
        // An absent key keeps its default of false, and that default is also the fallback handed
        // to knownFlagOr for a value it cannot read.
        if (modules->contains(k))
            map[k] = knownFlagOr(modules->value(k).toVariant(), map.value(k), FlagWords::EnabledDisabled);
    }
    return map;
}

// Lets a caller tell a stored map from none, which normalize cannot show because both may come out
// all off. {"modules": {"products": false}} is explicit, while {"modules": {}} is not.
bool ModulePermissions::hasExplicitModuleMap(const QVariant& value) {
    const auto modules = extractModuleMap(decode(value));
    return modules && !modules->isEmpty();
}

}  // namespace qpos
