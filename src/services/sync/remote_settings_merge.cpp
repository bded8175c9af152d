/*
 * Builds the settings row a terminal stores out of a received row, the stored row, the module
 * switches and two separate tables. A constant rule table drives one loop: each rule says where
 * its key's value comes from and which type it ends in. The loop's result is then corrected twice,
 * first for the logo path, then for the switches that depend on restaurant features. The list
 * helpers turn received arrays, stored JSON or "|"-separated text into lists and can also be
 * called on their own. Nothing is kept between calls except constant tables built on first use.
 */
#include "services/sync/remote_settings_merge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include "models/delivery_partner.h"
#include "models/payment_method_config.h"
#include "models/restaurant_dependants.h"
#include "models/store_settings.h"
#include "services/sync/store_snapshot.h"
#include "utils/app_error.h"
#include "utils/json_util.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

using snapshot::flag;
using snapshot::integer;
using snapshot::number;
using snapshot::text;

// Each value selects a branch of the switch in mergeRemoteSettings. Only Id, StoredOnly,
// RemoteFirst and Printer ever use a rule's fallback; the others bring a default of their own.
enum class Source { RemoteFirst, Printer, StoredOnly, Module, Endpoint, Id, Media, Partners, Payments };
// The type a value is brought to just before it enters the merged row. Raw passes it on unchanged,
// whatever type the chosen source held.
enum class As { Text, Number, Int, Flag, Raw };

// One settings key and how it is merged. A Printer or Module rule must have a non-null extra,
// because the merge builds a string from it. The fallback also serves as the default of the Text
// and Int conversions, so its type has to suit the rule's As.
struct Rule {
    const char* key;
    Source source;
    const char* extra;  // printer key or module key
    QVariant fallback;
    As as;
};

