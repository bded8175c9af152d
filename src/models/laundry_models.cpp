/*
 * Converts laundry records between database rows, held as QVariantMap, and typed structs. Order,
 * service, supply, recipe, settings and log rows are read strictly: a missing column takes a
 * fallback equal to the struct's own initial value (an order's quantity takes its kilos), and a
 * value of the wrong kind throws. Add-ons are read leniently, because they sit as JSON text inside
 * one order column. The toMap methods write flags as 1 or 0 and absent optionals as null, so their
 * rows can be read back by fromMap. The copyWith methods return a changed copy and leave the
 * original alone.
 */
#include "models/laundry_models.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <nlohmann/json.hpp>

#include "utils/app_error.h"
#include "utils/lenient.h"
#include "utils/sql_values.h"

namespace qpos {

namespace {

// An absent key gives an invalid QVariant, so the readers below need a single isMissing test and
// no separate lookup for whether the column is there.
QVariant at(const QVariantMap& map, const char* key) { return map.value(QLatin1String(key)); }

// Builds the one format error shared by the strict readers. A text in a kilos column gives
// "Laundry field kilos holds a QString instead of a number." Being noreturn, it lets callers go
// straight on to the conversion after the check.
[[noreturn]] void wrongKind(const char* key, const QVariant& v, const char* wanted) {
    throw AppError::format(QStringLiteral("Laundry field %1 holds a %2 instead of %3.")
                               .arg(QLatin1String(key), QString::fromLatin1(v.typeName()), QLatin1String(wanted)));
}

// A text column: missing gives the fallback, any other kind fails.
QString text(const QVariantMap& map, const char* key, const QString& fallback = QStringLiteral("")) {
    const QVariant v = at(map, key);
    if (isMissing(v)) return fallback;
    // The exact type is checked because toString() would quietly turn a number such as 12 into
    // "12" and hide a column of the wrong kind.
    if (v.typeId() != QMetaType::QString) wrongKind(key, v, "a text");
    return v.toString();
}

// As text, but a missing value stays apart from an empty one: missing gives nullopt, while a
// stored "" gives an optional holding "".
std::optional<QString> optionalText(const QVariantMap& map, const char* key) {
    const QVariant v = at(map, key);
    if (isMissing(v)) return std::nullopt;
    if (v.typeId() != QMetaType::QString) wrongKind(key, v, "a text");
    return v.toString();
}

// A number column: missing gives the fallback, any other kind fails.
double number(const QVariantMap& map, const char* key, double fallback = 0) {
    const QVariant v = at(map, key);
    if (isMissing(v)) return fallback;
    // Unlike addOnNumber below, this refuses a number written as text, and it hands a number on
    // without testing that it is finite.
    if (!isNumberValue(v)) wrongKind(key, v, "a number");
    return v.toDouble();
}

// Flags are stored as numbers: 0 is false and any other number is true, so 2 also reads as true.
// The fallback counts only when the column is missing; a stored 0 is false even where the fallback
// is true.
bool flag(const QVariantMap& map, const char* key, bool fallback) {
    const QVariant v = at(map, key);
    if (isMissing(v)) return fallback;
    if (!isNumberValue(v)) wrongKind(key, v, "a number");
    return v.toDouble() != 0;
}

// The counterpart of optionalText. An absent value becomes an invalid QVariant, not a null
// QString, so it stays a null column instead of passing for a text.
QVariant nullable(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }
int bit(bool on) { return on ? 1 : 0; }

// An add-on amount: a number as it is, a text that reads as a decimal, else the fallback.
double addOnNumber(const QVariant& v, double fallback) {
    if (isMissing(v)) return fallback;
    if (isNumberValue(v)) {
        const double d = v.toDouble();
        // NaN and infinity take the fallback too, so an amount stored as a number cannot spoil a
        // sum such as addOnTotal.
        return std::isfinite(d) ? d : fallback;
    }
    // A text of " 2.5 " gives 2.5, and one that does not read as a decimal, such as "two", gives
    // the fallback instead of an error.
    if (v.typeId() == QMetaType::QString) return readDecimal(v.toString().trimmed()).value_or(fallback);
    return fallback;
}

// The lenient counterpart of text, for add-ons: a supply_id stored as a number is taken in its
// text form where text would throw.
QString anyText(const QVariant& v) { return isMissing(v) ? QStringLiteral("") : plainText(v); }

// Picks one "|" separated piece, counted from 0. With "per_order|drying", index 0 gives
// "per_order" and index 1 gives "drying". With "per_order" alone, index 1 is past the end and
// gives the fallback; with "|drying", index 0 is an empty piece and gives it too.
QString piece(const QString& variantName, int index, const QString& fallback) {
    const QStringList parts = variantName.split(QLatin1Char('|'));
    if (index >= parts.size()) return fallback;
    const QString p = parts.at(index).trimmed();
    return p.isEmpty() ? fallback : p;
}

// Sets a field only when the change holds a value. A held "", 0 or false counts as a value and
// overwrites the field; only an empty optional leaves it as it was.
template <typename T>
void take(T& field, const std::optional<T>& change) {
    if (change) field = *change;
}

}  // namespace

// ---- LaundryAddOn ----------------------------------------------------------

LaundryAddOn LaundryAddOn::fromMap(const QVariantMap& map) {
    // None of these reads throws for a wrong kind, which decode relies on. A map with only a name
    // and the price "15" gives price 15 and quantity 1; with no price at all the price is 0.
    LaundryAddOn a;
    a.name = anyText(at(map, "name"));
    a.price = addOnNumber(at(map, "price"), 0);
    a.supplyId = anyText(at(map, "supply_id"));
    a.quantity = addOnNumber(at(map, "quantity"), 1);
    a.unit = anyText(at(map, "unit"));
    return a;
}

// The returned QVariantMap is ordered by key, not in the order listed here, so encode builds its
// JSON from the fields and not from this map.
QVariantMap LaundryAddOn::toMap() const {
    return withEmptyTexts({{QStringLiteral("name"), name},
                           {QStringLiteral("price"), price},
                           {QStringLiteral("supply_id"), supplyId},
                           {QStringLiteral("quantity"), quantity},
                           {QStringLiteral("unit"), unit}});
}

// Writes compact JSON, such as
// [{"name":"Softener","price":15.0,"supply_id":"s1","quantity":1.0,"unit":"pcs"}]. An empty list
// gives "[]", the same text an order falls back to when its add-ons column is missing.
QString LaundryAddOn::encode(const QList<LaundryAddOn>& list) {
    // Members in the order of the record, which QJsonObject would sort.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const LaundryAddOn& a : list) {
        nlohmann::ordered_json o;
        o["name"] = a.name.toStdString();
        // JSON has no NaN or infinity and the library would write null for them, so a number that
        // is not finite is stored as 0.
        o["price"] = std::isfinite(a.price) ? a.price : 0.0;
        o["supply_id"] = a.supplyId.toStdString();
        // Written as 0 for the same reason. A null here would come back as 1, the fallback
        // quantity of fromMap.
        o["quantity"] = std::isfinite(a.quantity) ? a.quantity : 0.0;
        o["unit"] = a.unit.toStdString();
        array.push_back(std::move(o));
    }
    return QString::fromStdString(array.dump());
}

