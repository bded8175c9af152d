/*
 * Fetches a full copy of the store's data from the backend and shapes the received rows into local
 * table rows. The client posts to the full sync route, falls back to the bootstrap route on
 * certain failures, and pullSnapshot turns the answer into a StoreSnapshot of raw row lists by way
 * of unwrap and fromTables. The snapshot functions then map single rows; they touch no database
 * and return nullopt for a row without the ids it needs. Received values may be absent, mistyped
 * or spelled with other keys, so the mappings go through a few small readers with differing rules
 * on blanks.
 */
#include "services/sync/store_snapshot.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QPromise>
#include <cmath>

#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/shift_sync_service.h"
#include "utils/app_error.h"
#include "utils/json_util.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "utils/number_text.h"

namespace qpos {

namespace snapshot {

namespace {

// Texts written into NOT NULL columns: an empty text, never a null one.
QString nonNull(QString t) { return t.isNull() ? QStringLiteral("") : t; }

// Expects trimmed text; "NULL" and "Null" count as well, as the comparison ignores case.
bool isNullWord(const QString& trimmed) { return trimmed.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0; }

// Reads one key with the rules of text(): the fallback is for a missing value, while a blank text
// or the word "null" stays as it is.
QString at(const QVariantMap& row, const char* key, const QString& fallback = {}) {
    return text(row.value(QLatin1String(key)), fallback);
}

// A keyed list "k::v|k::v": a key that repeats keeps its first position and
// takes its last value.
class KeyedList {
public:
    // Putting a=1, b=2 and then a=3 gives "a::3|b::2". The two lists run in parallel, so a key and
    // its value share one index.
    void put(const QString& key, const QString& value) {
        const qsizetype i = keys_.indexOf(key);
        if (i < 0) {
            keys_ << key;
            values_ << value;
        } else {
            values_[i] = value;
        }
    }
    QString joined() const {
        QStringList out;
        for (qsizetype i = 0; i < keys_.size(); ++i) out << keys_.at(i) + QStringLiteral("::") + values_.at(i);
        // Joining an empty list can give a null text, which nonNull turns into an empty one.
        return nonNull(out.join(QLatin1Char('|')));
    }

private:
    QStringList keys_;
    QStringList values_;
};

// The group a variant row is listed under: "group", else "group_name", else
// "variant_group", trimmed; "Options" when empty.
QString groupKey(const QVariantMap& v) {
    // The trimming happens after the choice: a blank "group" that is present still wins over
    // "group_name" and so ends as "Options".
    const QString key = text(either(v, {"group", "group_name", "variant_group"})).trimmed();
    return key.isEmpty() ? QStringLiteral("Options") : key;
}

// The first of the keys whose trimmed text is not empty (no "null" rule).
QString firstNonEmpty(const QVariantMap& v, std::initializer_list<const char*> keys) {
    // Unlike either(), this goes on to the next key when a value is present but blank.
    for (const char* key : keys) {
        const QString t = text(v.value(QLatin1String(key))).trimmed();
        if (!t.isEmpty()) return t;
    }
    return {};
}

}  // namespace

// The plainest reader: a missing value gives the fallback, a text is returned untrimmed, and
// numbers, bools, maps and lists become their JSON text, so a nested value survives in a text
// column. The result is not null unless a received text is.
QString text(const QVariant& value, const QString& fallback) {
    if (isMissing(value)) return nonNull(fallback);
    if (value.typeId() == QMetaType::QString) return value.toString();
    if (isNumberValue(value) || value.typeId() == QMetaType::Bool) return jsonValueText(QJsonValue::fromVariant(value));
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
        return jsonValueText(QJsonValue::fromVariant(value));
    return nonNull(value.toString());
}

// Stricter than text(): a blank or the word "null" also gives the fallback. The trimmed copy
// serves the test alone, so " Tea " comes back with its blanks while " NULL " gives the fallback.
QString clean(const QVariant& value, const QString& fallback) {
    if (isMissing(value)) return nonNull(fallback);
    const QString t = text(value);
    const QString trimmed = t.trimmed();
    if (trimmed.isEmpty() || isNullWord(trimmed)) return nonNull(fallback);
    return t;
}

// Returns the trimmed text, unlike clean(), which suits ids that are compared and looked up. With
// id "null" and uuid " U1 " the result is "U1".
QString firstOf(const QVariantMap& row, std::initializer_list<const char*> keys, const QString& fallback) {
    for (const char* key : keys) {
        const QString t = text(row.value(QLatin1String(key))).trimmed();
        if (!t.isEmpty() && !isNullWord(t)) return t;
    }
    return nonNull(fallback);
}

// Chooses by presence alone and keeps the type of the value, so number() or flag() can still read
// it. A blank text that is present is not passed over as it is in firstOf().
QVariant either(const QVariantMap& row, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QVariant v = row.value(QLatin1String(key));
        if (!isMissing(v)) return v;
    }
    return {};
}

// Bools are turned away before the number test, so true gives 0 and not 1. Infinite and NaN values
// become 0 too, which keeps them out of amounts and quantities.
double number(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return 0;
    if (isNumberValue(value)) {
        const double d = value.toDouble();
        return std::isfinite(d) ? d : 0;
    }
    if (value.typeId() == QMetaType::QString) return decimalOr(value, 0);
    return 0;
}

// Like number() for whole values, but with the caller's fallback for anything unreadable. A text
// must be a whole number: " 7 " gives 7, "7.5" the fallback.
qint64 integer(const QVariant& value, qint64 fallback) {
    if (value.typeId() == QMetaType::Bool) return fallback;
    if (isNumberValue(value)) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return fallback;
        const int id = value.typeId();
        // Floating values go through wholeInt64Of, whole types through toLongLong below. A double
        // holds whole numbers exactly up to 2^53 only, so 9007199254740993 taken by way of a
        // double would come out one too small.
        if (id == QMetaType::Double || id == QMetaType::Float) return wholeInt64Of(d).value_or(fallback);
        return value.toLongLong();
    }
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? n : fallback;
    }
    return fallback;
}

