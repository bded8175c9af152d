/*
 * Reads one settings row into a set of compliance switches and writes it back, builds whole
 * configurations for a named mode, and compares two configurations for loosened controls. Reading
 * runs from column text through decodeObject and readFlags into flag maps; writing runs back
 * through flagsObject to compact JSON. Missing or unparsable values become defaults or empty maps
 * instead of errors. The functions share no state beyond the constant key lists, and copyWith and
 * preset return new values, leaving the configuration they start from untouched.
 */
#include "models/compliance_configuration.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace qpos {

namespace {

QStringList latin(std::initializer_list<const char*> items) {
    QStringList l;
    for (const char* i : items) l << QString::fromLatin1(i);
    return l;
}

// Missing, null and blank values all give the fallback, and anything else comes back trimmed, so "
// full " is read as "full".
QString text(const QVariantMap& row, const char* column, const QString& fallback) {
    const QVariant v = row.value(QString::fromLatin1(column));
    if (!v.isValid() || v.isNull()) return fallback;
    const QString t = v.toString().trimmed();
    return t.isEmpty() ? fallback : t;
}

// A missing or null column counts as "{}" and gives an empty object. An empty text is not valid
// JSON, so it gives nullopt, as does valid JSON that is not an object, such as "[1]". Both readers
// below turn nullopt into an empty map.
std::optional<QJsonObject> decodeObject(const QVariant& value) {
    const QString t = (!value.isValid() || value.isNull()) ? QStringLiteral("{}") : value.toString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

// The reading is strict: the number 2, the text "true" and a JSON null all count as off.
bool flag(const QJsonValue& v) {
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() == 1.0;
    if (v.isString()) return v.toString() == QLatin1String("1");
    return false;
}

// Keys are not checked against the known key lists, so an unfamiliar key in the stored JSON
// survives a read and a later write.
FlagMap readFlags(const QJsonObject& o) {
    FlagMap m;
    for (auto it = o.begin(); it != o.end(); ++it) m.insert(it.key(), flag(it.value()));
    return m;
}

QJsonObject flagsObject(const FlagMap& map) {
    QJsonObject o;
    for (auto it = map.cbegin(); it != map.cend(); ++it) o.insert(it.key(), it.value());
    return o;
}

// Writes an explicit entry for each key, which matters because a key that is present with false
// and a key that is absent are treated differently by featureEnabled and visible.
FlagMap allOf(const QStringList& keys, bool value) {
    FlagMap m;
    for (const QString& k : keys) m.insert(k, value);
    return m;
}

}  // namespace

// The list is built on the first call and then shared, so the returned reference stays valid for
// later callers. A key added here is also given an entry by preset: true under "bir_ready", false
// under the other built modes unless it is named there.
const QStringList& ComplianceConfiguration::featureKeys() {
    static const QStringList l = latin({"sales_invoice", "invoice_series", "vat_engine", "x_reading", "z_reading",
                                        "audit_trail", "void_control", "refund_control", "reprint_tracking",
                                        "customer_tin", "terminal_registration", "backup_compliance_logs"});
    return l;
}

const QStringList& ComplianceConfiguration::visibilityKeys() {
    static const QStringList l = latin({"compliance_menu", "bir_profile", "invoice_series", "x_reading", "z_reading",
                                        "audit_trail", "terminal_registration"});
    return l;
}

const QStringList& ComplianceConfiguration::managerOverrideKeys() {
    static const QStringList l = latin({"void", "refund", "discount", "price_override", "drawer_open",
                                        "delete_draft_order", "inventory_adjustment", "shift_close"});
    return l;
}

FlagMap ComplianceConfiguration::boolMap(const QVariant& value) {
    const auto o = decodeObject(value);
    return o ? readFlags(*o) : FlagMap{};
}

// A member that is not an object keeps its key but gets an empty map: {"cash":{"a":1},"card":5}
// gives cash with a on, and card with no flags.
NestedFlagMap ComplianceConfiguration::nestedBoolMap(const QVariant& value) {
    NestedFlagMap out;
    const auto o = decodeObject(value);
    if (!o) return out;
    for (auto it = o->begin(); it != o->end(); ++it)
        out.insert(it.key(), it.value().isObject() ? readFlags(it.value().toObject()) : FlagMap{});
    return out;
}

// QMap and QJsonObject both order their entries by key, so equal maps give the same text.
QString ComplianceConfiguration::encodeFlags(const FlagMap& map) {
    return QString::fromUtf8(QJsonDocument(flagsObject(map)).toJson(QJsonDocument::Compact));
}

QString ComplianceConfiguration::encodeNested(const NestedFlagMap& map) {
    QJsonObject o;
    for (auto it = map.cbegin(); it != map.cend(); ++it) o.insert(it.key(), flagsObject(it.value()));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The mode texts are taken as stored, without a check against the known values. An unknown
// reading, audit or reprint mode is therefore kept, and the strength functions below rank it 0.
ComplianceConfiguration ComplianceConfiguration::fromMap(const QVariantMap& row) {
    ComplianceConfiguration c;
    c.id = text(row, "id", QStringLiteral("default"));
    c.complianceMode = text(row, "compliance_mode", QStringLiteral("business_pos"));
    c.storeType = text(row, "store_type", QStringLiteral("retail"));
    c.invoiceMode = text(row, "invoice_mode", QStringLiteral("both"));
    c.auditMode = text(row, "audit_mode", QStringLiteral("basic"));
    c.xReadingMode = text(row, "x_reading_mode", QStringLiteral("optional"));
    c.zReadingMode = text(row, "z_reading_mode", QStringLiteral("optional"));
    c.reprintMode = text(row, "reprint_mode", QStringLiteral("allowed"));
    c.features = boolMap(row.value(QStringLiteral("features_json")));
    c.managerOverrides = boolMap(row.value(QStringLiteral("manager_override_settings")));
    c.featureVisibility = boolMap(row.value(QStringLiteral("feature_visibility")));
    c.paymentRules = nestedBoolMap(row.value(QStringLiteral("payment_rules")));
    c.createdAt = text(row, "created_at", QString());
    c.updatedAt = text(row, "updated_at", QString());
    return c;
}

// The flag maps are written as JSON text under the same column names that fromMap reads, so the
// two methods must change together when a column is added or renamed.
QVariantMap ComplianceConfiguration::toMap() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("compliance_mode"), complianceMode},
        {QStringLiteral("store_type"), storeType},
        {QStringLiteral("invoice_mode"), invoiceMode},
        {QStringLiteral("audit_mode"), auditMode},
        {QStringLiteral("x_reading_mode"), xReadingMode},
        {QStringLiteral("z_reading_mode"), zReadingMode},
        {QStringLiteral("reprint_mode"), reprintMode},
        {QStringLiteral("features_json"), encodeFlags(features)},
        {QStringLiteral("manager_override_settings"), encodeFlags(managerOverrides)},
        {QStringLiteral("feature_visibility"), encodeFlags(featureVisibility)},
        {QStringLiteral("payment_rules"), encodeNested(paymentRules)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
    };
}

