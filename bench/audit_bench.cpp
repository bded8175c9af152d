// The audit trail screen's search over 2,000,000 stored audit rows (a page of
// at most 500, target under 100 ms), and the compliance command center's
// snapshot over the 350,000 stored sales of the sale fixture (target under
// 300 ms). The audit database is built once into qpos_audit_bench/ in the
// temporary folder; delete it to rebuild.
#include <benchmark/benchmark.h>
#include <QDir>
#include <QFile>
#include <memory>

#include "bench_support.h"
#include "services/audit_trail_service.h"
#include "services/compliance_command_center_service.h"
#include "utils/clock.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

// The count is part of the database's file name, so another count builds a new file. A change to
// what the rows hold leaves the name as it is, and the old rows stay in use until the version in
// the name is raised.
constexpr int kAuditRows = 2000000;
// Row i is stamped i * 30 seconds after this, which gives 2,880 rows a day and spreads the
// 2,000,000 rows over about 694 days.
const QDateTime kFirstEntry(QDate(2024, 1, 1), QTime(0, 0));

// The static is set up on the first call and shared by the three search benchmarks. Each of them
// calls this before its loop, so neither building nor opening the database is timed.
AppDatabase& storedAudit() {
    static std::unique_ptr<AppDatabase> db = [] {
        const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("qpos_audit_bench"));
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QStringLiteral("audit_%1_v1.db").arg(kAuditRows));
        const QString ready = path + QStringLiteral(".ready");
        // No marker means an earlier build did not finish. Its files have to go before the
        // database is opened, the SQLite side files included, or the build would insert ids that
        // may already be there.
        if (!QFile::exists(ready))
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(path + suffix);
        auto opened = std::make_unique<AppDatabase>(path);
        opened->initialize();
        opened->ensureAuditTrailSchema();
        if (!QFile::exists(ready)) {
            QSqlDatabase& conn = opened->instance().connection();
            // Paired with modules by index, so both lists must keep the same length and order. Row
            // 9 gives k = 2: VOID_TRANSACTION in sales, status success, flagged as a security
            // event. Only k = 3 is stored as failed.
            const QStringList actions = {"SALE_COMPLETED", "PRICE_CHANGED",  "VOID_TRANSACTION",  "LOGIN_FAILED",
                                         "SHIFT_OPEN",     "BACKUP_CREATED", "REFUND_TRANSACTION"};
            const QStringList modules = {"sales", "inventory", "sales", "security", "shift", "backup", "sales"};
            opened->transaction([&] {
                Insert row(conn, QStringLiteral("audit_logs"),
                           {"id", "audit_id", "user_id", "user_name", "role", "action", "module", "reference_number",
                            "status", "is_security_event", "created_at"});
                for (int i = 0; i < kAuditRows; ++i) {
                    const int k = i % actions.size();
                    const QString id = QStringLiteral("AUD-%1").arg(i);
                    row.run({id, id, QStringLiteral("u-%1").arg(i % 12), QStringLiteral("User %1").arg(i % 12),
                             i % 5 ? QStringLiteral("cashier") : QStringLiteral("owner"), actions[k], modules[k],
                             QStringLiteral("REF-%1").arg(i),
                             k == 3 ? QStringLiteral("failed") : QStringLiteral("success"), k == 2 || k == 3 ? 1 : 0,
                             isoTimestamp(kFirstEntry.addSecs(qint64(i) * 30))});
                }
            });
            // Stores the planner's statistics in the database file, so later runs that skip the
            // build still have them.
            opened->execute(QStringLiteral("ANALYZE"));
            // Written last: a build that throws or is stopped earlier leaves no marker, and the
            // next run starts over.
            QFile marker(ready);
            marker.open(QIODevice::WriteOnly);
        }
        return opened;
    }();
    return *db;
}

}  // namespace

// A page of the newest 500 entries, then one day with the security chip, then a module filter.
static void BM_AuditSearchNewestPage(benchmark::State& state) {
    AuditTrailService audit(storedAudit());
    for (auto _ : state) benchmark::DoNotOptimize(audit.search({}).size());
}
BENCHMARK(BM_AuditSearchNewestPage)->Unit(benchmark::kMillisecond);

static void BM_AuditSearchOneDaySecurity(benchmark::State& state) {
    AuditTrailService audit(storedAudit());
    AuditLogFilter f;
    // The day of the middle row: 1,000,000 * 30 s is a little over 347 days, so 2024-12-13. Two of
    // every seven rows are security events, about 823 of that day's 2,880, more than one page
    // holds.
    const QDate day = kFirstEntry.addSecs(qint64(kAuditRows / 2) * 30).date();
    f.from = QDateTime(day, QTime(0, 0));
    f.to = QDateTime(day, QTime(23, 59, 59));
    f.securityEventsOnly = true;
    for (auto _ : state) benchmark::DoNotOptimize(audit.search(f).size());
}
BENCHMARK(BM_AuditSearchOneDaySecurity)->Unit(benchmark::kMillisecond);

static void BM_AuditSearchModule(benchmark::State& state) {
    AuditTrailService audit(storedAudit());
    AuditLogFilter f;
    // One row in seven has this module, 285,714 in all, spread evenly over the whole time range.
    f.module = QStringLiteral("backup");
    for (auto _ : state) benchmark::DoNotOptimize(audit.search(f).size());
}
BENCHMARK(BM_AuditSearchModule)->Unit(benchmark::kMillisecond);

static void BM_CommandCenterSnapshot(benchmark::State& state) {
    AppDatabase& db = storedSales();
    // Fixed at 18:00 on the day of the last stored sale, 2025-12-31, so the service is given the
    // same present time whenever the benchmark runs.
    const FakeClock clock(QDateTime(saleTime(kSales - 1).date(), QTime(18, 0)));
    ComplianceCommandCenterService service(db, clock);
    for (auto _ : state) benchmark::DoNotOptimize(service.snapshot().alerts.size());
}
BENCHMARK(BM_CommandCenterSnapshot)->Unit(benchmark::kMillisecond);
