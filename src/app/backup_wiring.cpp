#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/back_office_wiring.h"
#include "app/core_wiring.h"
#include "local_db/worker_connection.h"
#include "platform/in_memory_secret_store.h"
#include "platform/preference_store.h"
#include "platform/secret_store.h"
#include "repositories/permission_checker.h"
#include "services/audit_trail_service.h"
#include "services/backup_format.h"
#include "services/backup_service.h"
#include "services/data_reset_service.h"
#include "services/device_admin_check.h"
#include "services/shortcut_service.h"
#include "utils/app_crash_logger.h"
#include "utils/background.h"
#include "utils/doc_layout/doc_layout.h"
#include "utils/iso_time.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

BackupViewModel& BackOfficePart::backupViewModel() {
    if (!backupViewModel_) {
        BackupViewModel::Dependencies deps{database_};
        deps.preferences = &core_.preferences();
        deps.secrets = &core_.secrets();
        deps.user = &accounts_.signedInUser();
        deps.refresh = &core_.refresh();
        backupViewModel_ = std::make_unique<BackupViewModel>(deps);
    }
    return *backupViewModel_;
}

void BackOfficePart::startBackupTasks() {
    // Before any backup job of this run: what a killed earlier run left open.
    if (database_.isOpen())
        runGuarded(
            QStringLiteral("closing interrupted backup jobs"),
            [this] {
                BackupService::Dependencies deps{database_};
                BackupService(deps).recoverInterruptedJobs();
            },
            FailureMode::CrashLog);
    startScheduledBackup();
}

void BackOfficePart::startScheduledBackup() {
    // The due scheduled backup runs on a worker with its own connection, so
    // the first screen never waits for it. What it needs from this thread
    // (the shortcut assignments, the schedule's password when the schedule is
    // protected) is read here; its own failures become failed log rows, and
    // anything else reaches the crash log.
    if (!database_.isOpen() || scheduledBackup.isValid()) return;
    const QString path = database_.databasePath();
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    if (auto text = core_.preferences().value(ShortcutService::kPreferenceKey))
        prefs->setValue(ShortcutService::kPreferenceKey, *text);
    auto secrets = std::make_shared<InMemorySecretStore>();
    try {
        // One read on this connection decides whether a worker is needed at all.
        const auto due = database_.rawQuery(QStringLiteral(
            "SELECT next_run_at, encryption_enabled FROM backup_schedules WHERE enabled = 1 ORDER BY id ASC LIMIT 1"));
        if (due.isEmpty()) return;
        const QDateTime next = parseTimestamp(due.first().value(QStringLiteral("next_run_at")).toString());
        if (next.isValid() && next > QDateTime::currentDateTime()) return;
        if (due.first().value(QStringLiteral("encryption_enabled")).toInt() == 1) {
            if (auto password = core_.secrets().read(BackupService::kSchedulePasswordSecretKey))
                secrets->write(BackupService::kSchedulePasswordSecretKey, *password);
        }
    } catch (...) {
        return;  // no schedule table yet: nothing can be due
    }
    auto cancel = scheduledBackupCancel;
    scheduledBackup = runOnWorkerConnection(
        &core_.refresh(), QStringLiteral("scheduled backup"), path,
        [prefs, secrets, cancel](AppDatabase& db) {
            BackupService::Dependencies deps{db};
            deps.preferences = prefs.get();
            deps.secrets = secrets.get();
            BackupService service(deps);
            BackupControl control;
            control.cancel = cancel.get();
            service.runDueScheduledBackup(control);
        },
        [] {}, [](const AppError& error) { AppCrashLogger::logZoneError(error.message()); });
}

void BackOfficePart::stopScheduledBackup() {
    scheduledBackupCancel->store(true);
    if (scheduledBackup.isValid()) scheduledBackup.waitForFinished();
}

DataResetService& BackOfficePart::dataReset() {
    if (!dataReset_) {
        DataResetService::Dependencies deps{database_, accounts_.deviceAdminCheck(), core_.audit()};
        // The full safety backup, on the worker's own connection, into the
        // folder of the safety backups that a restore writes too.
        deps.writeSafetyBackup = [path = database_.databasePath()](DataResetService::Kind kind) {
            AppDatabase db(path);
            db.openForWorker();
            BackupService::Dependencies backupDeps{db};
            BackupService service(backupDeps);
            const QString folder = AppDatabase::getWritableAppDataPath(backup::safetyBackupsFolderName());
            const QString stamp = backup::fileStamp(backup::isoNow(QDateTime::currentDateTime()));
            const QString file = QDir(folder).filePath((kind == DataResetService::Kind::salesData
                                                            ? QStringLiteral("pre_clear_sales_backup_")
                                                            : QStringLiteral("pre_factory_reset_backup_")) +
                                                       stamp + QStringLiteral(".json"));
            service.exportToFile(file, {});
            return file;
        };
        deps.clearSalesData = [this] { core_.settings().clearOperationalData(); };
        deps.clearLocalData = [this] { core_.settings().clearLocalData(); };
        dataReset_ = std::make_unique<DataResetService>(std::move(deps));
    }
    return *dataReset_;
}

}  // namespace qpos
