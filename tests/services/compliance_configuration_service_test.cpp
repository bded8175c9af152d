/*
 * Drives the compliance configuration service, and the view model on top of it, against a fresh
 * database with a faked sign-in and PIN verifier. The first read stores a default row; a save then
 * replaces that row and writes its audit entry with it. Saving needs an owner or administrator,
 * and a save that weakens the settings also needs an owner's PIN, with repeated wrong tries held
 * back by the throttle. The fixture wires these parts together in SetUp, so a test starts with an
 * owner signed in and nothing stored.
 */
#include <gtest/gtest.h>

#include "services/app_refresh_controller.h"
#include "services/compliance_configuration_service.h"
#include "services/failed_attempt_throttle.h"
#include "services/privileged_fakes.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"
#include "viewmodels/compliance_configuration_viewmodel.h"

using namespace qpos;
using test::countRows;

namespace {
// The members are built in the order declared: the database comes first because the audit trail
// and the service are both constructed from it.
struct ComplianceTest : ::testing::Test {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    AuditTrailService audit{db};
    ComplianceConfigurationService service{db, audit};
    test::FakeSignedIn signedIn;
    test::FakePinVerifier pins;
    FailedAttemptThrottle throttle;
    void SetUp() override {
        test::ensureAuthTables(db);
        service.setAuthority(&signedIn, &pins, &throttle);
        signedIn.signIn("u-owner", "Olive Owner", "owner");
        // Two known PINs, one of an owner and one of an administrator, so a test can tell an
        // unknown PIN from a known one of the wrong role.
        pins.approvers.insert("1111", {"u-owner", "Olive Owner", "owner"});
        pins.approvers.insert("2222", {"u-admin", "Adam Admin", "admin"});
    }
    // The newest entry by rowid, so entries written within the same moment still come in order.
    // With no entries, value(0) gives an empty map instead of failing.
    QVariantMap lastAudit() { return db.query("audit_logs", {}, {}, {}, "rowid DESC", 1).value(0); }
};
}  // namespace

TEST_F(ComplianceTest, FirstReadSeedsTheBusinessPreset) {
    const auto c = service.getConfiguration();
    EXPECT_EQ(c.complianceMode, "business_pos");
    EXPECT_EQ(c.storeType, "retail");
    QStringList on;
    for (auto it = c.features.cbegin(); it != c.features.cend(); ++it)
        if (it.value()) on << it.key();
    // Nine switches are on in the preset; the three checked next are off.
    EXPECT_EQ(on.size(), 9);
    for (const char* off : {"vat_engine", "customer_tin", "terminal_registration"}) EXPECT_FALSE(c.featureEnabled(off));
    EXPECT_TRUE(c.managerPinRequired("void"));
    EXPECT_TRUE(c.managerPinRequired("refund"));
    EXPECT_FALSE(c.managerPinRequired("discount"));
    for (const QString& k : ComplianceConfiguration::visibilityKeys()) EXPECT_TRUE(c.visible(k));
    EXPECT_EQ(countRows(db, "compliance_settings"), 1);
    const auto audits = db.query("audit_logs");
    ASSERT_EQ(audits.size(), 1);
    EXPECT_EQ(audits.first().value("action").toString(), "COMPLIANCE_CONFIGURATION_CREATED");
    EXPECT_EQ(audits.first().value("module").toString(), "compliance");
    EXPECT_EQ(audits.first().value("before_value").toString(), "");
    EXPECT_EQ(audits.first().value("reason").toString(), "Central compliance configuration saved.");

    // A second read neither seeds nor audits again.
    EXPECT_EQ(service.getConfiguration().toMap(), c.toMap());
    EXPECT_EQ(countRows(db, "audit_logs"), 1);
}

TEST_F(ComplianceTest, SaveReplacesTheRowAndAuditsTheChange) {
    const auto c = service.getConfiguration();
    const auto stored = service.save(ComplianceConfiguration::preset("bir_ready", c));
    EXPECT_EQ(countRows(db, "compliance_settings"), 1);
    EXPECT_TRUE(service.getConfiguration().isBirReady());
    // The row is replaced, yet the creation time of the first read must survive the save.
    EXPECT_EQ(service.getConfiguration().createdAt, c.createdAt);
    const auto last = db.query("audit_logs", {}, {}, {}, "rowid DESC", 1).first();
    EXPECT_EQ(last.value("action").toString(), "COMPLIANCE_CONFIGURATION_CHANGED");
    EXPECT_TRUE(last.value("before_value").toString().contains("business_pos"));
    EXPECT_TRUE(last.value("after_value").toString().contains("bir_ready"));
    EXPECT_FALSE(stored.updatedAt.isEmpty());
}

