/*
 * Checks that a manager approval needs the PIN of the very user who was picked, and that the same
 * check can be prepared on a worker. Both tests fill a fixture database with users whose PINs are
 * stored in different forms, then run a table of approver id and typed PIN through one
 * ManagerApprover. The verifier, audit log and failure throttle are shared by the cases of a test,
 * so the throttle is cleared between cases. Afterwards the user rows are read back to see that
 * legacy PINs were rehashed.
 */
#include <gtest/gtest.h>
#include <QTimer>

#include "services/failed_attempt_throttle.h"
#include "services/manager_approver.h"
#include "services/privileged_pin_verifier.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/held_workers.h"
#include "utils/background.h"

using namespace qpos;
using qpos::test::AuthFixture;
using qpos::test::errorOf;

namespace {

QVariantMap userRow(AppDatabase& db, const QString& id) {
    return db.query(QStringLiteral("users"), {}, QStringLiteral("id = ?"), {id}).value(0);
}

// The PIN of the chosen user over the stored users: every stored form
// verifies, a legacy form is upgraded on use, and nobody else's PIN counts.
TEST(ManagerApproverPins, OnlyTheChosenUsersPinInAnyStoredFormApproves) {
    AuthFixture f;
    const User mia = f.addUser("Mia", "mia", "manager", "pass1", "2222");
    const User oscar = f.addUser("Oscar", "oscar", "owner", "pass1", "3333");
    // The last argument makes Ina inactive. She has the manager role and her right PIN is typed
    // below, so only her status can refuse her.
    f.addUser("Ina", "ina", "manager", "pass1", "4444", false);
    const User carl = f.addUser("Carl", "carl", "cashier", "pass1", "7777");
    // Written straight into the table, since a plain-text PIN without a hash is the form under
    // test. The role is spelled 'Manager' here and still has to count.
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin) "
        "VALUES ('leg', 'Leo', 'leo', 'x', 'Manager', '5555')");
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin_hash) "
        "VALUES ('dig', 'Dee', 'dee', 'x', 'admin', ?)",
        {QStringLiteral("sha256:") + CredentialHasher::sha256Hex("6666")});
    UserPinVerifier pins(*f.users);
    FailedAttemptThrottle throttle;
    ManagerApprover approver({pins, f.audit, &throttle});

    struct Case {
        const char* name;
        QString approverId;
        QString pin;
        QString approvedId;  // "" refused
    };
    // Blanks around a typed PIN are ignored: " 2222 " approves Mia. Five of the nine cases expect
    // a refusal, which the audit count below relies on.
    const std::vector<Case> cases = {
        {"salted PIN", mia.id, " 2222 ", mia.id},
        {"owner", oscar.id, "3333", oscar.id},
        {"legacy plain PIN", "leg", "5555", "leg"},
        {"sha256 digest", "dig", "6666", "dig"},
        {"digest text typed as the PIN", "dig", QStringLiteral("sha256:") + CredentialHasher::sha256Hex("6666"), ""},
        {"another manager's PIN", mia.id, "3333", ""},
        {"inactive manager",
         f.db.rawQuery("SELECT id FROM users WHERE username = 'ina'").value(0).value("id").toString(), "4444", ""},
        {"cashier with the right PIN", carl.id, "7777", ""},
        {"unknown user", "nobody", "2222", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PrivilegedApprover> got;
        // A refusal is thrown, so got stays empty and errorOf hands back the message; "" means
        // nothing was thrown.
        const QString message = errorOf([&] { got = approver.approve("void", {c.approverId, c.pin}, "u-1", "Ana"); });
        if (c.approvedId.isEmpty()) {
            // The text is the same for each refusal, so it doesn't tell an unknown id from a wrong
            // PIN or a cashier.
            EXPECT_EQ(message, ManagerApprover::kFailed);
        } else {
            EXPECT_EQ(message, "");
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(got->id, c.approvedId);
        }
        // Without this the refusals would add up in the shared throttle and could change the
        // answer of a later case.
        throttle.recordSuccess();
    }
    // Each was approved once with its old form. 'dig' never had a plain PIN, so for it the changed
    // hash prefix is the telling check.
    for (const char* id : {"leg", "dig"}) {
        SCOPED_TRACE(id);
        const QVariantMap row = userRow(f.db, id);
        EXPECT_EQ(row.value("pin").toString(), "");
        EXPECT_TRUE(row.value("pin_hash").toString().startsWith("pbkdf2_sha256:"));
    }
    // One row per refusal and none for the four approvals. The user logged is 'u-1', who asked,
    // not the manager who was picked.
    EXPECT_EQ(f.auditRows("MANAGER_PIN_FAILED").size(), 5);
    EXPECT_EQ(f.auditRows("MANAGER_PIN_FAILED").first().value("user_id").toString(), "u-1");
}

}  // namespace