// whenAbsent is for a missing value alone; one that is present but not understood counts as 0. So
// 2 and " TRUE " give 1, while "yes" gives 0 even when whenAbsent is 1.
int flag(const QVariant& value, int whenAbsent) {
    if (isMissing(value)) return whenAbsent;
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    if (isNumberValue(value)) return value.toDouble() != 0 ? 1 : 0;
    if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString().trimmed().toLower();
        return t == QLatin1String("1") || t == QLatin1String("true") ? 1 : 0;
    }
    return 0;
}

// The first usable of the three keys, trimmed. Blank ids and the word "null" are passed over, so
// they can't become a key in a local table.
std::optional<QString> rowId(const QVariantMap& row) {
    const QString id = firstOf(row, {"id", "uuid", "global_id"});
    if (id.isEmpty()) return std::nullopt;
    return id;
}

// Builds the lookup that productRow uses for category and brand names. When an id repeats the
// first row keeps its name, even if that name is empty; rows without an id are left out.
QHash<QString, QString> namesById(const QList<QVariantMap>& rows) {
    QHash<QString, QString> out;
    out.reserve(rows.size());
    for (const QVariantMap& r : rows) {
        const auto id = rowId(r);
        if (id && !out.contains(*id)) out.insert(*id, clean(r.value(QStringLiteral("name"))));
    }
    return out;
}