TEST_F(ComplianceTest, AFailedAuditRollsTheSaveBack) {
    const auto c = service.getConfiguration();
    // From here every insert into audit_logs aborts. The configuration is read before this,
    // because the seeding read writes an audit entry of its own.
    db.execute("CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // The PIN is valid, so that the refused audit entry is what stops this save and not a missing
    // approval.
    EXPECT_THROW(service.save(ComplianceConfiguration::preset("basic_pos", c), "1111"), AppError);
    EXPECT_EQ(service.getConfiguration().complianceMode, "business_pos");
}

TEST_F(ComplianceTest, ViewModelDeniesUntilLoadedAndReloadsPerRevision) {
    ComplianceConfigurationViewModel vm(service);
    AppRefreshController refresh;
    int notified = 0;
    QObject::connect(&vm, &ComplianceConfigurationViewModel::changed, [&] { ++notified; });
    // Nothing loaded yet: no compliance gate opens.
    EXPECT_FALSE(vm.featureEnabled("audit_trail"));
    EXPECT_FALSE(vm.visible("compliance_menu"));
    EXPECT_FALSE(vm.isLoaded());
    vm.revisions().revisionArrived(refresh.revision());
    test::drainQueuedCalls();  // revision 0: the start already loads
    EXPECT_FALSE(vm.configuration().has_value());
    vm.load();
    // Both notifications come from this one load; the arrival of revision 0 added none.
    EXPECT_EQ(notified, 2);
    EXPECT_FALSE(vm.featureEnabled("vat_engine"));
    EXPECT_EQ(vm.storeType(), "retail");

    auto cfg = *vm.configuration();
    // Moving to basic_pos weakens the settings, hence the owner's PIN.
    vm.save(ComplianceConfiguration::preset("basic_pos", cfg, "laundry"), "1111");
    EXPECT_FALSE(vm.visible("compliance_menu"));
    EXPECT_EQ(vm.storeType(), "laundry");

    // Changed behind the view model's back: it keeps "laundry" while the revision it is told of
    // stays the same, and reads "grocery" only after the bump.
    db.execute("UPDATE compliance_settings SET store_type = 'grocery'");
    vm.revisions().revisionArrived(refresh.revision());
    test::drainQueuedCalls();
    EXPECT_EQ(vm.storeType(), "laundry");
    refresh.bump();
    test::drainQueuedCalls();
    vm.revisions().revisionArrived(refresh.revision());
    test::drainQueuedCalls();
    EXPECT_EQ(vm.storeType(), "grocery");
}

TEST_F(ComplianceTest, AFailedLoadClearsBusySoTheNextLoadRuns) {
    // A service whose read fails until told otherwise, to reach the view model's error path
    // without breaking the database.
    struct Flaky : ComplianceConfigurationService {
        using ComplianceConfigurationService::ComplianceConfigurationService;
        bool fail = true;
        ComplianceConfiguration getConfiguration() override {
            if (fail) throw AppError::state("Database has not been initialized");
            return ComplianceConfigurationService::getConfiguration();
        }
    } flaky(db, audit);
    ComplianceConfigurationViewModel vm(flaky);
    // The error passes through load to the caller, and the busy flag must fall on that path too.
    EXPECT_THROW(vm.load(), AppError);
    EXPECT_FALSE(vm.isBusy());
    EXPECT_FALSE(vm.featureEnabled("audit_trail"));
    flaky.fail = false;
    vm.load();
    EXPECT_TRUE(vm.isLoaded());
    EXPECT_TRUE(vm.featureEnabled("audit_trail"));
}

TEST_F(ComplianceTest, OnlyOwnersAndAdminsChangeTheSwitches) {
    const auto c = service.getConfiguration();
    // Taken after the seeding read, so a refused save can be shown to add nothing. The refused
    // roles stand before the allowed ones in the list, because each allowed save adds an entry and
    // would spoil this count.
    const int audits = countRows(db, "audit_logs");
    struct Case {
        const char* role;
        bool allowed;
    };
    for (const Case& k : {Case{"cashier", false}, Case{"manager", false}, Case{"", false}, Case{"admin", true},
                          Case{"Store Admin", true}, Case{"owner", true}}) {
        // An empty role stands for nobody signed in, so the user id is left empty as well.
        signedIn.signIn(k.role[0] ? "u-x" : "", "Xavier", k.role);
        auto next = c;
        // A different store type for each role makes every allowed save a real change, and its
        // result cannot be mistaken for an earlier one.
        next.storeType = QStringLiteral("grocery-%1").arg(k.role);
        if (k.allowed) {
            EXPECT_EQ(service.save(next).storeType, next.storeType) << k.role;
            EXPECT_EQ(lastAudit().value("user_name").toString(), "Xavier") << k.role;
            EXPECT_EQ(lastAudit().value("user_id").toString(), "u-x") << k.role;
        } else {
            try {
                service.save(next);
                ADD_FAILURE() << k.role << " was allowed";
            } catch (const AppError& e) {
                EXPECT_EQ(e.message(), ComplianceConfigurationService::kOwnerOrAdminOnly) << k.role;
            }
            EXPECT_EQ(countRows(db, "audit_logs"), audits) << k.role;
        }
    }
    EXPECT_EQ(pins.lookups, 0);  // none of these weakened anything
}

TEST_F(ComplianceTest, WeakeningNeedsAVerifiedOwnerPin) {
    const auto c = service.getConfiguration();
    signedIn.signIn("u-admin", "Adam Admin", "admin");
    auto offReadings = c;
    offReadings.features.insert("z_reading", false);
    auto looserAudit = c;
    looserAudit.auditMode = "disabled";
    auto noTracking = ComplianceConfiguration::preset("basic_pos", c);
    auto offVoids = c;  // switching void control off weakens too
    offVoids.features.insert("void_control", false);
    ASSERT_TRUE(c.featureEnabled("void_control"));
    // Gives the error message of a save, or an empty string when it went through.
    const auto errorOf = [&](const ComplianceConfiguration& next, const QString& pin) -> QString {
        try {
            service.save(next, pin);
            return {};
        } catch (const AppError& e) {
            return e.message();
        }
    };
    for (const auto* next : {&offReadings, &looserAudit, &noTracking, &offVoids}) {
        // Failures would otherwise add up over the four rounds, and five in a row already lock the
        // throttle, as the next test shows.
        throttle.recordSuccess();  // this test is not about the throttle
        EXPECT_EQ(errorOf(*next, ""), ComplianceConfigurationService::kOwnerPinRequired);
        EXPECT_EQ(errorOf(*next, "9999"), ComplianceConfigurationService::kInvalidOwnerPin);
        // An administrator's PIN is not an owner's.
        EXPECT_EQ(errorOf(*next, "2222"), ComplianceConfigurationService::kInvalidOwnerPin);
    }
    EXPECT_EQ(service.getConfiguration().toMap(), c.toMap());
    // Refused approvals leave the settings alone but are still written to the audit trail.
    EXPECT_EQ(lastAudit().value("action").toString(), "COMPLIANCE_CONFIGURATION_APPROVAL_DENIED");
    EXPECT_EQ(lastAudit().value("status").toString(), "denied");

    throttle.recordSuccess();
    // The blanks around the PIN do not matter.
    EXPECT_EQ(errorOf(offReadings, " 1111 "), "");
    EXPECT_FALSE(service.getConfiguration().featureEnabled("z_reading"));
    const auto entry = lastAudit();
    EXPECT_EQ(entry.value("action").toString(), "COMPLIANCE_CONFIGURATION_CHANGED");
    // The entry belongs to the administrator who is signed in; the owner who lent the PIN is named
    // in the reason.
    EXPECT_EQ(entry.value("user_name").toString(), "Adam Admin");
    EXPECT_TRUE(entry.value("reason").toString().contains("Olive Owner"));
}

TEST_F(ComplianceTest, RepeatedWrongPinsAreThrottled) {
    const auto c = service.getConfiguration();
    auto next = c;
    // The stored mode is "optional", so this is a weakening and the PIN is asked for.
    next.xReadingMode = "disabled";
    for (int i = 0; i < 5; ++i) EXPECT_THROW(service.save(next, "0000"), AppError);
    const int lookups = pins.lookups;
    try {
        // The right PIN, but after five failures. The lookup count below must not move: the
        // throttle answers before the verifier is asked.
        service.save(next, "1111");
        ADD_FAILURE() << "a locked throttle let the PIN through";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith("Too many failed attempts")) << e.message().toStdString();
    }
    EXPECT_EQ(pins.lookups, lookups);
    EXPECT_EQ(service.getConfiguration().xReadingMode, "optional");
}
