/*
 * Converts the business registration profile and its change log from column-keyed maps, and
 * derives display and progress data from the profile. Reading a profile is lenient: missing cells
 * get fallbacks and other types become text, whereas a log row with a cell of the wrong type is
 * refused. columnText goes through toMap, so a column can be read by name without a second
 * mapping. The progress figures and the item list share invoiceFooter(), which picks one of two
 * footer texts.
 */
#include "models/bir_profile.h"

#include <cmath>

#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

// The fallback replaces only a cell that isMissing reports; a present cell of another type is
// converted, so a number 123 stored as tin reads as "123".
QString text(const QVariantMap& row, const char* key, const QString& fallback = QString(QLatin1String(""))) {
    const QVariant v = row.value(QLatin1String(key));
    return isMissing(v) ? fallback : v.toString();
}

// Text made only of whitespace counts as blank, so typing spaces into a field does not raise the
// completion figure.
bool notBlank(const QString& s) { return !s.trimmed().isEmpty(); }

}  // namespace

// These names have to stay the same as the keys of toMap(): columnText looks its column up there
// and would give empty text for a name that toMap does not write.
const QStringList& BirProfile::columns() {
    static const QStringList c{"id",
                               "registered_business_name",
                               "trade_name",
                               "owner_name",
                               "tin",
                               "rdo_code",
                               "business_style",
                               "line_of_business",
                               "branch_name",
                               "branch_code",
                               "registered_address",
                               "branch_address",
                               "vat_type",
                               "provider_name",
                               "software_name",
                               "software_version",
                               "machine_identification_number",
                               "terminal_serial_number",
                               "accreditation_number",
                               "permit_to_use_number",
                               "ptu_date_issued",
                               "ptu_valid_until",
                               "invoice_footer_notes",
                               "bir_footer_text",
                               "compliance_lock_enabled",
                               "created_at",
                               "updated_at"};
    return c;
}

// A subset of columns(), spelled the same way, so each name here can be passed to columnText. A
// misspelt name would not fail there; it would simply read as empty.
const QStringList& BirProfile::lockedColumns() {
    static const QStringList c{
        "registered_business_name", "tin", "branch_code", "vat_type", "machine_identification_number",
        "terminal_serial_number"};
    return c;
}

// id, vat_type and software_name have fallbacks of their own. A profile read from an empty row
// therefore carries those values, and toMap writes them out as if they had been stored.
BirProfile BirProfile::fromMap(const QVariantMap& row) {
    BirProfile p;
    p.id = text(row, "id", QStringLiteral("default"));
    p.registeredBusinessName = text(row, "registered_business_name");
    p.tradeName = text(row, "trade_name");
    p.ownerName = text(row, "owner_name");
    p.tin = text(row, "tin");
    p.rdoCode = text(row, "rdo_code");
    p.businessStyle = text(row, "business_style");
    p.lineOfBusiness = text(row, "line_of_business");
    p.branchName = text(row, "branch_name");
    p.branchCode = text(row, "branch_code");
    p.registeredAddress = text(row, "registered_address");
    p.branchAddress = text(row, "branch_address");
    p.vatType = text(row, "vat_type", QStringLiteral("non_vat"));
    p.providerName = text(row, "provider_name");
    p.softwareName = text(row, "software_name", QStringLiteral("Quorvel POS"));
    p.softwareVersion = text(row, "software_version");
    p.machineIdentificationNumber = text(row, "machine_identification_number");
    p.terminalSerialNumber = text(row, "terminal_serial_number");
    p.accreditationNumber = text(row, "accreditation_number");
    p.permitToUseNumber = text(row, "permit_to_use_number");
    p.ptuDateIssued = text(row, "ptu_date_issued");
    p.ptuValidUntil = text(row, "ptu_valid_until");
    p.invoiceFooterNotes = text(row, "invoice_footer_notes");
    p.birFooterText = text(row, "bir_footer_text");
    const QVariant lock = row.value(QStringLiteral("compliance_lock_enabled"));
    bool numeric = false;
    const double value = isMissing(lock) ? 0.0 : lock.toString().toDouble(&numeric);
    // The type test is needed because the text "1" would parse as a number too; only a cell that
    // is not text can switch the flag on. An integer 1 becomes "1", parses to 1.0 and gives true.
    // A missing cell leaves numeric false, and a bool does as well, since its text is "true" or
    // "false".
    p.complianceLockEnabled = lock.typeId() != QMetaType::QString && numeric && value != 0.0;
    p.createdAt = text(row, "created_at");
    p.updatedAt = text(row, "updated_at");
    return p;
}

