/*
 * Checks which BIR profile changes are logged, which of them need an approval once the compliance
 * lock is on, and how owner PINs are verified and throttled. The fixture tests run the service
 * against a fake verifier and a fake signed-in user, with a clock they move by hand. The last two
 * tests put the real verifier over stored users, one of them with the PIN prepared on a worker.
 * Log rows and audit entries share one database with the profile, so the tests read the tables
 * directly to see what a save left behind.
 */
#include <gtest/gtest.h>
#include <QTimer>

#include "services/bir_profile_service.h"
#include "services/failed_attempt_throttle.h"
#include "services/privileged_fakes.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/held_workers.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"
#include "utils/background.h"

using namespace qpos;
using test::countRows;

namespace {

struct BirProfileServiceTest : ::testing::Test {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    AuditTrailService audit{db};
    test::FakeSignedIn signedIn;
    test::FakePinVerifier pins;
    FailedAttemptThrottle throttle;
    QDateTime clock{QDate(2026, 3, 2), QTime(9, 0)};
    // The lambda reads the clock member on every call, so a test moves the service's time by
    // assigning to clock.
    BirProfileService service{{db, audit, &pins, &signedIn, &throttle, newUuidV4, [this] { return clock; }}};

    // The signed-in user is a cashier and the one known approver is reached by PIN 1111, so by
    // default a locked change needs that PIN.
    void SetUp() override {
        test::ensureAuthTables(db);
        pins.approvers.insert("1111", {"u-owner", "Olive Owner", "owner"});
        signedIn.signIn("u-cash", "Carla Cashier", "cashier");
    }
    // Returns an empty string when fn completes, so comparing with "" asserts success. Exceptions
    // other than AppError pass through and fail the test.
    QString errorOf(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const AppError& e) {
            return e.message();
        }
        return {};
    }
    // Returns the stored profile with the lock on and TIN 111. This save needs no PIN, because the
    // stored profile is still unlocked when it runs.
    BirProfile locked() {
        BirProfile p = service.getProfile();
        p.complianceLockEnabled = true;
        p.tin = "111";
        service.saveProfile(p, "", "Lock it", QString("u-cash"), QString("Carla Cashier"));
        // Keeps the log times of later saves apart from those of the locking save.
        clock = clock.addSecs(60);
        return service.getProfile();
    }
};

}  // namespace

TEST_F(BirProfileServiceTest, ANewDatabaseHasTheDefaultProfile) {
    const BirProfile p = service.getProfile();
    EXPECT_EQ(p.id, "default");
    EXPECT_EQ(p.vatType, "non_vat");
    EXPECT_EQ(p.softwareName, "Quorvel POS");
    EXPECT_FALSE(p.complianceLockEnabled);
    EXPECT_EQ(p.completionPercent(), 13);
    EXPECT_FALSE(p.isComplete());
    // The default is a stored row, not just a value made up for the caller.
    EXPECT_EQ(countRows(db, "bir_profiles"), 1);
}

TEST_F(BirProfileServiceTest, UnlockedChangesSaveAndLogEachField) {
    BirProfile p = service.getProfile();
    p.tin = "123-456";
    p.tradeName = "Nena's";
    service.saveProfile(p, "", "Registration", QString("u-cash"), QString("Carla Cashier"));
    const auto logs = service.getLogs();
    ASSERT_EQ(logs.size(), 2);
    QStringList fields;
    for (const auto& l : logs) fields << l.fieldName;
    // Both rows come from the same save, so their order is not relied on.
    fields.sort();
    EXPECT_EQ(fields, QStringList({"tin", "trade_name"}));
    const auto tin = db.query("bir_profile_logs", {}, "field_name = 'tin'").first();
    EXPECT_EQ(tin.value("old_value").toString(), "");
    EXPECT_EQ(tin.value("new_value").toString(), "123-456");
    EXPECT_EQ(tin.value("user_id").toString(), "u-cash");
    EXPECT_EQ(tin.value("action").toString(), "profile_update");
    EXPECT_TRUE(tin.value("audit_id").toString().startsWith("AUD-"));
    EXPECT_EQ(service.getProfile().tin, "123-456");

    // Unchanged: an audit entry, no log row. No user: NULL in the log, "System" in the audit.
    const int audits = countRows(db, "audit_logs", "action = 'BIR_PROFILE_CHANGED'");
    service.saveProfile(service.getProfile(), "", "");
    EXPECT_EQ(countRows(db, "audit_logs", "action = 'BIR_PROFILE_CHANGED'"), audits + 1);
    EXPECT_EQ(countRows(db, "bir_profile_logs"), 2);
    // A later time puts the next log row first in getLogs, which is read below.
    clock = clock.addSecs(60);
    p = service.getProfile();
    p.branchName = "Main";
    service.saveProfile(p, "", "");
    const auto anonymous = db.query("bir_profile_logs", {}, "field_name = 'branch_name'").first();
    EXPECT_TRUE(anonymous.value("user_id").isNull());
    EXPECT_TRUE(anonymous.value("user_name").isNull());
    EXPECT_EQ(service.getLogs().first().userName, "");
    // The highest rowid is the entry inserted last, whatever its time says.
    EXPECT_EQ(db.query("audit_logs", {}, {}, {}, "rowid DESC", 1).first().value("user_name").toString(), "System");
}

