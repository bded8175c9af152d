#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

#include "models/bir_profile.h"
#include "models/compliance_configuration.h"
#include "models/reprint_control_settings.h"
#include "viewmodels/dropdown_choice.h"

namespace qpos::settings_compliance {

// The rules of three panels of the "Compliance" settings section: the BIR
// profile (saved at once through BirProfileService), the compliance
// configuration (through ComplianceConfigurationViewModel) and the reprint
// control group inside it (through ReprintControlService).

using Choice = DropDownChoice;  // value and shown text

// One switch of a panel: its key, label, position and whether it can change.
struct SwitchRow {
    QString key;
    QString label;
    bool on = false;
    bool enabled = true;
};

// ---- BIR profile ---------------------------------------------------------

inline const QString kBirTitle = QStringLiteral("BIR Profile");
inline const QString kBirLoadFailed = QStringLiteral("Unable to load BIR profile.");
inline const QString kBirSaved = QStringLiteral("BIR profile saved.");
inline const QString kLockedFieldsRefused = QStringLiteral("Locked profile fields require Owner PIN and reason.");
inline const QString kBirSaveFailed = QStringLiteral("Unable to save BIR profile: ");  // followed by the error
inline const QString kBusinessNameNotSet = QStringLiteral("Business name not set");
inline const QString kLockSubtitle =
    QStringLiteral("Locks TIN, branch code, business name, VAT type, machine number, and terminal number.");

// Completion, Status, VAT Type and Lock.
QStringList birChips(const BirProfile& profile);
// The checklist in order: label and whether its value is given.
QList<QPair<QString, bool>> birChecklist(const BirProfile& profile);
// The lines an invoice header would carry, each only when given; the
// business name line reads "Business name not set" while it is empty.
QStringList birPreviewLines(const BirProfile& profile);
// "Last change: branch_code by Ana" of the newest entry ("Unknown" for a
// blank user); empty without entries.
QString birLastChange(const QList<BirProfileLog>& newestFirst);

// One line of "Profile Change History".
struct BirHistoryEntry {
    QString title;   // the field name with blanks for "_"
    QString change;  // "old → new", "(blank)" for an empty value
    QString who;     // the user ("Unknown user") and " • " with the reason when there is one
    QString date;    // in the app's date-time form, or the stored text when it is no timestamp
};
BirHistoryEntry birHistoryEntry(const BirProfileLog& log);

// The edit dialog: its "Tax Information" choices and the profile a save
// stores: every text trimmed (keyed by column), the VAT type and the lock as
// chosen; id and creation time stay the loaded ones.
QList<Choice> vatTypeChoices();
QString dialogVatType(const BirProfile& loaded);  // "vat" or "non_vat"
BirProfile editedProfile(const BirProfile& loaded, const QMap<QString, QString>& textsByColumn, const QString& vatType,
                         bool complianceLock);
// "Owner PIN" and "Reason for Change" show only when the loaded profile has the lock on.
bool approvalFieldsShown(const BirProfile& loaded);
// The message of a failed save: the service's refusals of a missing or wrong
// PIN or reason give kLockedFieldsRefused, its throttle its own words, and
// anything else (the database) kBirSaveFailed with the error.
QString birSaveFailureText(const std::exception& error);

// ---- compliance configuration --------------------------------------------

inline const QString kConfigurationTitle = QStringLiteral("Compliance Configuration");
inline const QString kConfigurationNote = QStringLiteral(
    "Controls compliance visibility and safeguards without forcing enterprise workflows on every store.");
inline const QString kConfigurationSaveFailed =
    QStringLiteral("Unable to save the compliance configuration: ");  // followed by the error

// "coffee_shop" → "Coffee Shop": each "_"-piece with its first letter upper-cased.
QString configurationLabel(const QString& key);

// The seven drop-downs in order.
enum class ModeField { compliance, storeType, invoice, audit, xReading, zReading, reprint };
struct DropDown {
    ModeField field;
    QString label;
    QString value;
    QList<Choice> choices;
    bool enabled = true;
};
QList<DropDown> dropDowns(const ComplianceConfiguration& configuration, bool busy);
// Columns of the drop-down grid for the panel's width: 3 from 900, 2 from 560, else 1.
int gridColumns(int width);
int dropDownWidth(int width, int columns);  // 10 pixels between neighbours

enum class SwitchGroup { visibility, features, overrides };
// The switches of a group in the panel's order. While busy nothing can
// change; the feature switches change only in "custom".
QList<SwitchRow> switches(const ComplianceConfiguration& configuration, SwitchGroup group, bool busy);
QString groupTitle(SwitchGroup group);
QString groupSubtitle(SwitchGroup group, const QString& complianceMode);

// The configuration a change stores. A compliance mode applies its preset
// ("custom" keeps every value); every other drop-down and each switch
// changes only itself. An empty choice is no change (nothing).
std::optional<ComplianceConfiguration> withChoice(const ComplianceConfiguration& configuration, ModeField field,
                                                  const QString& value);
ComplianceConfiguration withSwitch(const ComplianceConfiguration& configuration, SwitchGroup group, const QString& key,
                                   bool on);
// Whether value is what the drop-down of field already shows.
bool isCurrentChoice(const ComplianceConfiguration& configuration, ModeField field, const QString& value);
// The owner PIN prompt's help: why it is asked and where an owner PIN is
// set, for a terminal whose owner never set one.
QString ownerPinPromptText();
// Whether a failed save only needs the owner PIN (a change that switches
// compliance controls off): the panel asks for it and saves again with it.
bool needsOwnerPin(const std::exception& error);
// The message of a failed save: the service's own refusal as it words it,
// else kConfigurationSaveFailed with the error.
QString configurationSaveFailureText(const std::exception& error);

// ---- reprint control -----------------------------------------------------

inline const QString kReprintTitle = QStringLiteral("Reprint Control");
inline const QString kReprintSubtitle =
    QStringLiteral("Control reprint reasons, manager approval, counters, and labels.");
inline const QString kReprintSaved = QStringLiteral("Reprint control settings saved.");
inline const QString kReprintSaveFailed =
    QStringLiteral("Unable to save reprint control settings: ");  // followed by the error
inline const QString kMaximumUnreadable = QStringLiteral("Enter the maximum reprints as a whole number of 0 or more.");

// The five switches in order; none can change while a save runs.
QList<SwitchRow> reprintSwitches(const ReprintControlSettings& settings, bool saving);
ReprintControlSettings withReprintSwitch(const ReprintControlSettings& settings, const QString& key, bool on);
// "3 maximum reprints", or "Unlimited" for 0.
QString maximumReprintsText(int maximum);
// The standard reasons, then the custom ones not already listed, joined by ", ".
QString reasonsLine(const QStringList& customReasons);
// The reasons dialog's text: one reason per line, trimmed, empty lines
// dropped, duplicates kept in their order.
QStringList parseReasons(const QString& text);
QString reasonsText(const QStringList& customReasons);  // the dialog's starting text

// The limit dialog's text: a whole number of 0 or more (0: unlimited; blank
// reads 0). A sign, a decimal such as 2.5 or a word is refused with
// kMaximumUnreadable and nothing is saved.
struct MaximumRead {
    std::optional<int> value;
    QString error;
};
MaximumRead readMaximumReprints(const QString& text);
// The message of a failed save: the service's own refusal as it words it,
// else kReprintSaveFailed with the error.
QString reprintSaveFailureText(const std::exception& error);

}  // namespace qpos::settings_compliance
