#pragma once

// A database whose default invoice series has handed out 500,000 numbers
// (the number log of a busy terminal over a year), built once into
// qpos_invoice_series_bench/ in the temporary folder and reused by later
// runs; delete the folder to rebuild it. Read only by the benchmarks.
#include <QDate>
#include <QDir>
#include <QFile>
#include <memory>

#include "bench_support.h"
#include "local_db/app_database.h"

namespace qpos::bench {

inline constexpr int kInvoiceSeriesLogRows = 500000;

inline AppDatabase& invoiceSeriesBenchDatabase() {
    static std::unique_ptr<AppDatabase> db = [] {
        const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("qpos_invoice_series_bench"));
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QStringLiteral("series_v1.db"));
        const QString ready = path + QStringLiteral(".ready");
        const bool built = QFile::exists(ready);
        if (!built)
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(path + suffix);
        auto opened = std::make_unique<AppDatabase>(path);
        opened->initialize();
        opened->repairSchema();
        opened->ensureInvoiceSeriesSchema();
        if (!built) {
            QSqlDatabase& conn = opened->instance().connection();
            opened->transaction([&] {
                Insert log(
                    conn, QStringLiteral("invoice_number_logs"),
                    {"id", "invoice_number", "series_id", "transaction_id", "log_date", "terminal_id", "status"});
                const QDateTime first(QDate(2025, 1, 1), QTime(7, 0));
                for (int i = 0; i < kInvoiceSeriesLogRows; ++i) {
                    // One in fifty numbers voided, one in two hundred refunded, one in five hundred cancelled.
                    const QString status = i % 500 == 4   ? QStringLiteral("cancelled")
                                           : i % 200 == 3 ? QStringLiteral("refunded")
                                           : i % 50 == 2  ? QStringLiteral("voided")
                                                          : QStringLiteral("used");
                    log.run({QStringLiteral("log-%1").arg(i),
                             QStringLiteral("SI-MAIN-001-%1").arg(i + 1, 7, 10, QLatin1Char('0')),
                             QStringLiteral("default-series"), QStringLiteral("sale-%1").arg(i),
                             isoTimestamp(first.addSecs(qint64(i) * 60)), QStringLiteral("001"), status});
                }
                opened->execute(
                    QStringLiteral("UPDATE invoice_series SET current_number = ? WHERE id = 'default-series'"),
                    {kInvoiceSeriesLogRows});
            });
            QFile marker(ready);
            marker.open(QIODevice::WriteOnly);
        }
        return opened;
    }();
    return *db;
}

}  // namespace qpos::bench
