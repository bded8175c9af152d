/*
 * Checks what the cash drawer service stores, refuses and reports, against a real database and a
 * clock the tests move by hand. Events go in through recordEvent and are read back through
 * history, summary and direct queries, so that the drawer log and its audit trail are compared
 * with each other. Two pieces of fixture state steer the service: signedIn names the cashier an
 * event is put down to, while drawerUser decides whether the settings and the drawer test are
 * allowed. The shift has to be opened before an event is recorded for that event to carry its id.
 */
#include <gtest/gtest.h>

#include "repositories/shift_fixture.h"
#include "support/catalog_fixture.h"
#include "support/qt_printers.h"

using namespace qpos;
using test::countRows;

namespace {
// Adds one known cashier, u-ana, to the shift fixture. Tests that use another id, such as u-ben,
// rely on that user having no row here.
struct CashDrawerTest : ::testing::Test, test::ShiftFixture {
    void SetUp() override {
        db.execute(
            "INSERT INTO users (id, name, username, password, role, is_active) "
            "VALUES ('u-ana', 'Ana Cruz', 'ana', '', 'cashier', 1)");
    }
};
}  // namespace

TEST_F(CashDrawerTest, TheDrawerTestIsStoredAsAFailureOfTheOpenShift) {
    const CashierShift shift = repo.openShift("Ana Cruz", "u-ana", std::nullopt, "", 0);
    // No user id is passed to recordEvent below, so the cashier and the shift of the event come
    // from this value. drawerUser stays as the fixture sets it, which is enough for a drawer test
    // to be accepted.
    signedIn = "u-ana";
    drawer.recordEvent("test_open", "failed", "Drawer test", "Windows system printer path does not support pulse.");
    const auto rows = drawer.history();
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap r = rows.first();
    EXPECT_EQ(r.value("action_type").toString(), "test_open");
    EXPECT_EQ(r.value("status").toString(), "failed");
    EXPECT_EQ(r.value("reason").toString(), "Drawer test");
    EXPECT_EQ(r.value("shift_id").toString(), shift.id);
    EXPECT_EQ(r.value("terminal_id").toString(), "device-A");
    EXPECT_EQ(r.value("cashier_name").toString(), "Ana Cruz");
    EXPECT_EQ(r.value("opened_at").toString(), r.value("created_at").toString());
    // The audit entry is tied to the drawer log through reference_number, which holds the log
    // row's id. A failed drawer test is audited as DRAWER_FAILURE but is no security event, unlike
    // the forced opening in the counting test below.
    const auto audit = db.query("audit_logs", {}, "module = 'cash_drawer'").first();
    EXPECT_EQ(audit.value("action").toString(), "DRAWER_FAILURE");
    EXPECT_EQ(audit.value("status").toString(), "failed");
    EXPECT_EQ(audit.value("reference_number").toString(), r.value("id").toString());
    EXPECT_EQ(audit.value("is_security_event").toInt(), 0);
}