// The id is the one value required. The keys with the branch_ prefix are tried before the plain
// ones, and `now` fills in for missing times.
std::optional<QVariantMap> branchRow(const QVariantMap& r, const QString& now) {
    const QString id = at(r, "id");
    if (id.isEmpty()) return std::nullopt;
    return QVariantMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), text(either(r, {"branch_name", "name"}))},
        {QStringLiteral("code"), text(either(r, {"branch_code", "code"}))},
        {QStringLiteral("address"), at(r, "address")},
        {QStringLiteral("contact_number"), at(r, "contact_number")},
        {QStringLiteral("manager_user_id"), at(r, "manager_user_id")},
        {QStringLiteral("manager_name"), at(r, "manager_name")},
        {QStringLiteral("status"), at(r, "status", QStringLiteral("active"))},
        {QStringLiteral("created_at"), at(r, "created_at", now)},
        {QStringLiteral("updated_at"), at(r, "updated_at", now)},
    };
}

// Merges a received terminal with the row held locally, passed as `stored`; an empty map stands
// for a terminal not yet known. Both the id and the branch id must be there, otherwise no row is
// made.
std::optional<QVariantMap> terminalRow(const QVariantMap& r, const QVariantMap& stored, const QString& now) {
    const QString id = at(r, "id");
    const QString branchId = at(r, "branch_id");
    if (id.isEmpty() || branchId.isEmpty()) return std::nullopt;
    // The stored value of a column, or the fallback when nothing is stored; it serves as the
    // fallback of received values further down.
    const auto kept = [&](const char* column, const QString& fallback) {
        return text(stored.value(QLatin1String(column)), fallback);
    };
    QVariantMap row;
    // What only this device knows always stays as stored.
    const std::pair<const char*, const char*> local[] = {{"machine_id", ""},
                                                         {"serial_number", ""},
                                                         {"hardware_fingerprint", ""},
                                                         {"assigned_invoice_series_id", ""},
                                                         {"assigned_cashier_id", ""},
                                                         {"assigned_role", ""},
                                                         {"assigned_modules_json", "[]"},
                                                         {"pos_version", ""},
                                                         {"database_version", ""},
                                                         {"module_version", ""},
                                                         {"update_status", "unknown"},
                                                         {"ip_address", ""}};
    // These columns are filled from the stored row without a look at the received one, so a value
    // the backend sends for them has no effect.
    for (const auto& [column, fallback] : local)
        row.insert(QLatin1String(column), kept(column, QLatin1String(fallback)));
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("name"), text(either(r, {"terminal_name", "name"}), QStringLiteral("POS Terminal")));
    // A terminal without a code shows its id, so the column is not left empty.
    row.insert(QStringLiteral("code"), text(either(r, {"terminal_code", "code"}), id));
    row.insert(QStringLiteral("branch_id"), branchId);
    // Three levels: the received value, else the stored one, else an empty text. A backend row
    // that leaves device_id out therefore does not wipe the one known here.
    row.insert(QStringLiteral("device_id"), at(r, "device_id", kept("device_id", QString())));
    row.insert(QStringLiteral("device_type"),
               text(either(r, {"terminal_type", "device_type"}), kept("device_type", QStringLiteral("cashier_pos"))));
    // The stored status is not consulted: a terminal whose status is not sent becomes inactive,
    // whatever it was before.
    row.insert(QStringLiteral("status"), at(r, "status", QStringLiteral("inactive")));
    row.insert(QStringLiteral("last_seen_at"), at(r, "last_seen_at", kept("last_seen_at", QString())));
    row.insert(QStringLiteral("last_sync_at"), at(r, "last_sync_at", kept("last_sync_at", QString())));
    // The stored creation time comes before `now`, otherwise each pull without the field would
    // move it forward; updated_at below does take `now`.
    row.insert(QStringLiteral("created_at"), at(r, "created_at", kept("created_at", now)));
    row.insert(QStringLiteral("updated_at"), at(r, "updated_at", now));
    return row;
}

