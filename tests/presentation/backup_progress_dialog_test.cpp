/*
 * Runs real exports through a BackupViewModel and checks the dialog that follows them. A test
 * starts the export first, builds the dialog on the same view model, opens it and then waits on
 * the event loop for QDialog::finished. The dialog's result, the progress bar and the file on disk
 * are then compared as one outcome.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include "presentation/screens/settings/backup_progress_dialog.h"
#include "services/backup_test_support.h"
#include "viewmodels/backup_viewmodel.h"

using namespace qpos;

namespace {

struct BackupProgressDialogTest : ::testing::Test, test::BackupFixture {
    // Base classes are constructed before members, so the fixture's database, preferences and
    // clock already exist when they are handed over here.
    BackupViewModel vm{BackupViewModel::Dependencies{db, &prefs, &secrets, &user, nullptr, &clock}};
    QString path = QDir(fresh.appData().path()).filePath(QStringLiteral("dialog.json"));
};

TEST_F(BackupProgressDialogTest, FollowsTheJobAndClosesWhenItEnds) {
    ASSERT_TRUE(vm.startExport(path, {}));
    BackupProgressDialog dialog(vm, QStringLiteral("Backup"));
    QSignalSpy done(&dialog, &QDialog::finished);
    dialog.open();
    ASSERT_TRUE(test::waitUntil([&] { return done.count() > 0; }, 20000));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.findChild<QProgressBar*>(QStringLiteral("backupProgressBar"))->value(), 1000);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(BackupProgressDialogTest, CancelStopsTheJobBeforeTheFileIsWritten) {
    ASSERT_TRUE(vm.startExport(path, {}));
    BackupProgressDialog dialog(vm, QStringLiteral("Backup"));
    QSignalSpy done(&dialog, &QDialog::finished);
    dialog.open();
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("backupProgressCancel"));
    cancel->click();
    ASSERT_TRUE(test::waitUntil([&] { return done.count() > 0; }, 20000));
    // The dialog stays until the job has ended, whichever way it ended.
    EXPECT_FALSE(vm.busy());
    // The click races the export and either may win. A cancelled job must leave neither a file nor
    // a backup_logs row; a job that finished first must leave its file.
    if (vm.lastJobCancelled()) {
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(test::countRows(db, QStringLiteral("backup_logs")), 0);
    } else {
        EXPECT_TRUE(QFileInfo::exists(path));
    }
}

}  // namespace