const QList<Rule>& rules() {
    // One row here is all a new key needs to be merged and listed: both mergeRemoteSettings and
    // mergedSettingsKeys() walk this list, and its order is the order of the keys the latter
    // returns.
    static const QList<Rule> list = {
        {"id", Source::Id, nullptr, QStringLiteral("default"), As::Raw},
        {"store_name", Source::RemoteFirst, nullptr, QString(), As::Text},
        {"address", Source::RemoteFirst, nullptr, QString(), As::Text},
        {"contact_number", Source::RemoteFirst, nullptr, QString(), As::Text},
        {"receipt_logo_path", Source::RemoteFirst, nullptr, QString(), As::Text},
        {"receipt_header", Source::RemoteFirst, nullptr, QString(), As::Text},
        {"receipt_footer", Source::RemoteFirst, nullptr, QString(), As::Text},
        {"tax_rate", Source::RemoteFirst, nullptr, 0, As::Number},
        {"tax_mode", Source::RemoteFirst, nullptr, QStringLiteral("non_vat"), As::Text},
        {"tax_pricing_mode", Source::RemoteFirst, nullptr, QStringLiteral("inclusive"), As::Text},
        {"currency", Source::RemoteFirst, nullptr, QStringLiteral("PHP"), As::Text},
        {"dark_mode", Source::RemoteFirst, nullptr, 0, As::Flag},
        {"api_endpoint", Source::Endpoint, nullptr, QString(), As::Text},
        {"backend_mode", Source::StoredOnly, nullptr, QStringLiteral("live"), As::Text},
        {"enable_backend_sync", Source::StoredOnly, nullptr, 1, As::Raw},
        {"auto_sync_sales_to_backend", Source::RemoteFirst, nullptr, 1, As::Raw},
        {"sync_interval_minutes", Source::RemoteFirst, nullptr, 10, As::Int},
        {"sync_on_sale_completed", Source::RemoteFirst, nullptr, 1, As::Flag},
        {"sync_on_app_start", Source::RemoteFirst, nullptr, 1, As::Flag},
        {"sync_on_reconnect", Source::RemoteFirst, nullptr, 1, As::Flag},
        {"sync_group_key", Source::RemoteFirst, nullptr, QString(), As::Text},
        {"sync_device_role", Source::StoredOnly, nullptr, QString(), As::Text},
        {"printer_connection_type", Source::Printer, "connection_type", QStringLiteral("bluetooth"), As::Text},
        {"printer_name", Source::RemoteFirst, nullptr, QString(), As::Text},
        {"printer_mac_address", Source::Printer, "bluetooth_mac_address", QString(), As::Text},
        {"printer_paper_size", Source::Printer, "paper_size", QStringLiteral("58mm"), As::Text},
        {"receipt_template", Source::RemoteFirst, nullptr, QStringLiteral("standard"), As::Text},
        {"receipt_store_details_font_size", Source::RemoteFirst, nullptr, QStringLiteral("medium"), As::Text},
        {"receipt_logo_size", Source::RemoteFirst, nullptr, QStringLiteral("medium"), As::Text},
        {"receipt_preview_after_payment", Source::RemoteFirst, nullptr, 1, As::Flag},
        {"auto_print_after_payment", Source::RemoteFirst, nullptr, 0, As::Flag},
        {"printer_usb_vendor_id", Source::Printer, "usb_vendor_id", QString(), As::Text},
        {"printer_usb_product_id", Source::Printer, "usb_product_id", QString(), As::Text},
        {"printer_usb_device_name", Source::Printer, "usb_device_name", QString(), As::Text},
        {"open_cash_drawer_after_print", Source::RemoteFirst, nullptr, 0, As::Flag},
        {"cash_drawer_open_timing", Source::RemoteFirst, nullptr, QStringLiteral("after_print"), As::Text},
        {"enable_label_printing", Source::RemoteFirst, nullptr, 1, As::Flag},
        {"label_default_size", Source::RemoteFirst, nullptr, QStringLiteral("50x30"), As::Text},
        {"label_default_copies", Source::RemoteFirst, nullptr, 1, As::Int},
        {"label_default_paper_type", Source::RemoteFirst, nullptr, QStringLiteral("thermal"), As::Text},
        {"label_show_price", Source::RemoteFirst, nullptr, 1, As::Flag},
        {"label_show_barcode_number", Source::RemoteFirst, nullptr, 1, As::Flag},
        {"label_show_barcode_image", Source::RemoteFirst, nullptr, 1, As::Flag},
        {"label_show_store_name", Source::RemoteFirst, nullptr, 0, As::Flag},
        {"label_auto_generate_barcode", Source::RemoteFirst, nullptr, 1, As::Flag},
        {"enable_kitchen_display", Source::Module, "kitchen_display", 0, As::Flag},
        {"enable_order_display", Source::Module, "order_display", 0, As::Flag},
        {"enable_coffee_shop", Source::Module, "coffee_shop", 0, As::Flag},
        {"enable_restaurant_features", Source::Module, "restaurant_features", 0, As::Flag},
        {"enable_wholesale", Source::Module, "wholesale", 0, As::Flag},
        {"enable_laundry_shop", Source::Module, "laundry_shop", 0, As::Flag},
        {"enable_electronics_appliances", Source::Module, "electronics_appliances", 0, As::Flag},
        {"enable_keyboard_shortcuts", Source::RemoteFirst, nullptr, 0, As::Flag},
        {"enable_pay_later", Source::Module, "open_bills", 0, As::Flag},
        {"enable_idle_auto_logout", Source::RemoteFirst, nullptr, 0, As::Flag},
        {"kds_connection_mode", Source::StoredOnly, nullptr, QStringLiteral("backend"), As::Text},
        {"kds_local_host_enabled", Source::StoredOnly, nullptr, 0, As::Flag},
        {"kds_host_ip", Source::StoredOnly, nullptr, QString(), As::Text},
        {"kds_port", Source::StoredOnly, nullptr, 8456, As::Int},
        {"kds_ready_auto_complete_seconds", Source::RemoteFirst, nullptr, 10, As::Int},
        {"kitchen_output_mode", Source::RemoteFirst, nullptr, QStringLiteral("kitchen_device"), As::Text},
        {"order_display_promotions_enabled", Source::RemoteFirst, nullptr, 0, As::Flag},
        {"order_display_layout_mode", Source::RemoteFirst, nullptr, QStringLiteral("orders_only"), As::Text},
        {"order_display_media_fit_mode", Source::RemoteFirst, nullptr, QStringLiteral("contain"), As::Text},
        {"order_display_fallback_message", Source::RemoteFirst, nullptr, QStringLiteral("Welcome to Quorvel POS"),
         As::Text},
        {"order_display_media", Source::Media, nullptr, QStringLiteral("[]"), As::Raw},
        {"rider_partners", Source::Partners, nullptr, QString(), As::Raw},
        {"payment_methods", Source::Payments, nullptr, QString(), As::Raw},
    };
    return list;
}

// An absent key arrives at isMissing as an invalid QVariant, so absence and a missing value get
// one answer. Module rules use contains() instead, where a key counts as soon as it exists.
bool present(const QVariantMap& m, const char* key) { return !isMissing(m.value(QLatin1String(key))); }

