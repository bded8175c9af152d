// The backend pushes and pull against a loopback backend that answers at
// once (a small HTTP responder on 127.0.0.2 in this file).
// BM_SalesPushBacklog: a backlog of 1,000 sales pushed by the batch push, one
//   request per sale as the protocol has it. Target under 20 s. Counters:
//   requests, sales_synced and context_reads (the settings and the sync
//   context are read once per run, not per sale).
// BM_RemoteSalesPull: a pull of N sales (default 5,000; the full figure with
//   QPOS_BENCH_PULL_SALES=50000), each stored in its own database transaction.
//   Target for 50,000: under 60 s. Counters: sales_stored, peak_mb (the
//   process's resident peak during the pull).
// BM_QueuedSalesPush: the newest N sales of the shop's year (350,000 sales;
//   N = 10,000, or QPOS_BENCH_PUSH_SALES) queued and pushed, in three ways:
//   /0 bare: the same bodies, written beforehand, posted one after another
//      by the backend client (the floor);
//   /1 serial: the push as it ran before its batches, every read, body and
//      commit on the event loop's thread, two commits per sale (baseline);
//   /2 the application's push (SalesSyncService.syncPendingTransactions).
//   Targets: /2 within 2x /0, and no turn of the event loop's thread over
//   16 ms (its batches are settled on a worker's connection). Counters:
//   ui_cpu_ms_per_sale (CPU of the event loop's thread over the push, per
//   sale), longest_turn_ms (the longest single event delivery on that
//   thread, wall), longest_turn_cpu_ms (the most CPU that thread spent in a
//   single delivery), requests, sales_synced, load (the machine's one-minute
//   load average at the end).
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>

#include "bench_support.h"
#include "instant_backend.h"
#include "machine_load.h"
#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/transaction_repository.h"
#include "services/audit_trail_service.h"
#include "services/offline_compliance_service.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/remote_sales_pull.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/sync_context.h"
#include "shop_year_fixture.h"

using namespace qpos;
using bench::InstantBackend;

