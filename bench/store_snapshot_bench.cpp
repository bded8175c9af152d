// The store snapshot import and the sync cycle against a loopback backend
// that answers at once.
// BM_StoreSnapshotImport: a snapshot of 20,000 products (a tenth with three
//   variants), 2,000 customers and 3,000 cashier shifts, pulled and written in
//   one transaction on a worker with its own connection. Target under 10 s.
//   Counters: products (rows stored), longest_ui_stall_ms (the longest gap
//   between ticks of a 5 ms timer on the UI thread while the import runs;
//   target under 50 ms), peak_mb (the process's resident peak).
// BM_SyncCycleNothingToMove: one forced cycle of the sync view model over the
//   real pushes, snapshot import and sales pull with nothing to send and an
//   empty snapshot. Target under 1 s. Counter: requests.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include "bench_support.h"
#include "instant_backend.h"
#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/transaction_repository.h"
#include "services/offline_compliance_service.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/remote_sales_pull.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/shift_sync_service.h"
#include "services/sync/stock_movement_sync.h"
#include "services/sync/store_snapshot.h"
#include "services/sync/store_snapshot_import.h"
#include "services/sync/sync_context.h"
#include "viewmodels/backend_sync_viewmodel.h"

using namespace qpos;
using bench::InstantBackend;

namespace {

// Builds the whole bootstrap answer as text by appending rows, so the payload is the same on every
// run. Each row's text depends only on its index, which keeps the ids unique and lets the variants
// refer back to products by the same "p-" number.
QByteArray snapshotAnswer(int products, int customers, int shifts) {
    QByteArray out = R"({"data":{"tables":{"categories":[{"id":"c1","name":"Drinks"},{"id":"c2","name":"Snacks"}],)";
    // Reserving once avoids repeated regrowth and copying of a large buffer. For 20,000 products,
    // 2,000 customers and 3,000 shifts this asks for 8,400,000 + 520,000 + 990,000 = 9,910,000
    // bytes. The variants have no term of their own; they fit in the slack of the product
    // estimate.
    out.reserve(qsizetype(products) * 420 + qsizetype(customers) * 260 + qsizetype(shifts) * 330);
    out += R"("products":[)";
    for (int i = 0; i < products; ++i) {
        if (i) out += ',';
        const QByteArray n = QByteArray::number(i);
        // Odd products go to c1 and even ones to c2, both listed in the categories above, so no
        // product points at a category the answer lacks.
        out += R"({"id":"p-)" + n + R"(","name":"Product )" + n + R"(","barcode":"480)" + n + R"(","sku":"SKU-)" + n +
               R"(","category_id":")" + (i % 2 ? "c1" : "c2") +
               R"(","unit":"pc","cost_price":12.5,"selling_price":20,"stock_qty":)" + QByteArray::number(i % 90) +
               R"(,"low_stock_level":5,"is_active":1,"track_stock_quantity":1})";
    }
    out += R"(],"product_variants":[)";
    // With two nested loops the index alone does not tell whether a row is the first, so a flag
    // decides on the comma.
    bool first = true;
    // Every tenth product gets three sizes: 20,000 products give 2,000 with variants, or 6,000
    // variant rows.
    for (int i = 0; i < products; i += 10)
        for (const char* size : {"Small", "Medium", "Large"}) {
            if (!first) out += ',';
            first = false;
            out += R"({"product_id":"p-)" + QByteArray::number(i) + R"(","name":")" + size +
                   R"(","price":5,"stock_qty":3,"group":"Size"})";
        }
    out += R"(],"customers":[)";
    for (int i = 0; i < customers; ++i) {
        if (i) out += ',';
        const QByteArray n = QByteArray::number(i);
        // The balance runs from 0 to 699 and so stays below the credit limit of 5000.
        out += R"({"id":"cu-)" + n + R"(","name":"Customer )" + n + R"(","mobile_number":"0917000)" + n +
               R"(","credit_limit":5000,"current_balance":)" + QByteArray::number(i % 700) +
               R"(,"created_at":"2025-01-01T08:00:00.000"})";
    }
    out += R"(],"cashier_shifts":[)";
    for (int i = 0; i < shifts; ++i) {
        if (i) out += ',';
        const QByteArray n = QByteArray::number(i);
        out += R"({"id":"sh-)" + n +
               R"(","cashier_user_id":"u1","cashier_name":"Ana","device_id":"dev-2",)"
               R"("opening_cash":1000,"expected_cash":5200,"cash_sales_total":4200,"transaction_count":42,)"
               R"("status":"closed","opened_at":"2025-01-01T08:00:00.000","closed_at":"2025-01-01T17:00:00.000"})";
    }
    // Closes, in order, the shifts array, the tables object, the data object and the root.
    out += "]}}}";
    return out;
}

// Waits by pumping the calling thread's event loop instead of blocking it, so timers, network
// replies and continuations that belong to this thread can still run. Blocking here would also
// silence the ticks StallMeter counts.
template <typename T>
T awaitFuture(QFuture<T> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Rethrows an exception stored in the future, which is how a failed import reaches the catch
    // in BM_StoreSnapshotImport.
    return future.result();
}