// Only the fields set in the changes are replaced; id, payment rules and createdAt cannot be
// changed this way. A given map replaces the old one whole, without merging, so a caller that
// flips one flag must pass the complete map. updatedAt keeps its old value unless it is given.
ComplianceConfiguration ComplianceConfiguration::copyWith(const ComplianceConfigurationChanges& ch) const {
    ComplianceConfiguration c = *this;
    if (ch.complianceMode) c.complianceMode = *ch.complianceMode;
    if (ch.storeType) c.storeType = *ch.storeType;
    if (ch.invoiceMode) c.invoiceMode = *ch.invoiceMode;
    if (ch.auditMode) c.auditMode = *ch.auditMode;
    if (ch.xReadingMode) c.xReadingMode = *ch.xReadingMode;
    if (ch.zReadingMode) c.zReadingMode = *ch.zReadingMode;
    if (ch.reprintMode) c.reprintMode = *ch.reprintMode;
    if (ch.features) c.features = *ch.features;
    if (ch.managerOverrides) c.managerOverrides = *ch.managerOverrides;
    if (ch.featureVisibility) c.featureVisibility = *ch.featureVisibility;
    if (ch.updatedAt) c.updatedAt = *ch.updatedAt;
    return c;
}

// The base supplies what no mode decides: id, payment rules and createdAt. The store type always
// comes from the argument, so leaving it out sets "retail" even when the base holds another type.
ComplianceConfiguration ComplianceConfiguration::preset(const QString& mode, const ComplianceConfiguration& base,
                                                        const QString& storeType, const QString& now) {
    ComplianceConfiguration c = base;
    c.complianceMode = mode;
    c.storeType = storeType;
    // "custom" leaves here with the base's flags, reading, audit and reprint modes and updatedAt
    // unchanged; only the mode and the store type differ.
    if (mode == QLatin1String("custom")) return c;

    // Without a given time the stamp is the local clock time to the millisecond, with no zone
    // offset in the text.
    const QString stamp =
        now.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) : now;
    // Starts from everything off, no manager approval and everything visible, so that each branch
    // only has to state where it differs.
    FlagMap features = allOf(featureKeys(), false);
    FlagMap overrides = allOf(managerOverrideKeys(), false);
    FlagMap visibility = allOf(visibilityKeys(), true);
    // The features not named in this branch, vat_engine, customer_tin and terminal_registration,
    // stay explicitly off.
    if (mode == QLatin1String("business_pos")) {
        for (const char* k : {"sales_invoice", "invoice_series", "void_control", "refund_control", "reprint_tracking",
                              "x_reading", "z_reading", "audit_trail", "backup_compliance_logs"})
            features[QString::fromLatin1(k)] = true;
        overrides[QStringLiteral("void")] = true;
        overrides[QStringLiteral("refund")] = true;
        c.invoiceMode = QStringLiteral("both");
        c.auditMode = QStringLiteral("basic");
        c.xReadingMode = QStringLiteral("optional");
        c.zReadingMode = QStringLiteral("optional");
        c.reprintMode = QStringLiteral("allowed");
    } else if (mode == QLatin1String("bir_ready")) {
        features = allOf(featureKeys(), true);
        overrides = allOf(managerOverrideKeys(), true);
        c.invoiceMode = QStringLiteral("sales_invoice_only");
        c.auditMode = QStringLiteral("full");
        c.xReadingMode = QStringLiteral("required");
        c.zReadingMode = QStringLiteral("required");
        c.reprintMode = QStringLiteral("manager_pin");
    } else {
        // Any mode other than "custom", "business_pos" and "bir_ready" ends here. The features are
        // already off; visibility needs explicit false entries because visible() treats an absent
        // key as shown.
        visibility = allOf(visibilityKeys(), false);
        c.invoiceMode = QStringLiteral("receipt_only");
        c.auditMode = QStringLiteral("disabled");
        c.xReadingMode = QStringLiteral("disabled");
        c.zReadingMode = QStringLiteral("disabled");
        c.reprintMode = QStringLiteral("allowed");
    }
    // The three maps replace those of the base completely, so extra keys the base carried are
    // dropped.
    c.features = features;
    c.managerOverrides = overrides;
    c.featureVisibility = visibility;
    c.updatedAt = stamp;
    return c;
}

