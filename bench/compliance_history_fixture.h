/*
 * Writes two independent log histories in one transaction, each through an insert helper set up
 * once and run per row. Every value derives from the loop index and a fixed start, so repeated
 * seeds give the same rows. The tables must already exist.
 */
#pragma once

// The compliance history of a store a few years in: 500 BIR profile changes
// and 1,000 backup log rows (one in 25 failed), for the benchmarks that open
// the compliance and backup settings.
#include <QDate>
#include <QDateTime>

#include "bench_support.h"
#include "local_db/app_database.h"
#include "utils/iso_time.h"

namespace qpos::bench {

inline void seedComplianceHistory(AppDatabase& db) {
    QSqlDatabase& conn = db.instance().connection();
    const QDateTime first(QDate(2025, 1, 1), QTime(7, 0));
    db.transaction([&] {
        // Values are passed by position, so each run() list must keep the order of these columns.
        Insert change(conn, QStringLiteral("bir_profile_logs"),
                      {"id", "profile_id", "audit_id", "log_date", "user_id", "user_name", "action", "field_name",
                       "old_value", "new_value", "reason"});
        // One change an hour, the last on 2025-01-22 at 02:00. Each new value is the next row's
        // old value, which makes an unbroken chain.
        for (int i = 0; i < 500; ++i)
            change.run({QStringLiteral("bir-%1").arg(i), QStringLiteral("default"), QStringLiteral("AUD-%1").arg(i),
                        isoTimestamp(first.addSecs(qint64(i) * 3600)), QStringLiteral("u-1"),
                        QStringLiteral("Owner"), QStringLiteral("profile_update"), QStringLiteral("branch_code"),
                        QString::number(i), QString::number(i + 1), QStringLiteral("Bench")});
        Insert backup(conn, QStringLiteral("backup_logs"),
                      {"backup_id", "backup_type", "destination_type", "destination_path", "file_name", "file_size",
                       "encrypted", "checksum", "status", "message", "created_by", "created_at"});
        // One backup every eight hours, ending on 2025-11-30; indexes 0, 25, up to 975 fail, 40 in
        // all.
        for (int i = 0; i < 1000; ++i)
            backup.run({QStringLiteral("BKP-%1").arg(i), QStringLiteral("full_system"), QStringLiteral("local"),
                        QStringLiteral("/backups/b%1.json").arg(i), QStringLiteral("b%1.json").arg(i),
                        1'000'000 + i, i % 2, QStringLiteral("c%1").arg(i),
                        i % 25 == 0 ? QStringLiteral("failed") : QStringLiteral("created"),
                        QStringLiteral("Backup package generated."), QStringLiteral("bench"),
                        isoTimestamp(first.addSecs(qint64(i) * 86400 / 3))});
    });
}

}  // namespace qpos::bench
