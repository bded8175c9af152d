/*
 * Checks the rules behind the compliance settings: the BIR profile panel and its dialog, the
 * compliance configuration, and reprint control. Configuration tests mostly start from the
 * business_pos preset, pass it through withChoice or withSwitch, which return a changed
 * configuration, and read the result back through dropDowns and switches as the panel would show
 * it. The save tests turn service errors into the text a user sees, and decide whether an owner
 * PIN has to be asked for. Each test builds its own values, so their order does not matter.
 */
#include "viewmodels/settings_compliance_rules.h"

#include <gtest/gtest.h>

#include "services/bir_profile_service.h"
#include "services/compliance_configuration_service.h"
#include "services/reprint_control_service.h"
#include "support/bir_fixture.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"

// Inside the rules' namespace: their names are found before any other
// test's of the same build unit.
namespace qpos::settings_compliance {

namespace {

// Returned by value, so a test can change its copy without affecting the others.
BirProfile complete() { return test::completeBirProfile(); }

// Returns the labels of the switches that are on, not their keys, in the order of the rows. The
// tests use it to compare both which switches are on and how many.
QStringList onKeys(const QList<SwitchRow>& rows) {
    QStringList out;
    for (const auto& r : rows)
        if (r.on) out << r.label;
    return out;
}

}  // namespace

TEST(SettingsComplianceRules, BirPanelOfANewAndAFullProfile) {
    // A new profile already shows 13% although none of its checklist items is met, so the
    // percentage counts something the checklist does not.
    const BirProfile fresh;
    EXPECT_EQ(birChips(fresh),
              (QStringList{"Completion: 13%", "Status: Incomplete", "VAT Type: Non-VAT", "Lock: Off"}));
    for (const auto& [label, given] : birChecklist(fresh)) EXPECT_FALSE(given) << label.toStdString();
    // With nothing filled in, the preview is a single placeholder line; the other fields are left
    // out instead of showing empty labels.
    EXPECT_EQ(birPreviewLines(fresh), QStringList{"Business name not set"});

    // The lock and the trade name are set here to show in the chips and as the second preview
    // line.
    BirProfile full = complete();
    full.complianceLockEnabled = true;
    full.tradeName = "Aling Nena's";
    EXPECT_EQ(birChips(full),
              (QStringList{"Completion: 100%", "Status: Complete", "VAT Type: VAT Registered", "Lock: Enabled"}));
    QStringList labels;
    for (const auto& [label, given] : birChecklist(full)) {
        labels << label;
        EXPECT_TRUE(given);
    }
    EXPECT_EQ(labels, (QStringList{"Business Name", "TIN", "Branch Code", "Terminal Serial", "Invoice Footer"}));
    EXPECT_EQ(birPreviewLines(full),
              (QStringList{"Tindahan ni Aling Nena", "Aling Nena's", "TIN: 123-456-789-000", "Branch Code: 000",
                           "Quezon City", "Machine No.: MIN-1", "Terminal No.: SN-1", "Thank you"}));

    // The BIR footer alone satisfies the footer item.
    BirProfile footer = complete();
    footer.invoiceFooterNotes.clear();
    footer.birFooterText = "BIR footer";
    EXPECT_EQ(birChips(footer)[0], "Completion: 100%");
    // The footer item is the last of the checklist, and second is its met flag.
    EXPECT_TRUE(birChecklist(footer).last().second);
    // The preview does not fall back on the BIR footer text, even though the checklist accepts it.
    EXPECT_FALSE(birPreviewLines(footer).contains("BIR footer"));
}

TEST(SettingsComplianceRules, BirHistoryAndLastChange) {
    EXPECT_EQ(birLastChange({}), "");
    BirProfileLog tin;
    tin.fieldName = "tin";
    tin.oldValue = "";
    tin.newValue = "123";
    tin.userName = "Olive Owner";
    tin.reason = "New registration";
    tin.logDate = "2026-12-13T09:05:00.000";
    BirProfileLog branch;
    branch.fieldName = "branch_code";
    branch.oldValue = "001";
    branch.logDate = "yesterday";
    // The first entry of the list is taken as the latest, as the swapped order below shows, so the
    // caller must pass the newest first. The dates are not compared. The field name stays as
    // stored here, whereas the history title turns branch_code into "branch code".
    EXPECT_EQ(birLastChange({branch, tin}), "Last change: branch_code by Unknown");
    EXPECT_EQ(birLastChange({tin, branch}), "Last change: tin by Olive Owner");

    const BirHistoryEntry t = birHistoryEntry(tin);
    EXPECT_EQ(t.title, "tin");
    // An empty old or new value is written as (blank), so that the arrow has text on both sides.
    EXPECT_EQ(t.change, "(blank) → 123");
    EXPECT_EQ(t.who, "Olive Owner • New registration");
    EXPECT_EQ(t.date, "Dec 13, 2026 09:05 AM");
    const BirHistoryEntry b = birHistoryEntry(branch);
    EXPECT_EQ(b.title, "branch code");
    EXPECT_EQ(b.change, "001 → (blank)");
    // With no user and no reason there is only the fallback name. The bullet appears just where a
    // reason follows.
    EXPECT_EQ(b.who, "Unknown user");
    // A date that cannot be parsed is shown as it was stored rather than dropped.
    EXPECT_EQ(b.date, "yesterday");
}

TEST(SettingsComplianceRules, TheBirDialogStoresTrimmedTexts) {
    BirProfile loaded = complete();
    // Set so that the checks below can tell whether the dialog leaves the identity and creation
    // time alone.
    loaded.id = "p-1";
    loaded.createdAt = "2026-01-01T00:00:00.000";
    EXPECT_EQ(dialogVatType(loaded), "vat");
    EXPECT_EQ(dialogVatType(BirProfile{}), "non_vat");
    // Whether the approval fields show depends on the lock of the loaded profile: hidden while it
    // is off, shown once it is on.
    EXPECT_FALSE(approvalFieldsShown(loaded));
    loaded.complianceLockEnabled = true;
    EXPECT_TRUE(approvalFieldsShown(loaded));

    // The texts are matched by column name and trimmed. The id, created_at and unknown columns in
    // the map have no effect, so typed values cannot replace the record's identity. VAT type and
    // lock come as separate arguments, and false here switches off the lock that was on.
    const BirProfile edited = editedProfile(loaded,
                                            {{"tin", "  123-456-789-000 "},
                                             {"trade_name", " Nena's "},
                                             {"id", "other"},
                                             {"created_at", "2030-01-01T00:00:00.000"},
                                             {"no_such_column", "x"}},
                                            "non_vat", false);
    EXPECT_EQ(edited.tin, "123-456-789-000");
    EXPECT_EQ(edited.tradeName, "Nena's");
    EXPECT_EQ(edited.id, "p-1");
    EXPECT_EQ(edited.createdAt, "2026-01-01T00:00:00.000");
    EXPECT_EQ(edited.vatType, "non_vat");
    EXPECT_FALSE(edited.complianceLockEnabled);
    EXPECT_EQ(edited.branchCode, "000");  // untouched fields stay
    // A TIN typed with blanks around the stored one is no change of a locked field.
    EXPECT_FALSE(BirProfileService::requiresOwnerAuthorization(
        editedProfile(loaded, {{"tin", " 123-456-789-000 "}}, "vat", true), loaded));
}

TEST(SettingsComplianceRules, AFailedBirSaveSaysWhy) {
    // A missing approval and a wrong PIN share one message. Other state errors are shown word for
    // word, since they are already written for the user, while plain errors get a prefix saying
    // what failed.
    struct Case {
        AppError error;
        const char* shown;
    };
    const Case cases[] = {
        {AppError::state(BirProfileService::kApprovalRequired), "Locked profile fields require Owner PIN and reason."},
        {AppError::state(BirProfileService::kInvalidPin), "Locked profile fields require Owner PIN and reason."},
        {AppError::state("Too many failed attempts. Try again in 5 minutes."),
         "Too many failed attempts. Try again in 5 minutes."},
        {AppError::plain("database is locked"), "Unable to save BIR profile: database is locked"},
    };
    for (const Case& c : cases) EXPECT_EQ(birSaveFailureText(c.error), c.shown);
    // An exception that is not an AppError is accepted as well and gets the same prefix.
    EXPECT_EQ(birSaveFailureText(std::runtime_error("disk I/O error")), "Unable to save BIR profile: disk I/O error");
}

TEST(SettingsComplianceRules, LabelsOfKeys) {
    // Underscores become spaces and each word gets a capital. Abbreviations are not treated
    // specially here, so manager_pin reads "Manager Pin".
    struct Case {
        const char *key, *label;
    };
    for (const Case& c : {Case{"coffee_shop", "Coffee Shop"}, Case{"queueing_system", "Queueing System"},
                          Case{"reason_required", "Reason Required"}, Case{"manager_pin", "Manager Pin"},
                          Case{"vat_engine", "Vat Engine"}, Case{"x_reading", "X Reading"}, Case{"both", "Both"},
                          Case{"bir_profile", "Bir Profile"}})
        EXPECT_EQ(configurationLabel(c.key), c.label);
}

TEST(SettingsComplianceRules, TheNewStoreConfigurationAsThePanelShowsIt) {
    const ComplianceConfiguration seeded = ComplianceConfiguration::preset("business_pos", {});
    // Collects the label of the choice that matches each stored value. A stored value missing from
    // its own list would add nothing, and the comparison below would fail for want of an entry.
    QStringList shown;
    for (const DropDown& d : dropDowns(seeded, false)) {
        for (const Choice& c : d.choices)
            if (c.value == d.value) shown << c.label;
        EXPECT_TRUE(d.enabled);
    }
    EXPECT_EQ(shown, (QStringList{"Business POS", "Retail", "Both", "Basic", "Optional", "Optional", "Allowed"}));
    EXPECT_EQ(dropDowns(seeded, false)[0].label, "Compliance Mode");
    EXPECT_EQ(dropDowns(seeded, false)[2].choices.size(), 3);

    EXPECT_EQ(onKeys(switches(seeded, SwitchGroup::visibility, false)).size(), 7);
    EXPECT_EQ(onKeys(switches(seeded, SwitchGroup::overrides, false)), (QStringList{"Void", "Refund"}));
    // In business_pos the feature switches show the preset and cannot change.
    const auto features = switches(seeded, SwitchGroup::features, false);
    EXPECT_EQ(onKeys(features),
              (QStringList{"Sales Invoice", "Invoice Series", "X Reading", "Z Reading", "Audit Trail", "Void Control",
                           "Refund Control", "Reprint Tracking", "Backup Compliance Logs"}));
    // The key is added to the failure message because the loop covers many switches.
    for (const auto& f : features) EXPECT_FALSE(f.enabled) << f.key.toStdString();
    EXPECT_EQ(groupSubtitle(SwitchGroup::features, "business_pos"),
              "Switch to Custom Mode to change individual features.");
    EXPECT_EQ(groupSubtitle(SwitchGroup::features, "custom"), "Custom Mode allows individual feature control.");
    EXPECT_EQ(groupTitle(SwitchGroup::overrides), "Manager PIN Overrides");

    // While a save runs nothing can change.
    for (const DropDown& d : dropDowns(seeded, true)) EXPECT_FALSE(d.enabled);
    for (SwitchGroup g : {SwitchGroup::visibility, SwitchGroup::features, SwitchGroup::overrides})
        for (const auto& s : switches(seeded, g, true)) EXPECT_FALSE(s.enabled);

    // A missing audit_trail entry reads on in business_pos only.
    ComplianceConfiguration gap = seeded;
    gap.features.remove("audit_trail");
    EXPECT_TRUE(onKeys(switches(gap, SwitchGroup::features, false)).contains("Audit Trail"));
    gap.complianceMode = "custom";
    EXPECT_FALSE(onKeys(switches(gap, SwitchGroup::features, false)).contains("Audit Trail"));
}

TEST(SettingsComplianceRules, WhatEachControlStores) {
    const ComplianceConfiguration seeded = ComplianceConfiguration::preset("business_pos", {});
    // An empty value gives no configuration at all. Callers have to check the optional before
    // using it; the calls below dereference it directly because they pass known values.
    EXPECT_FALSE(withChoice(seeded, ModeField::storeType, "").has_value());

    // Custom after BIR-ready keeps the preset and makes the features editable.
    const ComplianceConfiguration bir = *withChoice(seeded, ModeField::compliance, "bir_ready");
    const ComplianceConfiguration custom = *withChoice(bir, ModeField::compliance, "custom");
    EXPECT_EQ(custom.complianceMode, "custom");
    EXPECT_EQ(custom.features, bir.features);
    EXPECT_EQ(custom.managerOverrides, bir.managerOverrides);
    EXPECT_EQ(custom.reprintMode, "manager_pin");
    // All the features that bir_ready switched on are still on after the change to custom, twelve
    // against the nine of business_pos.
    EXPECT_EQ(onKeys(switches(custom, SwitchGroup::features, false)).size(), 12);
    for (const auto& f : switches(custom, SwitchGroup::features, false)) EXPECT_TRUE(f.enabled);

    // Basic POS turns every visibility switch off.
    const ComplianceConfiguration basic = *withChoice(custom, ModeField::compliance, "basic_pos");
    EXPECT_TRUE(onKeys(switches(basic, SwitchGroup::visibility, false)).isEmpty());

    // Business POS after custom choices replaces them with the preset.
    const ComplianceConfiguration tweaked = withSwitch(custom, SwitchGroup::features, "vat_engine", false);
    const ComplianceConfiguration business = *withChoice(tweaked, ModeField::compliance, "business_pos");
    EXPECT_EQ(business.features, seeded.features);
    EXPECT_EQ(business.managerOverrides, seeded.managerOverrides);

    // The store type keeps the mode and every switch.
    const ComplianceConfiguration grocery = *withChoice(seeded, ModeField::storeType, "grocery");
    EXPECT_EQ(grocery.storeType, "grocery");
    EXPECT_EQ(grocery.complianceMode, "business_pos");
    EXPECT_EQ(grocery.features, seeded.features);
    // These two choices set the mode of a single control, and the value is stored as given.
    EXPECT_EQ(withChoice(seeded, ModeField::reprint, "reason_required")->reprintMode, "reason_required");
    EXPECT_EQ(withChoice(seeded, ModeField::zReading, "required")->zReadingMode, "required");

    // The Discount override in business_pos: void, refund and discount on, the rest off, mode kept.
    const ComplianceConfiguration discount = withSwitch(seeded, SwitchGroup::overrides, "discount", true);
    EXPECT_EQ(discount.complianceMode, "business_pos");
    EXPECT_EQ(onKeys(switches(discount, SwitchGroup::overrides, false)), (QStringList{"Void", "Refund", "Discount"}));
    // The stored map keeps all eight overrides, not just the three that are on, so an override
    // that is off is still a recorded value.
    EXPECT_EQ(discount.managerOverrides.size(), 8);

    // Three columns start at a width of 900 and two at 560; one less drops a column.
    EXPECT_EQ(gridColumns(900), 3);
    EXPECT_EQ(gridColumns(899), 2);
    EXPECT_EQ(gridColumns(560), 2);
    EXPECT_EQ(gridColumns(559), 1);
    // Three columns of 300 take 900 of the 920, which leaves 10 for each of the two gaps. A single
    // column has no gap and gets the full width.
    EXPECT_EQ(dropDownWidth(920, 3), 300);
    EXPECT_EQ(dropDownWidth(500, 1), 500);
}

// Only a choice that switches a control off asks for the owner PIN: closing
// a list on its current entry stores nothing, switching controls on needs no
// PIN, and the prompt says where an owner PIN is set.
TEST(SettingsComplianceRules, OnlyAChoiceThatSwitchesOffAsksForThePin) {
    const ComplianceConfiguration seeded = ComplianceConfiguration::preset("business_pos", {});
    // Each list's stored value must count as current, and each other entry as a change.
    for (const DropDown& d : dropDowns(seeded, false)) {
        EXPECT_TRUE(isCurrentChoice(seeded, d.field, d.value)) << d.label.toStdString();
        for (const Choice& c : d.choices)
            if (c.value != d.value) EXPECT_FALSE(isCurrentChoice(seeded, d.field, c.value)) << c.value.toStdString();
    }
    // The flag says whether moving from the business_pos preset to this value loosens a control.
    // Basic POS and a disabled audit do; BIR-ready and a required Z reading do not.
    struct Case {
        ModeField field;
        const char* value;
        bool weakens;
    } cases[] = {{ModeField::compliance, "bir_ready", false},
                 {ModeField::compliance, "basic_pos", true},
                 {ModeField::zReading, "required", false},
                 {ModeField::audit, "disabled", true}};
    for (const Case& c : cases) {
        const auto next = withChoice(seeded, c.field, QString::fromLatin1(c.value));
        // Stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(next.has_value()) << c.value;
        // The current configuration is asked what the new one would weaken. The direction matters:
        // an empty list means no PIN is needed.
        EXPECT_EQ(!seeded.weakeningsIn(*next).isEmpty(), c.weakens) << c.value;
    }
    const QString prompt = ownerPinPromptText();
    // Compared with the service's own constant, so the prompt keeps opening with the text of the
    // refusal that caused it.
    EXPECT_TRUE(prompt.startsWith(ComplianceConfigurationService::kOwnerPinRequired));
    EXPECT_TRUE(prompt.contains("Users & Permissions")) << prompt.toStdString();
}

TEST(SettingsComplianceRules, AFailedConfigurationSaveSaysWhy) {
    const AppError pin = AppError::state(ComplianceConfigurationService::kOwnerPinRequired);
    // Only the error for a missing PIN counts as a request for one. A refused role or a wrong PIN
    // gives false.
    EXPECT_TRUE(needsOwnerPin(pin));
    EXPECT_EQ(configurationSaveFailureText(pin), ComplianceConfigurationService::kOwnerPinRequired);
    const AppError owner = AppError::state(ComplianceConfigurationService::kOwnerOrAdminOnly);
    EXPECT_FALSE(needsOwnerPin(owner));
    EXPECT_EQ(configurationSaveFailureText(owner), ComplianceConfigurationService::kOwnerOrAdminOnly);
    EXPECT_FALSE(needsOwnerPin(AppError::state(ComplianceConfigurationService::kInvalidOwnerPin)));
    EXPECT_EQ(configurationSaveFailureText(AppError::plain("database is locked")),
              "Unable to save the compliance configuration: database is locked");
    // Reprint settings follow the same pattern: a refusal from the service is shown unchanged,
    // other failures get a prefix.
    EXPECT_EQ(reprintSaveFailureText(AppError::state(ReprintControlService::kSettingsRefused)),
              ReprintControlService::kSettingsRefused);
    EXPECT_EQ(reprintSaveFailureText(AppError::plain("disk I/O error")),
              "Unable to save reprint control settings: disk I/O error");
}

TEST(SettingsComplianceRules, ReprintControl) {
    const ReprintControlSettings defaults;
    EXPECT_EQ(maximumReprintsText(defaults.maximumReprints), "Unlimited");
    EXPECT_EQ(maximumReprintsText(3), "3 maximum reprints");
    // With no reasons of the store's own, the line still lists the six built-in ones. Added
    // reasons follow them, as checked further down.
    EXPECT_EQ(reasonsLine({}),
              "Customer Lost Copy, Customer Requested Copy, Printer Error, Damaged Receipt, Accounting Copy, Other");

    // One reason per line, trimmed, with blank lines dropped and Windows line ends accepted.
    // "Other" stays although it is also a built-in reason.
    const QStringList reasons = parseReasons(" Wrong Customer \n\n   \r\nReissue\nReissue\nOther");
    EXPECT_EQ(reasons, (QStringList{"Wrong Customer", "Reissue", "Reissue", "Other"}));  // duplicates stay
    EXPECT_EQ(parseReasons(" Wrong Customer \n\nReissue"), (QStringList{"Wrong Customer", "Reissue"}));
    EXPECT_TRUE(parseReasons("").isEmpty());
    EXPECT_EQ(reasonsLine({"Wrong Customer", "Reissue"}),
              "Customer Lost Copy, Customer Requested Copy, Printer Error, Damaged Receipt, Accounting Copy, Other, "
              "Wrong Customer, Reissue");
    // Writing the reasons to the text field and reading them back must give the same list, or
    // opening and saving the dialog would change it.
    EXPECT_EQ(parseReasons(reasonsText({"Wrong Customer", "Reissue"})), (QStringList{"Wrong Customer", "Reissue"}));

    // 0 is a valid maximum here, so refusals are marked with -1 instead.
    struct Case {
        const char* text;
        int value;  // -1: refused
    };
    // A blank field reads as 0 and a thousands comma is accepted. 99999999999 is beyond a 32-bit
    // int and is refused, not cut down to some other number.
    for (const Case& c : {Case{"3", 3}, Case{" 0 ", 0}, Case{"", 0}, Case{"1,000", 1000}, Case{"-2", -1},
                          Case{"2.5", -1}, Case{"three", -1}, Case{"99999999999", -1}}) {
        SCOPED_TRACE(c.text);
        const MaximumRead read = readMaximumReprints(c.text);
        if (c.value < 0) {
            EXPECT_FALSE(read.value.has_value());
            EXPECT_EQ(read.error, kMaximumUnreadable);
        } else {
            EXPECT_EQ(read.value, std::optional<int>(c.value));
            EXPECT_EQ(read.error, "");
        }
    }

    QStringList labels;
    for (const auto& s : reprintSwitches(defaults, false)) {
        labels << s.label;
        EXPECT_TRUE(s.enabled);
    }
    EXPECT_EQ(labels, (QStringList{"Allow Reprint", "Require Reason", "Require Manager PIN", "Track Reprint Count",
                                   "Print REPRINT COPY Label"}));
    EXPECT_EQ(onKeys(reprintSwitches(defaults, false)).size(), 4);  // only the manager PIN is off
    for (const auto& s : reprintSwitches(defaults, true)) EXPECT_FALSE(s.enabled);
    // Flips each switch once, starting again from the defaults. Four are on at first, so switching
    // one off leaves three and switching the manager PIN on makes five. The count also shows that
    // no other switch moved.
    for (const auto& s : reprintSwitches(defaults, false)) {
        const ReprintControlSettings flipped = withReprintSwitch(defaults, s.key, !s.on);
        EXPECT_EQ(onKeys(reprintSwitches(flipped, false)).contains(s.label), !s.on) << s.key.toStdString();
        EXPECT_EQ(onKeys(reprintSwitches(flipped, false)).size(), s.on ? 3 : 5);
    }
}

}  // namespace qpos::settings_compliance
