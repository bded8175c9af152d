/*
 * Drives the BIR profile panel and the compliance configuration panel with its reprint group, and
 * compares what they show with what the services have stored. The services run on a fresh
 * database, while fakes decide who is signed in and which PINs are accepted. The audit trail is
 * the way into a running save: a hook in it looks at the panel halfway through, and a failure in
 * it makes the save fail. A test sets up the fakes, builds a panel on the shared host widget from
 * context(), then works it through object names.
 */
#include "presentation/screens/settings/settings_compliance_panels.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include "presentation/screens/settings/settings_dialog_parts.h"
#include "services/bir_profile_service.h"
#include "services/compliance_command_center_service.h"
#include "services/compliance_configuration_service.h"
#include "services/failed_attempt_throttle.h"
#include "services/privileged_fakes.h"
#include "services/reprint_control_service.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/message_bar.h"
#include "support/recording_audit_trail.h"
#include "support/temp_app_data.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/settings_compliance_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/elided_label.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace compliance_panels_test {

// An audit trail that runs a hook while a change is being recorded, inside
// the save's transaction.
class HookedAudit : public test::RecordingAuditTrail {
public:
    using RecordingAuditTrail::RecordingAuditTrail;
    // The hook runs before the entry is stored, so count() called from inside it does not yet
    // include the current change. With no hook set, this is a plain recording.
    AuditLog record(const QString& action, const QString& module, const AuditRecordOptions& options = {}) override {
        if (during) during(action);
        return RecordingAuditTrail::record(action, module, options);
    }
    int count(const QString& action) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Call& c : calls) n += c.action == action;
        return n;
    }
    // The hooks capture local variables of a test by reference, so the test clears this once the
    // save it watches is over.
    std::function<void(const QString&)> during;
};

class CompliancePanelsTest : public ::testing::Test {
protected:
    CompliancePanelsTest() {
        AppMessenger::reset();
        // The two PINs that are accepted, one for an owner and one for an admin. Tests use 2222
        // and 9999 as PINs that nobody here holds.
        pins.approvers.insert("1111", {"u-owner", "Olive Owner", "owner"});
        pins.approvers.insert("3333", {"u-admin", "Ada Admin", "admin"});
        // This is the identity the services check. The user member is a separate one that the
        // panels receive, and a test may change either without the other.
        signedIn.signIn("u-owner", "Olive Owner", "owner");
        // The service is given plain pointers. The three objects are declared before it, so they
        // are destroyed after it.
        compliance.setAuthority(&signedIn, &pins, &throttle);
        host.resize(1100, 900);
        host.show();
        AppMessenger::attachHost(&host);
    }
    ~CompliancePanelsTest() override {
        // Detached here because host is destroyed right after this body, and the messenger must
        // not keep pointing at it.
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }

