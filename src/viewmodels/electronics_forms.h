#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "models/electronics_records.h"

// The rules of the five electronics record dialogs: what each form shows for
// a record, and the record a form gives back, or the message that refuses it.
// A form never reads or writes the database. On save every text is trimmed;
// only the form's own fields are replaced, so identifiers, numbers, links,
// time stamps (and a repair job's diagnosis) stay as they were.
namespace qpos::electronics_forms {

// ---------------------------------------------------------------- choices

const QStringList& serialStatuses();
const QStringList& warrantyStatuses();
const QStringList& claimStatuses();
const QStringList& repairStatuses();
const QStringList& tradeInStatuses();
const QStringList& conditionGrades();
const QStringList& paperSizes();

// A value as a drop-down entry shows it: every "_" as a space.
QString choiceLabel(const QString& value);
// The entry shown for a value: its index among the values, or -1 (no entry
// chosen) for a value outside the list. The form keeps such a value until
// the user chooses another.
int choiceIndex(const QStringList& values, const QString& value);

// ---------------------------------------------------------------- amounts

// An amount as its field shows it: two decimals; empty for 0 when
// `emptyWhenZero` (the amounts of units and repair jobs).
QString amountText(double amount, bool emptyWhenZero);
// The field's text read by the shared reader of typed numbers: a blank field
// is 0; text the reader cannot read ("1,5", "abc") is nothing, and the form
// refuses it with the field's message.
std::optional<double> readAmount(const QString& text);

// What a save gives back: the record, or the message that refuses it.
template <typename Record>
struct Outcome {
    std::optional<Record> record;
    QString error;
    bool ok() const { return record.has_value(); }
};

// ---------------------------------------------------------------- serial unit

struct SerialForm {
    QString productName, serialNumber, imeiNumber, modelNumber, supplierName;
    QString cost, sellingPrice;
    QString warrantyStartDate, warrantyEndDate, warrantyType;
    QString status;  // the chosen value, or the stored one while none is chosen

    static SerialForm of(const ElectronicsSerialItem& item);
    static QString title(bool isNew);  // "Add Serial / IMEI" / "Edit Serial / IMEI"
    inline static const QString kRequired = QStringLiteral("Product name and Serial or IMEI are required.");
};
Outcome<ElectronicsSerialItem> apply(const SerialForm& form, const ElectronicsSerialItem& base);

// ---------------------------------------------------------------- warranty claim

struct ClaimForm {
    QString customerName, customerContact, productName, serialNumber, reportedIssue;
    QString warrantyStatus, resolutionAction, status;

    static ClaimForm of(const ElectronicsWarrantyClaim& claim);
    static QString title(bool isNew);
    inline static const QString kRequired = QStringLiteral("Customer, product, and reported issue are required.");
};
Outcome<ElectronicsWarrantyClaim> apply(const ClaimForm& form, const ElectronicsWarrantyClaim& base);

// ---------------------------------------------------------------- repair job

struct RepairForm {
    QString customerName, customerContact, deviceName, serialNumber, technicianName, reportedIssue;
    QString diagnosticFee, laborFee, partsTotal, paidAmount;
    QString status;

    static RepairForm of(const ElectronicsRepairJob& job);
    static QString title(bool isNew);
    inline static const QString kRequired = QStringLiteral("Customer, device, and reported issue are required.");
};
// Also sets the balance: the fees and parts less the paid amount, in
// centavos, never below 0.
Outcome<ElectronicsRepairJob> apply(const RepairForm& form, const ElectronicsRepairJob& base);

// ---------------------------------------------------------------- trade-in

struct TradeInForm {
    QString customerName, customerContact, productName, brandModel, serialNumber, imeiNumber;
    QString conditionGrade, conditionNotes, accessoriesIncluded;
    QString appraisalValue, resalePrice;
    QString status;

    static TradeInForm of(const ElectronicsTradeIn& tradeIn);
    static QString title(bool isNew);  // "Receive Trade-in" / "Update Trade-in Item"
    inline static const QString kRequired = QStringLiteral("Item name or brand/model is required.");
};
Outcome<ElectronicsTradeIn> apply(const TradeInForm& form, const ElectronicsTradeIn& base);

// ---------------------------------------------------------------- print template

// The key is shown, never edited: templates are only edited here.
struct TemplateForm {
    QString templateKey;
    QString name, paperSize, termsText, exclusionsText, signatureName;
    bool showQr = true;
    bool isActive = true;

    static TemplateForm of(const ElectronicsPrintTemplate& printTemplate);
    inline static const QString kTitle = QStringLiteral("Edit A4 Form");
    inline static const QString kRequired = QStringLiteral("Template name is required.");
};
Outcome<ElectronicsPrintTemplate> apply(const TemplateForm& form, const ElectronicsPrintTemplate& base);

}  // namespace qpos::electronics_forms