// The parameter hides the helper function text inside this method, so that helper cannot be called
// here by its plain name.
QList<LaundryAddOn> LaundryAddOn::decode(const QString& text) {
    QList<LaundryAddOn> out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // An empty or broken text and a JSON object both end here with an empty list, so a damaged
    // add-ons text does not stop its order from being read.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return out;
    for (const QJsonValue& element : doc.array()) {
        // Skips only this element; the add-ons before and after it are kept.
        if (!element.isObject()) continue;
        LaundryAddOn a = fromMap(element.toObject().toVariantMap());
        // The name is trimmed only for this test and is kept with its spaces. encode does not
        // filter, so an add-on with a blank name is written but does not come back.
        if (a.name.trimmed().isEmpty()) continue;
        out.append(std::move(a));
    }
    return out;
}

// ---- LaundryOrder -----------------------------------------------------------

LaundryOrder LaundryOrder::fromMap(const QVariantMap& map) {
    // Columns are read one by one and the first of a wrong kind throws, so a caller gets a full
    // order or none. The fallbacks repeat the initial values in the struct; change both together,
    // or a default order and one read from an empty row would differ.
    LaundryOrder o;
    o.id = text(map, "id");
    o.orderNumber = text(map, "order_number");
    o.customerId = text(map, "customer_id");
    o.customerName = text(map, "customer_name");
    o.contactNumber = text(map, "contact_number");
    o.serviceId = text(map, "service_id");
    o.serviceName = text(map, "service_name");
    o.kilos = number(map, "kilos");
    o.quantityType = text(map, "quantity_type", QStringLiteral("kilo"));
    // kilos must be read before this line, since it is the fallback: a row with kilos 6.5 and no
    // quantity gives quantity 6.5, while a stored quantity of 0 stays 0.
    o.quantity = number(map, "quantity", o.kilos);
    o.rate = number(map, "rate");
    // Strict about the kind, lenient about the content: a number in this column throws, but a text
    // that is not valid JSON gives an order without add-ons.
    o.addOns = LaundryAddOn::decode(text(map, "add_ons_json", QStringLiteral("[]")));
    o.subtotal = number(map, "subtotal");
    o.discount = number(map, "discount");
    o.total = number(map, "total");
    o.paidAmount = number(map, "paid_amount");
    o.balance = number(map, "balance");
    o.paymentMethod = text(map, "payment_method", QStringLiteral("Cash"));
    o.paymentReference = text(map, "payment_reference");
    o.status = text(map, "status", laundry_vocab::received());
    o.paymentStatus = text(map, "payment_status", QStringLiteral("unpaid"));
    o.pickupAt = optionalText(map, "pickup_at");
    o.notes = text(map, "notes");
    o.washingSuppliesDeducted = flag(map, "washing_supplies_deducted", false);
    o.packagingSuppliesDeducted = flag(map, "packaging_supplies_deducted", false);
    o.salesTransactionId = optionalText(map, "sales_transaction_id");
    o.createdAt = text(map, "created_at");
    o.updatedAt = optionalText(map, "updated_at");
    o.completedAt = optionalText(map, "completed_at");
    o.cancelledAt = optionalText(map, "cancelled_at");
    o.hiddenFromBoardAt = optionalText(map, "hidden_from_board_at");
    o.keepOnBoard = flag(map, "keep_on_board", false);
    return o;
}

