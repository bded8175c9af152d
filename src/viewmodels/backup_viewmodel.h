#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <optional>

#include "services/backup_service.h"

namespace qpos {

class AppDatabase;
class AppRefreshController;
class PermissionChecker;
class PreferenceStore;
class SecretStore;

// The backup section's state: one long job at a time (export, preview or
// restore) run on a worker thread with a database connection of its own,
// its progress, and the schedule, histories and health read on demand.
//
// What a job needs of the UI thread (the signed-in user, the shortcut
// assignments) is taken when it starts; a restored shortcut text is stored
// when it ends. Cancelling stops a job before it writes: an export leaves no
// file, a restore rolls back.
class BackupViewModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        AppDatabase& db;
        PreferenceStore* preferences = nullptr;
        SecretStore* secrets = nullptr;
        const PermissionChecker* user = nullptr;
        AppRefreshController* refresh = nullptr;
        const Clock* clock = &Clock::system();
    };

    explicit BackupViewModel(const Dependencies& deps, QObject* parent = nullptr);
    ~BackupViewModel() override;

    bool busy() const { return busy_; }
    double progress() const { return progress_; }
    QString stage() const { return stage_; }
    // The last job's failure text ("" after a success).
    QString errorMessage() const { return error_; }
    bool lastJobCancelled() const { return cancelled_; }
    std::optional<BackupImportPreview> lastPreview() const { return preview_; }
    std::optional<BackupImportResult> lastRestore() const { return restore_; }
    std::optional<BackupExportOutcome> lastExport() const { return export_; }
    bool canRestore() const;

    // Starts a job; false (and nothing starts) while another one runs or when
    // the signed-in user lacks the backup right (exports and restores).
    bool startExport(const QString& filePath, const BackupExportOptions& options);
    bool startPreview(const QString& filePath, const QString& password);
    bool startRestore(const QString& filePath, const BackupRestoreOptions& options);
    void cancel();
    // Blocks until the running job (if any) has ended; for shutdown and tests.
    void waitForJob();

    // Whether the file is a password-protected backup (reads its opening only).
    bool isEncryptedBackupFile(const QString& filePath);
    QList<QVariantMap> backupHistory();
    QList<QVariantMap> restoreHistory();
    QVariantMap healthSummary();
    QList<QVariantMap> backupSchedules();
    void saveBackupSchedule(const QString& scheduleType, const QString& backupTime, int retentionDays, bool enabled,
                            bool encryptionEnabled);

signals:
    void changed();
    void progressChanged(double fraction, const QString& stage);
    // ok false: errorMessage() says why (or the job was cancelled).
    void jobFinished(bool ok);

private:
    struct JobResult;
    bool start(const QString& stage, std::function<void(BackupService&, const BackupControl&, JobResult&)> work);
    void finish(const std::shared_ptr<JobResult>& result);

    Dependencies deps_;
    BackupService service_;
    bool busy_ = false;
    double progress_ = 0.0;
    QString stage_;
    QString error_;
    bool cancelled_ = false;
    std::optional<BackupImportPreview> preview_;
    QString previewPath_;
    QString previewPassword_;
    std::optional<BackupImportResult> restore_;
    std::optional<BackupExportOutcome> export_;
    std::shared_ptr<std::atomic_bool> cancel_;
    QFuture<void> job_;
};

}  // namespace qpos