// The three key parts are required because together they name the balance. Without an id of its
// own the row gets one built from them: type "product", resource "P1" and branch "B2" give
// "product:P1:B2", the same on each pull, so a repeated pull does not bring a new id for the same
// balance.
std::optional<QVariantMap> moduleBalanceRow(const QVariantMap& r, const QString& now) {
    const QString branchId = at(r, "branch_id");
    const QString type = at(r, "resource_type");
    const QString resource = at(r, "resource_id");
    if (branchId.isEmpty() || type.isEmpty() || resource.isEmpty()) return std::nullopt;
    return QVariantMap{
        {QStringLiteral("id"), at(r, "id", type + QLatin1Char(':') + resource + QLatin1Char(':') + branchId)},
        {QStringLiteral("branch_id"), branchId},
        {QStringLiteral("resource_type"), type},
        {QStringLiteral("resource_id"), resource},
        {QStringLiteral("quantity"), number(either(r, {"quantity", "quantity_on_hand"}))},
        {QStringLiteral("low_stock_level"), number(r.value(QStringLiteral("low_stock_level")))},
        {QStringLiteral("is_active"), flag(r.value(QStringLiteral("is_active")))},
        {QStringLiteral("version"), integer(r.value(QStringLiteral("version")), 1)},
        {QStringLiteral("sync_status"), QStringLiteral("synced")},
        {QStringLiteral("updated_at"), at(r, "updated_at", now)},
    };
}

// The shared shift mapping does not refuse a row without an id, so the check is made here first.
std::optional<QVariantMap> cashierShiftRow(const QVariantMap& r, const QString& now) {
    if (at(r, "id").isEmpty()) return std::nullopt;
    return ShiftSyncService::cashierShiftSyncPayload(r, now);
}

// For tables of which just id and name are taken. The name may be empty, but a row without a
// usable id is dropped.
std::optional<QVariantMap> namedRow(const QVariantMap& r) {
    const auto id = rowId(r);
    if (!id) return std::nullopt;
    return QVariantMap{{QStringLiteral("id"), *id}, {QStringLiteral("name"), clean(r.value(QStringLiteral("name")))}};
}

// Built like a module balance: product "P1" and branch "B2" without an id give the id "P1:B2",
// which stays the same from pull to pull.
std::optional<QVariantMap> assignmentRow(const QVariantMap& r, const QString& now) {
    const QString productId = at(r, "product_id");
    const QString branchId = at(r, "branch_id");
    if (productId.isEmpty() || branchId.isEmpty()) return std::nullopt;
    return QVariantMap{
        {QStringLiteral("id"), at(r, "id", productId + QLatin1Char(':') + branchId)},
        {QStringLiteral("product_id"), productId},
        {QStringLiteral("branch_id"), branchId},
        {QStringLiteral("is_active"), flag(r.value(QStringLiteral("is_active")))},
        {QStringLiteral("quantity"), number(r.value(QStringLiteral("quantity")))},
        {QStringLiteral("sync_status"), QStringLiteral("synced")},
        {QStringLiteral("updated_at"), at(r, "updated_at", now)},
    };
}

// The defaults favour the customer's usual state: a missing credit_enabled counts as 1, a missing
// credit_status as "active" and missing or unreadable due days as 30. Missing amounts become 0.
std::optional<QVariantMap> customerRow(const QVariantMap& r, const QString& now) {
    const auto id = rowId(r);
    if (!id) return std::nullopt;
    const auto cleanOf = [&](const char* key) { return clean(r.value(QLatin1String(key))); };
    return QVariantMap{
        {QStringLiteral("id"), *id},
        {QStringLiteral("name"), cleanOf("name")},
        {QStringLiteral("mobile_number"), cleanOf("mobile_number")},
        {QStringLiteral("address"), cleanOf("address")},
        {QStringLiteral("tin"), at(r, "tin")},
        {QStringLiteral("business_name"), at(r, "business_name")},
        {QStringLiteral("email"), at(r, "email")},
        {QStringLiteral("notes"), cleanOf("notes")},
        {QStringLiteral("credit_enabled"), flag(r.value(QStringLiteral("credit_enabled")), 1)},
        {QStringLiteral("credit_limit"), number(r.value(QStringLiteral("credit_limit")))},
        {QStringLiteral("current_balance"), number(r.value(QStringLiteral("current_balance")))},
        {QStringLiteral("available_credit"), number(either(r, {"available_credit", "remaining_credit"}))},
        {QStringLiteral("credit_status"), at(r, "credit_status", QStringLiteral("active"))},
        {QStringLiteral("default_due_days"), integer(r.value(QStringLiteral("default_due_days")), 30)},
        {QStringLiteral("created_at"), clean(r.value(QStringLiteral("created_at")), now)},
    };
}