// The keys must match those in fromMap. A new column needs the struct field, a read there and an
// entry here, and also Changes and copyWith if it is to be changeable. The add-ons are folded into
// one JSON text.
QVariantMap LaundryOrder::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("order_number"), orderNumber},
                           {QStringLiteral("customer_id"), customerId},
                           {QStringLiteral("customer_name"), customerName},
                           {QStringLiteral("contact_number"), contactNumber},
                           {QStringLiteral("service_id"), serviceId},
                           {QStringLiteral("service_name"), serviceName},
                           {QStringLiteral("kilos"), kilos},
                           {QStringLiteral("quantity_type"), quantityType},
                           {QStringLiteral("quantity"), quantity},
                           {QStringLiteral("rate"), rate},
                           {QStringLiteral("add_ons_json"), LaundryAddOn::encode(addOns)},
                           {QStringLiteral("subtotal"), subtotal},
                           {QStringLiteral("discount"), discount},
                           {QStringLiteral("total"), total},
                           {QStringLiteral("paid_amount"), paidAmount},
                           {QStringLiteral("balance"), balance},
                           {QStringLiteral("payment_method"), paymentMethod},
                           {QStringLiteral("payment_reference"), paymentReference},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("payment_status"), paymentStatus},
                           {QStringLiteral("pickup_at"), nullable(pickupAt)},
                           {QStringLiteral("notes"), notes},
                           {QStringLiteral("washing_supplies_deducted"), bit(washingSuppliesDeducted)},
                           {QStringLiteral("packaging_supplies_deducted"), bit(packagingSuppliesDeducted)},
                           {QStringLiteral("sales_transaction_id"), nullable(salesTransactionId)},
                           {QStringLiteral("created_at"), createdAt},
                           {QStringLiteral("updated_at"), nullable(updatedAt)},
                           {QStringLiteral("completed_at"), nullable(completedAt)},
                           {QStringLiteral("cancelled_at"), nullable(cancelledAt)},
                           {QStringLiteral("hidden_from_board_at"), nullable(hiddenFromBoardAt)},
                           {QStringLiteral("keep_on_board"), bit(keepOnBoard)}});
}

