/*
 * Turns each electronics record into the texts its dialog shows, and the edited texts back into a
 * record. A form's of() fills the fields; apply() first checks the required texts, then copies the
 * base record, reads the amounts into the copy where the form has them, and writes the remaining
 * fields over it. A refusal returns before any record is handed out, so the base is untouched and
 * the caller gets either a record with an empty error or a message without a record. The choice
 * lists at the top are constants, built on first use.
 */
#include "viewmodels/electronics_forms.h"

#include "utils/money.h"
#include "utils/typed_number.h"

namespace qpos::electronics_forms {

// The list is built on the first call and lives until the program ends, so callers may hold the
// reference. The order matters, because choiceIndex returns positions in it: "sold" is 2 here. The
// other lists work the same way.
const QStringList& serialStatuses() {
    static const QStringList v{QStringLiteral("in_stock"), QStringLiteral("reserved"), QStringLiteral("sold"),
                               QStringLiteral("warranty"), QStringLiteral("returned")};
    return v;
}

const QStringList& warrantyStatuses() {
    static const QStringList v{QStringLiteral("checking"), QStringLiteral("covered"), QStringLiteral("not_covered"),
                               QStringLiteral("replacement"), QStringLiteral("store_service")};
    return v;
}

const QStringList& claimStatuses() {
    static const QStringList v{QStringLiteral("received"), QStringLiteral("checking"), QStringLiteral("approved"),
                               QStringLiteral("rejected"), QStringLiteral("released")};
    return v;
}

// "received" must stay in this list, since RepairForm::of falls back to it for a job without a
// status.
const QStringList& repairStatuses() {
    static const QStringList v{QStringLiteral("received"),      QStringLiteral("diagnosing"),
                               QStringLiteral("waiting_parts"), QStringLiteral("repairing"),
                               QStringLiteral("ready"),         QStringLiteral("released")};
    return v;
}

const QStringList& tradeInStatuses() {
    static const QStringList v{QStringLiteral("received"), QStringLiteral("testing"),  QStringLiteral("for_cleaning"),
                               QStringLiteral("listed"),   QStringLiteral("reserved"), QStringLiteral("sold"),
                               QStringLiteral("rejected"), QStringLiteral("cancelled")};
    return v;
}

const QStringList& conditionGrades() {
    static const QStringList v{QStringLiteral("excellent"), QStringLiteral("good"), QStringLiteral("fair"),
                               QStringLiteral("poor"), QStringLiteral("parts")};
    return v;
}

const QStringList& paperSizes() {
    static const QStringList v{QStringLiteral("A4")};
    return v;
}

// replace() changes the string in place, so it works on a copy and the stored value keeps its
// underscores: "waiting_parts" shows as "waiting parts".
QString choiceLabel(const QString& value) { return QString(value).replace(QLatin1Char('_'), QLatin1Char(' ')); }

// The match is exact, including case and underscores, so a label from choiceLabel such as "in
// stock" is not found and gives -1.
int choiceIndex(const QStringList& values, const QString& value) { return int(values.indexOf(value)); }

QString amountText(double amount, bool emptyWhenZero) {
    // Zero is judged after conversion to centavos, so an amount of 0.001 also counts as 0 and can
    // leave the field empty.
    const qint64 c = toCentavos(amount);
    if (emptyWhenZero && c == 0) return {};
    return QString::number(fromCentavos(c), 'f', 2);
}

std::optional<double> readAmount(const QString& text) {
    // The counterpart of amountText's empty field: a 0 shown as blank comes back as 0, and
    // clearing a field saves 0 instead of keeping the old amount.
    if (text.trimmed().isEmpty()) return 0.0;
    return readTypedNumber(text);
}

namespace {

bool blank(const QString& text) { return text.trimmed().isEmpty(); }
// Tests for a truly empty value without trimming, so a value of spaces is kept and does not get
// the fallback.
QString orWhenEmpty(const QString& value, const QString& fallback) { return value.isEmpty() ? fallback : value; }

// Reads each amount into its target; the first unreadable one gives its
// field's message.
struct AmountField {
    // Both members are references, to the form's text and to the record's field, so an entry must
    // not outlive either. The callers build the entries inside the call to readAmounts.
    const QString& text;
    double& target;
    const char* message;
};
// Amounts before the unreadable one are already written when this returns: with a cost of "10" and
// a selling price of "abc", the cost is set and the selling price message comes back. Pass fields
// of a working copy, which the caller drops on a refusal. An empty result means that every amount
// was read.
QString readAmounts(std::initializer_list<AmountField> fields) {
    for (const AmountField& f : fields) {
        const auto value = readAmount(f.text);
        if (!value) return QString::fromUtf8(f.message);
        f.target = *value;
    }
    return {};
}

// The record type cannot be deduced from the message, so callers name it.
template <typename Record>
Outcome<Record> refused(const QString& message) {
    return {std::nullopt, message};
}

}  // namespace

// ---------------------------------------------------------------- serial unit

SerialForm SerialForm::of(const ElectronicsSerialItem& i) {
    // The values are matched to the form's fields by position. The fields here are all texts, so
    // two swapped entries would still compile and show in each other's place; a new field must go
    // into the same position in both.
    return {i.productName,
            i.serialNumber,
            i.imeiNumber,
            i.modelNumber,
            i.supplierName,
            amountText(i.cost, true),
            amountText(i.sellingPrice, true),
            i.warrantyStartDate,
            i.warrantyEndDate,
            i.warrantyType,
            orWhenEmpty(i.status, QStringLiteral("in_stock"))};
}

QString SerialForm::title(bool isNew) {
    return isNew ? QStringLiteral("Add Serial / IMEI") : QStringLiteral("Edit Serial / IMEI");
}

Outcome<ElectronicsSerialItem> apply(const SerialForm& f, const ElectronicsSerialItem& base) {
    // The product name is always needed, but either of the two numbers is enough: an IMEI without
    // a serial number passes. Texts of spaces count as blank.
    if (blank(f.productName) || (blank(f.serialNumber) && blank(f.imeiNumber)))
        return refused<ElectronicsSerialItem>(SerialForm::kRequired);
    ElectronicsSerialItem r = base;
    // The amounts go into the copy, so a refusal here leaves the base record as it was.
    if (const QString e = readAmounts({{f.cost, r.cost, "Enter a valid cost."},
                                       {f.sellingPrice, r.sellingPrice, "Enter a valid selling price."}});
        !e.isEmpty())
        return refused<ElectronicsSerialItem>(e);
    r.productName = f.productName.trimmed();
    r.serialNumber = f.serialNumber.trimmed();
    r.imeiNumber = f.imeiNumber.trimmed();
    r.modelNumber = f.modelNumber.trimmed();
    r.supplierName = f.supplierName.trimmed();
    r.warrantyStartDate = f.warrantyStartDate.trimmed();
    r.warrantyEndDate = f.warrantyEndDate.trimmed();
    r.warrantyType = f.warrantyType.trimmed();
    // Taken as it stands, without trimming or a check against the list, so a stored value outside
    // the choices survives a save.
    r.status = f.status;
    return {r, {}};
}

// ---------------------------------------------------------------- warranty claim

ClaimForm ClaimForm::of(const ElectronicsWarrantyClaim& c) {
    // The two fallbacks belong to different lists: "checking" to warrantyStatuses and "received"
    // to claimStatuses. The order follows the form's fields, row by row.
    return {c.customerName,     c.customerContact,
            c.productName,      c.serialNumber,
            c.reportedIssue,    orWhenEmpty(c.warrantyStatus, QStringLiteral("checking")),
            c.resolutionAction, orWhenEmpty(c.status, QStringLiteral("received"))};
}

QString ClaimForm::title(bool isNew) {
    return isNew ? QStringLiteral("Add Warranty Claim") : QStringLiteral("Edit Warranty Claim");
}

Outcome<ElectronicsWarrantyClaim> apply(const ClaimForm& f, const ElectronicsWarrantyClaim& base) {
    // This is the only refusal for a claim, as the form has no amounts to read; contact, serial
    // number and resolution may stay blank.
    if (blank(f.customerName) || blank(f.productName) || blank(f.reportedIssue))
        return refused<ElectronicsWarrantyClaim>(ClaimForm::kRequired);
    ElectronicsWarrantyClaim r = base;
    r.customerName = f.customerName.trimmed();
    r.customerContact = f.customerContact.trimmed();
    r.productName = f.productName.trimmed();
    r.serialNumber = f.serialNumber.trimmed();
    r.reportedIssue = f.reportedIssue.trimmed();
    r.warrantyStatus = f.warrantyStatus;
    r.resolutionAction = f.resolutionAction.trimmed();
    r.status = f.status;
    return {r, {}};
}

// ---------------------------------------------------------------- repair job

RepairForm RepairForm::of(const ElectronicsRepairJob& j) {
    // The amounts of a job show as blank when 0, so a new job opens with empty fee fields, which
    // readAmount takes back as 0.
    return {j.customerName,
            j.customerContact,
            j.deviceName,
            j.serialNumber,
            j.technicianName,
            j.reportedIssue,
            amountText(j.diagnosticFee, true),
            amountText(j.laborFee, true),
            amountText(j.partsTotal, true),
            amountText(j.paidAmount, true),
            orWhenEmpty(j.status, QStringLiteral("received"))};
}

QString RepairForm::title(bool isNew) {
    return isNew ? QStringLiteral("Add Repair Job") : QStringLiteral("Edit Repair Job");
}

Outcome<ElectronicsRepairJob> apply(const RepairForm& f, const ElectronicsRepairJob& base) {
    if (blank(f.customerName) || blank(f.deviceName) || blank(f.reportedIssue))
        return refused<ElectronicsRepairJob>(RepairForm::kRequired);
    ElectronicsRepairJob r = base;
    // The entries are read in this order, so when several amounts are unreadable the user sees the
    // message of the first, starting with the diagnostic fee.
    if (const QString e = readAmounts({{f.diagnosticFee, r.diagnosticFee, "Enter a valid diagnostic fee."},
                                       {f.laborFee, r.laborFee, "Enter a valid labor fee."},
                                       {f.partsTotal, r.partsTotal, "Enter a valid parts amount."},
                                       {f.paidAmount, r.paidAmount, "Enter a valid paid amount."}});
        !e.isEmpty())
        return refused<ElectronicsRepairJob>(e);
    r.customerName = f.customerName.trimmed();
    r.customerContact = f.customerContact.trimmed();
    r.deviceName = f.deviceName.trimmed();
    r.serialNumber = f.serialNumber.trimmed();
    r.technicianName = f.technicianName.trimmed();
    r.reportedIssue = f.reportedIssue.trimmed();
    r.status = f.status;
    // Needs the amounts just read into the copy, so it must follow readAmounts. Fees of 500 and
    // 1500 with parts of 800 and 1000 paid leave 280000 - 100000 = 180000 centavos, a balance of
    // 1800.
    const qint64 owed =
        toCentavos(r.diagnosticFee) + toCentavos(r.laborFee) + toCentavos(r.partsTotal) - toCentavos(r.paidAmount);
    // A job paid in full or beyond gets 0, so an overpayment does not show up in the balance. The
    // stored balance is replaced on each save.
    r.balance = owed > 0 ? fromCentavos(owed) : 0.0;
    return {r, {}};
}

// ---------------------------------------------------------------- trade-in

TradeInForm TradeInForm::of(const ElectronicsTradeIn& t) {
    // Unlike the other forms, grade and status get no fallback here, so an empty one matches no
    // entry of its list. Both amounts show "0.00" for 0 instead of a blank field.
    return {t.customerName,
            t.customerContact,
            t.productName,
            t.brandModel,
            t.serialNumber,
            t.imeiNumber,
            t.conditionGrade,
            t.conditionNotes,
            t.accessoriesIncluded,
            amountText(t.appraisalValue, false),
            amountText(t.resalePrice, false),
            t.status};
}

QString TradeInForm::title(bool isNew) {
    return isNew ? QStringLiteral("Receive Trade-in") : QStringLiteral("Update Trade-in Item");
}

Outcome<ElectronicsTradeIn> apply(const TradeInForm& f, const ElectronicsTradeIn& base) {
    // Refused only when both are blank; one of them is enough, and the customer's name is not
    // required.
    if (blank(f.productName) && blank(f.brandModel)) return refused<ElectronicsTradeIn>(TradeInForm::kRequired);
    ElectronicsTradeIn r = base;
    // A cleared appraisal or resale field is not refused: it is read as 0 and shows as "0.00" when
    // the form is opened again.
    if (const QString e = readAmounts({{f.appraisalValue, r.appraisalValue, "Enter a valid appraisal value."},
                                       {f.resalePrice, r.resalePrice, "Enter a valid resale price."}});
        !e.isEmpty())
        return refused<ElectronicsTradeIn>(e);
    r.customerName = f.customerName.trimmed();
    r.customerContact = f.customerContact.trimmed();
    r.productName = f.productName.trimmed();
    r.brandModel = f.brandModel.trimmed();
    r.serialNumber = f.serialNumber.trimmed();
    r.imeiNumber = f.imeiNumber.trimmed();
    r.conditionGrade = f.conditionGrade;
    r.conditionNotes = f.conditionNotes.trimmed();
    r.accessoriesIncluded = f.accessoriesIncluded.trimmed();
    r.status = f.status;
    return {r, {}};
}

// ---------------------------------------------------------------- print template

TemplateForm TemplateForm::of(const ElectronicsPrintTemplate& p) {
    // A blank paper size becomes "A4", the one entry of paperSizes; saving the form then stores
    // it. Any other stored size is passed on as it is.
    return {p.templateKey, p.name,           p.paperSize.trimmed().isEmpty() ? QStringLiteral("A4") : p.paperSize,
            p.termsText,   p.exclusionsText, p.signatureName,
            p.showQr,      p.isActive};
}

Outcome<ElectronicsPrintTemplate> apply(const TemplateForm& f, const ElectronicsPrintTemplate& base) {
    if (blank(f.name)) return refused<ElectronicsPrintTemplate>(TemplateForm::kRequired);
    ElectronicsPrintTemplate r = base;  // the key stays the stored one
    r.name = f.name.trimmed();
    r.paperSize = f.paperSize;
    // Trimming cuts only the two ends, so line breaks between the terms stay. Terms and exclusions
    // may be blank; only the name is required.
    r.termsText = f.termsText.trimmed();
    r.exclusionsText = f.exclusionsText.trimmed();
    r.signatureName = f.signatureName.trimmed();
    r.showQr = f.showQr;
    r.isActive = f.isActive;
    return {r, {}};
}

}  // namespace qpos::electronics_forms
