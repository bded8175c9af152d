/*
 * Drives DataResetService through approval, safety backup and clear, with the backup and both
 * wipes replaced by callbacks that only write their names into a shared list. That list shows what
 * ran and in which order, without any data being wiped. The approval uses the real device admin
 * check on users stored in the fixture's database. The flow is approve(), then the job from
 * safetyBackupJob(), then clear() with the approval and the path the job returned.
 */
#include "services/data_reset_service.h"

#include <gtest/gtest.h>

#include "services/device_admin_check.h"
#include "services/failed_attempt_throttle.h"
#include "support/auth_fixture.h"
#include "utils/app_error.h"

namespace qpos {
namespace {

// The member order matters: pins is built from fx.users, and check from fx.users, pins and the
// address of throttle, so each must be declared after what it uses.
struct DataResetServiceTest : ::testing::Test {
    test::AuthFixture fx;
    UserPinVerifier pins{*fx.users};
    FailedAttemptThrottle throttle{systemNow, 5, 30};
    DeviceAdminCheck check{{*fx.users, pins, &throttle}};
    QStringList steps;  // what ran, in order
    bool backupFails = false;
    std::unique_ptr<DataResetService> service;

    void SetUp() override {
        // A fatal assertion in SetUp() makes the test framework skip the test body, so no test
        // runs without the offline administrator.
        ASSERT_TRUE(fx.users->ensureOfflineAdminUser());
        fx.addUser("Olive Owner", "olive", "owner", "olive-pass", "4321");
        fx.addUser("Carl Cashier", "carl", "cashier", "carl-pass", "1111");
        DataResetService::Dependencies deps{fx.db, check, fx.audit};
        // The step is noted before the possible throw, so a failed backup still shows up in steps.
        // The callbacks capture this fixture and must not be called after it is gone.
        deps.writeSafetyBackup = [this](DataResetService::Kind kind) {
            steps << QStringLiteral("backup");
            if (backupFails) throw AppError::plain(QStringLiteral("disk full"));
            // The path tells the kinds apart: salesData gives /backups/sales and factoryReset
            // gives /backups/all, which lets the audit test recognise the path it passed on.
            return QStringLiteral("/backups/") +
                   (kind == DataResetService::Kind::salesData ? QStringLiteral("sales") : QStringLiteral("all"));
        };
        deps.clearSalesData = [this] { steps << QStringLiteral("clear sales"); };
        deps.clearLocalData = [this] { steps << QStringLiteral("factory reset"); };
        service = std::make_unique<DataResetService>(std::move(deps));
    }

    DataResetService::Request request(DataResetService::Kind kind, const char* role, const char* secret,
                                      const char* phrase) {
        DataResetService::Request r;
        r.kind = kind;
        r.actorId = QStringLiteral("u-1");
        r.actorName = QStringLiteral("Olive Owner");
        r.actorRole = QString::fromLatin1(role);
        r.secret = QString::fromLatin1(secret);
        r.typedPhrase = QString::fromLatin1(phrase);
        return r;
    }