// Copies the order, then lays the given changes over it. Nothing is recalculated: a change of
// total leaves balance and paymentStatus as they were, so the caller passes every figure that
// should move. Fields that Changes does not have, such as discount, addOns, notes and pickupAt,
// are carried over.
LaundryOrder LaundryOrder::copyWith(const Changes& c) const {
    LaundryOrder o = *this;
    take(o.id, c.id);
    take(o.serviceId, c.serviceId);
    take(o.serviceName, c.serviceName);
    take(o.kilos, c.kilos);
    take(o.quantity, c.quantity);
    take(o.rate, c.rate);
    take(o.subtotal, c.subtotal);
    take(o.total, c.total);
    take(o.paidAmount, c.paidAmount);
    take(o.balance, c.balance);
    take(o.paymentMethod, c.paymentMethod);
    take(o.paymentReference, c.paymentReference);
    take(o.status, c.status);
    take(o.paymentStatus, c.paymentStatus);
    take(o.washingSuppliesDeducted, c.washingSuppliesDeducted);
    take(o.packagingSuppliesDeducted, c.packagingSuppliesDeducted);
    // These three fields are optional themselves, so take cannot settle on one type for field and
    // change; hence the plain tests. Without them, an empty change would wipe a stored time.
    if (c.updatedAt) o.updatedAt = c.updatedAt;
    if (c.completedAt) o.completedAt = c.completedAt;
    if (c.cancelledAt) o.cancelledAt = c.cancelledAt;
    take(o.keepOnBoard, c.keepOnBoard);
    return o;
}

// Adds the prices as they are, since each covers its whole line: an add-on with price 30 and
// quantity 2 adds 30, not 60. An order without add-ons gives 0.
double LaundryOrder::addOnTotal() const {
    double sum = 0;
    for (const LaundryAddOn& a : addOns) sum += a.price;
    return sum;
}

// ---- LaundryService ---------------------------------------------------------

LaundryService LaundryService::fromMap(const QVariantMap& map) {
    // Some fallbacks are not zero: a row without the columns is an active service priced per kilo,
    // with one plastic piece per order, 24 turnaround hours and a minimum billable weight of 1. A
    // stored 0 is kept and does not turn into the fallback.
    LaundryService s;
    s.id = text(map, "id");
    s.name = text(map, "name");
    s.pricingType = text(map, "pricing_type", QStringLiteral("per_kilo"));
    s.price = number(map, "price");
    s.detergentMlPerKg = number(map, "detergent_ml_per_kg");
    s.fabconMlPerKg = number(map, "fabcon_ml_per_kg");
    s.plasticPcsPerOrder = number(map, "plastic_pcs_per_order", 1);
    s.isActive = flag(map, "is_active", true);
    s.turnaroundHours = number(map, "turnaround_hours", 24);
    s.billingMode = text(map, "billing_mode", QStringLiteral("actual_weight"));
    s.minimumBillableWeight = number(map, "minimum_billable_weight", 1);
    s.minimumCharge = number(map, "minimum_charge");
    return s;
}

QVariantMap LaundryService::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("pricing_type"), pricingType},
                           {QStringLiteral("price"), price},
                           {QStringLiteral("detergent_ml_per_kg"), detergentMlPerKg},
                           {QStringLiteral("fabcon_ml_per_kg"), fabconMlPerKg},
                           {QStringLiteral("plastic_pcs_per_order"), plasticPcsPerOrder},
                           {QStringLiteral("is_active"), bit(isActive)},
                           {QStringLiteral("turnaround_hours"), turnaroundHours},
                           {QStringLiteral("billing_mode"), billingMode},
                           {QStringLiteral("minimum_billable_weight"), minimumBillableWeight},
                           {QStringLiteral("minimum_charge"), minimumCharge}});
}

// Every field of a service can be changed, the id included. The fields do not depend on each
// other, so the order of these lines does not matter.
LaundryService LaundryService::copyWith(const Changes& c) const {
    LaundryService s = *this;
    take(s.name, c.name);
    take(s.pricingType, c.pricingType);
    take(s.price, c.price);
    take(s.detergentMlPerKg, c.detergentMlPerKg);
    take(s.fabconMlPerKg, c.fabconMlPerKg);
    take(s.plasticPcsPerOrder, c.plasticPcsPerOrder);
    take(s.isActive, c.isActive);
    take(s.turnaroundHours, c.turnaroundHours);
    take(s.billingMode, c.billingMode);
    take(s.minimumBillableWeight, c.minimumBillableWeight);
    take(s.minimumCharge, c.minimumCharge);
    take(s.id, c.id);
    return s;
}