    // The callbacks read the fixture each time they are called, so a test can change the user or
    // the PIN after the panel has been built.
    CompliancePanelContext context() {
        CompliancePanelContext c;
        c.compliance = &viewModel;
        c.reprints = &reprints;
        c.birProfiles = &bir;
        c.currentUser = [this] { return user; };
        c.askOwnerPin = [this]() -> std::optional<QString> {
            // Counts every prompt, including those answered with no PIN, so a test can tell "not
            // asked" from "asked and cancelled".
            ++pinAsks;
            return ownerPin;
        };
        // Records the route instead of going there, as no router exists in this test.
        c.openRoute = [this](const QString& route) { opened << route; };
        return c;
    }
    template <typename T>
    T* find(const char* name) {
        // Searches the whole host and marks the test failed when nothing fits. It then still
        // returns null, since a fatal assertion cannot be used in a function that returns a value.
        T* w = host.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    ModalPanel* dialog(const char* name) {
        test::drainQueuedCalls();
        auto* panel = host.findChild<ModalPanel*>(QString::fromLatin1(name));
        // Closed panels may still hang in the widget tree, so finding one by name does not prove
        // that it is open.
        return panel && !panel->isClosed() ? panel : nullptr;
    }
    AppTextField* field(ModalPanel* panel, const char* name) {
        // Returns null without a failure, which lets a test check that a field is not there.
        return panel->findChild<AppTextField*>(QString::fromLatin1(name));
    }
    void click(QWidget* inside, const char* name) {
        auto* b = inside->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    QString labelText(const char* name) {
        // Tried first without reporting a failure, because some labels are plain QLabels. The
        // second lookup reports when neither kind exists.
        if (auto* elided = host.findChild<ElidedLabel*>(QString::fromLatin1(name))) return elided->text();
        auto* l = find<QLabel>(name);
        return l ? l->text() : QString();
    }

    QString comboText(const char* name) {
        auto* combo = host.findChild<QComboBox*>(QString::fromLatin1(name));
        // The marker makes a comparison fail with a readable text instead of reading through a
        // null pointer.
        return combo ? combo->currentText() : QStringLiteral("<missing>");
    }
    void choose(const char* name, const QString& value) {
        auto* combo = host.findChild<QComboBox*>(QString::fromLatin1(name));
        ASSERT_NE(combo, nullptr) << name;
        const int index = combo->findData(value);
        ASSERT_GE(index, 0) << value.toStdString();
        combo->setCurrentIndex(index);
        // Qt sends activated for a user's choice but not for setCurrentIndex, so the signal is
        // sent by hand. The index is set first, so a handler that reads the combo sees the new
        // value.
        emit combo->activated(index);
    }
    // The keys of a group whose switches are on, and whether any can change.
    QStringList onSwitches(const QString& group, bool* anyEnabled = nullptr) {
        QStringList on;
        // Set even if no switch matches, so the caller does not read an old value.
        if (anyEnabled) *anyEnabled = false;
        const QString prefix = QStringLiteral("compliance") + group + QStringLiteral("Switch");
        for (auto* sw : host.findChildren<SwitchButton*>()) {
            if (!sw->objectName().startsWith(prefix)) continue;
            // Cuts off the prefix: "complianceFeatureSwitchXReading" in the group "Feature" gives
            // "XReading".
            if (sw->isChecked()) on << sw->objectName().mid(prefix.size());
            if (anyEnabled && sw->isEnabled()) *anyEnabled = true;
        }
        // Sorted, so the expected lists are alphabetical and do not depend on the order in which
        // the panel creates its switches.
        on.sort();
        return on;
    }

    // Members are declared from the database upwards, as each service takes references or pointers
    // to those above it.
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    HookedAudit audit{db};
    test::FakeSignedIn signedIn;
    test::FakePinVerifier pins;
    FailedAttemptThrottle throttle;
    ComplianceConfigurationService compliance{db, audit};
    ComplianceConfigurationViewModel viewModel{compliance};
    BirProfileService bir{{db, audit, &pins, &signedIn, &throttle}};
    bool mayManage = true;
    // The permission check reads mayManage on every call, so a test can take the right away
    // between two saves. Any other key is refused.
    ReprintControlService reprints{{db, audit, compliance, [this](const QString&, const QString& key) {
                                        return mayManage && key == QLatin1String("admin.manage_settings");
                                    }}};
    // Starts as a user with no details, not as nobody. Tests that look at names or IDs fill them
    // in.
    std::optional<User> user = User{};
    std::optional<QString> ownerPin;
    int pinAsks = 0;
    QStringList opened;
    // Declared last and so destroyed first: it deletes the panels, which are its children, while
    // the services they use still exist.
    QWidget host;
};

}  // namespace compliance_panels_test

using compliance_panels_test::CompliancePanelsTest;

// ---- BIR profile ------------------------------------------------------------------

TEST_F(CompliancePanelsTest, ANewStoreShowsTheDefaultProfileAndEightValuesCompleteIt) {
    user->id = "u-owner";
    user->name = "Olive Owner";
    auto* panel = new BirProfilePanel(context(), &host);
    panel->show();
    // One value of eight is 12.5 percent, shown as 13. That agrees with a profile where the VAT
    // type is preset and the rest is blank.
    EXPECT_EQ(labelText("birChipCompletion"), "Completion: 13%");
    EXPECT_EQ(labelText("birChipStatus"), "Status: Incomplete");
    EXPECT_EQ(labelText("birChipVatType"), "VAT Type: Non-VAT");
    EXPECT_EQ(labelText("birChipLock"), "Lock: Off");
    EXPECT_EQ(labelText("birPreviewLines"), "Business name not set");
    for (const char* row : {"birCheckBusinessName", "birCheckTIN", "birCheckBranchCode", "birCheckTerminalSerial",
                            "birCheckInvoiceFooter"})
        EXPECT_FALSE(find<QWidget>(row)->property("given").toBool()) << row;
    // The label does not exist until a change has been saved, so the plain lookup is used instead
    // of find(), which would report a failure.
    EXPECT_EQ(host.findChild<QLabel*>("birLastChange"), nullptr);

    test::FakePermissions viewer;
    viewer.rights.insert(ComplianceCommandCenterService::kPermission);
    // Builds a new service and takes a new snapshot on each call, so the second call reads the
    // database after the save.
    auto alerts = [&] { return ComplianceCommandCenterService(db, Clock::system(), &viewer).snapshot().alerts; };
    EXPECT_TRUE(alerts().contains("Missing TIN"));

    click(panel, "birEditProfileButton");
    ModalPanel* edit = dialog("birProfileDialog");
    ASSERT_NE(edit, nullptr);
    // With the lock off there is nothing to approve.
    EXPECT_EQ(field(edit, "birOwnerPinField"), nullptr);
    EXPECT_EQ(field(edit, "birReasonField"), nullptr);
    // Seven texts, and with the VAT type below they are the eight values. The spaces around the
    // business name are there to be trimmed.
    const QList<QPair<const char*, const char*>> values = {{"birRegisteredBusinessNameField", " Sari-Sari Corp "},
                                                           {"birTinField", "123-456-789-000"},
                                                           {"birBranchCodeField", "000"},
                                                           {"birBranchAddressField", "Quezon City"},
                                                           {"birMachineIdentificationNumberField", "MIN-1"},
                                                           {"birTerminalSerialNumberField", "SN-1"},
                                                           {"birBirFooterTextField", "BIR footer only"}};
    for (const auto& [name, value] : values) field(edit, name)->setText(QString::fromUtf8(value));
    auto* vat = edit->findChild<QComboBox*>("birVatTypeCombo");
    // Selected by its data value "vat", while the chip later shows it as "VAT Registered".
    vat->setCurrentIndex(vat->findData("vat"));
    click(edit, "birDialogConfirm");
    EXPECT_EQ(dialog("birProfileDialog"), nullptr);
    EXPECT_EQ(test::messageBarText(), "BIR profile saved.");
    EXPECT_EQ(labelText("birChipCompletion"), "Completion: 100%");
    EXPECT_EQ(labelText("birChipStatus"), "Status: Complete");
    EXPECT_EQ(labelText("birChipVatType"), "VAT Type: VAT Registered");
    EXPECT_EQ(bir.getProfile().registeredBusinessName, "Sari-Sari Corp");  // trimmed
    EXPECT_FALSE(alerts().contains("Missing TIN"));                        // the command center reads the saved profile
    EXPECT_TRUE(labelText("birLastChange").startsWith("Last change: ")) << labelText("birLastChange").toStdString();
    // The name comes from the user set at the top of the test.
    EXPECT_TRUE(labelText("birLastChange").endsWith(" by Olive Owner"));
}

TEST_F(CompliancePanelsTest, LockedFieldsNeedAnOwnersOrAdminsPinAndAReason) {
    BirProfile locked = bir.getProfile();
    locked.complianceLockEnabled = true;
    // The owner switches the lock on here with neither PIN nor reason, which works because the
    // stored profile is not locked yet.
    bir.saveProfile(locked, {}, {}, QString("u-owner"), QString("Olive Owner"));
    user->id = "u-cash";
    user->name = "Carla Cashier";
    // Both identities change to the cashier: the user the panel works with and the one the
    // services ask for.
    signedIn.signIn("u-cash", "Carla Cashier", "cashier");
    auto* panel = new BirProfilePanel(context(), &host);
    panel->show();
    EXPECT_EQ(labelText("birChipLock"), "Lock: Enabled");

    struct Case {
        const char* field;
        const char* value;
        const char* pin;
        const char* reason;
        bool saves;
    };
    // The order counts, as each accepted case stays saved for the next. The two refused TIN cases
    // leave it blank, so the history later shows a change from blank.
    const QList<Case> cases = {
        {"birTradeNameField", "Kanto Store", "", "", true},            // not a locked field
        {"birTinField", "111-222-333-000", "2222", "New TIN", false},  // a cashier's PIN
        {"birTinField", "111-222-333-000", "1111", "", false},         // no reason
        {"birTinField", "111-222-333-000", "1111", "Registered", true},
        {"birBranchCodeField", "002", "3333", "Branch moved", true},  // an admin's PIN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.pin);
        // Otherwise the message of the case before could satisfy the check of this one.
        AppMessenger::reset();
        click(panel, "birEditProfileButton");
        ModalPanel* edit = dialog("birProfileDialog");
        ASSERT_NE(edit, nullptr);
        // With the lock on, the PIN field is offered in every case, even when the edit touches no
        // locked field.
        ASSERT_NE(field(edit, "birOwnerPinField"), nullptr);
        field(edit, c.field)->setText(c.value);
        field(edit, "birOwnerPinField")->setText(c.pin);
        field(edit, "birReasonField")->setText(c.reason);
        click(edit, "birDialogConfirm");
        if (c.saves) {
            EXPECT_EQ(test::messageBarText(), "BIR profile saved.");
            EXPECT_EQ(dialog("birProfileDialog"), nullptr);
        } else {
            EXPECT_EQ(test::messageBarText(), "Locked profile fields require Owner PIN and reason.");
            // Fatal, because the lines after it use the dialog and would be pointless on one that
            // has closed.
            ASSERT_EQ(dialog("birProfileDialog"), edit);  // stays with what was typed
            EXPECT_EQ(field(edit, c.field)->text(), c.value);
            // The button has to be usable again after the refusal, so that the user can correct
            // the PIN or reason and retry.
            EXPECT_TRUE(edit->findChild<AppButton*>("birDialogConfirm")->isEnabled());
            // Closes the refused dialog, so the next round opens a new one that starts from the
            // stored profile.
            click(edit, "birDialogCancel");
        }
    }
    EXPECT_EQ(bir.getProfile().tin, "111-222-333-000");
    EXPECT_EQ(bir.getProfile().branchCode, "002");

    click(panel, "birViewHistoryButton");
    ModalPanel* history = dialog("birHistoryPanel");
    ASSERT_NE(history, nullptr);
    // Filled together, one item for each entry, so the index of a field name also finds its change
    // and its author.
    QStringList fields, changes, who;
    for (auto* entry : history->findChildren<QWidget*>("birHistoryEntry")) {
        fields << entry->findChild<QLabel*>("birHistoryField")->text();
        changes << entry->findChild<QLabel*>("birHistoryChange")->text();
        who << entry->findChild<QLabel*>("birHistoryWho")->text();
    }
    const int tin = int(fields.indexOf("tin"));
    ASSERT_GE(tin, 0) << fields.join(", ").toStdString();
    // Refused attempts leave no trace here: the first value that was stored replaced a blank one.
    EXPECT_EQ(changes[tin], "(blank) → 111-222-333-000");
    // The history names the cashier who made the edit, not the owner whose PIN approved it,
    // followed by the reason.
    EXPECT_EQ(who[tin], "Carla Cashier • Registered");
    EXPECT_TRUE(fields.contains("branch code"));
    EXPECT_TRUE(fields.contains("trade name"));
    click(history, "birHistoryConfirm");
    EXPECT_EQ(dialog("birHistoryPanel"), nullptr);
}

TEST_F(CompliancePanelsTest, ADatabaseFailureOnSaveHasItsOwnTextAndAFailedLoadOffersRetry) {
    auto* panel = new BirProfilePanel(context(), &host);
    panel->show();
    click(panel, "birEditProfileButton");
    ModalPanel* edit = dialog("birProfileDialog");
    ASSERT_NE(edit, nullptr);
    field(edit, "birTinField")->setText("123");
    // Makes the audit entry fail. The entry is part of the save, so the profile must not change
    // either.
    audit.fail = true;
    click(edit, "birDialogConfirm");
    EXPECT_TRUE(test::messageBarText().startsWith("Unable to save BIR profile: "))
        << test::messageBarText().toStdString();
    EXPECT_EQ(dialog("birProfileDialog"), edit);
    // The typed TIN was not kept, although the dialog still holds it.
    EXPECT_EQ(bir.getProfile().tin, "");
    audit.fail = false;
    click(edit, "birDialogCancel");

    // With the table gone under its name, the next panel cannot load its profile.
    db.execute("ALTER TABLE bir_profiles RENAME TO bir_profiles_away");
    auto* failed = new BirProfilePanel(context(), &host);
    failed->show();
    // Searched from the new panel, not the host, because the first panel is still a child of the
    // host and uses the same object names.
    auto* error = failed->findChild<QLabel*>("birProfileLoadError");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), "Unable to load BIR profile.");
    // Put back before the retry, so the same panel can now load without being built again.
    db.execute("ALTER TABLE bir_profiles_away RENAME TO bir_profiles");
    click(failed, "birProfileRetry");
    // The panel may replace its content through the event queue, so the queue is emptied before
    // looking for it.
    test::drainQueuedCalls();
    ASSERT_TRUE(failed->profile().has_value());
    EXPECT_NE(failed->findChild<QLabel*>("birChipCompletion"), nullptr);
}

