// The compliance reports and the command center as the application runs them,
// over a shop's year (350,000 sales): every report run opens its own worker
// connection to the file (a cold page cache of its own), generates the report
// and hands it on; the register is also exported to CSV as the screen's export
// writes it. Targets: each report under 1 s with a peak under 200 MB
// (peak_MiB is the process's high-water mark over the case, what was held
// before included), the command center's snapshot under 100 ms.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "bench_support.h"
#include "local_db/app_database.h"
#include "services/compliance_command_center_service.h"
#include "services/compliance_report_service.h"
#include "services/documents/compliance_report_renderer.h"
#include "shop_year_fixture.h"
#include "utils/clock.h"
#include "utils/csv_text.h"

using namespace qpos;

namespace {

// The copy opened once as the application starts (its schema steps run),
// before any report's own connection.
const QString& shopYearPath() {
    static const QString path = [] {
        const QString copy = bench::freshShopYearCopy();
        AppDatabase(copy).initialize();
        return copy;
    }();
    return path;
}

// A fresh connection as the report runner opens one per run.
std::unique_ptr<AppDatabase> workerConnection() {
    auto db = std::make_unique<AppDatabase>(shopYearPath());
    db->openForWorker();
    return db;
}

void BM_ComplianceReportAsRun(benchmark::State& state) {
    const auto type = static_cast<ComplianceReportType>(state.range(0));
    shopYearPath();
    qsizetype rows = 0;
    bench::resetPeakMemory();
    for (auto _ : state) {
        auto db = workerConnection();
        const ComplianceReportResult result = ComplianceReportService(*db).generateHeld(type, {});
        rows = result.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel(complianceReportName(type).toStdString());
    state.counters["rows"] = double(rows);
    state.counters["peak_MiB"] = bench::peakMemoryKiB() / 1024.0;
}

// The baseline of the register's load: its rows held as one list each.
void BM_InvoiceRegisterListed(benchmark::State& state) {
    shopYearPath();
    qsizetype rows = 0;
    bench::resetPeakMemory();
    for (auto _ : state) {
        auto db = workerConnection();
        rows = ComplianceReportService(*db).generate(ComplianceReportType::invoiceRegister, {}).rows.size();
    }
    state.counters["rows"] = double(rows);
    state.counters["peak_MiB"] = bench::peakMemoryKiB() / 1024.0;
}

// The baseline: the register held as one list per row and its file made
// whole in memory (every line, then the joined text) before it is written.
QString csvFieldOf(const QVariant& value) {
    const QString text = complianceValueText(value);
    return compliance_report_renderer::csvCell(value.typeId() == QMetaType::QString ? guardCsvText(text) : text);
}

QByteArray csvMadeWhole(const ComplianceReportResult& result) {
    QStringList lines;
    QStringList fields;
    for (const QString& column : result.columns) fields << csvFieldOf(column);
    lines << fields.join(QLatin1Char(','));
    for (const QVariantList& row : result.rows) {
        fields.clear();
        for (qsizetype c = 0; c < result.columns.size(); ++c)
            fields << csvFieldOf(row.value(c));
        lines << fields.join(QLatin1Char(','));
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

// The register run and written to a CSV file, as a load then "Export CSV"
// does: range 0 the baseline, 1 the rows streamed into the held store and
// the file written piece by piece.
void BM_InvoiceRegisterCsvExport(benchmark::State& state) {
    const bool streamed = state.range(0) == 1;
    shopYearPath();
    const QString file = QDir(QDir::tempPath()).filePath(QStringLiteral("qpos_register_bench.csv"));
    qint64 bytes = 0;
    bench::resetPeakMemory();
    for (auto _ : state) {
        auto db = workerConnection();
        ComplianceReportService service(*db);
        QFile out(file);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (streamed) {
            compliance_report_renderer::writeCsv(service.generateHeld(ComplianceReportType::invoiceRegister, {}),
                                                 out);
        } else {
            out.write(csvMadeWhole(service.generate(ComplianceReportType::invoiceRegister, {})));
        }
        bytes = out.size();
    }
    QFile::remove(file);
    state.SetLabel(streamed ? "streamed" : "listed (baseline)");
    state.counters["bytes"] = double(bytes);
    state.counters["peak_MiB"] = bench::peakMemoryKiB() / 1024.0;
}

// The command center's snapshot on a connection already in use (the screen
// reads it again on every refresh).
void BM_CommandCenterSnapshot(benchmark::State& state) {
    auto db = workerConnection();
    bench::AllRights rights;
    ComplianceCommandCenterService service(*db, Clock::system(), &rights);
    QElapsedTimer cold;
    cold.start();
    CommandCenterSnapshot s = service.snapshot();
    state.counters["first_ms"] = cold.nsecsElapsed() / 1e6;
    for (auto _ : state) {
        s = service.snapshot();
        benchmark::DoNotOptimize(s.generatedAt);
    }
    state.counters["today_transactions"] = orderedValue(s.sales, QStringLiteral("today_transactions")).toDouble();
}

}  // namespace

BENCHMARK(BM_ComplianceReportAsRun)
    ->Arg(int(ComplianceReportType::dailySales))
    ->Arg(int(ComplianceReportType::invoiceRegister))
    ->Arg(int(ComplianceReportType::productSales))
    ->Arg(int(ComplianceReportType::cashierSales))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_InvoiceRegisterListed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InvoiceRegisterCsvExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CommandCenterSnapshot)->Unit(benchmark::kMillisecond)->MinTime(1.0);
