#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "app/app_services.h"
#include "local_db/app_database.h"
#include "services/backup_service.h"
#include "support/auth_fixture.h"
#include "support/temp_app_data.h"

using namespace qpos;

// Start-up hands a due scheduled backup to a worker: the call returns at
// once and the backup file and its log row appear later.
TEST(BackupStartupTest, ADueScheduledBackupRunsOnAWorkerAtStartUp) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    db.repairSchema();
    db.ensureBackupComplianceSchema();
    db.execute(QStringLiteral("UPDATE backup_schedules SET enabled = 1, next_run_at = ''"));
    const QString folder = QDir(fresh.appData().appDataFolder()).filePath(QStringLiteral("scheduled_backups"));
    {
        AppServices services(db);
        services.startBackgroundTasks();
        EXPECT_TRUE(test::waitUntil([&] { return !QDir(folder).entryList(QDir::Files).isEmpty(); }, 20000));
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return test::countRows(db, QStringLiteral("backup_logs"), QStringLiteral("destination_type = ?"),
                                       {QStringLiteral("local_scheduled")}) == 1;
            },
            20000));
        // The other start-up tasks are queued on the event loop and hold on to
        // the services: let them run before the services go.
        QCoreApplication::processEvents();
    }
    const auto schedule =
        db.rawQuery(QStringLiteral("SELECT next_run_at, last_run_at FROM backup_schedules ORDER BY id LIMIT 1"));
    ASSERT_EQ(schedule.size(), 1);
    EXPECT_FALSE(schedule[0].value(QStringLiteral("next_run_at")).toString().isEmpty());
    EXPECT_FALSE(schedule[0].value(QStringLiteral("last_run_at")).toString().isEmpty());
}
