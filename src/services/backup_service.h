#pragma once

#include <QIODevice>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "services/backup_format.h"
#include "utils/clock.h"

namespace qpos::backup {
class PayloadKey;
class PlainBackup;
}  // namespace qpos::backup

namespace qpos {

class AppDatabase;
class AuditTrailService;
class CredentialHasher;
class PermissionChecker;
class PreferenceStore;
class SecretStore;

// How a long backup job reports and is stopped. The callback runs on the
// job's own thread; `cancel` is polled between rows and files.
struct BackupControl {
    std::function<void(const QString& stage, double fraction)> progress;
    const std::atomic_bool* cancel = nullptr;

    bool cancelled() const { return cancel && cancel->load(); }
    void report(const QString& stage, double fraction) const {
        if (progress) progress(stage, fraction);
    }
};

struct BackupExportOptions {
    QString backupType = QStringLiteral("full_system");
    QString destinationPath;
    QString destinationType = QStringLiteral("local");
    bool encrypted = false;
    QString password;
};

struct BackupExportOutcome {
    QString backupId;
    QString checksum;  // of the written text (of the envelope when protected)
    qint64 sizeBytes = 0;
    int embeddedFiles = 0;
    int missingFiles = 0;
};

struct BackupImportPreview {
    qint64 totalRows = 0;
    QList<QPair<QString, qint64>> tableRowCounts;  // every table of the full list, in order
    std::optional<qint64> backupVersion;
    std::optional<qint64> schemaVersion;
    QString exportTime;
    bool migrationRequired = false;
    QString coverageText;
    QStringList warnings;
    QString backupTypeKey;
    QString platformName;
    bool encrypted = false;
    // The access-control tables (users, roles, grants, PINs) this backup would
    // replace; a restore of such a backup must be confirmed again.
    QStringList accessTables;
    bool replacesAccessData() const { return !accessTables.isEmpty(); }
    // The key a protected backup was opened with (in memory only): handed to
    // the restore of the same file, it is not made a second time.
    std::shared_ptr<const backup::PayloadKey> key;
};

struct BackupRestoreOptions {
    bool replace = true;
    QString password;
    // The second confirmation for a backup that replaces users, roles, grants or PINs.
    bool confirmAccessReplace = false;
    // Who approved the restore; the requesting user when empty.
    QString approvedBy;
    // The preview's key (BackupImportPreview::key); used when it was made for
    // this file's envelope, else the key is made from the password.
    std::shared_ptr<const backup::PayloadKey> key;
};

struct BackupImportResult {
    qint64 savedRows = 0;
    qint64 upgradedRows = 0;
    std::optional<QString> safetyBackupPath;
    QString restoreId;
    // Steps after the commit that did not succeed (the data stays restored).
    QStringList warnings;
};

// Backup and restore of the local database in the store's JSON backup
// format, the automatic schedule, and the backup history.
//
// Works on the database it is given and only on the calling thread: a job on
// a worker hands it a connection of its own. Rows and embedded files are
// streamed: an export writes as it reads, a restore reads the file twice
// (check, then import) without holding the document, so memory stays flat
// however large the store is.
class BackupService {
public:
    struct Dependencies {
        AppDatabase& db;
        // The per-device preferences (shortcut assignments); none reads as nothing stored.
        PreferenceStore* preferences = nullptr;
        // Holds the password of protected scheduled backups; none: never stored.
        SecretStore* secrets = nullptr;
        // The signed-in user; restores are refused without one holding the right.
        const PermissionChecker* user = nullptr;
        // Hashes legacy PINs on export; a default hasher when none.
        const CredentialHasher* hasher = nullptr;
        const Clock* clock = &Clock::system();
    };

    static const QString kRestorePermission;          // "admin.backup_restore"
    static const QString kSchedulePasswordSecretKey;  // the secret store key of the schedule's password
    static const QString kCancelledMessage;

    explicit BackupService(const Dependencies& deps);
    ~BackupService();
    BackupService(const BackupService&) = delete;
    BackupService& operator=(const BackupService&) = delete;

    // Export: the whole backup text (small stores, tests).
    QString exportJson(const BackupExportOptions& options = {});
    // Export streamed into a device.
    BackupExportOutcome exportTo(QIODevice& out, const BackupExportOptions& options, const BackupControl& control = {});
    // Export into a file that appears only when the export succeeded (readable
    // by its owner only); the destination path defaults to the file's path.
    BackupExportOutcome exportToFile(const QString& path, BackupExportOptions options,
                                     const BackupControl& control = {});

    // Restore.
    bool isEncryptedBackup(const QString& text);
    bool isEncryptedBackupFile(const QString& path);
    BackupImportPreview preview(const QString& text, const QString& password);
    BackupImportPreview previewFile(const QString& path, const QString& password, const BackupControl& control = {},
                                    std::shared_ptr<const backup::PayloadKey> key = {});
    BackupImportResult importJson(const QString& text, const QString& password, bool replace);
    BackupImportResult importFile(const QString& path, const BackupRestoreOptions& options,
                                  const BackupControl& control = {});

    // For start-up, before any backup job runs: closes the restore log rows an
    // earlier run left "started" or "validating" (it stopped before its restore
    // committed, so none of it was kept) as "interrupted", and removes the
    // opened copies of protected backups that killed runs of older versions
    // left in the application-data folder.
    void recoverInterruptedJobs();

    // Schedules, history and health.
    void saveBackupSchedule(const QString& scheduleType, const QString& backupTime, int retentionDays, bool enabled,
                            bool encryptionEnabled);
    // Keeps (or, with an empty text, forgets) the password of protected scheduled backups.
    void setScheduledBackupPassword(const QString& password);
    QList<QVariantMap> backupSchedules();
    void runDueScheduledBackup(const BackupControl& control = {});
    QList<QVariantMap> backupHistory();
    QList<QVariantMap> restoreHistory();
    QVariantMap healthSummary();

    // The next run of a schedule from `now` (ISO-8601 local text). A monthly
    // schedule runs on `runDay` (the day of `now` when 0), or on the last day
    // of a month that is shorter.
    static QString nextRun(const QString& scheduleType, const QString& backupTime, const QDateTime& now,
                           int runDay = 0);

private:
    struct ExportRun;
    struct ScanResult;
    QDateTime now() const;
    qint64 nowMicros() const;
    ScanResult scan(const backup::PlainBackup& plain, const BackupControl& control, double from, double to);
    void checkScan(const ScanResult& scan);
    BackupImportPreview buildPreview(const ScanResult& scan, bool encrypted);
    // The backup's bytes into the device, after its audit entry; no history row.
    BackupExportOutcome writeBackup(QIODevice& out, const BackupExportOptions& options, const BackupControl& control);
    // The history row of a backup that has been written.
    void recordExport(const BackupExportOptions& options, const BackupExportOutcome& outcome);
    void recordBackupLog(const QString& type, const QString& checksum, const QString& destinationPath,
                         const QString& destinationType, bool encrypted, qint64 size, const QString& message,
                         const QString& status, const QString& backupId = {});
    void updateRestoreLog(const QString& restoreId, const QString& validation, const QString& result,
                          const QString& message, const QString& completedAt = {});
    void advanceSchedule(const QVariantMap& schedule, const QString& type, const QString& time);

    AppDatabase& db_;
    PreferenceStore* preferences_;
    SecretStore* secrets_;
    const PermissionChecker* user_;
    const CredentialHasher* hasher_;
    std::unique_ptr<CredentialHasher> ownHasher_;
    const Clock* clock_;
    std::unique_ptr<AuditTrailService> audit_;
};

}  // namespace qpos