// Text and Int hand the rule's fallback on as the default for a value they cannot use; Number and
// Flag have no such second chance, so the fallback reaches them only through the merge itself.
QVariant converted(const QVariant& value, const Rule& rule) {
    switch (rule.as) {
    case As::Text: return text(value, rule.fallback.toString());
    case As::Number: return number(value);
    case As::Int: return integer(value, rule.fallback.toLongLong());
    case As::Flag: return flag(value);
    case As::Raw: return value;
    }
    // Reached only by a value outside the enum. The switch has no default branch, which lets a
    // compiler point out an enumerator added without a case.
    return value;
}

QString jsonListText(const QVariantList& list) { return toJsonText(list); }

// The non-blank entries of a received or stored list: objects by their
// "name", anything else by its own text.
QVariantList namedEntries(const QVariantList& list) {
    QVariantList out;
    for (const QVariant& e : list) {
        const QString name =
            e.typeId() == QMetaType::QVariantMap ? text(e.toMap().value(QStringLiteral("name"))) : text(e);
        // Trimming serves the test alone: " Cash " is kept with its spaces, and an object is kept
        // whole with its other members.
        if (!name.trimmed().isEmpty()) out << e;
    }
    return out;
}

// Unlike namedEntries, this looks at the type only: an object passes whatever its name is, and a
// bare text is dropped.
QVariantList objectEntries(const QVariantList& list) {
    QVariantList out;
    for (const QVariant& e : list)
        if (e.typeId() == QMetaType::QVariantMap) out << e;
    return out;
}

