#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "models/user.h"
#include "viewmodels/dropdown_choice.h"

namespace qpos::branch_terminals {

// What the branch and terminal screen shows and offers, from the rows the
// branch and terminal service lists. Pure functions; the screen only lays
// them out.

inline constexpr const char* kTitle = "Branches & Terminals";
inline constexpr const char* kNoTerminals = "No terminals created yet.";
inline constexpr const char* kActivated = "Terminal activated successfully.";
inline constexpr const char* kRepaired = "Terminal registration repaired.";
inline constexpr const char* kLoadFailed = "Branches and terminals could not be loaded.";

enum class Tab { branches = 0, terminals = 1 };

// "cashier_pos" -> "Cashier Pos", "kds" -> "Kds": underscores become blanks,
// each word starts upper-case, words joined by one blank.
QString label(const QString& word);

// The floating button of a tab: "Add Branch" or "Add Terminal".
QString addButtonText(Tab tab);

struct BranchCard {
    QString title;  // "Main Branch (MAIN)"
    QString text;   // address, line break, "Manager: " and the manager or "Not assigned"
    QString chip;   // "Active" or "Inactive"
    bool active = false;
};
BranchCard branchCard(const QVariantMap& branch);

struct TerminalCard {
    QString title;      // "POS Device (001)" as name and code
    QStringList lines;  // branch | type; status | series; IP | last seen
    QString status;     // the stored status word
};
TerminalCard terminalCard(const QVariantMap& terminal);

// The panel of this device, from its registration answer.
struct DevicePanel {
    bool active = false;
    QString headline;    // "This device is an active POS terminal." / "No terminal registered for this device."
    QString detail;      // terminal and branch, or what to do
    QString repairText;  // "Repair Binding" / "Repair Terminal Registration"
    bool offersRegister = false;
    QList<QPair<QString, QString>> values;  // the five value boxes, "-" for empty
};
DevicePanel devicePanel(const QVariantMap& registration);
// The register button's text while a registration runs or not.
QString registerButtonText(bool busy);

// The register dialog: the active branches (name shown, id as value) and
// the one preselected: "MAIN" when it is offered, else the first, else "".
QList<DropDownChoice> registerBranchChoices(const QList<QVariantMap>& branches);
QString registerPreselectedBranch(const QList<DropDownChoice>& choices);

// The terminal editor's choices.
QList<DropDownChoice> branchChoices(const QList<QVariantMap>& branches);
QList<DropDownChoice> deviceTypeChoices();
// "Not assigned" (""), then the active series of the branch as
// "prefix-branch-terminal".
QList<DropDownChoice> seriesChoices(const QList<QVariantMap>& series, const QString& branchId);
// "online", "offline", "inactive", "disabled" as labels; a stored status
// outside these stays offered (and chosen) as it is.
QList<DropDownChoice> statusChoices(const QString& stored);
// "Any allowed user" (""), then the users by name.
QList<DropDownChoice> cashierChoices(const QList<User>& users);
// "Any allowed role" (""), then Owner, Admin, Manager, Cashier, Auditor, Viewer.
QList<DropDownChoice> roleChoices();
// The branch editor's statuses: "active" (Active) and "inactive" (Inactive).
QList<DropDownChoice> branchStatusChoices();

// The module chips of the terminal editor: the keys start as the stored
// JSON array (none when it is not one); keys selected later follow in the
// order they were selected.
class ModuleSelection {
public:
    explicit ModuleSelection(const QString& storedJson = QString());
    bool isSelected(const QString& key) const { return keys_.contains(key); }
    void toggle(const QString& key);
    const QStringList& keys() const { return keys_; }

private:
    QStringList keys_;
};

// The text of a failure as the screen shows it: a duplicate branch or
// terminal code is worded for the user, anything else is shown unchanged.
QString failureMessage(const QString& error);

// Disabling or resetting a terminal asks first; the other actions run at once.
bool needsConfirmation(const QString& action);
QString confirmationTitle(const QString& action);
QString confirmationText(const QString& action, const QString& terminalTitle);

// The entries of a terminal's action menu: text and action word ("edit"
// first, then the four remote actions).
QList<DropDownChoice> actionMenu();

}  // namespace qpos::branch_terminals