// ---- compliance configuration -----------------------------------------------------

TEST_F(CompliancePanelsTest, ANewStoreShowsBusinessPosWithItsLockedFeatures) {
    auto* panel = new ComplianceConfigurationPanel(context(), &host);
    panel->show();
    EXPECT_EQ(comboText("complianceModeCombo"), "Business POS");
    EXPECT_EQ(comboText("complianceStoreTypeCombo"), "Retail");
    EXPECT_EQ(comboText("complianceInvoiceModeCombo"), "Both");
    EXPECT_EQ(comboText("complianceAuditModeCombo"), "Basic");
    EXPECT_EQ(comboText("complianceXReadingCombo"), "Optional");
    EXPECT_EQ(comboText("complianceZReadingCombo"), "Optional");
    EXPECT_EQ(comboText("complianceReprintModeCombo"), "Allowed");
    EXPECT_EQ(onSwitches("Visibility").size(), 7);
    // Read from the switches and sorted, unlike the stored keys checked further down.
    EXPECT_EQ(onSwitches("Override"), (QStringList{"Refund", "Void"}));
    bool featuresEditable = true;
    EXPECT_EQ(onSwitches("Feature", &featuresEditable),
              (QStringList{"AuditTrail", "BackupComplianceLogs", "InvoiceSeries", "RefundControl", "ReprintTracking",
                           "SalesInvoice", "VoidControl", "XReading", "ZReading"}));
    // The flag is true if even one feature switch can be changed, so false means that all of them
    // are locked.
    EXPECT_FALSE(featuresEditable);
    EXPECT_EQ(find<QLabel>("complianceFeatureGroupSubtitle")->text(),
              "Switch to Custom Mode to change individual features.");

    // The Discount override keeps the mode and the other overrides.
    find<SwitchButton>("complianceOverrideSwitchDiscount")->click();
    // Read from the service, to show that the click was stored and not merely drawn.
    const ComplianceConfiguration stored = compliance.getConfiguration();
    EXPECT_EQ(stored.complianceMode, "business_pos");
    QStringList overrides;
    for (const QString& key : ComplianceConfiguration::managerOverrideKeys())
        if (stored.managerPinRequired(key)) overrides << key;
    // These keys come in the order of managerOverrideKeys(), so "void" stands first here, while
    // the list read from the screen is alphabetical.
    EXPECT_EQ(overrides, (QStringList{"void", "refund", "discount"}));
    EXPECT_EQ(onSwitches("Override"), (QStringList{"Discount", "Refund", "Void"}));
}

