/*
 * Runs export, preview and restore jobs of the backup view model against a fixture database and
 * files in its temporary folder. The run helper starts a job and waits for its finished signal, so
 * a test reads as a plain sequence of steps. Data goes from the database into a file and, after
 * the table is emptied, back again. The last test depends on the order of calls: a restore reuses
 * what the preview before it worked out for the same password.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>

#include "services/app_refresh_controller.h"
#include "services/backup_test_support.h"
#include "support/auth_fixture.h"
#include "support/qt_printers.h"
#include "viewmodels/backup_viewmodel.h"

using namespace qpos;

namespace {

struct BackupViewModelTest : ::testing::Test, test::BackupFixture {
    AppRefreshController refresh;
    // The view model gets pointers to members of the fixture base and to refresh, so refresh has
    // to be declared above it.
    BackupViewModel vm{BackupViewModel::Dependencies{db, &prefs, &secrets, &user, &refresh, &clock}};

    // False has two causes: the start was refused, or the job ended without success. The spy is
    // created before the start, so a signal sent early is not missed.
    bool run(const std::function<bool()>& start) {
        QSignalSpy finished(&vm, &BackupViewModel::jobFinished);
        if (!start()) return false;
        EXPECT_TRUE(test::waitUntil([&] { return finished.count() > 0; }, 20000));
        // The count is checked again because after a timeout of 20000 ms the test goes on, and
        // first() on an empty spy would be invalid. The signal's first argument is the success
        // flag.
        return finished.count() > 0 && finished.first().first().toBool();
    }
};

TEST_F(BackupViewModelTest, ExportAndRestoreRunOnAWorkerAndReportProgress) {
    test::insertRow(db.instance(), QStringLiteral("customers"),
                    {{QStringLiteral("id"), QStringLiteral("c-1")}, {QStringLiteral("name"), QStringLiteral("Lito")}});
    const QString path = QDir(fresh.appData().path()).filePath(QStringLiteral("vm.json"));
    QSignalSpy progress(&vm, &BackupViewModel::progressChanged);
    BackupExportOptions options;
    options.backupType = QStringLiteral("sales_only");
    ASSERT_TRUE(run([&] { return vm.startExport(path, options); }));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_GE(progress.count(), 2);
    EXPECT_EQ(vm.backupHistory().size(), 1);

    // The table is emptied so that the restored row can come only from the file. The preview still
    // finds 1 row, because it counts what the file holds.
    db.execute(QStringLiteral("DELETE FROM customers"));
    ASSERT_TRUE(run([&] { return vm.startPreview(path, {}); }));
    ASSERT_TRUE(vm.lastPreview().has_value());
    EXPECT_EQ(vm.lastPreview()->totalRows, 1);

    const int revision = refresh.revision();
    ASSERT_TRUE(run([&] { return vm.startRestore(path, {}); })) << vm.errorMessage().toStdString();
    EXPECT_EQ(test::countRows(db, QStringLiteral("customers")), 1);
    // A restore changes data under open screens, so it has to raise the refresh revision.
    EXPECT_GT(refresh.revision(), revision);
    EXPECT_EQ(vm.errorMessage(), QString());
}

TEST_F(BackupViewModelTest, AFailedJobSaysWhyAndRestoreNeedsTheRight) {
    const QString missing = QDir(fresh.appData().path()).filePath(QStringLiteral("none.json"));
    EXPECT_FALSE(run([&] { return vm.startPreview(missing, {}); }));
    EXPECT_FALSE(vm.errorMessage().isEmpty());

    // Without rights both starts return false at once with their own message. They are called
    // directly, not through run, because no job begins and busy() stays false.
    user.rights.clear();
    EXPECT_FALSE(vm.startExport(missing, {}));
    EXPECT_EQ(vm.errorMessage(), QStringLiteral("You do not have permission to back up this store."));
    EXPECT_FALSE(vm.startRestore(missing, {}));
    EXPECT_EQ(vm.errorMessage(), QStringLiteral("You do not have permission to restore backups."));
    EXPECT_FALSE(vm.busy());
}

TEST_F(BackupViewModelTest, ARestoreAfterItsPreviewOpensTheProtectedFileWithThePreviewsKey) {
    const QString path = QDir(fresh.appData().path()).filePath(QStringLiteral("sealed.json"));
    BackupExportOptions options;
    options.backupType = QStringLiteral("sales_only");
    options.encrypted = true;
    options.password = QStringLiteral("pw");
    ASSERT_TRUE(run([&] { return vm.startExport(path, options); }));

    QStringList stages;
    QObject::connect(&vm, &BackupViewModel::progressChanged, [&](double, const QString& stage) { stages << stage; });
    // Counts how often the stage of opening the protected file was reported since the connection
    // was made; the export ran before it.
    auto opened = [&] { return stages.count(QStringLiteral("Opening the protected backup")); };
    ASSERT_TRUE(run([&] { return vm.startPreview(path, QStringLiteral("pw")); }));
    EXPECT_EQ(opened(), 1);
    BackupRestoreOptions restore;
    restore.password = QStringLiteral("pw");
    ASSERT_TRUE(run([&] { return vm.startRestore(path, restore); })) << vm.errorMessage().toStdString();
    // Still 1: the restore with the preview's password did not open the file a second time.
    EXPECT_EQ(opened(), 1);

    // Another password is checked on its own, never waved through by the preview's key.
    ASSERT_TRUE(run([&] { return vm.startPreview(path, QStringLiteral("pw")); }));
    restore.password = QStringLiteral("pw2");
    EXPECT_FALSE(run([&] { return vm.startRestore(path, restore); }));
    EXPECT_EQ(vm.errorMessage(), QStringLiteral("Backup password is invalid."));
    // The count went from 1 to 2 with the second preview and to 3 with the restore under "pw2",
    // which had to open the file itself and failed there.
    EXPECT_EQ(opened(), 3);
}

}  // namespace