// The id of the product a variant row belongs to, trimmed, or an empty text when none of the keys
// has a usable value.
QString variantProductId(const QVariantMap& v) {
    return firstOf(v, {"product_id", "product_uuid", "product_global_id"});
}

// Builds one product row. `variants` must already be the rows of this one product, since their
// product ids are not checked here, and the name maps are expected to be keyed as namesById does
// it. `rules` decides the image source and what a missing active or stock flag means.
std::optional<QVariantMap> productRow(const QVariantMap& r, const QList<QVariantMap>& variants,
                                      const QHash<QString, QString>& categoryNames,
                                      const QHash<QString, QString>& brandNames, const ProductRules& rules) {
    const auto id = rowId(r);
    if (!id) return std::nullopt;
    const auto cleanOf = [&](const char* key) { return clean(r.value(QLatin1String(key))); };
    const auto flagOf = [&](const char* key, int whenAbsent = 0) {
        return flag(r.value(QLatin1String(key)), whenAbsent);
    };
    const auto numberOf = [&](const char* key) { return number(r.value(QLatin1String(key))); };

    QVariantMap row;
    row.insert(QStringLiteral("id"), *id);
    row.insert(QStringLiteral("name"), cleanOf("name"));
    row.insert(QStringLiteral("barcode"), cleanOf("barcode"));
    row.insert(QStringLiteral("sku"), cleanOf("sku"));
    const QString categoryId = firstOf(r, {"category_id", "category_uuid", "category_global_id"});
    const QString brandId = firstOf(r, {"brand_id", "brand_uuid", "brand_global_id"});
    row.insert(QStringLiteral("category_id"), categoryId);
    // The product's own category name wins; otherwise the name is looked up by id. An id not in
    // the map gives a null text, which clean() turns into an empty one.
    row.insert(QStringLiteral("category_name"),
               clean(r.value(QStringLiteral("category_name")), categoryNames.value(categoryId)));
    row.insert(QStringLiteral("brand_id"), brandId);
    row.insert(QStringLiteral("brand_name"), clean(r.value(QStringLiteral("brand_name")), brandNames.value(brandId)));
    row.insert(QStringLiteral("unit"), clean(r.value(QStringLiteral("unit")), QStringLiteral("pc")));
    row.insert(QStringLiteral("cost_price"), number(either(r, {"cost_price", "cost"})));
    // A product that sends just "price": 25 gets a selling_price of 25; the first key present
    // decides, even if its value can't be read and becomes 0.
    row.insert(QStringLiteral("selling_price"), number(either(r, {"selling_price", "price", "retail_price"})));
    row.insert(QStringLiteral("wholesale_price"), number(either(r, {"wholesale_price", "wholesale"})));
    row.insert(QStringLiteral("wholesale_min_qty"), numberOf("wholesale_min_qty"));
    row.insert(QStringLiteral("low_stock_level"), numberOf("low_stock_level"));
    row.insert(QStringLiteral("stock_qty"), number(either(r, {"stock_qty", "stock", "quantity"})));
    // Under imageUrlOnly a local path or reference is ignored and the column holds a URL or
    // nothing; otherwise the first of the three present is taken as it is.
    row.insert(QStringLiteral("image_path"), rules.imageUrlOnly
                                                 ? cleanOf("image_url")
                                                 : text(either(r, {"image_url", "image_path", "image_reference"})));
    for (const char* key : {"is_weighted_item", "requires_quantity_input", "is_coffee_item", "is_laundry_item",
                            "is_serialized_item", "serial_number_required"})
        row.insert(QLatin1String(key), flagOf(key));
    // These two flags are apart from those above because their value when missing comes from the
    // rules, while the others fall back to 0.
    for (const char* key : {"track_stock_quantity", "is_active"})
        row.insert(QLatin1String(key), flagOf(key, rules.activeWhenAbsent));
    for (const char* key : {"coffee_grams_per_unit", "milk_ml_per_unit", "cups_per_unit"})
        row.insert(QLatin1String(key), numberOf(key));
    row.insert(QStringLiteral("default_warranty_days"), integer(r.value(QStringLiteral("default_warranty_days")), 0));
    row.insert(QStringLiteral("warranty_type"), at(r, "warranty_type"));
    row.insert(QStringLiteral("model_number"), at(r, "model_number"));

    // The variant columns: from the product's variant rows when it has any,
    // else the product's own texts.
    QStringList named;
    QStringList prices;
    QStringList stocks;
    KeyedList groups;
    KeyedList modes;
    KeyedList required;
    KeyedList images;
    for (const QVariantMap& v : variants) {
        const QString name = clean(v.value(QStringLiteral("name")));
        // Two readings of one name: `name` is empty for blanks and the word "null" and decides
        // whether the variant is listed, while nameText labels the price and stock entries and is
        // "null" when the name is missing.
        const QString nameText = text(v.value(QStringLiteral("name")), QStringLiteral("null"));
        const bool hasName = !name.trimmed().isEmpty();
        if (hasName) named << name;
        const QVariant price = either(v, {"price", "add_on_price"});
        // Prices and stocks get an entry per variant row, named or not. With a row "Small" and one
        // without a name, the options hold just "Small", while prices and stocks hold an entry for
        // "Small" and one for "null".
        prices << nameText + QStringLiteral("::") + numberText(number(price));
        stocks << nameText + QStringLiteral("::") + numberText(number(v.value(QStringLiteral("stock_qty"))));
        const QString group = firstNonEmpty(v, {"group", "group_name", "variant_group"});
        if (hasName && !group.isEmpty()) groups.put(nameText, group);
        const QString key = groupKey(v);
        const QString mode = firstNonEmpty(v, {"selection_mode", "mode"});
        // Kept per group, so the last variant row of a group decides: rows of "Size" with "single"
        // and then "multi" leave "Size::multi". A later row without a mode sets it back to
        // "single".
        modes.put(key, mode.isEmpty() ? QStringLiteral("single") : mode);
        required.put(
            key, flag(either(v, {"is_required", "required"})) == 1 ? QStringLiteral("true") : QStringLiteral("false"));
        const QString image = firstNonEmpty(v, {"image_url", "image_path"});
        if (hasName && !image.isEmpty()) images.put(nameText, image);
    }
    // Two separate tests, because the rows may all be nameless. Then the flags and options come
    // from the product's own fields, while prices, stocks and the other lists still come from the
    // rows.
    const bool hasNamed = !named.isEmpty();
    const bool hasRows = !variants.isEmpty();
    // A named variant outweighs the product's own flag, so has_variants is 1 even if the backend
    // sent 0.
    row.insert(QStringLiteral("has_variants"), hasNamed ? 1 : flagOf("has_variants"));
    row.insert(QStringLiteral("track_variant_quantity"), hasNamed ? 1 : flagOf("track_variant_quantity"));
    row.insert(QStringLiteral("variant_options"),
               hasNamed ? nonNull(named.join(QLatin1Char('|'))) : cleanOf("variant_options"));
    row.insert(QStringLiteral("variant_prices"),
               hasRows ? nonNull(prices.join(QLatin1Char('|'))) : cleanOf("variant_prices"));
    row.insert(QStringLiteral("variant_stocks"),
               hasRows ? nonNull(stocks.join(QLatin1Char('|'))) : cleanOf("variant_stocks"));
    // When there are rows but no groups in them the result is an empty text; the product's own
    // variant_groups is not used as a second choice.
    row.insert(QStringLiteral("variant_groups"), hasRows ? groups.joined() : cleanOf("variant_groups"));
    row.insert(QStringLiteral("variant_selection_modes"),
               hasRows ? modes.joined() : cleanOf("variant_selection_modes"));
    row.insert(QStringLiteral("variant_required_groups"),
               hasRows ? required.joined() : cleanOf("variant_required_groups"));
    row.insert(QStringLiteral("variant_images"), hasRows ? images.joined() : cleanOf("variant_images"));
    return row;
}

}  // namespace snapshot