TEST_F(CompliancePanelsTest, PresetsApplyAndAWeakeningChangeAsksTheOwnerPin) {
    auto* panel = new ComplianceConfigurationPanel(context(), &host);
    panel->show();
    choose("complianceModeCombo", "bir_ready");
    EXPECT_EQ(compliance.getConfiguration().complianceMode, "bir_ready");
    choose("complianceModeCombo", "custom");
    EXPECT_EQ(compliance.getConfiguration().complianceMode, "custom");
    bool editable = false;
    // Going to Custom Mode changes no feature. It keeps the twelve that the preset before it
    // switched on and makes them editable.
    EXPECT_EQ(onSwitches("Feature", &editable).size(), 12);  // the BIR-ready preset kept
    EXPECT_TRUE(editable);
    EXPECT_EQ(comboText("complianceReprintModeCombo"), "Manager Pin");
    EXPECT_EQ(find<QLabel>("complianceFeatureGroupSubtitle")->text(), "Custom Mode allows individual feature control.");
    // Neither of the two changes so far weakened a control, so the owner was not asked.
    EXPECT_EQ(pinAsks, 0);

    // "Basic POS" switches controls off: the service wants the owner PIN.
    ownerPin = QStringLiteral("9999");
    choose("complianceModeCombo", "basic_pos");
    // One prompt for one attempt: a wrong PIN ends the change and does not lead to a second
    // question.
    EXPECT_EQ(pinAsks, 1);
    EXPECT_EQ(test::messageBarText(), ComplianceConfigurationService::kInvalidOwnerPin);
    EXPECT_EQ(compliance.getConfiguration().complianceMode, "custom");
    EXPECT_EQ(comboText("complianceModeCombo"), "Custom Mode");  // shows the stored one again
    // No value at all means that the prompt was cancelled, which is different from a wrong PIN.
    // The stored mode stays in both cases.
    ownerPin.reset();                                            // cancelled
    choose("complianceModeCombo", "basic_pos");
    EXPECT_EQ(compliance.getConfiguration().complianceMode, "custom");
    ownerPin = QStringLiteral("1111");
    choose("complianceModeCombo", "basic_pos");
    // The wrong PIN before did not block this one, so a single failed attempt is not enough to
    // lock the owner out.
    EXPECT_EQ(compliance.getConfiguration().complianceMode, "basic_pos");
    EXPECT_TRUE(onSwitches("Visibility").isEmpty());
    EXPECT_EQ(comboText("complianceModeCombo"), "Basic POS");
}

