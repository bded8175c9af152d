// A run killed at an arbitrary moment while it restores backups: the next
// start finds every restore either in the database with its completed log
// row and its "BACKUP_RESTORED" entry, or not in it at all with its log row
// closed as interrupted. The killed run is this test executable started again
// with one test and the paths in the environment.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "local_db/app_database.h"
#include "platform/preference_store.h"
#include "services/backup_service.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "support/table_rows.h"

using namespace qpos;

namespace {

const char* kChildDatabase = "QPOS_KILLED_RESTORE_DATABASE";
const char* kChildBackup = "QPOS_KILLED_RESTORE_BACKUP";
const char* kChildRun = "QPOS_KILLED_RESTORE_RUN";

QString productName(AppDatabase& db) {
    return db.instance().scalar(QStringLiteral("SELECT name FROM products WHERE id = 'p-1'")).toString();
}

}  // namespace

// The run that gets killed: changes the product, then restores the backup
// that names it "clean" again, saying after each restore.
TEST(BackupRestoreKilledRun, ChildRestoresUntilKilled) {
    const QString path = qEnvironmentVariable(kChildDatabase);
    if (path.isEmpty()) GTEST_SKIP() << "started only by AKilledRunLeavesEveryRestoreWholeOrAbsent";
    AppDatabase db(path);
    db.initialize();
    InMemoryPreferenceStore prefs;
    test::FakePermissions user;
    user.rights.insert(BackupService::kRestorePermission);
    BackupService service({db, &prefs, nullptr, &user});
    const QString run = qEnvironmentVariable(kChildRun);
    for (int n = 1;; ++n) {
        const QString iteration = run + QLatin1Char('-') + QString::number(n);
        db.execute(QStringLiteral("UPDATE products SET name = ? WHERE id = 'p-1'"),
                   {QStringLiteral("dirty-") + iteration});
        user.userName = QStringLiteral("run-") + iteration;
        service.importFile(qEnvironmentVariable(kChildBackup), {});
        std::printf("restored %d\n", n);
        std::fflush(stdout);
    }
}

TEST(BackupRestoreKilledRun, AKilledRunLeavesEveryRestoreWholeOrAbsent) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("shop.db"));
    const QString backupFile = QDir(dir.path()).filePath(QStringLiteral("inventory.json"));
    {
        AppDatabase db(path);
        db.initialize();
        test::insertRow(
            db.instance(), QStringLiteral("products"),
            {{QStringLiteral("id"), QStringLiteral("p-1")}, {QStringLiteral("name"), QStringLiteral("clean")}});
        const BackupService::Dependencies deps{db};
        BackupService service(deps);
        BackupExportOptions options;
        options.backupType = QStringLiteral("inventory_only");
        service.exportToFile(backupFile, options);
    }
    for (const int killAfter : {2, 4, 7}) {
        SCOPED_TRACE(killAfter);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildDatabase), path);
        env.insert(QString::fromLatin1(kChildBackup), backupFile);
        env.insert(QString::fromLatin1(kChildRun), QString::number(killAfter));
        env.insert(QStringLiteral("APPDATA"), dir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=BackupRestoreKilledRun.ChildRestoresUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        int restored = 0;
        while (restored < killAfter && child.state() == QProcess::Running) {
            if (!child.canReadLine() && !child.waitForReadyRead(60000)) break;
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("restored ")) restored = line.mid(9).toInt();
            }
        }
        ASSERT_GE(restored, killAfter) << child.readAllStandardError().toStdString();
        child.kill();  // SIGKILL: no clean-up runs, wherever the run is
        ASSERT_TRUE(child.waitForFinished(10000));

        AppDatabase next(path);
        next.initialize();
        const BackupService::Dependencies deps{next};
        BackupService(deps).recoverInterruptedJobs();
        EXPECT_EQ(test::countRows(next, QStringLiteral("restore_logs"), QStringLiteral("result IN (?, ?)"),
                                  {QStringLiteral("started"), QStringLiteral("validating")}),
                  0);
        // A completed log row and its audit entry, always together.
        const int completed =
            test::countRows(next, QStringLiteral("restore_logs"), QStringLiteral("result = 'completed'"));
        EXPECT_GE(completed, killAfter);
        EXPECT_EQ(next.instance()
                      .scalar(QStringLiteral(
                          "SELECT count(*) FROM restore_logs r WHERE r.result = 'completed' AND (SELECT count(*) FROM "
                          "audit_logs a WHERE a.action = 'BACKUP_RESTORED' AND a.after_value LIKE '%' || "
                          "r.restore_id || '%') <> 1"))
                      .toInt(),
                  0);
        EXPECT_EQ(test::countRows(next, QStringLiteral("audit_logs"), QStringLiteral("action = 'BACKUP_RESTORED'")),
                  completed);
        // The rows say the same: a product changed after the last restore
        // belongs to a restore that was not kept, and a clean product to the
        // last one started, which then completed.
        const QString name = productName(next);
        const auto last =
            next.rawQuery(QStringLiteral("SELECT requested_by, result FROM restore_logs ORDER BY id DESC LIMIT 1"))[0];
        if (name.startsWith(QLatin1String("dirty-"))) {
            EXPECT_EQ(test::countRows(next, QStringLiteral("restore_logs"),
                                      QStringLiteral("result = 'completed' AND requested_by = ?"),
                                      {QStringLiteral("run-") + name.mid(6)}),
                      0);
        } else {
            EXPECT_EQ(name, QStringLiteral("clean"));
            EXPECT_EQ(last.value(QStringLiteral("result")).toString(), QStringLiteral("completed"));
        }
        EXPECT_EQ(next.instance().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
}
