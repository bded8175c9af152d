/*
 * Checks how a backup schedule becomes a next run time and what a due run leaves behind. One test
 * feeds BackupService::nextRun a table of fixed moments. Three others save a schedule, move the
 * clock past next_run_at, call runDueScheduledBackup and read back the schedule row and the
 * scheduled_backups folder. The clock has to move before each run that should do something,
 * because a run pushes next_run_at beyond the current time. The last test fills backup_logs
 * directly to check the history limit and the storage total.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>

#include "services/backup_test_support.h"
#include "support/qt_printers.h"

using namespace qpos;

namespace {

struct BackupScheduleTest : ::testing::Test, test::BackupFixture {
    // Lists bare file names, so callers join them to the folder again to open one. A folder that
    // does not exist yet gives an empty list, the same as one without files.
    QStringList scheduledFiles() { return QDir(appData(QStringLiteral("scheduled_backups"))).entryList(QDir::Files); }
    // Reads the row through a fresh service() call rather than the test's own s. With no schedule,
    // value(0) gives an empty map, so a comparison fails instead of indexing out of range.
    QVariantMap schedule() { return service().backupSchedules().value(0); }
};

TEST(BackupNextRun, FollowsTheCalendar) {
    struct Case {
        const char* type;
        const char* time;
        QDateTime now;
        const char* expected;
    };
    const QDate monday(2025, 3, 10);
    // A time still ahead today is used today, otherwise the run moves on by one period. Missing
    // minutes count as 0 and a missing hour as 23, so ":30" gives 23:30. Hour 25 spills over:
    // 25:00 on the 10th is 01:00 on the 11th. An unknown type such as "hourly" acts as daily.
    // Monthly runs clamp to the last day of a short month, 28 or 29 February, and December rolls
    // into the next year.
    const QList<Case> cases{
        {"daily", "23:00", QDateTime(monday, QTime(22, 0)), "2025-03-10T23:00:00.000"},
        {"daily", "23:00", QDateTime(monday, QTime(23, 30)), "2025-03-11T23:00:00.000"},
        {"weekly", "23:00", QDateTime(monday, QTime(23, 30)), "2025-03-17T23:00:00.000"},
        {"daily", "7", QDateTime(monday, QTime(6, 0)), "2025-03-10T07:00:00.000"},
        {"daily", "", QDateTime(monday, QTime(6, 0)), "2025-03-10T23:00:00.000"},
        {"daily", ":30", QDateTime(monday, QTime(6, 0)), "2025-03-10T23:30:00.000"},
        {"daily", "25:00", QDateTime(monday, QTime(6, 0)), "2025-03-11T01:00:00.000"},
        {"hourly", "05:00", QDateTime(monday, QTime(6, 0)), "2025-03-11T05:00:00.000"},
        {"monthly", "08:00", QDateTime(QDate(2025, 1, 31), QTime(9, 0)), "2025-02-28T08:00:00.000"},
        {"monthly", "08:00", QDateTime(QDate(2024, 1, 31), QTime(9, 0)), "2024-02-29T08:00:00.000"},
        {"monthly", "08:00", QDateTime(QDate(2025, 12, 15), QTime(9, 0)), "2026-01-15T08:00:00.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackupService::nextRun(QString::fromLatin1(c.type), QString::fromLatin1(c.time), c.now),
                  QString::fromLatin1(c.expected))
            << c.type << " " << c.time;
}

TEST_F(BackupScheduleTest, SavingWritesTheFirstRowAndTheDueRunFollowsIt) {
    auto s = service();
    EXPECT_EQ(s.backupSchedules().size(), 1);  // the seeded default
    const QVariantMap health = s.healthSummary();
    EXPECT_EQ(health.value(QStringLiteral("last_backup")).toString(), QString());
    EXPECT_EQ(health.value(QStringLiteral("failed_count")).toInt(), 0);
    EXPECT_FALSE(health.value(QStringLiteral("pending_backup")).toBool());
    EXPECT_EQ(health.value(QStringLiteral("storage_usage")).toLongLong(), 0);

    // With the fourth argument false the schedule is off: next_run_at stays empty and a due check
    // writes nothing.
    s.saveBackupSchedule(QStringLiteral("daily"), QStringLiteral("08:00"), 30, false, false);
    EXPECT_EQ(schedule().value(QStringLiteral("next_run_at")).toString(), QString());
    s.runDueScheduledBackup();
    EXPECT_TRUE(scheduledFiles().isEmpty());

    s.saveBackupSchedule(QStringLiteral("daily"), QStringLiteral("08:00"), 14, true, false);
    EXPECT_EQ(s.backupSchedules().size(), 1);
    EXPECT_EQ(schedule().value(QStringLiteral("next_run_at")).toString(), QStringLiteral("2025-03-11T08:00:00.000"));
    s.runDueScheduledBackup();  // not due yet
    EXPECT_TRUE(scheduledFiles().isEmpty());

    // Three missed days: one backup, named with now, next run counted from now.
    clock.set(QDateTime(QDate(2025, 3, 14), QTime(10, 15)));
    // The 08:00 slot on the 14th has passed by 10:15 as well, so the next run falls on the 15th.
    // The file name is the run's timestamp with hyphens for the colons and the dot, as colons are
    // not allowed in Windows file names.
    s.runDueScheduledBackup();
    EXPECT_EQ(scheduledFiles(), QStringList{QStringLiteral("quorvel_pos_scheduled_2025-03-14T10-15-00-000.json")});
    EXPECT_EQ(schedule().value(QStringLiteral("next_run_at")).toString(), QStringLiteral("2025-03-15T08:00:00.000"));
    EXPECT_EQ(schedule().value(QStringLiteral("last_run_at")).toString(), QStringLiteral("2025-03-14T10:15:00.000"));
#ifndef Q_OS_WIN
    // The backup must not be readable by group or others. Qt does not report NTFS permissions by
    // default, hence the platform guard.
    const QFileInfo file(QDir(appData(QStringLiteral("scheduled_backups"))).filePath(scheduledFiles().first()));
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
#endif
    const auto history = s.backupHistory();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].value(QStringLiteral("destination_type")).toString(), QStringLiteral("local_scheduled"));
    // A scheduled local copy leaves pending_backup true, though it was false while the history was
    // empty.
    EXPECT_TRUE(s.healthSummary().value(QStringLiteral("pending_backup")).toBool());
    // One entry for each of the two saves; the runs in between add none under this action.
    EXPECT_EQ(test::countRows(db, QStringLiteral("audit_logs"), QStringLiteral("action = ?"),
                              {QStringLiteral("BACKUP_SCHEDULE_UPDATED")}),
              2);
}

TEST_F(BackupScheduleTest, AMonthlyScheduleKeepsItsDayAfterAShortMonth) {
    clock.set(QDateTime(QDate(2025, 1, 31), QTime(9, 0)));
    auto s = service();
    s.saveBackupSchedule(QStringLiteral("monthly"), QStringLiteral("08:00"), 30, true, false);
    EXPECT_EQ(schedule().value(QStringLiteral("next_run_at")).toString(), QStringLiteral("2025-02-28T08:00:00.000"));
    // The day comes from the schedule, not from the previous run: counting on from 28 February
    // would give 28 March, but 31 March is expected, then 30 April.
    clock.set(QDateTime(QDate(2025, 2, 28), QTime(8, 5)));
    s.runDueScheduledBackup();
    EXPECT_EQ(schedule().value(QStringLiteral("next_run_at")).toString(), QStringLiteral("2025-03-31T08:00:00.000"));
    clock.set(QDateTime(QDate(2025, 3, 31), QTime(9, 0)));
    s.runDueScheduledBackup();
    EXPECT_EQ(schedule().value(QStringLiteral("next_run_at")).toString(), QStringLiteral("2025-04-30T08:00:00.000"));
    EXPECT_EQ(scheduledFiles().size(), 2);
}

TEST_F(BackupScheduleTest, AProtectedScheduleRunsOnlyWithAStoredPassword) {
    auto s = service();
    s.saveBackupSchedule(QStringLiteral("weekly"), QStringLiteral("23:00"), 30, true, true);
    clock.set(QDateTime(QDate(2025, 3, 20), QTime(9, 0)));
    // Without a password the run is recorded as a failure and writes no file, so it never falls
    // back to an unencrypted backup. The failed attempt still advances next_run_at, which stops
    // each later check from logging the same failure again.
    s.runDueScheduledBackup();
    EXPECT_TRUE(scheduledFiles().isEmpty());
    auto rows = db.rawQuery(QStringLiteral("SELECT * FROM backup_logs"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(rows[0].value(QStringLiteral("encrypted")).toInt(), 1);
    EXPECT_EQ(
        rows[0].value(QStringLiteral("message")).toString(),
        QStringLiteral("Scheduled encrypted backup needs a secure password vault before it can run automatically."));
    EXPECT_EQ(schedule().value(QStringLiteral("next_run_at")).toString(), QStringLiteral("2025-03-20T23:00:00.000"));
    EXPECT_EQ(s.healthSummary().value(QStringLiteral("failed_count")).toInt(), 1);

    s.setScheduledBackupPassword(QStringLiteral("vault pw"));
    // Storing the password does not make the missed run due again, so the clock has to pass 23:00
    // on the 20th first.
    clock.set(QDateTime(QDate(2025, 3, 21), QTime(9, 0)));
    s.runDueScheduledBackup();
    ASSERT_EQ(scheduledFiles().size(), 1);
    const QString path = QDir(appData(QStringLiteral("scheduled_backups"))).filePath(scheduledFiles().first());
    EXPECT_TRUE(s.isEncryptedBackupFile(path));
    EXPECT_EQ(s.previewFile(path, QStringLiteral("vault pw")).backupTypeKey, QStringLiteral("full_system"));
}

TEST_F(BackupScheduleTest, HistoriesHoldTheTwentyFiveNewest) {
    for (int i = 0; i < 30; ++i) {
        // Advancing before each insert gives every row its own created_at, which makes the
        // newest-first order certain.
        clock.advance(std::chrono::minutes(1));
        db.insert(QStringLiteral("backup_logs"),
                  {{QStringLiteral("backup_id"), QStringLiteral("B-%1").arg(i)},
                   {QStringLiteral("backup_type"), QStringLiteral("full_system")},
                   {QStringLiteral("file_size"), 10},
                   {QStringLiteral("created_at"), isoTimestamp(clock.nowDateTime())}},
                  AppDatabase::Conflict::Abort);
    }
    auto s = service();
    const auto history = s.backupHistory();
    ASSERT_EQ(history.size(), 25);
    EXPECT_EQ(history.first().value(QStringLiteral("backup_id")).toString(), QStringLiteral("B-29"));
    // The history is cut to 25 rows, B-29 down to B-5, but storage usage sums all 30: 30 × 10 =
    // 300, not 250.
    EXPECT_EQ(s.healthSummary().value(QStringLiteral("storage_usage")).toLongLong(), 300);
}

}  // namespace