TEST_F(CashDrawerTest, PolicyDecidesWhichEventsAreStored) {
    // With nothing saved yet the service answers with the default settings rather than failing.
    EXPECT_EQ(drawer.getSettings(), CashDrawerSettings{});
    drawer.saveSettings(
        {.allowManualOpen = true, .requireManagerPin = false, .requireReason = true, .logAllEvents = false});
    EXPECT_FALSE(drawer.getSettings().logAllEvents);
    EXPECT_FALSE(drawer.getSettings().requireManagerPin);
    // With logAllEvents off, a sale trigger that succeeded is dropped, while a failed one and a
    // manual opening are still kept. Three calls therefore leave two log rows, and the audit trail
    // follows the log with two entries of its own.
    drawer.recordEvent("sale_trigger", "success", "", "");
    drawer.recordEvent("sale_trigger", "failed", "", "paper out");
    drawer.recordEvent("manual_open", "success", "Change", "");
    EXPECT_EQ(countRows(db, "cash_drawer_logs"), 2);
    EXPECT_EQ(countRows(db, "audit_logs", "module = 'cash_drawer'"), 2);

    // Nobody signed in: no cashier, "System", no shift.
    const auto manual = drawer.history("manual_open").first();
    EXPECT_EQ(manual.value("cashier_id").toString(), "");
    EXPECT_EQ(manual.value("cashier_name").toString(), "System");
    EXPECT_EQ(manual.value("shift_id").toString(), "");

    // Pairs a raw stored value with the flag it must read as. A missing value counts as on, so an
    // absent column keeps full logging, whereas unknown words and numbers other than 1 count as
    // off: "maybe" and 2 both give false.
    struct Flags {
        QVariant value;
        bool on;
    };
    // The stored flags read as every other flag does (utils/lenient.h readFlag).
    for (const Flags& f :
         {Flags{0, false}, Flags{1, true}, Flags{QVariant(), true}, Flags{"TRUE", true}, Flags{"yes", true},
          Flags{" on ", true}, Flags{"no", false}, Flags{"maybe", false}, Flags{2, false}})
        EXPECT_EQ(CashDrawerSettings::fromMap({{"log_all_events", f.value}}).logAllEvents, f.on)
            << f.value.toString().toStdString();
}

TEST_F(CashDrawerTest, CountsPerSpanAndShiftAndFilters) {
    const CashierShift shift = repo.openShift("Ana Cruz", "u-ana", std::nullopt, "", 0);
    // Kept as the lower bound of the span. The first event falls exactly on it and the last
    // exactly on the final clock value, so the total of 4 below also proves that both ends of the
    // span are included.
    const QDateTime start = clock;
    drawer.recordEvent("sale_trigger", "success", "", "", "u-ana");
    advance(1);
    drawer.recordEvent("no_sale_open", "success", "Change for a 1000", "", "u-ana");
    advance(1);
    drawer.recordEvent("forced_open", "failed", "", "lid forced", "u-ben");  // no such user, no shift
    advance(1);
    drawer.recordEvent(" TEST_OPEN ", "failed", "Drawer test", "");

    const CashDrawerSummary all = drawer.summary(start, clock);
    // Failed events count as openings too. The two alerts are the forced opening and the drawer
    // test, both recorded as failed. No manual_open was recorded, yet one manual opening is
    // counted.
    EXPECT_EQ(all.totalOpens, 4);
    EXPECT_EQ(all.manualOpens, 1);
    EXPECT_EQ(all.noSaleOpens, 1);
    EXPECT_EQ(all.saleTriggerOpens, 1);
    EXPECT_EQ(all.alerts, 2);
    EXPECT_EQ(all.lastOpenTime, std::optional<QString>(isoLocal(clock)));
    EXPECT_EQ(all.lastOpenUser, "System");

    const CashDrawerSummary ofShift = drawer.summary(start, clock, shift.id);
    // Only the two events of u-ana belong to the shift. The one by u-ben and the one without a
    // user carry no shift, so the last user changes from System to Ana Cruz.
    EXPECT_EQ(ofShift.totalOpens, 2);
    EXPECT_EQ(ofShift.lastOpenUser, "Ana Cruz");

    // An empty span still names the cashier of the newest event of the log.
    const CashDrawerSummary empty = drawer.summary(start.addDays(-2), start.addDays(-1));
    EXPECT_EQ(empty.totalOpens, 0);
    EXPECT_EQ(empty.manualOpens, 0);
    EXPECT_FALSE(empty.lastOpenTime.has_value());
    EXPECT_EQ(empty.lastOpenUser, "System");
    EXPECT_TRUE(empty.toMap().contains("last_open_user"));

    // The second argument is a text search: "fail" finds the two rows whose status is failed, and
    // "1000" finds the reason "Change for a 1000". The action filter ignores case and outer
    // spaces, just as recordEvent stored " TEST_OPEN " as test_open.
    EXPECT_EQ(drawer.history({}, "fail").size(), 2);
    EXPECT_EQ(drawer.history("  TEST_open ").size(), 1);
    EXPECT_EQ(drawer.history({}, "1000").size(), 1);
    EXPECT_EQ(drawer.history().first().value("action_type").toString(), "test_open");
    const auto forced = db.query("audit_logs", {}, "action = 'DRAWER_FAILURE' AND user_id = 'u-ben'").first();
    EXPECT_EQ(forced.value("is_security_event").toInt(), 1);
    EXPECT_EQ(countRows(db, "audit_logs", "action = 'DRAWER_MANUAL_OPEN'"), 1);
    EXPECT_EQ(countRows(db, "audit_logs", "action = 'DRAWER_OPEN'"), 1);
}