// Anything but a list gives no rows, and entries that are not objects are skipped, so a malformed
// table shortens the result instead of failing the pull.
QList<QVariantMap> StoreSnapshot::tableRows(const QVariant& value) {
    QList<QVariantMap> out;
    if (value.typeId() != QMetaType::QVariantList) return out;
    const QVariantList list = value.toList();
    out.reserve(list.size());
    for (const QVariant& entry : list)
        if (entry.typeId() == QMetaType::QVariantMap) out << entry.toMap();
    return out;
}

// Peels the layers an answer may have, each of them optional: "data", then "changes", then
// "tables". An answer of {"data": {"changes": {"tables": {"brands": []}}}} and a plain {"brands":
// []} both end with "brands" at the top level.
QVariantMap StoreSnapshot::unwrap(const QJsonObject& answer) {
    const QJsonValue data = answer.value(QStringLiteral("data"));
    QJsonObject body = data.isObject() ? data.toObject() : answer;
    const QJsonValue changes = body.value(QStringLiteral("changes"));
    // "changes" takes the place of the body, so what stood beside it is not carried over.
    if (changes.isObject()) body = changes.toObject();
    const QJsonValue tables = body.value(QStringLiteral("tables"));
    if (tables.isObject()) {
        const QJsonObject inner = tables.toObject();
        // Tables are merged into the body rather than replacing it, and a key already there keeps
        // its value, so the outer list wins over one of the same name inside "tables".
        for (auto it = inner.begin(); it != inner.end(); ++it)
            if (!body.contains(it.key())) body.insert(it.key(), it.value());
    }
    return body.toVariantMap();
}