TEST_F(BirProfileServiceTest, LockedFieldsNeedAVerifiedApprovalAndAReason) {
    const BirProfile stored = locked();
    BirProfile trade = stored;
    trade.tradeName = "Free to change";
    EXPECT_FALSE(BirProfileService::requiresOwnerAuthorization(trade, stored));
    EXPECT_EQ(errorOf([&] { service.saveProfile(trade, "", ""); }), "");

    const BirProfile current = service.getProfile();
    BirProfile branch = current;
    branch.branchCode = "002";
    BirProfile padded = current;
    padded.tin = " 111 ";  // surrounding blanks still change a locked field
    BirProfile unlock = current;
    unlock.complianceLockEnabled = false;
    const int logs = countRows(db, "bir_profile_logs");
    // Three kinds of locked change: a branch code, a TIN that differs only in blanks, and
    // switching the lock itself off.
    for (const BirProfile* edit : {&branch, &padded, &unlock}) {
        EXPECT_TRUE(BirProfileService::requiresOwnerAuthorization(*edit, current));
        // Clears the failure count, so wrong PINs from earlier rounds cannot add up and replace
        // the expected message with the throttling one.
        throttle.recordSuccess();
        // The PIN is right here; the blank reason alone causes the refusal.
        EXPECT_EQ(errorOf([&] { service.saveProfile(*edit, "1111", " "); }), BirProfileService::kApprovalRequired);
        // A cashier signed in, no PIN: refused; a PIN that is only present: refused.
        EXPECT_EQ(errorOf([&] { service.saveProfile(*edit, "", "Moved"); }), BirProfileService::kApprovalRequired);
        EXPECT_EQ(errorOf([&] { service.saveProfile(*edit, "4321", "Moved"); }), BirProfileService::kInvalidPin);
    }
    EXPECT_EQ(service.getProfile(), current);
    EXPECT_EQ(countRows(db, "bir_profile_logs"), logs);
    // Three edits with three refusals each make nine refusals, yet just three denied entries are
    // stored, one per edit.
    EXPECT_EQ(countRows(db, "audit_logs", "action = 'BIR_PROFILE_APPROVAL_DENIED' AND status = 'denied'"), 3);

    // The owner's PIN approves, and the approver is on record.
    throttle.recordSuccess();
    EXPECT_EQ(errorOf([&] { service.saveProfile(branch, " 1111 ", "Moved", QString("u-cash"), QString("Carla")); }),
              "");
    EXPECT_EQ(service.getProfile().branchCode, "002");
    const auto approval = db.query("audit_logs", {}, "action = 'BIR_PROFILE_LOCK_APPROVED'").first();
    EXPECT_EQ(approval.value("user_name").toString(), "Olive Owner");
    // The entry names the approver as its user and keeps the requester in the after value.
    EXPECT_TRUE(approval.value("after_value").toString().contains("Carla"));

    // A signed-in administrator approves without a PIN.
    signedIn.signIn("u-admin", "Adam Admin", "admin");
    // The lock field now gets a second log row besides the one from locked(). The later time makes
    // the descending query below return the new one first.
    clock = clock.addSecs(60);
    EXPECT_EQ(errorOf([&] { service.saveProfile(unlock, "", "Audit over", QString("u-admin"), QString("Adam")); }), "");
    EXPECT_FALSE(service.getProfile().complianceLockEnabled);
    const auto lockLog =
        db.query("bir_profile_logs", {}, "field_name = 'compliance_lock_enabled'", {}, "log_date DESC");
    EXPECT_EQ(lockLog.first().value("old_value").toString(), "1");
    EXPECT_EQ(lockLog.first().value("new_value").toString(), "0");
}

TEST_F(BirProfileServiceTest, WrongPinsAreThrottled) {
    const BirProfile current = locked();
    BirProfile edit = current;
    edit.tin = "999";
    // The fifth wrong PIN is still answered as a wrong PIN; the lock shows from the sixth attempt
    // on.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(errorOf([&] { service.saveProfile(edit, "0000", "x"); }), BirProfileService::kInvalidPin);
    // The next attempt uses the right PIN. An unchanged lookup count shows that the throttle
    // answers before the verifier is asked.
    const int lookups = pins.lookups;
    EXPECT_TRUE(errorOf([&] { service.saveProfile(edit, "1111", "x"); }).startsWith("Too many failed attempts"));
    EXPECT_EQ(pins.lookups, lookups);
    EXPECT_EQ(service.getProfile().tin, "111");
}

