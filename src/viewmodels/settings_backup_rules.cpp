/*
 * Turns backup records, previews and results into the texts the settings section shows, and checks
 * what its dialogs accept. Stored rows arrive as variant maps and leave as labels, history lines
 * or starting values for the schedule dialog. The schedule makes a round trip: scheduleFields
 * fills the dialog from the stored row and readSchedule turns the edited texts back into values.
 * Nothing here touches files or the database.
 */
#include "viewmodels/settings_backup_rules.h"

#include <limits>

#include "services/backup_format.h"
#include "utils/lenient.h"
#include "utils/typed_number.h"

namespace qpos::settings_backup {

namespace {

QString text(const QVariantMap& row, const char* key) { return readText(row.value(QLatin1String(key))); }

// Only an absent version is called legacy; a stored 0 is shown as "0".
QString versionText(const std::optional<qint64>& version) {
    return version ? QString::number(*version) : QStringLiteral("Legacy/unknown");
}

}  // namespace

// Blank text is treated like a missing value, so " " also gives "-".
QString backupDateLabel(const QVariant& value) {
    const QString t = isMissing(value) ? QString() : value.toString().trimmed();
    return t.isEmpty() ? QStringLiteral("-") : t;
}

// The storage figure is read as a 64-bit number because a byte total can pass the int range at
// about 2 GB; a value that does not convert shows as 0.
QString healthText(const QVariantMap& health) {
    return QStringLiteral("Last backup: ") + backupDateLabel(health.value(QStringLiteral("last_successful"))) +
           QStringLiteral(". Next: ") + backupDateLabel(health.value(QStringLiteral("next_backup"))) +
           QStringLiteral(". Failed backups: ") +
           QString::number(readInt(health.value(QStringLiteral("failed_count")))) +
           QStringLiteral(". Storage logged: ") +
           QString::number(health.value(QStringLiteral("storage_usage")).toLongLong()) + QStringLiteral(" bytes.");
}

QList<Choice> backupTypeChoices() {
    return {{QStringLiteral("full_system"), QStringLiteral("Full System Backup")},
            {QStringLiteral("database_only"), QStringLiteral("Database Only")},
            {QStringLiteral("inventory_only"), QStringLiteral("Inventory Only")},
            {QStringLiteral("sales_only"), QStringLiteral("Sales Only")},
            {QStringLiteral("compliance_only"), QStringLiteral("Compliance Only")},
            {QStringLiteral("settings_only"), QStringLiteral("Settings Only")}};
}

// Trimming serves the test only, so spaces around a real password are not removed here. With
// encryption off the password is not looked at.
std::optional<QString> createError(bool encrypted, const QString& password) {
    if (encrypted && password.trimmed().isEmpty()) return kPasswordRequired;
    return std::nullopt;
}

QString suggestedFileName(const QString& backupType, bool encrypted, const QDate& day) {
    return QStringLiteral("quorvel_pos_") + backupType + QStringLiteral("_") +
           (encrypted ? QStringLiteral("encrypted_") : QString()) + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".json");
}

PreviewText previewText(const BackupImportPreview& p) {
    PreviewText t;
    t.found = QStringLiteral("Found ") + QString::number(p.totalRows) + QStringLiteral(" database rows.");
    t.versions = {QStringLiteral("Backup version: ") + versionText(p.backupVersion),
                  QStringLiteral("Current backup version: ") + QString::number(backup::kBackupVersion),
                  QStringLiteral("Backup schema: ") + versionText(p.schemaVersion),
                  QStringLiteral("Current schema: ") + QString::number(backup::kSchemaVersion),
                  QStringLiteral("Backup type: ") + p.backupTypeKey,
                  QStringLiteral("Platform: ") + p.platformName};
    t.encryptedNote = p.encrypted;
    if (!p.exportTime.trimmed().isEmpty()) t.exportedAt = QStringLiteral("Exported at: ") + p.exportTime;
    for (const auto& [table, rows] : p.tableRowCounts) {
        // Empty tables are skipped before the limit is tested, so they use up no chip: ten tables
        // of which two are empty still give eight chips.
        if (rows <= 0) continue;
        if (t.chips.size() == kPreviewChips) break;
        t.chips << table + QStringLiteral(": ") + QString::number(rows);
    }
    t.coverage = p.coverageText;
    // One flag drives both the upgrade marker and the compatibility text, so the two cannot
    // disagree.
    t.needsUpgrade = p.migrationRequired;
    t.compatibility = p.migrationRequired ? kNeedsUpgrade : kCompatible;
    t.warnings = p.warnings;
    return t;
}