// One temporary store with the services an import needs. Members are built in declaration order
// and destroyed in reverse: the directory must come first because the database and the preferences
// file take their paths from it, and it is removed only after everything using it is gone. Keep a
// member below the ones it is built from.
struct SnapshotBed {
    explicit SnapshotBed(const QString& endpoint) {
        db.initialize();
        db.ensureOfflineComplianceSchema();
        // An UPDATE touches only existing rows, so this has to follow initialize().
        db.execute(QStringLiteral("UPDATE settings SET api_endpoint = ?, enable_backend_sync = 1"), {endpoint});
        session.saveBackendAuthToken(QStringLiteral("bench-token"));
    }
    QTemporaryDir dir;
    AppDatabase db{dir.filePath(QStringLiteral("bench.db"))};
    InMemorySecretStore secrets;
    SessionService session{secrets, dir.filePath(QStringLiteral("prefs.ini"))};
    QNetworkAccessManager network;
    ApiService api{network};
    BackendAccess access{{api, session, [] { return true; }}};
    SyncContextReader contexts{{db, session, access}};
    StoreSnapshotClient client{api, session};
    StoreSnapshotImport import{{db, client, session}};
};

// The longest gap between ticks of a fast timer on the UI thread.
class StallMeter {
public:
    // Must be created on the thread whose event loop is pumped, since a tick arrives only when
    // that loop runs. The clock starts with last_ at 0, so the first gap counts from construction.
    // Ticks at 5, 10 and 62 ms give a longest gap of 52 ms; an idle loop still reads about 5 ms,
    // the timer's own interval.
    StallMeter() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    // Nanoseconds to milliseconds; a gap counts once a tick has closed it.
    double longestMs() const { return double(longest_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

void BM_StoreSnapshotImport(benchmark::State& state) {
    InstantBackend backend(snapshotAnswer(20000, 2000, 3000));
    backend.requireOwnEndpoint(backend.endpoint());
    for (auto _ : state) {
        // Creating the database and its schema stays out of the measured time.
        state.PauseTiming();
        SnapshotBed bed(backend.endpoint());
        bench::resetPeakMemory();
        state.ResumeTiming();
        StallMeter stalls;
        bool imported = false;
        try {
            imported = awaitFuture(bed.import.syncBootstrapFromBackend(backend.endpoint()));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            // SkipWithError does not leave the loop by itself, hence the break.
            break;
        }
        // The counting queries below are checks on the result, not part of the import, so the
        // clock is stopped first.
        state.PauseTiming();
        state.counters["longest_ui_stall_ms"] = stalls.longestMs();
        state.counters["imported"] = imported ? 1 : 0;
        state.counters["products"] = bed.db.instance().scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toInt();
        state.counters["customers"] =
            bed.db.instance().scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt();
        state.counters["shifts"] =
            bed.db.instance().scalar(QStringLiteral("SELECT COUNT(*) FROM cashier_shifts")).toInt();
        state.counters["peak_mb"] = bench::peakMemoryKiB() / 1024.0;
        state.ResumeTiming();
    }
}
// Real time is used because the work happens largely off this thread, whose CPU time would miss
// it. A single iteration imports into one fresh store.
BENCHMARK(BM_StoreSnapshotImport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SyncCycleNothingToMove(benchmark::State& state) {
    InstantBackend backend;
    backend.requireOwnEndpoint(backend.endpoint());
    SnapshotBed bed(backend.endpoint());
    OfflineComplianceService offline({.db = bed.db});
    TransactionRepository sales({.db = bed.db});
    StockMovementSync stock({.db = bed.db, .api = bed.api, .access = bed.access, .contexts = bed.contexts});
    SalesSyncService salesPush(
        {.db = bed.db, .sales = sales, .offline = offline, .api = bed.api, .contexts = bed.contexts});
    ShiftSyncService shifts({.db = bed.db, .api = bed.api, .access = bed.access, .contexts = bed.contexts});
    RemoteSalesPull pull({.sales = sales, .api = bed.api, .contexts = bed.contexts});
    // The steps capture the services above by reference, so those must be declared before the view
    // model and outlive it.
    BackendSyncViewModel::Steps steps;
    steps.syncEnabled = [] { return true; };
    steps.usesRemoteSession = [] { return true; };
    steps.storedEndpoint = [&] { return backend.endpoint(); };
    steps.hasToken = [&] { return bed.access.hasBackendAuthToken(); };
    steps.pushSales = [&] { return salesPush.syncPendingTransactions(); };
    steps.pushShifts = [&] { return shifts.pushPendingCashierShifts(); };
    steps.pushStockMovements = [&] { return stock.syncStockMovements(); };
    steps.importSnapshot = [&](const QString& endpoint, const QString& since) {
        return bed.import.syncBootstrapFromBackend(endpoint, since);
    };
    steps.pullSales = [&] { return pull.pullRemoteTransactions(); };
    steps.offline = &offline;
    BackendSyncViewModel sync(steps);
    // Runs before the loop, so it is not timed. The continuation returns a bool to give
    // awaitFuture a value to hand back.
    awaitFuture(sync.refreshEndpoint().then([] { return true; }));
    for (auto _ : state) {
        // Reset for each cycle, so the counter reports the requests of the last cycle, not a sum
        // over all five.
        backend.requests = 0;
        awaitFuture(sync.syncNow(true).then([] { return true; }));
        state.PauseTiming();
        state.counters["requests"] = double(backend.requests.load());
        // A cycle that ends in another status would give a meaningless time, so it is reported as
        // an error with that status as its text.
        if (sync.statusText() != QLatin1String("Online")) state.SkipWithError(qPrintable(sync.statusText()));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SyncCycleNothingToMove)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