namespace {

template <typename T>
T awaitFuture(QFuture<T> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return future.result();
}

// The same, sleeping while nothing is due (the futures awaited with it
// finish on the event loop's thread), so the thread's CPU is its work alone.
template <typename T>
T awaitSleeping(QFuture<T> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return future.result();
}

struct SyncBed {
    // A new database in a temporary folder, or the file at `databasePath`.
    explicit SyncBed(const QString& endpoint, const QString& databasePath = {})
        : db(databasePath.isEmpty() ? dir.filePath(QStringLiteral("bench.db")) : databasePath) {
        db.initialize();
        db.ensureOfflineComplianceSchema();
        db.execute(QStringLiteral("UPDATE settings SET api_endpoint = ?, enable_backend_sync = 1, sync_group_key = "
                                  "'grp'"),
                   {endpoint});
        session.saveBackendAuthToken(QStringLiteral("bench-token"));
    }
    QTemporaryDir dir;
    AppDatabase db;
    InMemorySecretStore secrets;
    SessionService session{secrets, dir.filePath(QStringLiteral("prefs.ini"))};
    QNetworkAccessManager network;
    ApiService api{network};
    BackendAccess access{{api, session, [] { return true; }}};
    SyncContextReader contexts{{db, session, access}};
    TransactionRepository sales{{.db = db}};
};

// The batch push over a bed, wired as the application wires it.
struct PushParts {
    explicit PushParts(SyncBed& bed) : offline({.db = bed.db}), audit(bed.db) {}
    OfflineComplianceService offline;
    AuditTrailService audit;
};

SalesSyncService::Dependencies pushDeps(SyncBed& bed, PushParts& parts) {
    return {.db = bed.db,
            .sales = bed.sales,
            .offline = parts.offline,
            .api = bed.api,
            .contexts = bed.contexts,
            .audit = &parts.audit};
}

void BM_SalesPushBacklog(benchmark::State& state) {
    const int n = int(state.range(0));
    InstantBackend backend;
    backend.requireOwnEndpoint(backend.endpoint());
    for (auto _ : state) {
        state.PauseTiming();
        SyncBed bed(backend.endpoint());
        PushParts parts(bed);
        OfflineComplianceService& offline = parts.offline;
        bed.db.transaction([&] {
            for (int i = 0; i < n; ++i) {
                PosTransaction sale;
                sale.id = QStringLiteral("sale-%1").arg(i);
                sale.invoiceNumber = QStringLiteral("INV-%1").arg(i);
                sale.grandTotal = sale.subtotal = 120;
                sale.createdAt = isoTimestamp(bench::saleTime(i));
                sale.syncStatus = QStringLiteral("pending");
                bed.sales.insertSale(sale.toMap());
                offline.enqueueNewSourceRecord(QStringLiteral("sale"), sale.invoiceNumber, sale.id,
                                               QStringLiteral("transactions"), sale.toMap());
                Payment payment;
                payment.id = QStringLiteral("pay-%1").arg(i);
                payment.transactionId = sale.id;
                payment.amount = 120;
                payment.createdAt = sale.createdAt;
                bed.sales.insertPayment(payment.toMap());
                for (int l = 0; l < 2; ++l) {
                    TransactionItem line;
                    line.id = QStringLiteral("line-%1-%2").arg(i).arg(l);
                    line.transactionId = sale.id;
                    line.productName = QStringLiteral("Tea");
                    line.quantity = 1;
                    line.price = line.total = 60;
                    bed.sales.insertLine(line.toMap());
                }
            }
        });
        SalesSyncService push(pushDeps(bed, parts));
        backend.requests = 0;
        const int readsBefore = bed.contexts.reads();
        state.ResumeTiming();
        const int synced = awaitFuture(push.syncPendingTransactions());
        state.PauseTiming();
        state.counters["sales_synced"] = synced;
        state.counters["requests"] = double(backend.requests.load());
        state.counters["context_reads"] = bed.contexts.reads() - readsBefore;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SalesPushBacklog)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The longest single event delivery on the event loop's thread: from one
// delivery's start to the next one's, or to the loop going to sleep.
class TurnWatch : public QObject {
public:
    TurnWatch() {
        QCoreApplication::instance()->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { close(); });
    }
    ~TurnWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    double longestMs() {
        close();
        return longest_;
    }
    double longestCpuMs() {
        close();
        return longestCpu_;
    }

protected:
    bool eventFilter(QObject*, QEvent*) override {
        close();
        open_ = true;
        turn_.start();
        turnCpu_ = threadCpuMs();
        return false;
    }

private:
    void close() {
        if (open_) {
            longest_ = std::max(longest_, double(turn_.nsecsElapsed()) / 1e6);
            longestCpu_ = std::max(longestCpu_, threadCpuMs() - turnCpu_);
        }
        open_ = false;
    }
    QElapsedTimer turn_;
    double turnCpu_ = 0;
    bool open_ = false;
    double longest_ = 0;
    double longestCpu_ = 0;
};

// The shop's year with its newest `n` sales (and their queue records) not
// yet synced, every older one synced.
void queueNewestSales(AppDatabase& db, int n) {
    db.transaction([&] {
        db.execute(QStringLiteral("UPDATE transactions SET sync_status = CASE WHEN rowid > (SELECT MAX(rowid) - ? "
                                  "FROM transactions) THEN 'pending' ELSE 'synced' END"),
                   {n});
        db.execute(
            QStringLiteral("UPDATE offline_transactions SET status = CASE WHEN source_id IN (SELECT id FROM "
                           "transactions WHERE sync_status = 'pending') THEN 'pending' ELSE 'synced' END "
                           "WHERE source_table = 'transactions'"));
    });
}

// The push as it ran before its batches: the pending list, each sale's
// read and body, and each sale's two commits on the event loop's thread.
struct SerialPush {
    SerialPush(SyncBed& bed, OfflineComplianceService& offline) : bed(bed), offline(offline) {}
    QFuture<int> run() {
        promise.start();
        context = bed.contexts.read();
        for (const QVariantMap& row : bed.db.rawQuery(
                 QStringLiteral("SELECT id FROM transactions WHERE (sync_status IS NULL OR sync_status != 'synced') "
                                "AND LOWER(TRIM(status)) IN (?, ?, ?, ?) ORDER BY created_at ASC"),
                 {"completed", "voided", "refunded", "partially_refunded"}))
            ids << row.value(QStringLiteral("id")).toString();
        pushNext();
        return promise.future();
    }
    void pushNext() {
        while (next < ids.size()) {
            const std::optional<TransactionBundle> bundle = bed.sales.getTransactionBundle(ids.at(next++));
            if (!bundle || !bundle->payment) continue;
            const QByteArray body = SalesSyncService::saleBody(context, *bundle);
            bed.api.postJsonText(context.endpoint, QLatin1String(SalesSyncService::kSalesPath), body, context.token)
                .then(&guard, [this, sale = bundle->transaction](QFuture<QJsonObject> answer) {
                    answer.waitForFinished();
                    bed.db.transaction([&] {
                        bed.db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'synced' WHERE id = ? "
                                                      "AND status = ? AND COALESCE(updated_at, '') = ?"),
                                       {sale.id, sale.status, sale.updatedAt.value_or(QString())});
                        offline.markSyncedRecord(sale.id);
                    });
                    ++synced;
                    pushNext();
                });
            return;
        }
        promise.addResult(synced);
        promise.finish();
    }
    SyncBed& bed;
    OfflineComplianceService& offline;
    SyncContext context;
    QStringList ids;
    qsizetype next = 0;
    int synced = 0;
    QPromise<int> promise;
    QObject guard;
};

