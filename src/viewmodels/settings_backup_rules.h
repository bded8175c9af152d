#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "services/backup_service.h"
#include "viewmodels/dropdown_choice.h"

namespace qpos::settings_backup {

// The rules of the "Backup & Restore" settings section and its dialogs. The
// work itself is BackupViewModel's (on a worker); these rules say what the
// section shows and what its dialogs accept.

using Choice = DropDownChoice;  // value and shown text

inline const QString kSectionTitle = QStringLiteral("Backup & Restore");
inline const QString kIncludedText = QStringLiteral(
    "Full backup includes products, inventory, sales, invoices, payments, audit logs, compliance records, Coffee "
    "Shop, Restaurant Features, Laundry Shop, settings, users with hashed passwords, and local image/logo/media files "
    "when available on this device.");
inline const QString kCloudText = QStringLiteral(
    "Local, external drive, and network paths are tracked now. Google Drive, Dropbox, OneDrive, and S3 upload "
    "connectors are prepared as future integrations.");
inline const QString kWorking = QStringLiteral("Working...");
inline const QString kPasswordRequired = QStringLiteral("Backup password is required.");
inline const QString kSaveDialogTitle = QStringLiteral("Export POS Backup");
inline const QString kExported = QStringLiteral("Backup exported successfully.");
inline const QString kExportFailed = QStringLiteral("Backup export failed: ");  // followed by the error
inline const QString kImporting = QStringLiteral("Importing backup...");
inline const QString kImportFailed = QStringLiteral("Backup import failed: ");  // followed by the error
inline const QString kPasswordHelp = QStringLiteral("Enter the password used when this backup was created.");
inline const QString kCompatible = QStringLiteral("Compatibility check passed for this app version.");
inline const QString kNeedsUpgrade = QStringLiteral(
    "This backup was created from an older POS version. The app will upgrade the backup data before restoring.");
inline const QString kModesNote = QStringLiteral(
    "Replace mode creates an automatic safety backup first, then restores inside a database transaction. Merge keeps "
    "current data and updates matching IDs.");
inline const QString kNoBackups = QStringLiteral("No backups recorded yet.");
inline const QString kNoRestores = QStringLiteral("No restores recorded yet.");
inline const QString kScheduleSaved = QStringLiteral("Backup schedule saved.");
inline const QString kScheduleFailed = QStringLiteral("Unable to save backup schedule: ");  // followed by the error
inline const QString kTimeHelp = QStringLiteral("24-hour format, example: 23:00");
inline const QString kRetentionUnreadable =
    QStringLiteral("Enter the retention period as a whole number of days, 1 or more.");
inline constexpr int kHistoryRows = 8;
inline constexpr int kPreviewChips = 8;

// ---- the section ---------------------------------------------------------

// A stored value as trimmed text, or "-" when that is empty.
QString backupDateLabel(const QVariant& value);
// The "Backup Health" tile: "Last backup: - . Next: - . Failed backups: 0.
// Storage logged: 0 bytes." with the stored texts as they are.
QString healthText(const QVariantMap& health);

// ---- creating a backup ---------------------------------------------------

QList<Choice> backupTypeChoices();
// "Create" with encryption on needs a password that is not blank.
std::optional<QString> createError(bool encrypted, const QString& password);
// "quorvel_pos_full_system_encrypted_2026-12-13.json".
QString suggestedFileName(const QString& backupType, bool encrypted, const QDate& day);

// ---- reading and restoring -----------------------------------------------

// The "Import Backup" preview dialog's texts.
struct PreviewText {
    QString found;               // "Found 120 database rows."
    QStringList versions;        // backup and current versions, schema, type, platform
    bool encryptedNote = false;  // "Encrypted backup: password validation passed."
    QString exportedAt;          // "Exported at: …", empty without an export time
    QStringList chips;           // "table: rows" of the first tables with rows, at most kPreviewChips
    QString coverage;
    QString compatibility;  // kNeedsUpgrade or kCompatible
    bool needsUpgrade = false;
    QStringList warnings;
};
PreviewText previewText(const BackupImportPreview& preview);
// "Backup imported. 120 rows saved. 3 legacy rows upgraded." and, when a
// safety backup was written first (replace), " Safety backup saved.".
QString importedMessage(const BackupImportResult& result);

// ---- history ---------------------------------------------------------------

struct HistoryLine {
    bool encrypted = false;  // a lock icon
    QString title;
    QString subtitle;
};
// The first kHistoryRows rows, values as stored.
QList<HistoryLine> backupHistoryLines(const QList<QVariantMap>& rows);
QList<HistoryLine> restoreHistoryLines(const QList<QVariantMap>& rows);

// ---- the schedule ----------------------------------------------------------

QList<Choice> scheduleTypeChoices();
struct ScheduleFields {
    QString scheduleType = QStringLiteral("daily");
    bool enabled = false;
    bool encryptionRequired = false;
    QString backupTime = QStringLiteral("23:00");
    QString retentionDays = QStringLiteral("30");
};
// The dialog's starting values from the first schedule row, or the defaults.
ScheduleFields scheduleFields(const QList<QVariantMap>& schedules);
// What "Save" stores: the time trimmed, "23:00" when blank; the retention
// read by the one reader of typed numbers (30 when blank). A retention that
// is not a whole number of at least one day is refused under its field.
struct ScheduleRead {
    QString backupTime;
    std::optional<int> retentionDays;
    QString retentionError;
};
ScheduleRead readSchedule(const ScheduleFields& fields);

}  // namespace qpos::settings_backup