// Each list is read from the first of its keys that is present; lists under different keys are not
// joined, so "pos_users" is not looked at when "users" is there. A missing table gives an empty
// list.
StoreSnapshot StoreSnapshot::fromTables(const QVariantMap& t) {
    const auto rows = [&t](std::initializer_list<const char*> keys) { return tableRows(snapshot::either(t, keys)); };
    StoreSnapshot s;
    s.categories = rows({"categories"});
    s.brands = rows({"brands"});
    s.products = rows({"products"});
    s.productVariants = rows({"product_variants"});
    s.productBranchAssignments = rows({"product_branch_assignments"});
    s.branches = rows({"branches"});
    s.terminals = rows({"terminals"});
    s.moduleBalances = rows({"module_branch_inventory_balances"});
    s.cashierShifts = rows({"cashier_shifts"});
    s.customers = rows({"customers"});
    s.users = rows({"users", "pos_users", "cashiers"});
    s.transactions = rows({"transactions"});
    s.settingsRows = rows({"store_settings", "settings"});
    s.paymentMethods = rows({"payment_methods"});
    s.deliveryPartners = rows({"delivery_partners"});
    // An object and not a list of rows, so it bypasses tableRows; any other type leaves the member
    // at its default.
    const QVariant modules = t.value(QStringLiteral("modules"));
    if (modules.typeId() == QMetaType::QVariantMap) s.modules = modules.toMap();
    return s;
}