// The policy and the drawer test belong to whoever may change the settings;
// anyone else is refused before anything is stored.
TEST_F(CashDrawerTest, PolicyAndDrawerTestNeedTheSettingsRight) {
    // One user and whether the settings right is expected. Owner and Store Admin pass by role with
    // no rights listed, a manager needs admin.manage_settings, and cash_drawer.open alone is not
    // enough.
    struct Case {
        const char* id;
        const char* role;
        QSet<QString> rights;
        bool allowed;
    };
    const Case cases[] = {
        {"u-owner", "owner", {}, true},
        {"u-admin", "Store Admin", {}, true},
        {"u-mgr", "manager", {"admin.manage_settings"}, true},
        {"u-mgr", "manager", {"cash_drawer.open"}, false},
        {"u-cash", "cashier", {}, false},
        {"", "owner", {}, false},  // nobody signed in
    };
    const CashDrawerSettings policy{
        .allowManualOpen = false, .requireManagerPin = false, .requireReason = false, .logAllEvents = false};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + c.id);
        // A policy saved by an earlier allowed case would otherwise still be there and spoil the
        // checks for a refused one. The logs are not cleared, which is why they are compared with
        // counts taken before the calls.
        db.execute("DELETE FROM cash_drawer_settings");
        const int logs = countRows(db, "cash_drawer_logs");
        const int audits = countRows(db, "audit_logs");
        drawerUser.id = c.id;
        drawerUser.role = c.role;
        drawerUser.rights = c.rights;
        const QString saved = test::errorOf([&] { drawer.saveSettings(policy); });
        const QString tested =
            test::errorOf([&] { drawer.recordEvent("test_open", "failed", "Drawer test", "no pulse"); });
        if (c.allowed) {
            EXPECT_EQ(saved, "");
            EXPECT_EQ(tested, "");
            EXPECT_EQ(drawer.getSettings(), policy);
            // The policy just saved turns logAllEvents off, but the drawer test is recorded as
            // failed and failures are stored regardless.
            EXPECT_EQ(countRows(db, "cash_drawer_logs"), logs + 1);
        } else {
            EXPECT_EQ(saved, CashDrawerService::kPolicyRefused);
            EXPECT_EQ(tested, CashDrawerService::kTestRefused);
            // A refusal leaves no trace: no settings row, so the defaults still apply, and neither
            // a log row nor an audit entry.
            EXPECT_EQ(countRows(db, "cash_drawer_settings"), 0);
            EXPECT_EQ(drawer.getSettings(), CashDrawerSettings{});
            EXPECT_EQ(countRows(db, "cash_drawer_logs"), logs);
            EXPECT_EQ(countRows(db, "audit_logs"), audits);
        }
    }
    // Sale and manual events stay open to every cashier.
    drawerUser.role = "cashier";
    // The last case removed the saved settings and left the user without an id or rights, so this
    // manual opening is recorded under the defaults by a user who was just refused the drawer
    // test.
    const int logs = countRows(db, "cash_drawer_logs");
    drawer.recordEvent("manual_open", "success", "Change", "");
    EXPECT_EQ(countRows(db, "cash_drawer_logs"), logs + 1);
}
