// The electronics screen's rules at the counter:
// - BM_ElectronicsSearchKeystroke: one keystroke of the screen's search over
//   1,200 records (300 units, claims, repair jobs and trade-ins): the query
//   set, the four lists filtered and their tiles built, as the screen shows
//   them (target: under 10 ms);
// - BM_ElectronicsRepairJobOrderPdf: building the A4 repair job order of one
//   job with its template (target: under 100 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "electronics_records_fixture.h"
#include "models/store_settings.h"
#include "repositories/permission_checker.h"
#include "services/electronics_document_pdf_service.h"
#include "viewmodels/electronics_rules.h"
#include "viewmodels/electronics_viewmodel.h"

using namespace qpos;

namespace {

// One index feeds all four fixture builders, so each list ends up with 300 records numbered 0 to
// 299.
ElectronicsSnapshot searchSnapshot() {
    ElectronicsSnapshot s;
    for (int i = 0; i < 300; ++i) {
        s.serialItems << electronics_bench::unit(i);
        s.warrantyClaims << electronics_bench::claim(i);
        s.repairJobs << electronics_bench::repairJob(i);
        s.tradeIns << electronics_bench::tradeIn(i);
    }
    return s;
}

// Grants every permission under one fixed owner, so no list is held back from the search for want
// of a right.
struct AlwaysSignedIn : PermissionChecker {
    bool can(const QString&) const override { return true; }
    QString currentUserId() const override { return QStringLiteral("u1"); }
    QString currentUserName() const override { return QStringLiteral("Bench"); }
    QString currentUserRole() const override { return QStringLiteral("owner"); }
};

template <typename Record>
qsizetype tilesShown(const QList<Record>& records) {
    qsizetype n = 0;
    // The comparison adds 1 for a tile with a subtitle and 0 for one without. Reading the subtitle
    // also means a tile is built for each record, which puts that work in the timed loop.
    for (const Record& r : records) n += electronics_rules::tileOf(r).subtitle.size() > 0;
    return n;
}

}  // namespace

static void BM_ElectronicsSearchKeystroke(benchmark::State& state) {
    AlwaysSignedIn user;
    const ElectronicsSnapshot snapshot = searchSnapshot();
    ElectronicsViewModel::Dependencies d;
    // The view model loads through a reference to the snapshot and keeps a pointer to the user.
    // Both are declared before it, so they are destroyed after it.
    d.load = [&] { return snapshot; };
    d.user = &user;
    d.moduleEnabled = [] { return true; };
    ElectronicsViewModel vm(std::move(d));
    // Events are turned until the state leaves loading, so the load is over before timing starts
    // and the first query has records to filter.
    vm.refresh();
    while (vm.state() == ElectronicsViewModel::State::loading) QCoreApplication::processEvents();
    const QString queries[] = {QStringLiteral("c"), QStringLiteral("cu"), QStringLiteral("cus"), QStringLiteral("cust"),
                               QStringLiteral("customer 1")};
    int k = 0;
    qsizetype shown = 0;
    for (auto _ : state) {
        // The index wraps at 5, the length of the array: the sixth pass has k = 5 and starts again
        // at "c". Consecutive passes therefore never set the same text.
        vm.setQuery(queries[k++ % 5]);
        shown = tilesShown(vm.serialItems()) + tilesShown(vm.warrantyClaims()) + tilesShown(vm.repairJobs()) +
                tilesShown(vm.tradeIns());
        benchmark::DoNotOptimize(shown);
    }
    state.counters["records"] = 1200;
    // This is the count of the last pass alone, so it depends on where the cycle stopped: after 7
    // passes it belongs to "cu".
    state.counters["last_shown"] = double(shown);
}
BENCHMARK(BM_ElectronicsSearchKeystroke)->Unit(benchmark::kMillisecond);

static void BM_ElectronicsRepairJobOrderPdf(benchmark::State& state) {
    // The job is copied out because the snapshot is a temporary that ends with this statement.
    ElectronicsRepairJob job = searchSnapshot().repairJobs.first();
    job.status = QStringLiteral("released");
    job.releasedAt = QStringLiteral("2026-12-16T15:30:00.000");
    StoreSettings settings;
    settings.storeName = QStringLiteral("Quorvel Gadgets");
    settings.address = QStringLiteral("12 Rizal Ave, Quezon City");
    ElectronicsPrintTemplate tpl;
    tpl.templateKey = ElectronicsPrintTemplate::kRepairJobOrder;
    tpl.termsText = QStringLiteral("Customer authorizes the store to inspect and repair the listed device.");
    tpl.exclusionsText = QStringLiteral("The store is not liable for data loss.");
    qsizetype bytes = 0;
    for (auto _ : state) {
        // The inputs are prepared once above, so a pass times only the building of the document.
        bytes = ElectronicsDocumentPdfService::buildRepairJobOrder(job, settings, tpl).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(BM_ElectronicsRepairJobOrderPdf)->Unit(benchmark::kMillisecond);