void BM_QueuedSalesPush(benchmark::State& state) {
    const int fromEnv = qEnvironmentVariableIntValue("QPOS_BENCH_PUSH_SALES");
    const int n = fromEnv > 0 ? fromEnv : 10000;
    const int mode = int(state.range(0));
    static const QString path = bench::freshShopYearCopy();
    InstantBackend backend;
    backend.requireOwnEndpoint(backend.endpoint());
    for (auto _ : state) {
        state.PauseTiming();
        SyncBed bed(backend.endpoint(), path);
        queueNewestSales(bed.db, n);
        PushParts parts(bed);
        SalesSyncService push(pushDeps(bed, parts));
        SerialPush serial(bed, parts.offline);
        QList<QByteArray> bodies;
        if (mode == 0) {
            const SyncContext context = bed.contexts.read();
            for (const QString& id : bed.sales.pendingPushIds(SalesSyncService::travellingStatuses()))
                bodies << SalesSyncService::saleBody(context, *bed.sales.getTransactionBundle(id));
        }
        const SyncContext context = bed.contexts.read();
        backend.requests = 0;
        int synced = 0;
        TurnWatch turns;
        const double cpu0 = threadCpuMs();
        state.ResumeTiming();
        if (mode == 0) {
            for (const QByteArray& body : bodies)
                awaitSleeping(bed.api.postJsonText(context.endpoint, QLatin1String(SalesSyncService::kSalesPath), body,
                                                   context.token));
        } else if (mode == 1) {
            synced = awaitSleeping(serial.run());
        } else {
            synced = awaitSleeping(push.syncPendingTransactions());
        }
        state.PauseTiming();
        const double cpu = threadCpuMs() - cpu0;
        state.counters["ui_cpu_ms_per_sale"] = cpu / n;
        state.counters["longest_turn_ms"] = turns.longestMs();
        state.counters["longest_turn_cpu_ms"] = turns.longestCpuMs();
        state.counters["load"] = bench::oneMinuteLoad();
        state.counters["sales_synced"] = synced;
        state.counters["requests"] = double(backend.requests.load());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QueuedSalesPush)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

QByteArray pullAnswer(int n) {
    QByteArray out = "{\"transactions\":[";
    out.reserve(qsizetype(n) * 700);
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        const QByteArray id = "remote-" + QByteArray::number(i);
        out += "{\"transaction\":{\"id\":\"" + id + "\",\"invoice_number\":\"T2-" + QByteArray::number(i) +
               "\",\"terminal_id\":\"T2\",\"device_id\":\"dev-2\",\"cashier_name\":\"Ana\",\"subtotal\":120.0,"
               "\"grand_total\":120.0,\"status\":\"completed\",\"created_at\":\"2025-03-01T09:00:00.000\"},"
               "\"items\":[{\"id\":\"" +
               id +
               "-1\",\"product_name\":\"Tea\",\"quantity\":1,\"price\":60.0,"
               "\"total\":60.0},{\"id\":\"" +
               id +
               "-2\",\"product_name\":\"Rice\",\"quantity\":1,\"price\":60.0,"
               "\"total\":60.0}],\"payment\":{\"id\":\"" +
               id + "-p\",\"method\":\"Cash\",\"amount\":120.0}}";
    }
    out += "]}";
    return out;
}

void BM_RemoteSalesPull(benchmark::State& state) {
    const int fromEnv = qEnvironmentVariableIntValue("QPOS_BENCH_PULL_SALES");
    const int n = fromEnv > 0 ? fromEnv : int(state.range(0));
    InstantBackend backend(pullAnswer(n));
    backend.requireOwnEndpoint(backend.endpoint());
    for (auto _ : state) {
        state.PauseTiming();
        SyncBed bed(backend.endpoint());
        RemoteSalesPull pull({.sales = bed.sales, .api = bed.api, .contexts = bed.contexts});
        bench::resetPeakMemory();
        state.ResumeTiming();
        const int stored = awaitSleeping(pull.pullRemoteTransactions());
        state.PauseTiming();
        state.counters["sales_stored"] = stored;
        state.counters["peak_mb"] = bench::peakMemoryKiB() / 1024.0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemoteSalesPull)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