// "Cash| | Card " gives "Cash" and "Card": pieces are trimmed and blank ones dropped, so an empty
// text gives an empty list and not one empty name.
QStringList pipePieces(const QString& text) {
    QStringList out;
    for (const QString& piece : text.split(QLatin1Char('|'))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// The media list is kept only when every file it names may be stored.
bool mediaTextIsSafe(const QString& media) {
    const auto list = parseJsonArray(media);
    if (!list) return true;  // not a list: the display reads it as none
    for (const QVariant& e : *list) {
        // Only an object can hold the two keys tested below.
        if (e.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap item = e.toMap();
        // One refused reference rejects the whole list and not just its entry, so the display
        // never gets a list with gaps.
        for (const char* key : {"file_path", "media_url"})
            if (!isSafeMediaReference(text(item.value(QLatin1String(key))))) return false;
    }
    return true;
}

}  // namespace

const QStringList& mergedSettingsKeys() {
    // Derived from the rules once, so the published key list cannot drift from what the merge
    // writes.
    static const QStringList keys = [] {
        QStringList out;
        for (const Rule& r : rules()) out << QLatin1String(r.key);
        return out;
    }();
    return keys;
}

// Judges the trimmed text in stages: blank, then https address, then local name.
// "product_images/a.png" and "a.png" pass; "other/a.png" fails on its folder, "/a.png" on the
// empty folder before the slash, and "a/b/c.png" on its three parts.
bool isSafeMediaReference(const QString& reference) {
    const QString t = reference.trimmed();
    if (t.isEmpty()) return true;
    if (t.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        // Strict mode makes a malformed address invalid instead of repairing it. The host is
        // tested separately because a QUrl can be valid without one.
        const QUrl url(t, QUrl::StrictMode);
        return url.isValid() && !url.host().isEmpty();
    }
    static const QStringList folders = {QStringLiteral("receipt_logos"), QStringLiteral("order_display_media"),
                                        QStringLiteral("local_host_order_display_media"),
                                        QStringLiteral("product_images")};
    // The first character cannot be a dot, a space or a hyphen. Slash, backslash and colon are not
    // in the set at all, which rules out drive letters and backslash network paths.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_. -]*$"));
    const QStringList parts = t.split(QLatin1Char('/'));
    if (parts.size() > 2) return false;
    if (parts.size() == 2 && !folders.contains(parts.first())) return false;
    const QString file = parts.last();
    // The pattern allows dots after the first character, so "a..b" would match it; the second test
    // is what refuses a double dot.
    return name.match(file).hasMatch() && !file.contains(QLatin1String(".."));
}

// A received array decides alone, even when it is empty or holds only blank names: the result is
// then empty and the stored value is not consulted. Anything else received falls through to the
// stored text.
QVariantList normalizePaymentMethodList(const QVariant& remote, const QVariant& stored) {
    if (remote.typeId() == QMetaType::QVariantList) return namedEntries(remote.toList());
    const QString storedText = text(stored);
    if (storedText.trimmed().isEmpty()) return {};
    // A text that does not parse gives a null document, which is how JSON is told apart from a
    // "|"-separated list of names.
    const QJsonDocument doc = QJsonDocument::fromJson(storedText.toUtf8());
    // The bare word null also gives a null document. Without the second test it would fall to the
    // split below and become a payment method named "null".
    if (!doc.isNull() || storedText.trimmed() == QLatin1String("null")) {
        if (doc.isArray()) return namedEntries(doc.array().toVariantList());
        return {};
    }
    QVariantList out;
    // These entries are bare texts, whereas a JSON list may also yield objects; callers must
    // accept both.
    for (const QString& piece : pipePieces(storedText)) out << piece;
    return out;
}

// As with payment methods, a received array decides alone, even if nothing in it is an object.
QVariantList normalizePartnerList(const QVariant& remote, const QVariant& stored) {
    if (remote.typeId() == QMetaType::QVariantList) return objectEntries(remote.toList());
    const QString storedText = text(stored);
    if (storedText.trimmed().isEmpty()) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(storedText.toUtf8());
    if (!doc.isNull()) return doc.isArray() ? objectEntries(doc.array().toVariantList()) : QVariantList();
    QVariantList out;
    // Wrapped in an object so that a list of names has the same shape as a list read from JSON.
    for (const QString& piece : pipePieces(storedText)) out << QVariantMap{{QStringLiteral("name"), piece}};
    return out;
}

// A received text is passed on without being parsed. A blank text falls back to the stored one,
// but an empty received array does not: it replaces the stored list. Passing an invalid QVariant
// as remote asks for the stored text or "[]" only.
QString normalizeOrderDisplayMedia(const QVariant& remote, const QVariant& stored) {
    if (remote.typeId() == QMetaType::QString && !remote.toString().trimmed().isEmpty()) return remote.toString();
    if (remote.typeId() == QMetaType::QVariantList) return jsonListText(remote.toList());
    const QString storedText = text(stored);
    return storedText.trimmed().isEmpty() ? QStringLiteral("[]") : storedText;
}

// Table rows go through the model, so they come out with the model's keys. The two sources are
// never mixed: one named row in the table is enough to ignore the received and stored lists
// entirely.
QVariantList mergedPaymentMethods(const QList<QVariantMap>& table, const QVariant& remote, const QVariant& stored) {
    QVariantList payments;
    for (const QVariantMap& row : table) {
        const PaymentMethodConfig method = PaymentMethodConfig::fromMap(row);
        if (!method.name.trimmed().isEmpty()) payments << method.toMap();
    }
    return payments.isEmpty() ? normalizePaymentMethodList(remote, stored) : payments;
}

QVariantList mergedDeliveryPartners(const QList<QVariantMap>& table, const QVariant& remote, const QVariant& stored) {
    QVariantList partners;
    // Counted by index because the error names a partner by position, starting from one: row 0 is
    // reported as partner 1.
    for (qsizetype i = 0; i < table.size(); ++i) {
        const QVariantMap& row = table.at(i);
        // A partner named by anything but a text (or null) is no partner the
        // backend meant: the import fails whole rather than store "42".
        const QVariant name = row.value(QStringLiteral("name"));
        if (!isMissing(name) && name.typeId() != QMetaType::QString && name.typeId() != QMetaType::Nullptr)
            throw AppError::format(
                QStringLiteral(
                    "The store snapshot was not imported: delivery partner %1 has a name that is not a text.")
                    .arg(i + 1));
        const DeliveryPartner partner = DeliveryPartner::fromMap(row);
        if (!partner.name.trimmed().isEmpty()) partners << partner.toMap();
    }
    return partners.isEmpty() ? normalizePartnerList(remote, stored) : partners;
}

QString settingsListText(const QVariantList& list) { return jsonListText(list); }

// The lists are merged first, since a partner with a bad name throws there and no key need be
// worked out in vain. The input is only read, so a failure leaves the caller's rows as they were.
QVariantMap mergeRemoteSettings(const RemoteSettingsInput& in) {
    const QVariantMap& R = in.remote;
    const QVariantMap& L = in.stored;
    const QVariant printerValue = R.value(QStringLiteral("printer_settings"));
    // A "printer_settings" that is not an object counts as empty, and the Printer rules then go on
    // to the stored value.
    const QVariantMap printer = printerValue.typeId() == QMetaType::QVariantMap ? printerValue.toMap() : QVariantMap();

    const QVariantList payments = mergedPaymentMethods(in.paymentMethods, R.value(QStringLiteral("payment_methods")),
                                                       L.value(QStringLiteral("payment_methods")));
    const QVariantList partners = mergedDeliveryPartners(
        in.deliveryPartners, R.value(QStringLiteral("rider_partners")), L.value(QStringLiteral("rider_partners")));

    QVariantMap out;
    for (const Rule& rule : rules()) {
        const QString key = QLatin1String(rule.key);
        QVariant value;
        switch (rule.source) {
        case Source::Id:
            // The stored id wins, so the merged row still refers to the row already held here; the
            // received id serves only when none is stored.
            value = present(L, rule.key) ? L.value(key) : present(R, rule.key) ? R.value(key) : rule.fallback;
            break;
        case Source::Endpoint: value = in.endpoint; break;
        // The received row is not read at all: with a stored port of 9000 and a received 8000 the
        // result is 9000, and with none stored it is the rule's 8456.
        case Source::StoredOnly: value = present(L, rule.key) ? L.value(key) : rule.fallback; break;
        case Source::RemoteFirst:
        case Source::Printer:
            // The key itself goes before the nested printer object. With no "printer_paper_size"
            // received but a "paper_size" of "80mm" in the printer settings, the result is "80mm"
            // even if "58mm" is stored.
            if (present(R, rule.key))
                value = R.value(key);
            else if (rule.source == Source::Printer && present(printer, rule.extra))
                value = printer.value(QLatin1String(rule.extra));
            else if (present(L, rule.key))
                value = L.value(key);
            else
                value = rule.fallback;
            break;
        case Source::Module: {
            const QString module = QLatin1String(rule.extra);
            // A module switched off beats a received 1. A module switched on does not turn the
            // setting on by itself: with the key in neither row the result is still 0.
            if (in.modules.contains(module) && flag(in.modules.value(module)) == 0)
                value = 0;
            else if (R.contains(key))
                value = flag(R.value(key));
            else if (L.contains(key))
                value = flag(L.value(key));
            else
                value = 0;
            break;
        }
        case Source::Media: {
            value = normalizeOrderDisplayMedia(R.value(key), L.value(key));
            // The invalid first argument leaves only the stored text or "[]", so a refused list is
            // replaced as a whole.
            if (!mediaTextIsSafe(value.toString())) value = normalizeOrderDisplayMedia(QVariant(), L.value(key));
            break;
        }
        case Source::Partners: value = jsonListText(partners); break;
        case Source::Payments: value = jsonListText(payments); break;
        }
        // Stored values and fallbacks are converted as well as received ones, so a key's type does
        // not depend on where its value came from.
        out.insert(key, converted(value, rule));
    }
    // Checked after the loop because the logo follows the plain RemoteFirst rule, which does not
    // look at what a path contains.
    if (!isSafeMediaReference(out.value(QStringLiteral("receipt_logo_path")).toString()))
        out.insert(QStringLiteral("receipt_logo_path"), text(L.value(QStringLiteral("receipt_logo_path"))));

    // The restaurant-only switches follow the one rule every settings save uses.
    QVariantMap whole = L;
    // The merged keys are laid over the stored row, so the restaurant rule sees the settings as
    // they will stand, including stored keys outside the rule table. This map only feeds the rule
    // and is not returned.
    for (auto it = out.cbegin(); it != out.cend(); ++it) whole.insert(it.key(), it.value());
    const StoreSettings before = StoreSettings::fromMap(whole);
    const StoreSettings after = withRestaurantDependants(before);
    // Writes a key only when the rule changed it. Comparing two StoreSettings, and not the
    // settings with the map, keeps any change made by reading the row into the model out of the
    // result.
    const auto settle = [&out](const char* key, bool was, bool now) {
        if (was != now) out.insert(QLatin1String(key), now ? 1 : 0);
    };
    settle("enable_pay_later", before.enablePayLater, after.enablePayLater);
    settle("enable_kitchen_display", before.enableKitchenDisplay, after.enableKitchenDisplay);
    settle("enable_order_display", before.enableOrderDisplay, after.enableOrderDisplay);
    settle("kds_local_host_enabled", before.kdsLocalHostEnabled, after.kdsLocalHostEnabled);
    settle("order_display_promotions_enabled", before.orderDisplayPromotionsEnabled,
           after.orderDisplayPromotionsEnabled);
    // The two text settings follow the same principle: written only where the rule changed them.
    if (before.kdsConnectionMode != after.kdsConnectionMode)
        out.insert(QStringLiteral("kds_connection_mode"), after.kdsConnectionMode);
    if (before.kdsHostIp != after.kdsHostIp) out.insert(QStringLiteral("kds_host_ip"), after.kdsHostIp);
    return out;
}

}  // namespace qpos
