// What the compliance settings read when they open: the invoice series panel
// (the series list and the number report of the shown series, over the
// number log of invoice_series_fixture.h), and the whole category with 1,000
// backup logs and 500 BIR profile changes.
#include <benchmark/benchmark.h>
#include <QDir>
#include <QFile>
#include <memory>

#include <QTemporaryDir>

#include "bench_support.h"
#include "compliance_history_fixture.h"
#include "invoice_series_fixture.h"
#include "services/audit_trail_service.h"
#include "services/backup_service.h"
#include "services/bir_profile_service.h"
#include "services/compliance_configuration_service.h"
#include "services/invoice_number_service.h"
#include "services/reprint_control_service.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

constexpr int kLogRows = kInvoiceSeriesLogRows;

AppDatabase& seriesDatabase() { return invoiceSeriesBenchDatabase(); }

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

// Every read of one opening of the compliance category: the configuration,
// the reprint settings, the BIR profile and its newest changes, the series
// and their report, and the backup health and history.
void BM_ComplianceCategoryOpens(benchmark::State& state) {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qpos-bench-XXXXXX"));
    qputenv("APPDATA", dir.path().toUtf8());
    AppDatabase db(QDir(dir.path()).filePath(QStringLiteral("compliance.db")));
    db.initialize();
    db.repairSchema();
    db.ensureInvoiceSeriesSchema();
    db.ensureBirProfileSchema();
    db.ensureBackupComplianceSchema();
    AuditTrailService audit(db);
    ComplianceConfigurationService compliance(db, audit);
    BirProfileService bir({db, audit});
    bir.getProfile();
    seedComplianceHistory(db);
    ReprintControlService reprints({db, audit, compliance});
    InvoiceNumberService numbers({.db = db, .audit = &audit});
    AllRights user;
    BackupService backups({db, nullptr, nullptr, &user});
    for (auto _ : state) {
        benchmark::DoNotOptimize(compliance.getConfiguration());
        benchmark::DoNotOptimize(reprints.settings());
        benchmark::DoNotOptimize(bir.getProfile());
        if (bir.getLogs().size() != BirProfileService::kLogLimit) state.SkipWithError("BIR changes missing");
        const QList<InvoiceSeries> series = numbers.getSeries();
        benchmark::DoNotOptimize(numbers.report(series.first().branchId, series.first().terminalId));
        benchmark::DoNotOptimize(backups.healthSummary());
        benchmark::DoNotOptimize(backups.backupHistory());
    }
}
BENCHMARK(BM_ComplianceCategoryOpens)->Unit(benchmark::kMillisecond);

}  // namespace