// ---- LaundrySupply ------------------------------------------------------------

LaundrySupply LaundrySupply::fromMap(const QVariantMap& map) {
    // A supply without an is_active column counts as active, and one without a unit is counted in
    // "pcs".
    LaundrySupply s;
    s.id = text(map, "id");
    s.name = text(map, "name");
    s.unit = text(map, "unit", QStringLiteral("pcs"));
    s.stockQty = number(map, "stock_qty");
    s.lowStockLevel = number(map, "low_stock_level");
    s.isActive = flag(map, "is_active", true);
    s.costPerUnit = number(map, "cost_per_unit");
    return s;
}

QVariantMap LaundrySupply::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("unit"), unit},
                           {QStringLiteral("stock_qty"), stockQty},
                           {QStringLiteral("low_stock_level"), lowStockLevel},
                           {QStringLiteral("is_active"), bit(isActive)},
                           {QStringLiteral("cost_per_unit"), costPerUnit}});
}

// stockQty is replaced by the given amount, not added to: with 10 in stock, a change of 3 gives 3.
LaundrySupply LaundrySupply::copyWith(const Changes& c) const {
    LaundrySupply s = *this;
    take(s.id, c.id);
    take(s.name, c.name);
    take(s.unit, c.unit);
    take(s.stockQty, c.stockQty);
    take(s.lowStockLevel, c.lowStockLevel);
    take(s.isActive, c.isActive);
    take(s.costPerUnit, c.costPerUnit);
    return s;
}

// ---- LaundryRecipeItem --------------------------------------------------------

QString LaundryRecipeItem::basisOfText(const QString& variantName) {
    return piece(variantName, 0, laundry_vocab::perKilo());
}

QString LaundryRecipeItem::stageOfText(const QString& variantName) {
    return piece(variantName, 1, laundry_vocab::washing());
}

QString LaundryRecipeItem::productVariantOf(const QString& variantName, const QString& usageBasis) {
    // With a usage basis present the name is taken whole, so a variant such as "Large|Blue" keeps
    // its "|" and is not cut up as an older form.
    if (!usageBasis.trimmed().isEmpty()) return variantName.trimmed();
    const QStringList parts = variantName.split(QLatin1Char('|'));
    // No "|" means a plain variant name: "Large" stays "Large", and an empty text, which splits
    // into one empty part, stays empty.
    if (parts.size() == 1) return variantName.trimmed();
    // Drops basis and stage and joins the rest again: "per_order|washing|Large" gives "Large",
    // "per_order|washing" gives "" for all variants, and a variant holding "|" itself comes back
    // whole.
    return parts.mid(2).join(QLatin1Char('|')).trimmed();
}

LaundryRecipeItem LaundryRecipeItem::fromMap(const QVariantMap& map) {
    LaundryRecipeItem r;
    r.id = text(map, "id");
    r.productId = text(map, "product_id");
    r.supplyId = text(map, "supply_id");
    r.supplyName = text(map, "supply_name");
    r.supplyUnit = text(map, "supply_unit");
    r.quantityPerUnit = number(map, "quantity_per_unit");
    r.variantName = text(map, "variant_name");
    // Trimmed so that a column of spaces counts as empty and falls back to variant_name below.
    const QString basis = text(map, "usage_basis").trimmed();
    const QString stage = text(map, "usage_stage").trimmed();
    // variantName must already be read here. Basis and stage fall back separately: usage_basis
    // "per_piece" with an empty usage_stage and variant_name "per_kilo|drying" gives "per_piece"
    // and "drying". Both therefore end up filled.
    r.usageBasis = basis.isEmpty() ? basisOfText(r.variantName) : basis;
    r.stage = stage.isEmpty() ? stageOfText(r.variantName) : stage;
    return r;
}

// Builds variant_name from basis and stage and does not write the variantName that was read, so a
// product recipe saved through this would lose its variant; toProductMap is for those. The
// supply's name and unit are left out because they are not columns of this table.
QVariantMap LaundryRecipeItem::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("product_id"), productId},
                           {QStringLiteral("supply_id"), supplyId},
                           {QStringLiteral("quantity_per_unit"), quantityPerUnit},
                           {QStringLiteral("variant_name"), usageBasis + QLatin1Char('|') + stage},
                           {QStringLiteral("usage_basis"), usageBasis},
                           {QStringLiteral("usage_stage"), stage}});
}