TEST_F(CompliancePanelsTest, EveryControlIsLockedWhileASaveRunsAndAFailedSaveSaysWhy) {
    auto* panel = new ComplianceConfigurationPanel(context(), &host);
    panel->show();
    // Counts the runs of the hook. If the hook were not called, its checks would be skipped and
    // the test would pass without testing anything.
    int checked = 0;
    audit.during = [&](const QString& action) {
        // Other audit actions may pass through the same hook, and the checks apply just to this
        // one.
        if (action != QLatin1String("COMPLIANCE_CONFIGURATION_CHANGED")) return;
        ++checked;
        EXPECT_TRUE(viewModel.isBusy());
        for (auto* combo : panel->findChildren<QComboBox*>())
            EXPECT_FALSE(combo->isEnabled()) << combo->objectName().toStdString();
        for (auto* sw : panel->findChildren<SwitchButton*>())
            EXPECT_FALSE(sw->isEnabled()) << sw->objectName().toStdString();
        // Asks for visibility relative to the panel, so the answer does not depend on whether the
        // windows around it are shown.
        EXPECT_TRUE(find<QWidget>("complianceConfigurationBusy")->isVisibleTo(panel));
    };
    choose("complianceStoreTypeCombo", "grocery");
    EXPECT_EQ(checked, 1);
    // Later saves in this test must not run the checks again, and the hook refers to local
    // variables.
    audit.during = nullptr;
    EXPECT_EQ(compliance.getConfiguration().storeType, "grocery");
    EXPECT_EQ(compliance.getConfiguration().complianceMode, "business_pos");
    EXPECT_TRUE(find<QComboBox>("complianceModeCombo")->isEnabled());
    EXPECT_FALSE(find<QWidget>("complianceConfigurationBusy")->isVisibleTo(panel));

    // Changes only the identity the services check. The combo can still be used, and the refusal
    // comes from the service.
    signedIn.signIn("u-cash", "Carla Cashier", "cashier");
    choose("complianceInvoiceModeCombo", "receipt_only");
    EXPECT_EQ(test::messageBarText(), ComplianceConfigurationService::kOwnerOrAdminOnly);
    // The choice was already shown in the combo, so after the refusal it has to go back to the
    // stored value.
    EXPECT_EQ(comboText("complianceInvoiceModeCombo"), "Both");
    EXPECT_TRUE(find<QComboBox>("complianceInvoiceModeCombo")->isEnabled());
}

