// The automatic backup schedule, the histories and the health summary.
#include <QDir>

#include "local_db/app_database.h"
#include "platform/secret_store.h"
#include "services/audit_trail_service.h"
#include "services/backup_service.h"
#include "utils/app_error.h"
#include "utils/iso_time.h"
#include "utils/service_support.h"

namespace qpos {

namespace {

// Day `day` of the given month, or its last day when the month is shorter
// (a schedule on the 31st runs on 28 or 29 February and on 30 April).
QDate dayOfMonth(int year, int month, int day) {
    // Counted from the 1st because that day exists in every month; QDate(2023, 4, 31) would be
    // invalid. The clamp also lifts a day below 1 to 1.
    const QDate first(year, month, 1);
    return QDate(year, month, std::clamp(day, 1, first.daysInMonth()));
}

QDateTime atTime(const QDate& date, int hour, int minute) {
    // Out-of-range values carry over: hour 25 is 01:00 of the next day.
    return QDateTime(date, QTime(0, 0)).addSecs(static_cast<qint64>(hour) * 3600 + static_cast<qint64>(minute) * 60);
}

}  // namespace

// Builds the candidate run for the current day or month and moves it on only when it is not later
// than `now`, so the result lies strictly ahead. Daily at 23:00, asked at 22:15, gives today
// 23:00; asked at exactly 23:00 it gives tomorrow. A type other than "monthly" or "weekly" is
// handled as daily.
QString BackupService::nextRun(const QString& scheduleType, const QString& backupTime, const QDateTime& now,
                               int runDay) {
    // Text that does not parse never fails the call: an unreadable hour becomes 23 and an
    // unreadable or absent minute becomes 0. So "7" means 07:00, "7:xx" also 07:00, and an empty
    // text 23:00.
    const QStringList parts = backupTime.split(QLatin1Char(':'));
    bool ok = false;
    int hour = parts.value(0).trimmed().toInt(&ok);
    if (!ok) hour = 23;
    int minute = parts.size() > 1 ? parts.value(1).trimmed().toInt(&ok) : 0;
    if (parts.size() > 1 && !ok) minute = 0;
    const QDate today = now.date();
    if (scheduleType == QLatin1String("monthly")) {
        const int day = runDay > 0 ? runDay : today.day();
        const QDateTime thisMonth = atTime(dayOfMonth(today.year(), today.month(), day), hour, minute);
        if (thisMonth > now) return isoTimestamp(thisMonth);
        // Stepping from the 1st reaches the next month whatever its length, and the day is then
        // fitted to that month. With day 31, a run on 31 January is followed by one on the last
        // day of February and then by 31 March, because the wanted day comes from `runDay` and not
        // from the shortened date.
        const QDate next = QDate(today.year(), today.month(), 1).addMonths(1);
        return isoTimestamp(atTime(dayOfMonth(next.year(), next.month(), day), hour, minute));
    }
    const QDateTime candidate = atTime(today, hour, minute);
    if (candidate > now) return isoTimestamp(candidate);
    if (scheduleType == QLatin1String("weekly")) return isoTimestamp(candidate.addDays(7));
    return isoTimestamp(candidate.addDays(1));
}

// Keeps a single schedule: the row with the lowest id is overwritten, and a row is inserted only
// when the table is empty. For a monthly schedule the day of saving becomes the run day, so saving
// again on another day moves it. A disabled schedule is stored without a next run time.
void BackupService::saveBackupSchedule(const QString& scheduleType, const QString& backupTime, int retentionDays,
                                       bool enabled, bool encryptionEnabled) {
    db_.ensureBackupComplianceSchema();
    const QString stamp = isoTimestamp(now());
    QVariantMap values{{QStringLiteral("schedule_type"), scheduleType},
                       {QStringLiteral("backup_time"), backupTime},
                       {QStringLiteral("retention_days"), retentionDays},
                       {QStringLiteral("enabled"), enabled ? 1 : 0},
                       {QStringLiteral("encryption_enabled"), encryptionEnabled ? 1 : 0},
                       {QStringLiteral("next_run_at"), enabled ? nextRun(scheduleType, backupTime, now()) : QString()},
                       {QStringLiteral("run_day"), scheduleType == QLatin1String("monthly") ? now().date().day() : 0},
                       {QStringLiteral("updated_at"), stamp}};
    // The lookup, the write and the audit entry share one transaction, so a changed schedule and
    // its audit record belong together.
    db_.transaction([&] {
        const QList<QVariantMap> first =
            db_.rawQuery(QStringLiteral("SELECT id FROM backup_schedules ORDER BY id ASC LIMIT 1"));
        if (first.isEmpty()) {
            // Only a new row gets created_at; `values` leaves it out so that an update keeps the
            // first creation time.
            QVariantMap row = values;
            row.insert(QStringLiteral("created_at"), stamp);
            db_.insert(QStringLiteral("backup_schedules"), bindableMap(row), AppDatabase::Conflict::Abort);
        } else {
            db_.update(QStringLiteral("backup_schedules"), bindableMap(values), QStringLiteral("id = ?"),
                       {first.first().value(QStringLiteral("id"))});
        }
        AuditRecordOptions audit;
        audit.afterValue = values;
        audit_->record(QStringLiteral("BACKUP_SCHEDULE_UPDATED"), QStringLiteral("backup"), audit);
    });
}

// Without a secret store this throws, even when the password is only to be removed.
void BackupService::setScheduledBackupPassword(const QString& password) {
    if (!secrets_) throw AppError::state(QStringLiteral("No secure password vault is available on this device."));
    if (password.isEmpty())
        secrets_->remove(kSchedulePasswordSecretKey);
    else
        secrets_->write(kSchedulePasswordSecretKey, password);
}

QList<QVariantMap> BackupService::backupSchedules() {
    db_.ensureBackupComplianceSchema();
    return db_.rawQuery(QStringLiteral("SELECT * FROM backup_schedules ORDER BY id ASC"));
}

// Runs at most one backup per call, for the first enabled schedule, on the calling thread. Missed
// days are not made up one by one: after three missed daily runs a single backup is made, and the
// next run is counted from the present.
void BackupService::runDueScheduledBackup(const BackupControl& control) {
    db_.ensureBackupComplianceSchema();
    const QList<QVariantMap> rows =
        db_.rawQuery(QStringLiteral("SELECT * FROM backup_schedules WHERE enabled = 1 ORDER BY id ASC LIMIT 1"));
    if (rows.isEmpty()) return;
    const QVariantMap schedule = rows.first();
    const QDateTime current = now();
    const QString next = schedule.value(QStringLiteral("next_run_at")).toString();
    const QDateTime due = parseTimestamp(next);
    // Only a readable time still ahead postpones the run. An empty or unparsable next_run_at
    // counts as due, and so does one equal to the current time.
    if (!next.isEmpty() && due.isValid() && due > current) return;
    const QVariant typeValue = schedule.value(QStringLiteral("schedule_type"));
    const QVariant timeValue = schedule.value(QStringLiteral("backup_time"));
    // These defaults replace only a null column. An empty text goes through to nextRun, which
    // reads it as daily and as 23:00.
    const QString type = typeValue.isNull() ? QStringLiteral("daily") : typeValue.toString();
    const QString time = timeValue.isNull() ? QStringLiteral("23:00") : timeValue.toString();
    const bool encrypted = schedule.value(QStringLiteral("encryption_enabled")).toInt() == 1;

    std::optional<QString> password;
    if (encrypted && secrets_) password = secrets_->read(kSchedulePasswordSecretKey);
    // A blank password counts as missing, so the job is logged as failed and no unencrypted file
    // is written in its place. The schedule still advances; otherwise each later call would find
    // it due and log the same failure again.
    if (encrypted && (!password || password->trimmed().isEmpty())) {
        recordBackupLog(
            QStringLiteral("full_system"), QString(), QString(), QStringLiteral("local_scheduled"), true, 0,
            QStringLiteral("Scheduled encrypted backup needs a secure password vault before it can run automatically."),
            QStringLiteral("failed"));
        advanceSchedule(schedule, type, time);
        return;
    }
    // The folder lookup is inside the try as well, so a failure there also ends up in the history.
    // The exception stops here: the caller learns of it from the "failed" row, not from a throw.
    try {
        const QString folder = AppDatabase::getWritableAppDataPath(backup::scheduledBackupsFolderName());
        const QString file = QDir(folder).filePath(QStringLiteral("quorvel_pos_scheduled_") +
                                                   backup::fileStamp(isoTimestamp(current)) + QStringLiteral(".json"));
        BackupExportOptions options;
        options.destinationType = QStringLiteral("local_scheduled");
        options.destinationPath = file;
        options.encrypted = encrypted;
        options.password = password.value_or(QString());
        exportToFile(file, options, control);
    } catch (const std::exception& e) {
        recordBackupLog(QStringLiteral("full_system"), QString(), QString(), QStringLiteral("local_scheduled"),
                        encrypted, 0, errorText(e), QStringLiteral("failed"));
    }
    // Reached after a success and after a caught failure alike, so a failed backup waits for its
    // next slot and is not retried at once.
    advanceSchedule(schedule, type, time);
}

// Takes the time afresh, after the attempt, so the next run is counted from its end: a daily 23:00
// job finishing at 23:04 is next due tomorrow at 23:00. last_run_at therefore also marks failed
// attempts. Passing the stored run_day keeps a monthly schedule on its day after a short month.
void BackupService::advanceSchedule(const QVariantMap& schedule, const QString& type, const QString& time) {
    const QDateTime current = now();
    const QString stamp = isoTimestamp(current);
    db_.update(QStringLiteral("backup_schedules"),
               {{QStringLiteral("last_run_at"), stamp},
                {QStringLiteral("updated_at"), stamp},
                {QStringLiteral("next_run_at"),
                 nextRun(type, time, current, schedule.value(QStringLiteral("run_day")).toInt())}},
               QStringLiteral("id = ?"), {schedule.value(QStringLiteral("id"))});
}

// The id settles the order of rows with the same created_at, so the 25 newest come back in a
// stable order.
QList<QVariantMap> BackupService::backupHistory() {
    db_.ensureBackupComplianceSchema();
    return db_.rawQuery(QStringLiteral("SELECT * FROM backup_logs ORDER BY created_at DESC, id DESC LIMIT 25"));
}

QList<QVariantMap> BackupService::restoreHistory() {
    db_.ensureBackupComplianceSchema();
    return db_.rawQuery(QStringLiteral("SELECT * FROM restore_logs ORDER BY started_at DESC, id DESC LIMIT 25"));
}

QVariantMap BackupService::healthSummary() {
    db_.ensureBackupComplianceSchema();
    // The newest row of any status, so last_backup may be the time of a failed attempt;
    // last_successful looks only at rows marked "created".
    const auto newest =
        db_.rawQuery(QStringLiteral("SELECT created_at FROM backup_logs ORDER BY created_at DESC, id DESC LIMIT 1"));
    const auto success = db_.rawQuery(
        QStringLiteral("SELECT created_at FROM backup_logs WHERE status = ? ORDER BY created_at DESC, id DESC LIMIT 1"),
        {QStringLiteral("created")});
    const auto failed = db_.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM backup_logs WHERE status = ?"),
                                     {QStringLiteral("failed")});
    const auto schedules = db_.rawQuery(QStringLiteral("SELECT * FROM backup_schedules ORDER BY id ASC"));
    // Adds up the sizes recorded in the history, not the files on disk. SUM over no rows is null,
    // which COALESCE turns into 0.
    const auto usage = db_.rawQuery(QStringLiteral("SELECT COALESCE(SUM(file_size), 0) AS n FROM backup_logs"));
    QVariantMap m;
    m.insert(QStringLiteral("last_backup"),
             newest.isEmpty() ? QString() : newest.first().value(QStringLiteral("created_at")).toString());
    m.insert(QStringLiteral("last_successful"),
             success.isEmpty() ? QString() : success.first().value(QStringLiteral("created_at")).toString());
    m.insert(QStringLiteral("failed_count"), failed.isEmpty() ? 0 : failed.first().value(QStringLiteral("n")).toInt());
    // True when the first schedule is switched on; it does not say that a run is due.
    m.insert(QStringLiteral("pending_backup"),
             !schedules.isEmpty() && schedules.first().value(QStringLiteral("enabled")).toInt() == 1);
    m.insert(QStringLiteral("next_backup"),
             schedules.isEmpty() ? QString() : schedules.first().value(QStringLiteral("next_run_at")).toString());
    m.insert(QStringLiteral("storage_usage"),
             usage.isEmpty() ? 0 : usage.first().value(QStringLiteral("n")).toLongLong());
    return m;
}

}  // namespace qpos
