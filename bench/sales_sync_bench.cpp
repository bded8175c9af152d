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
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "bench_support.h"
#include "instant_backend.h"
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

using namespace qpos;
using bench::InstantBackend;

namespace {

template <typename T>
T awaitFuture(QFuture<T> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return future.result();
}

struct SyncBed {
    explicit SyncBed(const QString& endpoint) {
        db.initialize();
        db.ensureOfflineComplianceSchema();
        db.execute(QStringLiteral("UPDATE settings SET api_endpoint = ?, enable_backend_sync = 1, sync_group_key = "
                                  "'grp'"),
                   {endpoint});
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
    TransactionRepository sales{{.db = db}};
};

void BM_SalesPushBacklog(benchmark::State& state) {
    const int n = int(state.range(0));
    InstantBackend backend;
    backend.requireOwnEndpoint(backend.endpoint());
    for (auto _ : state) {
        state.PauseTiming();
        SyncBed bed(backend.endpoint());
        OfflineComplianceService offline({.db = bed.db});
        AuditTrailService audit(bed.db);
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
        SalesSyncService push({.db = bed.db,
                               .sales = bed.sales,
                               .offline = offline,
                               .api = bed.api,
                               .contexts = bed.contexts,
                               .audit = &audit});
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
        const int stored = awaitFuture(pull.pullRemoteTransactions());
        state.PauseTiming();
        state.counters["sales_stored"] = stored;
        state.counters["peak_mb"] = bench::peakMemoryKiB() / 1024.0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemoteSalesPull)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
