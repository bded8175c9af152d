/*
 * Checks who may approve a protected action on this device, using real users, PINs and a throttle
 * on the fixture's database. A secret goes to verify(), or to verifyWhileAlive() which does the
 * work on a worker, and comes back as an approver or a refusal. The throttle is shared by both
 * ways: refusals add to its count, an approval clears it, and once it is locked a correct secret
 * is refused too. The last test holds the worker pool to decide when an answer can arrive.
 */
#include "services/device_admin_check.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <memory>

#include "services/failed_attempt_throttle.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/held_workers.h"
#include "utils/background.h"

namespace qpos {
namespace {

// check is built from fx.users, pins and the address of throttle, so it has to be declared last.
// The throttle is made with a limit of 3, which the locking test reaches with three wrong secrets.
struct DeviceAdminCheckTest : ::testing::Test {
    test::AuthFixture fx;
    UserPinVerifier pins{*fx.users};
    FailedAttemptThrottle throttle{systemNow, 3, 30};
    DeviceAdminCheck check{{*fx.users, pins, &throttle}};

    void SetUp() override {
        ASSERT_TRUE(fx.users->ensureOfflineAdminUser());
        fx.addUser("Olive Owner", "olive", "owner", "olive-pass", "4321");
        fx.addUser("Carl Cashier", "carl", "cashier", "carl-pass", "1111");
        // The role is stored as "Store Admin" and not as plain admin, and its PIN must still be
        // accepted.
        fx.addUser("Ada Admin", "ada", "Store Admin", "ada-pass", "2468");
    }
};

TEST_F(DeviceAdminCheckTest, ApprovesTheAdministratorPasswordOrAnOwnerOrAdminPinOnly) {
    // Blanks around a PIN are ignored, as " 2468 " shows. A password counts only for the
    // administrator: Olive is an owner and may approve with her PIN, but not with her own
    // password.
    struct Case {
        const char* secret;
        const char* approver;  // "" refused
    } cases[] = {
        {test::AuthFixture::kAdminPassword, "offline-quorvel-admin"},
        {"4321", "olive"},
        {" 2468 ", "ada"},
        {"1111", ""},        // a cashier's PIN
        {"olive-pass", ""},  // another user's password is no administrator password
        {"admin-initial-2", ""},
    };
    for (const auto& c : cases) {
        // The last three rows are all refused, as many as the throttle allows. Clearing the count
        // before each row keeps the rows independent of one another.
        throttle.recordSuccess();
        const auto result = check.verify(QString::fromLatin1(c.secret));
        const QString expected = QString::fromLatin1(c.approver);
        if (expected.isEmpty()) {
            EXPECT_FALSE(result.isSuccess()) << c.secret;
            EXPECT_EQ(result.message(), DeviceAdminCheck::kRefused) << c.secret;
            continue;
        }
        ASSERT_TRUE(result.isSuccess()) << c.secret << " " << result.message().toStdString();
        const QString id = result.data()->id;
        // The expected approver may be given as an id or as a username. The offline administrator
        // matches by id, so the lookup is skipped; olive and ada are found through their user
        // record.
        EXPECT_TRUE(id == expected || fx.users->findById(id)->username == expected) << c.secret;
    }
}

TEST_F(DeviceAdminCheckTest, ABlankSecretIsNotAnAttempt) {
    // Two blanks count as no input: the answer asks for a secret, and the failure count stays at
    // 0, so an empty field cannot lock the check.
    EXPECT_EQ(check.verify(QStringLiteral("  ")).message(), DeviceAdminCheck::kEnterSecret);
    EXPECT_EQ(throttle.failures(), 0);
}

TEST_F(DeviceAdminCheckTest, RefusalsLockTheCheckAndAreAudited) {
    for (int i = 0; i < 3; ++i) check.verify(QStringLiteral("9999"));
    EXPECT_TRUE(throttle.isLocked());
    // While locked even the right password is not compared.
    const auto locked = check.verify(QString::fromLatin1(test::AuthFixture::kAdminPassword));
    EXPECT_FALSE(locked.isSuccess());
    EXPECT_TRUE(locked.message().startsWith(QStringLiteral("Too many failed attempts")));
    const auto rows = fx.auditRows(QStringLiteral("DEVICE_ADMIN_CHECK_FAILED"));
    // There were four calls but only three rows: the attempt made while locked is not audited,
    // since no secret was compared. The rows must not hold the secret that was tried.
    EXPECT_EQ(rows.size(), 3);
    for (const auto& r : rows) EXPECT_FALSE(r.values().contains(QStringLiteral("9999")));
}

TEST_F(DeviceAdminCheckTest, AnApprovalClearsTheFailuresSoFar) {
    // Two failures are one short of the limit. The approval that follows must bring the count to
    // 0, so that later mistakes start afresh.
    check.verify(QStringLiteral("9999"));
    check.verify(QStringLiteral("8888"));
    ASSERT_TRUE(check.verify(QStringLiteral("4321")).isSuccess());
    EXPECT_EQ(throttle.failures(), 0);
}

// The check's derivations run on a worker: while every worker is busy the
// caller's event loop goes on turning (a timer queued before the call runs)
// and no answer comes; with a worker free the answer is verify()'s own. An
// answer whose guard is gone is dropped, and the attempt is not counted.
TEST_F(DeviceAdminCheckTest, TheWhileAliveCheckDerivesOnAWorkerAndAnswersOnlyWhileItsGuardLives) {
    // The last two rows let the guard go, once with a wrong and once with a correct secret, so
    // that neither outcome may reach the caller.
    struct Case {
        const char* secret;
        bool guardGoes;
        const char* approver;  // "" refused
    } cases[] = {
        {"4321", false, "olive"},
        {test::AuthFixture::kAdminPassword, false, "offline-quorvel-admin"},
        {"9999", false, ""},
        {"1111", false, ""},
        {"9999", true, ""},
        {"4321", true, ""},
    };
    for (const auto& c : cases) {
        const QString secret = QString::fromLatin1(c.secret);
        throttle.recordSuccess();
        // The answers are kept outside the inner block, because they arrive only after the held
        // workers have been released at its end.
        std::vector<Result<PrivilegedApprover>> answers;
        auto caller = std::make_unique<QObject>();
        {
            test::HeldWorkerPool held;
            bool timerRan = false;
            QTimer::singleShot(0, [&] { timerRan = true; });
            check.verifyWhileAlive(caller.get(), secret,
                                   [&](const Result<PrivilegedApprover>& r) { answers.push_back(r); });
            ASSERT_TRUE(test::waitUntil([&] { return timerRan; })) << c.secret;
            // Delivers whatever is already queued, so an answer given too early would be seen by
            // the check below.
            test::drainQueuedCalls();
            EXPECT_TRUE(answers.empty()) << c.secret;
            // The guard is destroyed while the workers are still held, so the derivation cannot
            // have finished before it was gone.
            if (c.guardGoes) caller.reset();
        }
        if (c.guardGoes) {
            // Waits up to 5000 ms for the workers and then delivers the queued calls. Without this
            // the list could be empty merely because the answer was still on its way.
            workerPool().waitForDone(5000);
            test::drainQueuedCalls();
            EXPECT_TRUE(answers.empty()) << c.secret;
            EXPECT_EQ(throttle.failures(), 0) << c.secret;
            continue;
        }
        ASSERT_TRUE(test::waitUntil([&] { return !answers.empty(); })) << c.secret;
        const auto& result = answers.front();
        const QString expected = QString::fromLatin1(c.approver);
        if (expected.isEmpty()) {
            EXPECT_FALSE(result.isSuccess()) << c.secret;
            EXPECT_EQ(result.message(), DeviceAdminCheck::kRefused) << c.secret;
            // The count was cleared at the start of the row, so exactly 1 shows that the refusal
            // was counted once and not a second time on its way back to the caller.
            EXPECT_EQ(throttle.failures(), 1) << c.secret;
            continue;
        }
        ASSERT_TRUE(result.isSuccess()) << c.secret << " " << result.message().toStdString();
        const QString id = result.data()->id;
        EXPECT_TRUE(id == expected || fx.users->findById(id)->username == expected) << c.secret;
    }
}

}  // namespace
}  // namespace qpos