// ---- reprint control ------------------------------------------------------------------

TEST_F(CompliancePanelsTest, ReprintLimitAndReasonsAreReadStrictlyAndEachSaveIsAuditedOnce) {
    user->id = "u-owner";
    auto* panel = new ComplianceConfigurationPanel(context(), &host);
    panel->show();
    ReprintControlGroup* group = panel->reprintGroup();
    const QString changed = QStringLiteral("REPRINT_CONTROL_SETTINGS_CHANGED");
    EXPECT_EQ(labelText("reprintLimitText"), "Unlimited");
    EXPECT_EQ(labelText("reprintReasonsText"),
              "Customer Lost Copy, Customer Requested Copy, Printer Error, Damaged Receipt, Accounting Copy, Other");

    struct Case {
        const char* text;
        const char* shown;  // nullptr: refused under the field
    };
    // The number of audit entries expected so far. It grows for accepted limits and stays the same
    // for refused ones.
    int saves = 0;
    // Traced through: "3" and "0" make two saves, the next three texts are refused and leave it at
    // two, and the blank one makes three. Zero and blank both mean no limit.
    for (const Case& c : {Case{"3", "3 maximum reprints"}, Case{"0", "Unlimited"}, Case{"-2", nullptr},
                          Case{"2.5", nullptr}, Case{"three", nullptr}, Case{"", "Unlimited"}}) {
        SCOPED_TRACE(c.text);
        AppMessenger::reset();
        click(group, "reprintLimitEdit");
        ModalPanel* limit = dialog("reprintLimitPanel");
        ASSERT_NE(limit, nullptr);
        field(limit, "reprintLimitField")->setText(c.text);
        click(limit, "reprintLimitDialogConfirm");
        if (!c.shown) {
            EXPECT_EQ(field(limit, "reprintLimitField")->errorText(), settings_compliance::kMaximumUnreadable);
            ASSERT_EQ(dialog("reprintLimitPanel"), limit);
            // A refused text leaves the dialog open, so it is closed by hand before the next case
            // opens its own.
            click(limit, "reprintLimitDialogCancel");
            EXPECT_EQ(audit.count(changed), saves);
            continue;
        }
        ++saves;
        EXPECT_EQ(dialog("reprintLimitPanel"), nullptr);
        EXPECT_EQ(labelText("reprintLimitText"), c.shown);
        EXPECT_EQ(test::messageBarText(), "Reprint control settings saved.");
        EXPECT_EQ(audit.count(changed), saves);  // one entry, even for a change that changes nothing
    }

    click(group, "reprintReasonsEdit");
    ModalPanel* reasons = dialog("reprintReasonsPanel");
    ASSERT_NE(reasons, nullptr);
    // One reason for each line: the spaces around the first are trimmed and the blank line is
    // dropped, which leaves two.
    field(reasons, "reprintReasonsField")->setText(" Wrong Customer \n\nReissue");
    click(reasons, "reprintReasonsDialogConfirm");
    EXPECT_EQ(reprints.settings().customReasons, (QStringList{"Wrong Customer", "Reissue"}));
    EXPECT_TRUE(labelText("reprintReasonsText").endsWith("Other, Wrong Customer, Reissue"));
    // Raises the expected count in the same step: three saves of limits and this one make four
    // entries.
    EXPECT_EQ(audit.count(changed), ++saves);

    // While a save runs the group is locked: a second change cannot start
    // from the settings the first one replaces.
    int during = 0;
    audit.during = [&](const QString& action) {
        if (action != changed) return;
        ++during;
        EXPECT_TRUE(group->isSaving());
        auto* other = group->findChild<SwitchButton*>("reprintSwitchTrackReprintCount");
        EXPECT_FALSE(other->isEnabled());
        // A click on a disabled button does nothing in Qt. If it did get through, a second save
        // would start inside the first and raise the counter to 2.
        other->click();
        EXPECT_FALSE(group->findChild<AppButton*>("reprintLimitEdit")->isEnabled());
    };
    group->findChild<SwitchButton*>("reprintSwitchRequireManagerPin")->click();
    audit.during = nullptr;
    EXPECT_EQ(during, 1);
    EXPECT_TRUE(reprints.settings().requireManagerPin);
    // Still at its old value, so the click made during the save had no effect.
    EXPECT_TRUE(reprints.settings().trackReprintCount);
    EXPECT_TRUE(group->findChild<SwitchButton*>("reprintSwitchRequireManagerPin")->isChecked());

    // A refused save says so and shows the stored values.
    mayManage = false;
    // The click turns the switch off on screen before the service refuses. The next checks show
    // that it is set back to the stored value.
    group->findChild<SwitchButton*>("reprintSwitchAllowReprint")->click();
    EXPECT_EQ(test::messageBarText(), ReprintControlService::kSettingsRefused);
    EXPECT_TRUE(group->findChild<SwitchButton*>("reprintSwitchAllowReprint")->isChecked());
    EXPECT_TRUE(reprints.settings().allowReprint);

    click(group, "reprintHistoryButton");
    // The button asks for the route through the context and opens nothing itself.
    EXPECT_EQ(opened, (QStringList{"/reprint-history"}));
}