QString importedMessage(const BackupImportResult& r) {
    QString m = QStringLiteral("Backup imported. ") + QString::number(r.savedRows) + QStringLiteral(" rows saved. ") +
                QString::number(r.upgradedRows) + QStringLiteral(" legacy rows upgraded.");
    // The path's presence is tested before its content, since an import may come without a safety
    // backup.
    if (r.safetyBackupPath && !r.safetyBackupPath->isEmpty()) m += QStringLiteral(" Safety backup saved.");
    return m;
}

QList<HistoryLine> backupHistoryLines(const QList<QVariantMap>& rows) {
    QList<HistoryLine> out;
    // mid() returns the whole list when it is shorter than the limit. Rows keep the order given,
    // so the caller decides which ones come first.
    for (const QVariantMap& row : rows.mid(0, kHistoryRows))
        out << HistoryLine{
            readInt(row.value(QStringLiteral("encrypted"))) == 1,
            text(row, "backup_type") + QStringLiteral(" - ") + text(row, "status"),
            text(row, "created_at") + QStringLiteral(" - ") + text(row, "file_size") + QStringLiteral(" bytes")};
    return out;
}

QList<HistoryLine> restoreHistoryLines(const QList<QVariantMap>& rows) {
    QList<HistoryLine> out;
    // Restore rows carry no encryption mark here, so the flag is fixed to false.
    for (const QVariantMap& row : rows.mid(0, kHistoryRows))
        out << HistoryLine{false, text(row, "restore_type") + QStringLiteral(" - ") + text(row, "result"),
                           text(row, "started_at") + QStringLiteral(" - ") + text(row, "message")};
    return out;
}

QList<Choice> scheduleTypeChoices() {
    return {{QStringLiteral("daily"), QStringLiteral("Daily")},
            {QStringLiteral("weekly"), QStringLiteral("Weekly")},
            {QStringLiteral("monthly"), QStringLiteral("Monthly")}};
}

// Only the first row counts. A blank type or time and a retention of 0 or less leave the default
// in place, while the two switches are taken from the row whatever it holds.
ScheduleFields scheduleFields(const QList<QVariantMap>& schedules) {
    ScheduleFields f;
    if (schedules.isEmpty()) return f;
    const QVariantMap& row = schedules.first();
    if (const QString type = text(row, "schedule_type"); !type.isEmpty()) f.scheduleType = type;
    f.enabled = readInt(row.value(QStringLiteral("enabled"))) == 1;
    f.encryptionRequired = readInt(row.value(QStringLiteral("encryption_enabled"))) == 1;
    if (const QString time = text(row, "backup_time"); !time.isEmpty()) f.backupTime = time;
    if (const int days = readInt(row.value(QStringLiteral("retention_days"))); days > 0)
        f.retentionDays = QString::number(days);
    return f;
}

// Retention "" gives 30, "45" gives 45 and "0" gives the error. On an error retentionDays stays
// empty, so the caller has to look at it before saving.
ScheduleRead readSchedule(const ScheduleFields& f) {
    ScheduleRead r;
    const QString time = f.backupTime.trimmed();
    r.backupTime = time.isEmpty() ? QStringLiteral("23:00") : time;
    if (f.retentionDays.trimmed().isEmpty()) {
        r.retentionDays = 30;
        return r;
    }
    const auto days = readTypedWholeNumber(f.retentionDays);
    // The upper bound is tested before the cast to int below, which could otherwise change a very
    // large number into a different one.
    if (!days || *days < 1 || *days > std::numeric_limits<int>::max())
        r.retentionError = kRetentionUnreadable;
    else
        r.retentionDays = int(*days);
    return r;
}

}  // namespace qpos::settings_backup
