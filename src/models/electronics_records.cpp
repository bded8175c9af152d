/*
 * Converts the electronics records between maps, backend JSON and structs. Each record has one
 * column table naming the key, the member and the null rule, and shared templates walk that table
 * to read a map, build a JSON object, build a local row or list the column names. Backend objects
 * leave out the local-only columns. Local rows come from localOf and, except for print templates,
 * then pass through storable, which applies the record's list of nullable columns. The tables are
 * built on first use and shared by later calls, so a new column is added in one place.
 */
#include "models/electronics_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <variant>
#include <vector>

namespace qpos {

namespace {

// ---------------------------------------------------------------- readers
// What SQLite rows and JSON bodies deliver: numbers as text, JSON null,
// the text "null" written by older peers.

bool isNumber(const QVariant& value) {
    // Bool is not listed, so readAmount handles a boolean by its text, "true" or "false", which
    // does not parse and gives 0.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

// Text as stored, untrimmed; null, "" and "null" give the fallback.
QString readString(const QVariant& value, const QString& fallback) {
    if (!value.isValid() || value.isNull()) return fallback;
    const QString text = value.toString();
    // The match with "null" is exact: "NULL" or " null " is kept as ordinary text.
    return text.isEmpty() || text == QLatin1String("null") ? fallback : text;
}

// A number, or a decimal text with surrounding spaces; anything else is 0.
double readAmount(const QVariant& value) {
    if (value.isNull()) return 0;
    if (isNumber(value)) return value.toDouble();
    bool ok = false;
    const double parsed = value.toString().trimmed().toDouble(&ok);
    return ok ? parsed : 0;
}

// Missing, empty, "null", "1", "true", "yes" and "enabled" are on; a number
// is on unless 0; every other text is off.
bool readFlag(const QVariant& value) {
    // A map without show_qr or is_active therefore reads as a template with both flags true.
    if (!value.isValid() || value.isNull()) return true;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (isNumber(value)) return value.toDouble() != 0;
    const QString text = value.toString().trimmed().toLower();
    return text.isEmpty() || text == QLatin1String("null") || text == QLatin1String("1") ||
           text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("enabled");
}

// ---------------------------------------------------------------- columns

template <typename R>
struct Column {
    // The key is the same in incoming maps, local rows and backend JSON. Only the pointer is kept,
    // so it has to be a string literal or other text that outlives the table.
    const char* name;
    // The alternative held here decides the conversion: a QString member is read and written as
    // text, a double as an amount, a bool as a flag. A member of another type needs a new
    // alternative and a branch in each template below.
    std::variant<QString R::*, double R::*, bool R::*> member;
    // Used on reading only. A record whose status is set to "" afterwards is written with "", not
    // with this value.
    const char* fallback = "";   // texts: the value read for a missing one
    bool nullWhenEmpty = false;  // optional reference or date: NULL when ""
};

// The three columns every table ends with; not part of the backend object.
bool isLocalOnly(const char* column) {
    // QLatin1String compares the characters; comparing the bare pointers would test addresses
    // instead.
    const QLatin1String c(column);
    return c == QLatin1String("sync_status") || c == QLatin1String("created_at") || c == QLatin1String("updated_at");
}

// Builds the record column by column, the member pointer choosing both the reader and the field to
// fill. Map keys that no column names are ignored. A column the map lacks arrives as an invalid
// QVariant and so gives its fallback text, 0 or true.
template <typename R>
R fromMapOf(const std::vector<Column<R>>& columns, const QVariantMap& map) {
    R record;
    for (const Column<R>& c : columns) {
        const QVariant value = map.value(QLatin1String(c.name));
        if (auto text = std::get_if<QString R::*>(&c.member))
            record.*(*text) = readString(value, QString::fromLatin1(c.fallback));
        else if (auto amount = std::get_if<double R::*>(&c.member))
            record.*(*amount) = readAmount(value);
        else
            record.*(std::get<bool R::*>(c.member)) = readFlag(value);
    }
    return record;
}

// Builds the backend object, with flags as JSON booleans and amounts as numbers. An empty text
// becomes JSON null only in a nullWhenEmpty column: an empty sold_at is sent as null, an empty
// model_number as "".
template <typename R>
QJsonObject backendOf(const std::vector<Column<R>>& columns, const R& record) {
    QJsonObject out;
    for (const Column<R>& c : columns) {
        if (isLocalOnly(c.name)) continue;
        const QString key = QLatin1String(c.name);
        if (auto text = std::get_if<QString R::*>(&c.member)) {
            const QString& v = record.*(*text);
            out.insert(key, c.nullWhenEmpty && v.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(v));
        } else if (auto amount = std::get_if<double R::*>(&c.member)) {
            out.insert(key, record.*(*amount));
        } else {
            out.insert(key, record.*(std::get<bool R::*>(c.member)));
        }
    }
    return out;
}

// Builds the row for the local table, with flags as 1 or 0 where backendOf writes booleans. Empty
// nullWhenEmpty texts become an invalid QVariant without regard to what the table permits;
// storable looks at that next.
template <typename R>
QVariantMap localOf(const std::vector<Column<R>>& columns, const R& record) {
    QVariantMap out;
    for (const Column<R>& c : columns) {
        const QString key = QLatin1String(c.name);
        if (auto text = std::get_if<QString R::*>(&c.member)) {
            const QString& v = record.*(*text);
            out.insert(key, c.nullWhenEmpty && v.isEmpty() && !isLocalOnly(c.name) ? QVariant() : QVariant(v));
        } else if (auto amount = std::get_if<double R::*>(&c.member)) {
            out.insert(key, record.*(*amount));
        } else {
            out.insert(key, record.*(std::get<bool R::*>(c.member)) ? 1 : 0);
        }
    }
    return out;
}

// Which NULL-when-empty columns are nullable in the table: the others
// (NOT NULL DEFAULT '') store "" for the null the backend object carries.
template <typename R>
QVariantMap storable(const std::vector<Column<R>>& columns, QVariantMap row, const QStringList& nullable) {
    // Only nullWhenEmpty columns are considered, and those in the nullable list keep their NULL.
    // The row is taken by value, so the caller's map is not changed.
    for (const Column<R>& c : columns) {
        const QString key = QLatin1String(c.name);
        if (c.nullWhenEmpty && row.value(key).isNull() && !nullable.contains(key)) row.insert(key, QString());
    }
    return row;
}

// The names come out in table order, so moving an entry in a column table also moves it in the
// lists of electronics_columns.
template <typename R>
QStringList namesOf(const std::vector<Column<R>>& columns) {
    QStringList out;
    for (const Column<R>& c : columns) out << QLatin1String(c.name);
    return out;
}

using SI = ElectronicsSerialItem;
// Entries are positional: {"id", &SI::id} leaves the fallback "" and nullWhenEmpty false, and
// setting nullWhenEmpty means writing the fallback too. A map without a status reads as
// "in_stock".
const std::vector<Column<SI>>& serialColumns() {
    static const std::vector<Column<SI>> c = {
        {"id", &SI::id},
        {"branch_id", &SI::branchId, "", true},
        {"product_id", &SI::productId, "", true},
        {"customer_id", &SI::customerId, "", true},
        {"product_name", &SI::productName},
        {"serial_number", &SI::serialNumber},
        {"imei_number", &SI::imeiNumber},
        {"model_number", &SI::modelNumber},
        {"supplier_name", &SI::supplierName},
        {"cost", &SI::cost},
        {"selling_price", &SI::sellingPrice},
        {"status", &SI::status, "in_stock"},
        {"warranty_start_date", &SI::warrantyStartDate, "", true},
        {"warranty_end_date", &SI::warrantyEndDate, "", true},
        {"warranty_type", &SI::warrantyType},
        {"sold_transaction_id", &SI::soldTransactionId, "", true},
        {"sold_at", &SI::soldAt, "", true},
        {"sync_status", &SI::syncStatus, "synced"},
        {"created_at", &SI::createdAt},
        {"updated_at", &SI::updatedAt},
    };
    return c;
}
// The warranty dates, sold_transaction_id and sold_at are nullWhenEmpty but missing from this
// list, so they can be null towards the backend but not in the local row. The spelling has to
// match the column table exactly.
const QStringList kSerialNullable = {QStringLiteral("branch_id"), QStringLiteral("product_id"),
                                     QStringLiteral("customer_id")};

using WC = ElectronicsWarrantyClaim;
// The two states have separate defaults: a claim read without them gets warranty_status "checking"
// and status "received".
const std::vector<Column<WC>>& claimColumns() {
    static const std::vector<Column<WC>> c = {
        {"id", &WC::id},
        {"branch_id", &WC::branchId, "", true},
        {"serialized_item_id", &WC::serializedItemId, "", true},
        {"customer_id", &WC::customerId, "", true},
        {"claim_number", &WC::claimNumber},
        {"customer_name", &WC::customerName},
        {"customer_contact", &WC::customerContact},
        {"product_name", &WC::productName},
        {"serial_number", &WC::serialNumber},
        {"reported_issue", &WC::reportedIssue},
        {"warranty_status", &WC::warrantyStatus, "checking"},
        {"resolution_action", &WC::resolutionAction},
        {"status", &WC::status, "received"},
        {"received_at", &WC::receivedAt, "", true},
        {"released_at", &WC::releasedAt, "", true},
        {"sync_status", &WC::syncStatus, "synced"},
        {"created_at", &WC::createdAt},
        {"updated_at", &WC::updatedAt},
    };
    return c;
}
// Only the references may be NULL locally; received_at and released_at are nullable for the
// backend alone.
const QStringList kClaimNullable = {QStringLiteral("branch_id"), QStringLiteral("serialized_item_id"),
                                    QStringLiteral("customer_id")};

using RJ = ElectronicsRepairJob;
// The balance is a column like the others, read and written as it stands. Nothing here derives it
// from the fees, parts_total and paid_amount, so changing one of those leaves it as it was.
const std::vector<Column<RJ>>& repairColumns() {
    static const std::vector<Column<RJ>> c = {
        {"id", &RJ::id},
        {"branch_id", &RJ::branchId, "", true},
        {"customer_id", &RJ::customerId, "", true},
        {"job_number", &RJ::jobNumber},
        {"customer_name", &RJ::customerName},
        {"customer_contact", &RJ::customerContact},
        {"device_name", &RJ::deviceName},
        {"serial_number", &RJ::serialNumber},
        {"technician_name", &RJ::technicianName},
        {"reported_issue", &RJ::reportedIssue},
        {"diagnosis", &RJ::diagnosis},
        {"diagnostic_fee", &RJ::diagnosticFee},
        {"labor_fee", &RJ::laborFee},
        {"parts_total", &RJ::partsTotal},
        {"paid_amount", &RJ::paidAmount},
        {"balance", &RJ::balance},
        {"status", &RJ::status, "received"},
        {"received_at", &RJ::receivedAt, "", true},
        {"released_at", &RJ::releasedAt, "", true},
        {"sync_status", &RJ::syncStatus, "synced"},
        {"created_at", &RJ::createdAt},
        {"updated_at", &RJ::updatedAt},
    };
    return c;
}
// Leaves out received_at and released_at, which storable therefore treats as not nullable.
const QStringList kRepairNullable = {QStringLiteral("branch_id"), QStringLiteral("customer_id")};

using TI = ElectronicsTradeIn;
// A map without condition_grade reads as "good" and one without status as "received". The three
// dates, received_at, listed_at and sold_at, go to the backend as null while empty.
const std::vector<Column<TI>>& tradeInColumns() {
    static const std::vector<Column<TI>> c = {
        {"id", &TI::id},
        {"branch_id", &TI::branchId, "", true},
        {"customer_id", &TI::customerId, "", true},
        {"trade_number", &TI::tradeNumber},
        {"customer_name", &TI::customerName},
        {"customer_contact", &TI::customerContact},
        {"product_name", &TI::productName},
        {"brand_model", &TI::brandModel},
        {"serial_number", &TI::serialNumber},
        {"imei_number", &TI::imeiNumber},
        {"condition_grade", &TI::conditionGrade, "good"},
        {"condition_notes", &TI::conditionNotes},
        {"accessories_included", &TI::accessoriesIncluded},
        {"appraisal_value", &TI::appraisalValue},
        {"resale_price", &TI::resalePrice},
        {"status", &TI::status, "received"},
        {"received_at", &TI::receivedAt, "", true},
        {"listed_at", &TI::listedAt, "", true},
        {"sold_at", &TI::soldAt, "", true},
        {"sync_status", &TI::syncStatus, "synced"},
        {"created_at", &TI::createdAt},
        {"updated_at", &TI::updatedAt},
    };
    return c;
}
// The references alone may stay NULL in a local row; the three dates are not listed.
const QStringList kTradeInNullable = {QStringLiteral("branch_id"), QStringLiteral("customer_id")};

using PT = ElectronicsPrintTemplate;
// No column here is nullWhenEmpty, so empty texts stay "" in the backend object and in the local
// row. A missing paper_size reads as "A4".
const std::vector<Column<PT>>& templateColumns() {
    static const std::vector<Column<PT>> c = {
        {"id", &PT::id},
        {"template_key", &PT::templateKey},
        {"name", &PT::name},
        {"paper_size", &PT::paperSize, "A4"},
        {"terms_text", &PT::termsText},
        {"exclusions_text", &PT::exclusionsText},
        {"signature_name", &PT::signatureName},
        {"show_qr", &PT::showQr},
        {"is_active", &PT::isActive},
        {"sync_status", &PT::syncStatus, "synced"},
        {"created_at", &PT::createdAt},
        {"updated_at", &PT::updatedAt},
    };
    return c;
}

// The by-value parameter is the copy, so the record it was called on keeps its status. Only
// syncStatus changes; updatedAt is left alone.
template <typename R>
R withStatus(R record, const QString& status) {
    record.syncStatus = status;
    return record;
}

}  // namespace

// Serves local rows and backend objects alike. An object without sync_status, such as one made by
// toBackendMap, reads as "synced", with empty created_at and updated_at.
ElectronicsSerialItem ElectronicsSerialItem::fromMap(const QVariantMap& map) { return fromMapOf(serialColumns(), map); }
// The order matters: localOf first marks the empty optional columns as null, and storable then
// looks for those nulls.
QVariantMap ElectronicsSerialItem::toMap() const {
    return storable(serialColumns(), localOf(serialColumns(), *this), kSerialNullable);
}
QJsonObject ElectronicsSerialItem::toBackendMap() const { return backendOf(serialColumns(), *this); }
ElectronicsSerialItem ElectronicsSerialItem::copyWithSyncStatus(const QString& status) const {
    return withStatus(*this, status);
}

ElectronicsWarrantyClaim ElectronicsWarrantyClaim::fromMap(const QVariantMap& map) {
    return fromMapOf(claimColumns(), map);
}
QVariantMap ElectronicsWarrantyClaim::toMap() const {
    return storable(claimColumns(), localOf(claimColumns(), *this), kClaimNullable);
}
QJsonObject ElectronicsWarrantyClaim::toBackendMap() const { return backendOf(claimColumns(), *this); }
ElectronicsWarrantyClaim ElectronicsWarrantyClaim::copyWithSyncStatus(const QString& status) const {
    return withStatus(*this, status);
}

ElectronicsRepairJob ElectronicsRepairJob::fromMap(const QVariantMap& map) { return fromMapOf(repairColumns(), map); }
QVariantMap ElectronicsRepairJob::toMap() const {
    return storable(repairColumns(), localOf(repairColumns(), *this), kRepairNullable);
}
QJsonObject ElectronicsRepairJob::toBackendMap() const { return backendOf(repairColumns(), *this); }
ElectronicsRepairJob ElectronicsRepairJob::copyWithSyncStatus(const QString& status) const {
    return withStatus(*this, status);
}

ElectronicsTradeIn ElectronicsTradeIn::fromMap(const QVariantMap& map) { return fromMapOf(tradeInColumns(), map); }
QVariantMap ElectronicsTradeIn::toMap() const {
    return storable(tradeInColumns(), localOf(tradeInColumns(), *this), kTradeInNullable);
}
QJsonObject ElectronicsTradeIn::toBackendMap() const { return backendOf(tradeInColumns(), *this); }
ElectronicsTradeIn ElectronicsTradeIn::copyWithSyncStatus(const QString& status) const {
    return withStatus(*this, status);
}

ElectronicsPrintTemplate ElectronicsPrintTemplate::fromMap(const QVariantMap& map) {
    return fromMapOf(templateColumns(), map);
}
// Needs no storable step, because localOf yields no nulls for a table without nullWhenEmpty
// columns.
QVariantMap ElectronicsPrintTemplate::toMap() const { return localOf(templateColumns(), *this); }
QJsonObject ElectronicsPrintTemplate::toBackendMap() const { return backendOf(templateColumns(), *this); }
ElectronicsPrintTemplate ElectronicsPrintTemplate::copyWithSyncStatus(const QString& status) const {
    return withStatus(*this, status);
}

namespace electronics_columns {
// The list is built once from the column table, and being static it stays valid behind the
// returned reference.
const QStringList& serialItems() {
    static const QStringList names = namesOf(serialColumns());
    return names;
}
const QStringList& warrantyClaims() {
    static const QStringList names = namesOf(claimColumns());
    return names;
}
const QStringList& repairJobs() {
    static const QStringList names = namesOf(repairColumns());
    return names;
}
const QStringList& tradeIns() {
    static const QStringList names = namesOf(tradeInColumns());
    return names;
}
const QStringList& printTemplates() {
    static const QStringList names = namesOf(templateColumns());
    return names;
}
}  // namespace electronics_columns

// Writes the members in the caller's order, which QJsonObject cannot do because it keeps its keys
// sorted. Keys the object lacks are skipped and members not named in the order follow at the end,
// sorted. For example, {"a":1,"b":2,"c":3} with the order c, x, a gives {"c":3,"a":1,"b":2}.
QByteArray orderedJsonText(const QJsonObject& object, const QStringList& order) {
    QStringList keys;
    for (const QString& k : order)
        if (object.contains(k)) keys << k;
    for (const QString& k : object.keys())
        if (!keys.contains(k)) keys << k;
    QByteArray out("{");
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0) out += ',';
        // A one-element array gives the value's own JSON text between brackets.
        QByteArray key = QJsonDocument(QJsonArray{keys.at(i)}).toJson(QJsonDocument::Compact);
        // A QJsonDocument holds only an array or an object at the top, so a bare text or number
        // has to be wrapped to be written.
        QByteArray value = QJsonDocument(QJsonArray{object.value(keys.at(i))}).toJson(QJsonDocument::Compact);
        // Dropping the first and last byte removes just the brackets: ["a"] leaves "a" with its
        // quotes and escapes, and [12] leaves 12. This relies on the compact format, which adds no
        // white space around them.
        out += key.mid(1, key.size() - 2) + ':' + value.mid(1, value.size() - 2);
    }
    out += '}';
    return out;
}

}  // namespace qpos
