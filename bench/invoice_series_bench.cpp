// What the invoice series panel reads when the compliance settings open: the
// series list and the number report of the shown series, over a number log of
// 500,000 rows (built once into qpos_invoice_series_bench/ in the temporary
// folder; delete it to rebuild).
#include <benchmark/benchmark.h>
#include <QDir>
#include <QFile>
#include <memory>

#include "bench_support.h"
#include "services/audit_trail_service.h"
#include "services/invoice_number_service.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

constexpr int kLogRows = 500000;

AppDatabase& seriesDatabase() {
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
                for (int i = 0; i < kLogRows; ++i) {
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
                    {kLogRows});
            });
            QFile marker(ready);
            marker.open(QIODevice::WriteOnly);
        }
        return opened;
    }();
    return *db;
}

// The series list and the report of the series the panel shows.
void BM_InvoiceSeriesPanelReads(benchmark::State& state) {
    AppDatabase& db = seriesDatabase();
    AuditTrailService audit(db);
    InvoiceNumberService service({.db = db, .audit = &audit});
    for (auto _ : state) {
        const QList<InvoiceSeries> series = service.getSeries();
        const InvoiceNumberReport report = service.report(series.first().branchId, series.first().terminalId);
        if (report.usedCount == 0) state.SkipWithError("no numbers counted");
        benchmark::DoNotOptimize(report);
    }
    state.counters["log_rows"] = kLogRows;
}
BENCHMARK(BM_InvoiceSeriesPanelReads)->Unit(benchmark::kMillisecond);

}  // namespace