    // Stores one completed sale marked is_locked = 1 and tied to the reading z-1. It goes in by
    // plain SQL, so no sale service has to run.
    void lockASale() {
        fx.db.execute(QStringLiteral(
            "INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, discount_total, "
            "tax_total, grand_total, payment_method, cash_received, change_amount, status, sync_status, created_at, "
            "is_locked, z_reading_id) VALUES ('t-1', 'SI-1', 'u-1', 'Carl', 1, 0, 0, 1, 'Cash', 1, 0, 'completed', "
            "'pending', '2025-02-03T09:00:00.000', 1, 'z-1')"));
    }
};

TEST_F(DataResetServiceTest, EveryCheckMustPassBeforeAnythingRuns) {
    using K = DataResetService::Kind;
    // Each refused row gets one thing wrong: the role, the phrase or the secret. The phrase must
    // match the kind, so CLEAR SALES DATA does not approve a factory reset. Blanks around the
    // right phrase are accepted, as the row before the last shows.
    struct Case {
        K kind;
        const char* role;
        const char* secret;
        const char* phrase;
        QString refusal;  // empty: approved
    } cases[] = {
        {K::salesData, "cashier", "4321", "CLEAR SALES DATA", DataResetService::kOwnerOnly},
        {K::salesData, "manager", "4321", "CLEAR SALES DATA", DataResetService::kOwnerOnly},
        {K::salesData, "owner", "4321", "clear sales", "Type CLEAR SALES DATA to confirm."},
        {K::factoryReset, "owner", "4321", "CLEAR SALES DATA", "Type FACTORY RESET to confirm."},
        {K::salesData, "owner", "1111", "CLEAR SALES DATA", DeviceAdminCheck::kRefused},
        {K::salesData, "owner", "", "CLEAR SALES DATA", DeviceAdminCheck::kEnterSecret},
        {K::salesData, "owner", "4321", " CLEAR SALES DATA ", ""},
        {K::factoryReset, "admin", test::AuthFixture::kAdminPassword, "FACTORY RESET", ""},
    };
    for (const Case& c : cases) {
        // Sets the failure count back, so a wrong secret in one row cannot add up with others and
        // lock a later row.
        throttle.recordSuccess();
        const auto approval = service->approve(request(c.kind, c.role, c.secret, c.phrase));
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(approval.isSuccess()) << c.role << c.secret << approval.message().toStdString();
        } else {
            EXPECT_FALSE(approval.isSuccess()) << c.role << c.secret;
            EXPECT_EQ(approval.message(), c.refusal) << c.role << c.secret;
        }
    }
    // Two rows were approved, yet no step ran: approve() only decides and leaves the backup and
    // the clear to later calls.
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(DataResetServiceTest, TheSafetyBackupComesFirstAndTheClearIsAudited) {
    const auto approval =
        service->approve(request(DataResetService::Kind::salesData, "owner", "4321", "CLEAR SALES DATA"));
    ASSERT_TRUE(approval.isSuccess());
    // safetyBackupJob() returns a callable and the second pair of parentheses runs it, here on the
    // test's own thread. The path it returns must reach clear() unchanged.
    const QString path = service->safetyBackupJob(DataResetService::Kind::salesData)();
    service->clear(*approval.data(), path);
    EXPECT_EQ(steps, (QStringList{"backup", "clear sales"}));
    const auto rows = fx.auditRows(QStringLiteral("SALES_DATA_CLEARED"));
    ASSERT_EQ(rows.size(), 1);
    // The audit row has to name the backup and the person who acted, but must not hold the PIN
    // used for the approval.
    const QString after = rows.first().value(QStringLiteral("after_value")).toString();
    EXPECT_TRUE(after.contains(QStringLiteral("/backups/sales"))) << after.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("Olive Owner"))) << after.toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("4321")));
}

TEST_F(DataResetServiceTest, NothingIsClearedWithoutASafetyBackup) {
    backupFails = true;
    const auto approval =
        service->approve(request(DataResetService::Kind::factoryReset, "owner", "4321", "FACTORY RESET"));
    ASSERT_TRUE(approval.isSuccess());
    EXPECT_THROW(service->safetyBackupJob(DataResetService::Kind::factoryReset)(), AppError);
    // A valid approval is not enough: with an empty path clear() throws before the factory reset
    // callback runs, so steps holds only the failed backup and no FACTORY_RESET row is audited.
    EXPECT_THROW(service->clear(*approval.data(), QString()), AppError);
    EXPECT_EQ(steps, (QStringList{"backup"}));
    EXPECT_TRUE(fx.auditRows(QStringLiteral("FACTORY_RESET")).isEmpty());
}

TEST_F(DataResetServiceTest, SalesLockedByAZReadingAreNeverCleared) {
    const auto approval =
        service->approve(request(DataResetService::Kind::salesData, "owner", "4321", "CLEAR SALES DATA"));
    ASSERT_TRUE(approval.isSuccess());
    // The sale is locked after the approval was given, so that approval is out of date by the time
    // clear() gets it. A new approve() call must refuse, even though role, secret and phrase are
    // all correct.
    lockASale();
    EXPECT_TRUE(service->hasLockedSales());
    const auto refused =
        service->approve(request(DataResetService::Kind::salesData, "owner", "4321", "CLEAR SALES DATA"));
    EXPECT_EQ(refused.message(), "Sales covered by a Z-Reading cannot be cleared.");
    // A reading made while the backup was written stops the clear too.
    EXPECT_THROW(service->clear(*approval.data(), QStringLiteral("/backups/sales")), AppError);
    EXPECT_FALSE(steps.contains(QStringLiteral("clear sales")));
    // The factory reset wipes everything and is not held back by the locks.
    EXPECT_TRUE(
        service->approve(request(DataResetService::Kind::factoryReset, "owner", "4321", "FACTORY RESET")).isSuccess());
}

}  // namespace
}  // namespace qpos
