// The electronics module against a backend that takes its time:
// - BM_ElectronicsLoadSlowBackend/N: `load` with N pending repair jobs while
//   the backend answers every request after 1 s (target: the lists under
//   300 ms; the pull and the push run afterwards, in the background);
// - BM_ElectronicsAvailableUnits50000: the units in stock of one product
//   among 50,000 units (target: under 2 ms, on the product indexes);
// - BM_ElectronicsCheckoutBackendDown: marking the two units of a sale sold
//   while the backend never answers (the sale is not delayed: the posts run
//   afterwards; /0 is the same without an endpoint).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "bench_support.h"
#include "instant_backend.h"
#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/electronics_repository.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/electronics_backend_link.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

// A whole electronics module on a temporary database, wired to the given endpoint. Members are
// declared in order of need: each is built from those above it, and the repository, declared last,
// is destroyed first.
struct ElectronicsBed {
    explicit ElectronicsBed(const QString& endpoint) {
        qputenv("APPDATA", dir.path().toUtf8());
        db.initialize();
        // Runs after initialize() because an UPDATE changes nothing unless the settings row is
        // already there.
        db.execute(QStringLiteral("UPDATE settings SET api_endpoint = ?, enable_backend_sync = 1"),
                   {QStringLiteral("%1").arg(endpoint)});
        session.saveBackendAuthToken(QStringLiteral("bench-token"));
    }
    QTemporaryDir dir;
    AppDatabase db{dir.filePath(QStringLiteral("electronics.db"))};
    InMemorySecretStore secrets;
    SessionService session{secrets, dir.filePath(QStringLiteral("prefs.ini"))};
    QNetworkAccessManager network;
    ApiService api{network};
    BackendAccess access{{api, session, [] { return true; }}};
    // The endpoints are read from the settings at each call, not when the link is built. That
    // matters because the members are constructed before the constructor body writes the endpoint.
    ElectronicsBackendLink link{{api, access, [this] {
                                     QStringList out;
                                     for (const auto& r :
                                          db.rawQuery(QStringLiteral("SELECT api_endpoint FROM settings")))
                                         out << r.value(QStringLiteral("api_endpoint")).toString();
                                     return out;
                                 }}};
    AllRights user;
    // The user with all rights and the module check that returns true keep permissions and module
    // settings from deciding the outcome of a benchmark.
    ElectronicsRepository repo{{.db = db, .backend = &link, .user = &user, .moduleEnabled = [] { return true; }}};
};

}  // namespace