// QVariantMap sorts by key, so iterating the result does not follow columns(); code that needs
// that order has to look the names up one by one. The flag goes out as an integer 1 or 0, a form
// that fromMap accepts.
QVariantMap BirProfile::toMap() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("registered_business_name"), registeredBusinessName},
        {QStringLiteral("trade_name"), tradeName},
        {QStringLiteral("owner_name"), ownerName},
        {QStringLiteral("tin"), tin},
        {QStringLiteral("rdo_code"), rdoCode},
        {QStringLiteral("business_style"), businessStyle},
        {QStringLiteral("line_of_business"), lineOfBusiness},
        {QStringLiteral("branch_name"), branchName},
        {QStringLiteral("branch_code"), branchCode},
        {QStringLiteral("registered_address"), registeredAddress},
        {QStringLiteral("branch_address"), branchAddress},
        {QStringLiteral("vat_type"), vatType},
        {QStringLiteral("provider_name"), providerName},
        {QStringLiteral("software_name"), softwareName},
        {QStringLiteral("software_version"), softwareVersion},
        {QStringLiteral("machine_identification_number"), machineIdentificationNumber},
        {QStringLiteral("terminal_serial_number"), terminalSerialNumber},
        {QStringLiteral("accreditation_number"), accreditationNumber},
        {QStringLiteral("permit_to_use_number"), permitToUseNumber},
        {QStringLiteral("ptu_date_issued"), ptuDateIssued},
        {QStringLiteral("ptu_valid_until"), ptuValidUntil},
        {QStringLiteral("invoice_footer_notes"), invoiceFooterNotes},
        {QStringLiteral("bir_footer_text"), birFooterText},
        {QStringLiteral("compliance_lock_enabled"), complianceLockEnabled ? 1 : 0},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
    };
}

// Builds the whole map for a single look-up, so a caller reading many columns does better to keep
// one toMap() result. The lock flag reads as "1" or "0", and an unknown column gives empty text
// rather than an error.
QString BirProfile::columnText(const QString& column) const {
    const QVariant v = toMap().value(column);
    return isMissing(v) ? QString(QLatin1String("")) : v.toString();
}

// Only empty notes give way to birFooterText. Notes made of spaces are returned as they are, and
// completionPercent then counts the footer as blank.
QString BirProfile::invoiceFooter() const { return invoiceFooterNotes.isEmpty() ? birFooterText : invoiceFooterNotes; }

// Eight entries weigh 12.5 points each, and lround takes halves away from zero: 3 filled give
// 37.5, so 38, and 5 give 62.5, so 63. The vat type counts even when the row had none, because
// fromMap fills in "non_vat".
int BirProfile::completionPercent() const {
    const QString values[] = {registeredBusinessName,
                              tin,
                              branchCode,
                              branchAddress,
                              vatType,
                              machineIdentificationNumber,
                              terminalSerialNumber,
                              invoiceFooter()};
    int filled = 0;
    for (const QString& v : values)
        if (notBlank(v)) ++filled;
    // The divisor is the length of the values array written out by hand; an entry added there
    // without changing it would let the result pass 100.
    return static_cast<int>(std::lround(filled * 100.0 / 8.0));
}

// Covers five of the eight entries that completionPercent counts, with their raw text, so blanks
// are left for the caller to judge. Branch address, vat type and machine number are not listed:
// with only these five filled, the percentage is 63 although no item here is empty.
OrderedMap<QString> BirProfile::completionItems() const {
    return {{QStringLiteral("Business Name"), registeredBusinessName},
            {QStringLiteral("TIN"), tin},
            {QStringLiteral("Branch Code"), branchCode},
            {QStringLiteral("Terminal Serial"), terminalSerialNumber},
            {QStringLiteral("Invoice Footer"), invoiceFooter()}};
}

// Stricter than the profile's reader: a missing cell still becomes empty text, but a present cell
// must already be a QString.
BirProfileLog BirProfileLog::fromMap(const QVariantMap& row) {
    const auto read = [&](const char* key) -> QString {
        const QVariant v = row.value(QLatin1String(key));
        if (isMissing(v)) return QString(QLatin1String(""));
        // No conversion is tried, so an integer 5 in old_value throws a format error naming that
        // column. The exception leaves fromMap before anything is returned, so a caller never gets
        // a half-filled log.
        if (v.typeId() != QMetaType::QString)
            throw AppError::format(QStringLiteral("%1 must be a text").arg(QLatin1String(key)));
        return v.toString();
    };
    BirProfileLog l;
    l.id = read("id");
    l.auditId = read("audit_id");
    l.action = read("action");
    l.logDate = read("log_date");
    l.userName = read("user_name");
    l.fieldName = read("field_name");
    l.oldValue = read("old_value");
    l.newValue = read("new_value");
    l.reason = read("reason");
    return l;
}

}  // namespace qpos
