/*
 * Holds the display and edit rules for three settings areas: the BIR profile, the compliance
 * configuration and reprint control. Each area turns its stored record into chips, drop-downs or
 * switches, and turns an edit into a new record, leaving the one passed in untouched. Saving
 * happens elsewhere; the failure-text functions here translate the exception it throws. State
 * errors are shown in their own words, apart from two approval errors of the profile, and other
 * errors get a general prefix.
 */
#include "viewmodels/settings_compliance_rules.h"

#include <limits>

#include "services/bir_profile_service.h"
#include "services/compliance_configuration_service.h"
#include "utils/app_error.h"
#include "utils/shown_text.h"
#include "utils/typed_number.h"
#include "viewmodels/reprint_rules.h"

namespace qpos::settings_compliance {

namespace {

// Casting the address gives null for other exception types instead of throwing. The result points
// into the caught exception, so it may be used only while that exception is alive.
const AppError* stateError(const std::exception& error) {
    const auto* app = dynamic_cast<const AppError*>(&error);
    return app && app->kind() == AppError::Kind::State ? app : nullptr;
}

// A value of blanks counts as empty and shows as "-", so a chip never ends in a bare colon.
QString chip(const QString& label, const QString& value) {
    const QString v = value.trimmed();
    return label + QStringLiteral(": ") + (v.isEmpty() ? QStringLiteral("-") : v);
}

// Unlike chip, this does not trim: a logged value of spaces is shown as it was recorded.
QString blankOr(const QString& value) { return value.isEmpty() ? QStringLiteral("(blank)") : value; }

// The key stays the stored value and its label is derived from it, so a new option needs only its
// key added to the list.
QList<Choice> labelled(std::initializer_list<const char*> keys) {
    QList<Choice> out;
    for (const char* k : keys) {
        const QString key = QString::fromLatin1(k);
        out << Choice{key, configurationLabel(key)};
    }
    return out;
}

// The overrides case leaves the switch and shares the final return, which gives the function a
// result on every path. The list is handed back by reference, not copied.
const QStringList& keysOf(SwitchGroup group) {
    switch (group) {
    case SwitchGroup::visibility: return ComplianceConfiguration::visibilityKeys();
    case SwitchGroup::features: return ComplianceConfiguration::featureKeys();
    case SwitchGroup::overrides: break;
    }
    return ComplianceConfiguration::managerOverrideKeys();
}

}  // namespace

// ---- BIR profile ---------------------------------------------------------

QStringList birChips(const BirProfile& p) {
    // Any VAT type other than "vat", a blank one included, is shown as Non-VAT; dialogVatType
    // draws the same line.
    return {chip(QStringLiteral("Completion"), QString::number(p.completionPercent()) + QStringLiteral("%")),
            chip(QStringLiteral("Status"), p.isComplete() ? QStringLiteral("Complete") : QStringLiteral("Incomplete")),
            chip(QStringLiteral("VAT Type"),
                 p.vatType == QLatin1String("vat") ? QStringLiteral("VAT Registered") : QStringLiteral("Non-VAT")),
            chip(QStringLiteral("Lock"), p.complianceLockEnabled ? QStringLiteral("Enabled") : QStringLiteral("Off"))};
}

// An item is ticked only when its value has something other than blanks.
QList<QPair<QString, bool>> birChecklist(const BirProfile& p) {
    QList<QPair<QString, bool>> out;
    for (const auto& [label, value] : p.completionItems()) out << qMakePair(label, !value.trimmed().isEmpty());
    return out;
}

QStringList birPreviewLines(const BirProfile& p) {
    QStringList lines;
    lines << (p.registeredBusinessName.isEmpty() ? kBusinessNameNotSet : p.registeredBusinessName);
    auto add = [&lines](const QString& prefix, const QString& value) {
        if (!value.isEmpty()) lines << prefix + value;
    };
    add({}, p.tradeName);
    add(QStringLiteral("TIN: "), p.tin);
    add(QStringLiteral("Branch Code: "), p.branchCode);
    add({}, p.branchAddress);
    add(QStringLiteral("Machine No.: "), p.machineIdentificationNumber);
    add(QStringLiteral("Terminal No.: "), p.terminalSerialNumber);
    add({}, p.invoiceFooterNotes);
    return lines;
}

// Takes the first entry as the latest and does no sorting, so the list must come newest first.
QString birLastChange(const QList<BirProfileLog>& newestFirst) {
    if (newestFirst.isEmpty()) return {};
    const BirProfileLog& last = newestFirst.first();
    return QStringLiteral("Last change: ") + last.fieldName + QStringLiteral(" by ") +
           (last.userName.isEmpty() ? QStringLiteral("Unknown") : last.userName);
}

BirHistoryEntry birHistoryEntry(const BirProfileLog& log) {
    BirHistoryEntry e;
    // replace() changes the string in place, so it works on a copy of the constant log entry:
    // "trade_name" becomes "trade name".
    e.title = QString(log.fieldName).replace(QLatin1Char('_'), QLatin1Char(' '));
    e.change = blankOr(log.oldValue) + QStringLiteral(" → ") + blankOr(log.newValue);
    e.who = log.userName.isEmpty() ? QStringLiteral("Unknown user") : log.userName;
    if (!log.reason.isEmpty()) e.who += QStringLiteral(" • ") + log.reason;
    e.date = shownTimestamp(log.logDate);
    return e;
}

QList<Choice> vatTypeChoices() {
    return {{QStringLiteral("vat"), QStringLiteral("VAT Registered")},
            {QStringLiteral("non_vat"), QStringLiteral("Non-VAT Registered")}};
}

QString dialogVatType(const BirProfile& loaded) {
    // Unknown or blank types fall to "non_vat", so the result is always one of the values in
    // vatTypeChoices.
    return loaded.vatType == QLatin1String("vat") ? QStringLiteral("vat") : QStringLiteral("non_vat");
}

// Starts from the loaded record as a map, so columns the dialog does not pass keep their loaded
// values.
BirProfile editedProfile(const BirProfile& loaded, const QMap<QString, QString>& textsByColumn, const QString& vatType,
                         bool complianceLock) {
    QVariantMap row = loaded.toMap();
    for (auto it = textsByColumn.begin(); it != textsByColumn.end(); ++it) {
        // Only the profile's own text columns; id, times, VAT type and lock are not typed.
        static const QStringList fixed{QStringLiteral("id"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
                                       QStringLiteral("vat_type"), QStringLiteral("compliance_lock_enabled")};
        // Other keys are dropped silently: a text passed for "created_at" changes nothing, and the
        // loaded time stays.
        if (!BirProfile::columns().contains(it.key()) || fixed.contains(it.key())) continue;
        row.insert(it.key(), it.value().trimmed());
    }
    BirProfile p = BirProfile::fromMap(row);
    // These two are set after the map is read back, because the map still holds the loaded VAT
    // type and lock.
    p.vatType = vatType;
    p.complianceLockEnabled = complianceLock;
    return p;
}

// Goes by the lock as loaded, not by the dialog's switch, so turning the lock off in the dialog
// does not hide the approval fields.
bool approvalFieldsShown(const BirProfile& loaded) { return loaded.complianceLockEnabled; }

QString birSaveFailureText(const std::exception& error) {
    if (const AppError* e = stateError(error)) {
        // A missing approval and a wrong PIN get the same text. They are told apart from other
        // state errors by message, so the service must throw exactly these constants.
        if (e->message() == QLatin1String(BirProfileService::kApprovalRequired) ||
            e->message() == QLatin1String(BirProfileService::kInvalidPin))
            return kLockedFieldsRefused;
        return e->message();  // the throttle's lock, in its own words
    }
    return kBirSaveFailed + shownErrorText(error);
}

// ---- compliance configuration --------------------------------------------

QString configurationLabel(const QString& key) {
    QStringList pieces = key.split(QLatin1Char('_'));
    // "sales_invoice_only" becomes "Sales Invoice Only". A doubled underscore leaves an empty
    // piece, which has no first letter to change and must be skipped.
    for (QString& piece : pieces)
        if (!piece.isEmpty()) piece[0] = piece[0].toUpper();
    return pieces.join(QLatin1Char(' '));
}

QList<DropDown> dropDowns(const ComplianceConfiguration& c, bool busy) {
    // These labels are written out because the derived ones would differ: "bir_ready" would read
    // "Bir Ready".
    const QList<Choice> modes{{QStringLiteral("basic_pos"), QStringLiteral("Basic POS")},
                              {QStringLiteral("business_pos"), QStringLiteral("Business POS")},
                              {QStringLiteral("bir_ready"), QStringLiteral("BIR-Ready Mode")},
                              {QStringLiteral("custom"), QStringLiteral("Custom Mode")}};
    const QList<Choice> readings = labelled({"disabled", "optional", "required"});
    QList<DropDown> out{
        {ModeField::compliance, QStringLiteral("Compliance Mode"), c.complianceMode, modes},
        {ModeField::storeType, QStringLiteral("Store Type"), c.storeType,
         labelled({"retail", "grocery", "restaurant", "coffee_shop", "laundry", "pharmacy", "hardware",
                   "queueing_system", "internet_cafe"})},
        {ModeField::invoice, QStringLiteral("Invoice Mode"), c.invoiceMode,
         labelled({"receipt_only", "sales_invoice_only", "both"})},
        {ModeField::audit, QStringLiteral("Audit Trail Mode"), c.auditMode, labelled({"disabled", "basic", "full"})},
        {ModeField::xReading, QStringLiteral("X-Reading Mode"), c.xReadingMode, readings},
        {ModeField::zReading, QStringLiteral("Z-Reading Mode"), c.zReadingMode, readings},
        {ModeField::reprint, QStringLiteral("Reprint Mode"), c.reprintMode,
         labelled({"disabled", "allowed", "reason_required", "manager_pin"})},
    };
    // Enabling is done in one pass, so a drop-down added to the list above is also locked while
    // busy.
    for (DropDown& d : out) d.enabled = !busy;
    return out;
}

// 900 and up gives three columns, 560 to 899 two, and anything narrower one.
int gridColumns(int width) { return width >= 900 ? 3 : width >= 560 ? 2 : 1; }

// Takes the 10-wide gaps off before dividing: 920 in three columns is (920 - 20) / 3 = 300.
// Rounding down keeps a row within the width. At least one column is required, which gridColumns
// guarantees.
int dropDownWidth(int width, int columns) { return (width - (columns - 1) * 10) / columns; }

QList<SwitchRow> switches(const ComplianceConfiguration& c, SwitchGroup group, bool busy) {
    QList<SwitchRow> out;
    for (const QString& key : keysOf(group)) {
        SwitchRow row{key, configurationLabel(key), false, !busy};
        switch (group) {
        case SwitchGroup::visibility: row.on = c.visible(key); break;
        case SwitchGroup::features:
            row.on = c.featureEnabled(key);
            // Features can be changed one by one only in custom mode; the other two groups depend
            // on busy alone.
            row.enabled = !busy && c.complianceMode == QLatin1String("custom");
            break;
        case SwitchGroup::overrides: row.on = c.managerPinRequired(key); break;
        }
        out << row;
    }
    return out;
}

QString groupTitle(SwitchGroup group) {
    switch (group) {
    case SwitchGroup::visibility: return QStringLiteral("Feature Visibility");
    case SwitchGroup::features: return QStringLiteral("Compliance Features");
    case SwitchGroup::overrides: break;
    }
    return QStringLiteral("Manager PIN Overrides");
}

QString groupSubtitle(SwitchGroup group, const QString& complianceMode) {
    switch (group) {
    case SwitchGroup::visibility: return QStringLiteral("Hidden compliance tools do not appear in menus.");
    case SwitchGroup::features:
        return complianceMode == QLatin1String("custom")
                   ? QStringLiteral("Custom Mode allows individual feature control.")
                   : QStringLiteral("Switch to Custom Mode to change individual features.");
    case SwitchGroup::overrides: break;
    }
    return {};
}

// An empty value means there is nothing to choose and yields no configuration. A compliance mode
// goes through a preset built from the current configuration and its store type; the other fields
// change just themselves.
std::optional<ComplianceConfiguration> withChoice(const ComplianceConfiguration& c, ModeField field,
                                                  const QString& value) {
    if (value.isEmpty()) return std::nullopt;
    ComplianceConfigurationChanges ch;
    switch (field) {
    case ModeField::compliance: return ComplianceConfiguration::preset(value, c, c.storeType);
    case ModeField::storeType: ch.storeType = value; break;
    case ModeField::invoice: ch.invoiceMode = value; break;
    case ModeField::audit: ch.auditMode = value; break;
    case ModeField::xReading: ch.xReadingMode = value; break;
    case ModeField::zReading: ch.zReadingMode = value; break;
    case ModeField::reprint: ch.reprintMode = value; break;
    }
    return c.copyWith(ch);
}

// Works on a copy, so the caller's configuration stays as it was if the save fails. A key without
// an entry yet gets one.
ComplianceConfiguration withSwitch(const ComplianceConfiguration& c, SwitchGroup group, const QString& key, bool on) {
    ComplianceConfiguration next = c;
    switch (group) {
    case SwitchGroup::visibility: next.featureVisibility[key] = on; break;
    case SwitchGroup::features: next.features[key] = on; break;
    case SwitchGroup::overrides: next.managerOverrides[key] = on; break;
    }
    return next;
}

// Looks the value up through dropDowns, so the link between field and stored value is kept in one
// place. The busy argument affects only enabling and has no bearing here.
bool isCurrentChoice(const ComplianceConfiguration& c, ModeField field, const QString& value) {
    for (const DropDown& d : dropDowns(c, false))
        if (d.field == field) return d.value == value;
    return false;
}

QString ownerPinPromptText() {
    return QString::fromLatin1(ComplianceConfigurationService::kOwnerPinRequired) +
           QStringLiteral(" No owner PIN yet? Give the owner account a PIN in Users & Permissions (Edit User).");
}

// Recognised by the message text, so the service must throw this exact constant for the owner PIN
// prompt to be offered.
bool needsOwnerPin(const std::exception& error) {
    const AppError* e = stateError(error);
    return e && e->message() == QLatin1String(ComplianceConfigurationService::kOwnerPinRequired);
}

QString configurationSaveFailureText(const std::exception& error) {
    if (const AppError* e = stateError(error)) return e->message();
    return kConfigurationSaveFailed + shownErrorText(error);
}

// ---- reprint control -----------------------------------------------------

QList<SwitchRow> reprintSwitches(const ReprintControlSettings& s, bool saving) {
    // The keys here must match those in withReprintSwitch, which finds the setting to change by
    // them.
    return {
        {QStringLiteral("allow_reprint"), QStringLiteral("Allow Reprint"), s.allowReprint, !saving},
        {QStringLiteral("require_reason"), QStringLiteral("Require Reason"), s.requireReason, !saving},
        {QStringLiteral("require_manager_pin"), QStringLiteral("Require Manager PIN"), s.requireManagerPin, !saving},
        {QStringLiteral("track_reprint_count"), QStringLiteral("Track Reprint Count"), s.trackReprintCount, !saving},
        {QStringLiteral("print_reprint_copy_label"), QStringLiteral("Print REPRINT COPY Label"),
         s.printReprintCopyLabel, !saving}};
}

// An unknown key gives back an unchanged copy, with no error.
ReprintControlSettings withReprintSwitch(const ReprintControlSettings& s, const QString& key, bool on) {
    ReprintControlSettings next = s;
    if (key == QLatin1String("allow_reprint"))
        next.allowReprint = on;
    else if (key == QLatin1String("require_reason"))
        next.requireReason = on;
    else if (key == QLatin1String("require_manager_pin"))
        next.requireManagerPin = on;
    else if (key == QLatin1String("track_reprint_count"))
        next.trackReprintCount = on;
    else if (key == QLatin1String("print_reprint_copy_label"))
        next.printReprintCopyLabel = on;
    return next;
}

// Zero or less means no limit, which matches readMaximumReprints reading a blank field as 0.
QString maximumReprintsText(int maximum) {
    return maximum > 0 ? QString::number(maximum) + QStringLiteral(" maximum reprints") : QStringLiteral("Unlimited");
}

// Goes through the shared reason list, while reasonsText below gives only the custom reasons, one
// per line for editing.
QString reasonsLine(const QStringList& customReasons) {
    return reprint_rules::reasonList(customReasons).join(QStringLiteral(", "));
}

// One reason per line, trimmed, with blank lines dropped: "Torn", an empty line and " Lost " give
// "Torn" and "Lost". Order and duplicates are kept.
QStringList parseReasons(const QString& text) {
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString reason = line.trimmed();
        if (!reason.isEmpty()) out << reason;
    }
    return out;
}

QString reasonsText(const QStringList& customReasons) { return customReasons.join(QLatin1Char('\n')); }

MaximumRead readMaximumReprints(const QString& text) {
    if (text.trimmed().isEmpty()) return {0, {}};
    const auto n = readTypedWholeNumber(text);
    // The bound is tested before the cast to int: 2147483647 is accepted, 2147483648 is refused. A
    // refusal carries no number, only the error text.
    if (!n || *n > std::numeric_limits<int>::max()) return {std::nullopt, kMaximumUnreadable};
    return {int(*n), {}};
}

QString reprintSaveFailureText(const std::exception& error) {
    if (const AppError* e = stateError(error)) return e->message();
    return kReprintSaveFailed + shownErrorText(error);
}

}  // namespace qpos::settings_compliance