// A stored entry wins, even when it is false. The mode counts only for absent keys: with empty
// features, "business_pos" still has audit_trail and backup_compliance_logs on, while "bir_ready"
// has nothing on.
bool ComplianceConfiguration::featureEnabled(const QString& key) const {
    const auto it = features.constFind(key);
    if (it != features.constEnd()) return it.value();
    if (complianceMode == QLatin1String("business_pos"))
        return key == QLatin1String("audit_trail") || key == QLatin1String("backup_compliance_logs");
    return false;
}

namespace {

// Only the order of the ranks matters, as they are compared and never stored. "disabled" and any
// unknown text rank 0, the weakest.
int readingStrength(const QString& mode) {
    if (mode == QLatin1String("required")) return 2;
    if (mode == QLatin1String("optional")) return 1;
    return 0;
}

int auditStrength(const QString& mode) {
    if (mode == QLatin1String("full")) return 2;
    if (mode == QLatin1String("basic")) return 1;
    return 0;
}

// This scale runs the other way from the two above: "disabled" is the strictest setting and ranks
// highest, while "allowed" and unknown texts rank 0.
int reprintStrength(const QString& mode) {
    if (mode == QLatin1String("disabled")) return 3;
    if (mode == QLatin1String("manager_pin")) return 2;
    if (mode == QLatin1String("reason_required")) return 1;
    return 0;
}

}  // namespace

// The comparison has a direction. Going from the "bir_ready" preset to the "business_pos" preset
// returns x_reading_mode, z_reading_mode, audit_mode and reprint_mode, because the compared
// features are on in both; the opposite change returns an empty list.
QStringList ComplianceConfiguration::weakeningsIn(const ComplianceConfiguration& next) const {
    QStringList out;
    for (const char* key :
         {"x_reading", "z_reading", "void_control", "reprint_tracking", "audit_trail", "backup_compliance_logs"}) {
        const QString k = QLatin1String(key);
        // Asking featureEnabled on both sides, not the raw maps, makes the mode's fallback count.
        // If neither side stores audit_trail, moving from "business_pos" to "bir_ready" lists it,
        // since only the first mode turns it on by default.
        if (featureEnabled(k) && !next.featureEnabled(k)) out << k;
    }
    if (readingStrength(next.xReadingMode) < readingStrength(xReadingMode)) out << QStringLiteral("x_reading_mode");
    if (readingStrength(next.zReadingMode) < readingStrength(zReadingMode)) out << QStringLiteral("z_reading_mode");
    if (auditStrength(next.auditMode) < auditStrength(auditMode)) out << QStringLiteral("audit_mode");
    if (reprintStrength(next.reprintMode) < reprintStrength(reprintMode)) out << QStringLiteral("reprint_mode");
    return out;
}

}  // namespace qpos