StoreSnapshotClient::StoreSnapshotClient(ApiService& api, SessionService& session) : api_(api), session_(session) {}

// Tenant and store are left out when unknown or blank rather than sent empty, while the device id
// is always there because the session creates one if needed. The app_version field carries the
// constant kClientKind.
QByteArray StoreSnapshotClient::requestBody() const {
    const QString deviceId = session_.getOrCreateDeviceId();
    JsonFields body;
    const std::optional<QString> tenant = session_.getBackendTenantId();
    const std::optional<QString> store = session_.getBackendStoreId();
    if (tenant && !tenant->trimmed().isEmpty()) body.append({QStringLiteral("tenant_id"), *tenant});
    if (store && !store->trimmed().isEmpty()) body.append({QStringLiteral("store_id"), *store});
    body.append({QStringLiteral("device_id"), deviceId});
    body.append({QStringLiteral("app_version"), QString::fromLatin1(kClientKind)});
    return writeOrdered(body).toUtf8();
}

// True for failures that speak of the route or the server: 404, 405 and from 500 up. A 401 or 403
// gives false, as does an error that is no AppError, so those reach the caller instead of causing
// a second request.
bool StoreSnapshotClient::fallsBackToBootstrap(const std::exception& failure) {
    const auto* error = dynamic_cast<const AppError*>(&failure);
    if (!error) return false;
    const int status = error->httpStatus();
    return status == 404 || status == 405 || status >= 500;
}

// Asks the full route first and, where fallsBackToBootstrap allows it, the bootstrap route. One
// promise spans both requests, so the caller sees a single future whichever of them answers. An
// error while building the body fails the future too.
QFuture<QJsonObject> StoreSnapshotClient::pull(const QString& endpoint, const QString& bearerToken) const {
    QByteArray body;
    try {
        body = requestBody();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<QJsonObject>(std::current_exception());
    }
    auto promise = std::make_shared<QPromise<QJsonObject>>();
    promise->start();
    QFuture<QJsonObject> result = promise->future();
    // The lambda copies this pointer and doesn't use `this`, so the client may go while a request
    // runs, but the ApiService must outlive it.
    ApiService* api = &api_;
    // The continuations run on the thread of the application object, which must exist by the time
    // of the call.
    QObject* context = QCoreApplication::instance();
    // Passes the bootstrap answer on as it is, result or error; there is no third route to try.
    const auto finishWith = [promise](QFuture<QJsonObject> answer) {
        try {
            promise->addResult(answer.result());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    api_.postJsonText(endpoint, QLatin1String(kFullPath), body, bearerToken)
        .then(context, [=](QFuture<QJsonObject> answer) {
            try {
                promise->addResult(answer.result());
                promise->finish();
                return;
            } catch (const std::exception& e) {
                // The promise is finished on each path that returns here. Falling out of the try
                // block without a return is what leads to the second request below.
                if (!fallsBackToBootstrap(e)) {
                    promise->setException(std::current_exception());
                    promise->finish();
                    return;
                }
            } catch (...) {
                promise->setException(std::current_exception());
                promise->finish();
                return;
            }
            qCDebug(lcSync) << "Store snapshot: full sync route unavailable, trying the bootstrap route.";
            api->getJson(endpoint, QLatin1String(kBootstrapPath), bearerToken).then(context, finishWith);
        });
    return result;
}

// This continuation takes the value, so Qt skips it when the pull failed and the error goes on to
// the returned future. It captures nothing and has no context object.
QFuture<StoreSnapshot> StoreSnapshotClient::pullSnapshot(const QString& endpoint, const QString& bearerToken) const {
    return pull(endpoint, bearerToken).then([](const QJsonObject& answer) {
        return StoreSnapshot::fromTables(StoreSnapshot::unwrap(answer));
    });
}

}  // namespace qpos