TEST_F(BirProfileServiceTest, TheLogKeepsTheNewestFifty) {
    service.getProfile();
    // Row l0 gets second 00 and row l59 second 59. Padding to two digits keeps text order equal to
    // time order, so l9 (09) sorts before l10 (10).
    for (int i = 0; i < 60; ++i)
        db.insert("bir_profile_logs",
                  {{"id", QStringLiteral("l%1").arg(i)},
                   {"profile_id", "default"},
                   {"audit_id", "AUD-1"},
                   {"log_date", QStringLiteral("2026-01-01T00:00:%1.000").arg(i, 2, 10, QLatin1Char('0'))},
                   {"action", "profile_update"},
                   {"field_name", "tin"}},
                  AppDatabase::Conflict::Abort);
    const auto logs = service.getLogs();
    // Of the 60 rows the newest 50 are returned, l59 down to l10, which leaves out l0 to l9.
    ASSERT_EQ(logs.size(), 50);
    EXPECT_EQ(logs.first().id, "l59");
    EXPECT_EQ(logs.last().id, "l10");
}

TEST(UserPinVerifierTest, OnlyAnActiveOwnerOrAdminPinApproves) {
    test::AuthFixture f;
    f.addUser("Olive Owner", "olive", "owner", "pw-owner-1", "4711");
    f.addUser("Sam Admin", "sam", "Super Admin", "pw-admin-1", "5822");
    f.addUser("Carla Cashier", "carla", "cashier", "pw-cash-1", "6933");
    // Has the owner role like Olive, but the final false keeps its PIN from approving.
    f.addUser("Old Owner", "old", "owner", "pw-old-1", "7044", false);
    UserPinVerifier verifier(*f.users);
    // Blanks around the PIN do not matter.
    const auto owner = verifier.approverForPin(" 4711 ");
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->name, "Olive Owner");
    EXPECT_EQ(owner->role, "owner");
    // The stored role "Super Admin" comes back as "admin".
    EXPECT_EQ(verifier.approverForPin("5822")->role, "admin");
    EXPECT_FALSE(verifier.approverForPin("6933"));
    EXPECT_FALSE(verifier.approverForPin("7044"));
    EXPECT_FALSE(verifier.approverForPin(""));
    EXPECT_FALSE(verifier.approverForPin("0000"));
}

// The owner PIN of a locked-field save is derived on a worker: the caller's
// queue keeps turning meanwhile, the save then answers as it does at once
// (a wrong PIN: kInvalidPin), and nothing is saved once the guard is gone.
TEST(BirProfilePreparedPin, TheSaveRunsOnlyWhileItsGuardLivesAndAnswersAsBefore) {
    test::AuthFixture f;
    f.addUser("Olive Owner", "olive", "owner", "pw-owner-1", "4711");
    UserPinVerifier verifier(*f.users);
    test::FakeSignedIn signedIn;
    signedIn.signIn("u-cash", "Carla Cashier", "cashier");
    FailedAttemptThrottle throttle;
    BirProfileService service{{f.db, f.audit, &verifier, &signedIn, &throttle}};
    BirProfile lockedProfile = service.getProfile();
    lockedProfile.complianceLockEnabled = true;
    // From here on a changed TIN needs an approval, which the signed-in cashier cannot give.
    service.saveProfile(lockedProfile, "", "Lock it");
    // The cases share one database and run in order. The first two leave the TIN as it was, by a
    // wrong PIN and by a vanished guard; the third stores 333.
    struct Case {
        const char* pin;
        bool guardGoes;
        const char* tin;
        const char* message;
    } cases[] = {
        {"0000", false, "111", BirProfileService::kInvalidPin}, {"4711", true, "222", ""}, {"4711", false, "333", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tin);
        const QString before = service.getProfile().tin;
        BirProfile edit = service.getProfile();
        edit.tin = c.tin;
        std::optional<QString> message;
        auto caller = std::make_unique<QObject>();
        {
            // The workers stay held until this block ends, so the save cannot have run before then
            // and message has to be empty.
            test::HeldWorkerPool held;
            bool timerRan = false;
            QTimer::singleShot(0, [&] { timerRan = true; });
            service.whenPreparedForPin(caller.get(), c.pin, [&] {
                message = test::errorOf([&] { service.saveProfile(edit, c.pin, "Moved"); });
            });
            // The timer can fire only if the caller's event loop still turns while the PIN work is
            // pending.
            ASSERT_TRUE(test::waitUntil([&] { return timerRan; }));
            test::drainQueuedCalls();
            EXPECT_FALSE(message.has_value());
            // The guard has to go before the block releases the workers; afterwards the callback
            // might already have run.
            if (c.guardGoes) caller.reset();
        }
        if (c.guardGoes) {
            // Lets the worker finish and delivers what it queued, so a missing message means a
            // dropped callback and not one that is merely late.
            workerPool().waitForDone(5000);
            test::drainQueuedCalls();
            EXPECT_FALSE(message.has_value());
            EXPECT_EQ(service.getProfile().tin, before);
            continue;
        }
        ASSERT_TRUE(test::waitUntil([&] { return message.has_value(); }));
        EXPECT_EQ(*message, c.message);
        // An empty message means the save went through, so the new TIN is expected then and the
        // old one otherwise.
        EXPECT_EQ(service.getProfile().tin, *message == "" ? QString(c.tin) : before);
    }
}