QVariantMap LaundryRecipeItem::toProductMap() const {
    // Starts from the service row and replaces variant_name alone. usage_basis stays in the row,
    // and when it is filled productVariantOf reads the variant back as it stands.
    QVariantMap row = toMap();
    const QString variant = variantName.trimmed();
    // This value goes in after toMap has passed its texts through withEmptyTexts, so a null text
    // is turned into "" here. Trimming a null QString leaves it null, and Qt would bind that as an
    // SQL NULL.
    row.insert(QStringLiteral("variant_name"), variant.isNull() ? QStringLiteral("") : variant);
    return row;
}

// ---- LaundrySmsSettings ---------------------------------------------------------

LaundrySmsSettings LaundrySmsSettings::fromMap(const QVariantMap& map) {
    LaundrySmsSettings s;
    // The id column is not read, as there is a single row. sendReady is the one flag that is on
    // when its column is missing.
    s.enabled = flag(map, "enabled", false);
    s.selectedSim = text(map, "selected_sim", QStringLiteral("default"));
    s.sendOrderCreated = flag(map, "send_order_created", false);
    s.sendReady = flag(map, "send_ready", true);
    s.sendPaymentReminder = flag(map, "send_payment_reminder", false);
    s.sendCompleted = flag(map, "send_completed", false);
    s.shopName = text(map, "shop_name", QStringLiteral("Quorvel Laundry"));
    s.footer = text(map, "footer", QStringLiteral("Thank you for choosing us."));
    const double minutes = number(map, "completed_auto_remove_minutes", 15);
    // The column may hold a fraction, which is cut towards zero: 7.9 gives 7. NaN and infinity
    // give 15, the same as a missing column, because converting them to int is undefined in C++.
    // Zero and negative minutes pass through.
    s.completedAutoRemoveMinutes = std::isfinite(minutes) ? static_cast<int>(std::trunc(minutes)) : 15;
    return s;
}

// The id is a constant because the struct does not carry one, so each save aims at the same row.
QVariantMap LaundrySmsSettings::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), QStringLiteral("default")},
                           {QStringLiteral("enabled"), bit(enabled)},
                           {QStringLiteral("selected_sim"), selectedSim},
                           {QStringLiteral("send_order_created"), bit(sendOrderCreated)},
                           {QStringLiteral("send_ready"), bit(sendReady)},
                           {QStringLiteral("send_payment_reminder"), bit(sendPaymentReminder)},
                           {QStringLiteral("send_completed"), bit(sendCompleted)},
                           {QStringLiteral("shop_name"), shopName},
                           {QStringLiteral("footer"), footer},
                           {QStringLiteral("completed_auto_remove_minutes"), completedAutoRemoveMinutes}});
}

// Covers all nine settings; the row's id is fixed in toMap and cannot be changed from here.
LaundrySmsSettings LaundrySmsSettings::copyWith(const Changes& c) const {
    LaundrySmsSettings s = *this;
    take(s.enabled, c.enabled);
    take(s.selectedSim, c.selectedSim);
    take(s.sendOrderCreated, c.sendOrderCreated);
    take(s.sendReady, c.sendReady);
    take(s.sendPaymentReminder, c.sendPaymentReminder);
    take(s.sendCompleted, c.sendCompleted);
    take(s.shopName, c.shopName);
    take(s.footer, c.footer);
    take(s.completedAutoRemoveMinutes, c.completedAutoRemoveMinutes);
    return s;
}

// ---- LaundrySmsLog ------------------------------------------------------------------

LaundrySmsLog LaundrySmsLog::fromMap(const QVariantMap& map) {
    // These columns are read only for their kind and the results are dropped, so a log row with,
    // say, a number in phone_number fails like any other strict read, although the record keeps
    // just three fields. Missing values pass.
    for (const char* key : {"id", "laundry_order_id", "order_no", "customer_name", "phone_number", "message_body",
                            "selected_sim", "error_message", "sent_by"})
        (void)optionalText(map, key);
    LaundrySmsLog log;
    log.messageType = text(map, "message_type");
    // A log row without a status reads as "failed", so an attempt with no recorded outcome does
    // not show as sent.
    log.status = text(map, "status", QStringLiteral("failed"));
    log.sentAt = text(map, "sent_at");
    return log;
}

}  // namespace qpos