static void BM_ElectronicsLoadSlowBackend(benchmark::State& state) {
    const int pending = int(state.range(0));
    // Declared before the bed, so it is destroyed after it and stays up for as long as the
    // repository and its link exist.
    bench::InstantBackend backend("{}", 1000);
    backend.requireOwnEndpoint(backend.endpoint());
    ElectronicsBed bed(backend.endpoint());
    // The rows below are inserted straight into the tables, past the repository, so its schema has
    // to be in place first.
    bed.repo.ensureSchema();
    bed.db.transaction([&] {
        QSqlDatabase& conn = bed.db.instance().connection();
        Insert job(conn, QStringLiteral("electronics_repair_jobs"),
                   {"id", "job_number", "customer_name", "device_name", "diagnostic_fee", "balance", "status",
                    "received_at", "sync_status", "created_at", "updated_at"});
        for (int i = 0; i < pending; ++i) {
            // Jobs are ten minutes apart: job 0 is stamped 08:00 on 1 January and job 144 the same
            // time a day later. One stamp serves as received, created and updated time.
            const QString at = isoTimestamp(QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 600));
            // The LL suffix keeps the number 64-bit, as it does not fit in an int: job 7 becomes
            // RJ-20260101000007. The pending status is what leaves the jobs waiting to be pushed.
            job.run({QStringLiteral("job-%1").arg(i), QStringLiteral("RJ-%1").arg(20260101000000LL + i),
                     QStringLiteral("Customer %1").arg(i), QStringLiteral("Phone %1").arg(i % 40), 500.0, 500.0,
                     QStringLiteral("received"), at, QStringLiteral("pending"), at, at});
        }
    });
    qsizetype listed = 0;
    for (auto _ : state) {
        const ElectronicsSnapshot s = bed.repo.load();
        listed = s.repairJobs.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["listed_jobs"] = double(listed);
    // Read straight after the loop without waiting, so it counts only the requests that had
    // reached the backend by then.
    state.counters["requests_so_far"] = double(backend.requests.load());
}
// The count is fixed at five loads, so the three backlog sizes are measured over the same number
// of passes.
BENCHMARK(BM_ElectronicsLoadSlowBackend)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_ElectronicsAvailableUnits50000(benchmark::State& state) {
    ElectronicsBed bed{QString()};
    bed.repo.ensureSchema();
    bed.db.transaction([&] {
        QSqlDatabase& conn = bed.db.instance().connection();
        Insert unit(conn, QStringLiteral("electronics_serial_items"),
                    {"id", "product_id", "product_name", "serial_number", "imei_number", "status", "sync_status",
                     "created_at", "updated_at"});
        // Each of the 500 products gets 100 units, and every third unit is sold. Product 0 has
        // units 0, 500, 1000 and so on, of which 34 are divisible by 3, leaving 66 in stock;
        // product 1 has 67.
        for (int i = 0; i < 50000; ++i) {
            const int product = i % 500;
            unit.run({QStringLiteral("unit-%1").arg(i), QStringLiteral("product-%1").arg(product),
                      QStringLiteral("Phone Model %1").arg(product),
                      QStringLiteral("SN%1").arg(i, 8, 10, QLatin1Char('0')),
                      QStringLiteral("35%1").arg(i, 13, 10, QLatin1Char('0')),
                      i % 3 == 0 ? QStringLiteral("sold") : QStringLiteral("in_stock"), QStringLiteral("synced"),
                      QStringLiteral("2026-01-01T08:00:00.000"), QStringLiteral("2026-01-01T08:00:00.000")});
        }
    });
    // Gathers the planner's statistics from the filled table. Run before the inserts, it would
    // have described an empty one.
    bed.db.execute(QStringLiteral("ANALYZE"));
    qsizetype offered = 0;
    int n = 0;
    for (auto _ : state) {
        // 37 shares no factor with 500, so the lookups jump about (0, 37, 74 ... 481, 18) and
        // reach all 500 products before one repeats.
        const int product = (n++ * 37) % 500;
        const auto units = bed.repo.availableSerialItemsForProduct(QStringLiteral("product-%1").arg(product),
                                                                   QStringLiteral("Phone Model %1").arg(product));
        offered = units.size();
        benchmark::DoNotOptimize(offered);
    }
    // The count from the last lookup only. It shows that the query found units, so a fast time
    // cannot come from an empty result.
    state.counters["offered"] = double(offered);
}
BENCHMARK(BM_ElectronicsAvailableUnits50000)->Unit(benchmark::kMillisecond);

// /0: no endpoint (nothing is sent); /1: a backend that never answers.
static void BM_ElectronicsCheckoutBackendDown(benchmark::State& state) {
    bench::InstantBackend backend("{}", -1);  // takes every request and never answers
    backend.requireOwnEndpoint(backend.endpoint());
    // Both variants run the same code and differ only in the endpoint stored in the settings, so
    // the gap between their times is what a silent backend costs the sale.
    ElectronicsBed bed(state.range(0) == 1 ? backend.endpoint() : QString());
    bed.repo.ensureSchema();
    int sale = 0;
    for (auto _ : state) {
        // A new number for each pass gives serials not used before, such as SN-1-0 and SN-1-1 for
        // the first sale, so no pass meets units that an earlier one marked sold.
        ++sale;
        QList<ElectronicsSoldSerialInput> units;
        for (int k = 0; k < 2; ++k) {
            ElectronicsSoldSerialInput in;
            in.productId = QStringLiteral("product-1");
            in.productName = QStringLiteral("Phone Model 1");
            in.serialNumber = QStringLiteral("SN-%1-%2").arg(sale).arg(k);
            in.sellingPrice = 9999;
            in.warrantyDays = 365;
            units << in;
        }
        bed.repo.markSerialsSold(QString(), units, QStringLiteral("2026-12-16T10:00:00.000"),
                                 QStringLiteral("sale-%1").arg(sale));
    }
    // Gives work queued on the event loop during the sales a chance to run before the requests are
    // counted. It stands outside the loop, so it is not timed.
    QCoreApplication::processEvents();
    state.counters["posts_waiting"] = double(backend.requests.load());
}
// A fixed 200 sales, or 400 units, for each variant: the table grows with every pass, so both must
// do the same number to be comparable.
BENCHMARK(BM_ElectronicsCheckoutBackendDown)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);
