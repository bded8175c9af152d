/*
 * Runs backup export, preview and restore as background jobs, one at a time, and publishes their
 * progress and outcome to the UI. start() resets the visible state, gathers what the worker needs
 * and runs the work with a separate BackupService on a worker connection. The outcome comes back
 * as a JobResult, which finish() copies into the view model before it signals the end. A preview's
 * path, password and key are remembered so that a restore of the same file can reuse the key.
 * History, health and schedule calls skip all this and go straight to service_ on the caller's
 * thread.
 */
#include "viewmodels/backup_viewmodel.h"

#include <QMetaObject>
#include <QPointer>

#include "local_db/app_database.h"
#include "local_db/worker_connection.h"
#include "platform/preference_store.h"
#include "repositories/permission_checker.h"
#include "repositories/permission_snapshot.h"
#include "services/app_refresh_controller.h"
#include "services/shortcut_service.h"
#include "utils/app_error.h"
#include "utils/worker.h"

namespace qpos {

// Filled by the worker and read by finish() once the work is over, so it needs no lock. An
// optional left empty keeps the view model's earlier value.
struct BackupViewModel::JobResult {
    bool ok = false;
    bool cancelled = false;
    QString error;
    std::optional<BackupImportPreview> preview;
    std::optional<BackupImportResult> restore;
    std::optional<BackupExportOutcome> exported;
    std::optional<QString> shortcutText;  // to store on the UI thread
    bool dataChanged = false;
};

BackupViewModel::BackupViewModel(const Dependencies& deps, QObject* parent)
    : QObject(parent),
      deps_(deps),
      service_({deps.db, deps.preferences, deps.secrets, deps.user, nullptr, deps.clock}) {}

// Cancels before waiting, so that closing need not sit through the whole job. The wait is needed
// because the worker still uses the clock pointer taken from deps_.
BackupViewModel::~BackupViewModel() {
    if (cancel_) cancel_->store(true);
    waitForJob();
}

bool BackupViewModel::canRestore() const { return deps_.user && deps_.user->can(BackupService::kRestorePermission); }

void BackupViewModel::waitForJob() {
    if (job_.isValid()) job_.waitForFinished();
}

// Only raises the flag. The view model stays busy until the worker has stopped and finish() has
// run.
void BackupViewModel::cancel() {
    if (cancel_) cancel_->store(true);
}

bool BackupViewModel::start(const QString& stage,
                            std::function<void(BackupService&, const BackupControl&, JobResult&)> work) {
    // A refused call changes nothing, so the running job keeps its stage, progress and cancel
    // flag.
    if (busy_) return false;
    busy_ = true;
    progress_ = 0.0;
    stage_ = stage;
    error_.clear();
    cancelled_ = false;
    // Each job gets its own flag, so a cancel meant for an earlier job cannot stop this one.
    cancel_ = std::make_shared<std::atomic_bool>(false);
    emit changed();
    emit progressChanged(progress_, stage_);

    const QString path = deps_.db.databasePath();
    // The worker checks rights against this object, not against deps_.user. Only the restore
    // permission is listed, so a job that needs another right must add it here.
    auto user = std::make_shared<PermissionSnapshot>(deps_.user, QStringList{BackupService::kRestorePermission});
    // Holds just the shortcut preference. A job finds no other preference in it, and of the values
    // a job writes only this one is carried back.
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    if (deps_.preferences) {
        if (auto text = deps_.preferences->value(ShortcutService::kPreferenceKey))
            prefs->setValue(ShortcutService::kPreferenceKey, *text);
    }
    const Clock* clock = deps_.clock;
    // The lambda copies this shared pointer, which keeps the flag alive behind the raw pointer
    // given to BackupControl.
    auto cancel = cancel_;
    QPointer<QObject> self(this);
    job_ = runOnWorkerConnection(
        this, QStringLiteral("backup job"), path,
        [=, work = std::move(work)](AppDatabase& db) {
            auto result = std::make_shared<JobResult>();
            const std::optional<QString> before = prefs->value(ShortcutService::kPreferenceKey);
            try {
                // The job's service gets no secrets store, unlike service_.
                BackupService service({db, prefs.get(), nullptr, user.get(), nullptr, clock});
                BackupControl control;
                control.cancel = cancel.get();
                control.progress = [self](const QString& stageText, double fraction) {
                    // Progress is reported while the worker is busy, so members are not touched
                    // here; the update is posted to the view model and applied only while that
                    // still exists.
                    postWhileAlive(self, [self, stageText, fraction] {
                        auto* vm = static_cast<BackupViewModel*>(self.data());
                        vm->progress_ = fraction;
                        vm->stage_ = stageText;
                        emit vm->progressChanged(fraction, stageText);
                    });
                };
                work(service, control, *result);
                result->ok = true;
            } catch (const std::exception& e) {
                result->error = errorText(e);
                // A failure with the flag raised counts as cancelled. If the cancel came too late
                // and the work completed, the job counts as a success.
                result->cancelled = cancel->load();
            }
            const std::optional<QString> after = prefs->value(ShortcutService::kPreferenceKey);
            // Only a new or changed text is handed back; an unchanged or removed one leaves the
            // real preferences alone.
            if (after != before && after) result->shortcutText = after;
            return result;
        },
        [this](std::shared_ptr<JobResult> result) { finish(result); },
        [this, cancel](const AppError& e) {
            // The file could not be opened for the job.
            auto result = std::make_shared<JobResult>();
            result->error = errorText(e);
            result->cancelled = cancel->load();
            finish(result);
        });
    return true;
}

// Both outcomes of a job end here. busy_ is cleared before the signals, so a listener can start
// the next job from them.
void BackupViewModel::finish(const std::shared_ptr<JobResult>& result) {
    busy_ = false;
    cancelled_ = result->cancelled;
    error_ = result->ok ? QString() : result->error;
    if (result->preview) preview_ = result->preview;
    // Set only when the restore succeeded. After a failed or cancelled one the key and password
    // stay, so a retry can still use them.
    if (result->restore) {
        restore_ = result->restore;
        // The key and password of the preview have served their restore.
        if (preview_) preview_->key.reset();
        previewPassword_.clear();
    }
    if (result->exported) export_ = result->exported;
    if (result->shortcutText && deps_.preferences)
        deps_.preferences->setValue(ShortcutService::kPreferenceKey, *result->shortcutText);
    if (result->dataChanged) {
        // The worker changed the tables under this connection's memo.
        deps_.db.resetSchemaMemo();
        // Comes after the memo reset, so that reads set off by the refresh do not meet outdated
        // schema information.
        if (deps_.refresh) deps_.refresh->bump();
    }
    // A failed job keeps the last reported fraction.
    if (result->ok) progress_ = 1.0;
    emit changed();
    emit jobFinished(result->ok);
}

bool BackupViewModel::startExport(const QString& filePath, const BackupExportOptions& options) {
    // A backup carries every record and the credential hashes: the same right as a restore.
    if (!canRestore()) {
        error_ = QStringLiteral("You do not have permission to back up this store.");
        emit changed();
        return false;
    }
    // Path and options are captured by value, because the caller's references may be gone by the
    // time the worker runs.
    return start(QStringLiteral("Preparing the backup"),
                 [filePath, options](BackupService& s, const BackupControl& c, JobResult& r) {
                     r.exported = s.exportToFile(filePath, options, c);
                 });
}

bool BackupViewModel::startPreview(const QString& filePath, const QString& password) {
    if (!start(QStringLiteral("Checking the backup"),
               [filePath, password](BackupService& s, const BackupControl& c, JobResult& r) {
                   r.preview = s.previewFile(filePath, password, c);
               }))
        return false;
    // The old preview is dropped only after the new job was accepted; a refused call leaves
    // preview, path and password matching each other.
    preview_.reset();
    previewPath_ = filePath;
    previewPassword_ = password;
    return true;
}

bool BackupViewModel::startRestore(const QString& filePath, const BackupRestoreOptions& options) {
    if (!canRestore()) {
        error_ = QStringLiteral("You do not have permission to restore backups.");
        emit changed();
        return false;
    }
    // A key supplied by the caller takes precedence over the preview's. With another path or
    // password the key stays unset and the import has only the password to work with.
    BackupRestoreOptions opts = options;
    // The restore of the file just previewed with the same password opens it
    // with the preview's key instead of making it again.
    if (!opts.key && preview_ && preview_->key && filePath == previewPath_ && options.password == previewPassword_)
        opts.key = preview_->key;
    return start(QStringLiteral("Checking the backup"),
                 [filePath, opts](BackupService& s, const BackupControl& c, JobResult& r) {
                     r.restore = s.importFile(filePath, opts, c);
                     // Reached only when the import returned without throwing, so a failed restore
                     // triggers neither the memo reset nor the refresh.
                     r.dataChanged = true;
                 });
}

bool BackupViewModel::isEncryptedBackupFile(const QString& filePath) {
    return service_.isEncryptedBackupFile(filePath);
}
QList<QVariantMap> BackupViewModel::backupHistory() { return service_.backupHistory(); }
QList<QVariantMap> BackupViewModel::restoreHistory() { return service_.restoreHistory(); }
QVariantMap BackupViewModel::healthSummary() { return service_.healthSummary(); }
QList<QVariantMap> BackupViewModel::backupSchedules() { return service_.backupSchedules(); }

// Saves on the caller's thread. If the service throws, the exception goes to the caller and no
// change is signalled.
void BackupViewModel::saveBackupSchedule(const QString& scheduleType, const QString& backupTime, int retentionDays,
                                         bool enabled, bool encryptionEnabled) {
    service_.saveBackupSchedule(scheduleType, backupTime, retentionDays, enabled, encryptionEnabled);
    emit changed();
}

}  // namespace qpos