namespace {

// The chosen manager's PIN is derived on a worker: the caller's queue keeps
// turning meanwhile, the check answers as approve() does, and nothing runs
// once the guard is gone.
TEST(ManagerApproverPins, ThePreparedCheckRunsOnlyWhileItsGuardLives) {
    AuthFixture f;
    const User mia = f.addUser("Mia", "mia", "manager", "pass1", "2222");
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin) "
        "VALUES ('leg', 'Leo', 'leo', 'x', 'Manager', '5555')");
    UserPinVerifier pins(*f.users);
    FailedAttemptThrottle throttle;
    ManagerApprover approver({pins, f.audit, &throttle});
    struct Case {
        const char* name;
        QString approverId;
        QString pin;
        // Destroys the guard object while the derivation is still held back.
        bool guardGoes;
        QString approvedId;  // "" refused
    };
    const std::vector<Case> cases = {
        {"right PIN", mia.id, "2222", false, mia.id},
        {"legacy plain PIN", "leg", "5555", false, "leg"},
        {"wrong PIN", mia.id, "9999", false, ""},
        {"guard gone", mia.id, "2222", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wrong PIN leaves a failure behind, and the case after it expects a count of 0.
        throttle.recordSuccess();
        QStringList answers;
        auto caller = std::make_unique<QObject>();
        {
            // Workers are held until this block ends, so no PIN can be derived before the checks
            // inside it have run.
            test::HeldWorkerPool held;
            bool timerRan = false;
            QTimer::singleShot(0, [&] { timerRan = true; });
            approver.whenPrepared(caller.get(), {c.approverId, c.pin}, [&] {
                // When approve() throws, its id is never appended and the message is the single
                // entry. An approval leaves the id followed by "" for no error.
                answers << errorOf([&] {
                    answers << approver.approve("void", {c.approverId, c.pin}, "u-1", "Ana").id;
                });
            });
            // The zero timer fires only if the event loop turns, so this shows the caller isn't
            // blocked by the waiting derivation.
            ASSERT_TRUE(test::waitUntil([&] { return timerRan; }));
            test::drainQueuedCalls();
            EXPECT_TRUE(answers.isEmpty());
            if (c.guardGoes) caller.reset();
        }
        if (c.guardGoes) {
            // Waiting for the pool first and draining the queue second gives a stray callback its
            // chance to show up.
            workerPool().waitForDone(5000);
            test::drainQueuedCalls();
            EXPECT_TRUE(answers.isEmpty());
            EXPECT_EQ(throttle.failures(), 0);
            continue;
        }
        ASSERT_TRUE(test::waitUntil([&] { return !answers.isEmpty(); }));
        if (c.approvedId.isEmpty())
            EXPECT_EQ(answers, QStringList{ManagerApprover::kFailed});
        else
            EXPECT_EQ(answers, (QStringList{c.approvedId, ""}));
    }
    // The prepared route upgrades a legacy PIN just as a direct approve() does.
    const QVariantMap leo = userRow(f.db, "leg");
    EXPECT_EQ(leo.value("pin").toString(), "");
    EXPECT_TRUE(leo.value("pin_hash").toString().startsWith("pbkdf2_sha256:"));
}

}  // namespace
