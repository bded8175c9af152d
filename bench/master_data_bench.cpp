// The catalogue pushes at the size of a big shop.
//
// BM_MasterDataBody: the whole master data body of 20,000 products (a third
//   with two variants) and 2,000 customers, read and written on a worker
//   over its own connection as the sync cycle does. Target under 2 s.
//   Counters: records, body_mb, peak_mb (the process's resident peak).
// BM_ProductSaveWithPush: a product save with a 2.9 MB image while its push
//   runs against a backend on this machine. The UI thread must never stall
//   for more than 16 ms: max_stall_ms is the longest gap between two turns
//   of the event loop from the save's return to the push's end; save_ms the
//   save itself.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include "bench_support.h"
#include "instant_backend.h"
#include "local_db/app_database.h"
#include "models/product.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/product_image_store.h"
#include "repositories/product_repository.h"
#include "services/audit_trail_service.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/change_push.h"
#include "services/sync/master_data_push.h"
#include "services/sync/sync_context.h"

using namespace qpos;

namespace {

constexpr int kProducts = 20000;
constexpr int kCustomers = 2000;

// A temporary application-data folder for the run.
struct AppDataFolder {
    AppDataFolder() : old(qgetenv("APPDATA")) { qputenv("APPDATA", dir.path().toUtf8()); }
    ~AppDataFolder() { qputenv("APPDATA", old); }
    QTemporaryDir dir;
    QByteArray old;
};

void fillCatalogue(AppDatabase& db) {
    QSqlDatabase& conn = db.instance().connection();
    db.transaction([&] {
        bench::Insert products(conn, QStringLiteral("products"), Product::columns());
        for (int i = 0; i < kProducts; ++i) {
            Product p;
            p.id = QStringLiteral("prod-%1").arg(i, 5, 10, QLatin1Char('0'));
            p.name = QStringLiteral("Product %1").arg(i);
            p.barcode = QStringLiteral("4800%1").arg(i, 8, 10, QLatin1Char('0'));
            p.categoryId = QStringLiteral("cat-%1").arg(i % 40);
            p.categoryName = QStringLiteral("Category %1").arg(i % 40);
            p.costPrice = 10 + i % 90;
            p.sellingPrice = p.costPrice * 1.25;
            p.stockQty = i % 200;
            if (i % 3 == 0) {
                p.hasVariants = true;
                p.variantOptions = {QStringLiteral("Small"), QStringLiteral("Large")};
                p.variantPrices.insert(QStringLiteral("Large"), 10);
            }
            const QVariantMap row = p.toMap();
            QVariantList values;
            for (const QString& c : Product::columns()) values << row.value(c);
            products.run(values);
        }
        bench::Insert customers(conn, QStringLiteral("customers"),
                                {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("mobile_number"),
                                 QStringLiteral("created_at")});
        for (int i = 0; i < kCustomers; ++i)
            customers.run({QStringLiteral("cust-%1").arg(i), QStringLiteral("Customer %1").arg(i),
                           QStringLiteral("0917%1").arg(i, 7, 10, QLatin1Char('0')),
                           QStringLiteral("2025-01-01T09:00:00.000")});
    });
}

void BM_MasterDataBody(benchmark::State& state) {
    AppDataFolder folder;
    AppDatabase db(folder.dir.filePath(QStringLiteral("bench.db")));
    db.initialize();
    fillCatalogue(db);
    const QString path = db.databasePath();
    for (auto _ : state) {
        bench::resetPeakMemory();
        auto body = QtConcurrent::run([path] {
                        AppDatabase worker(path);
                        worker.openForWorker();
                        return MasterDataPush::buildBody(worker, {{QStringLiteral("id"), QStringLiteral("default")}},
                                                         QStringLiteral("tenant"), QStringLiteral("store"),
                                                         QStringLiteral("device"));
                    }).result();
        state.PauseTiming();
        state.counters["records"] = body.records;
        state.counters["body_mb"] = double(body.json.size()) / (1024.0 * 1024.0);
        state.counters["peak_mb"] = bench::peakMemoryKiB() / 1024.0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MasterDataBody)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ProductSaveWithPush(benchmark::State& state) {
    AppDataFolder folder;
    bench::InstantBackend backend;
    AppDatabase db(folder.dir.filePath(QStringLiteral("bench.db")));
    db.initialize();
    db.execute(QStringLiteral("UPDATE settings SET api_endpoint = ?, enable_backend_sync = 1"), {backend.endpoint()});
    backend.requireOwnEndpoint(db.rawQuery(QStringLiteral("SELECT api_endpoint FROM settings"))
                                   .value(0)
                                   .value(QStringLiteral("api_endpoint"))
                                   .toString());
    InMemorySecretStore secrets;
    SessionService session(secrets, folder.dir.filePath(QStringLiteral("prefs.ini")));
    session.saveBackendAuthToken(QStringLiteral("bench-token"));
    QNetworkAccessManager network;
    ApiService api(network);
    BackendAccess access({api, session, [] { return true; }});
    SyncContextReader contexts({db, session, access});
    ChangePush push({db, api, access, session, contexts});
    AuditTrailService audit(db);
    ProductImageStore images;
    bench::AllRights user;
    ProductRepository repo({.db = db, .audit = audit, .images = images, .sync = &push, .user = &user});

    // A stored image just under the upload cap, where the repository keeps
    // the product's own image (so the save keeps it as it is).
    const QString productId = QStringLiteral("bench-product");
    const QString image = images.folder() + QLatin1Char('/') + ProductImageStore::mainFileName(productId);
    {
        QFile f(image);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2900 * 1024, '\x5a'));
    }
    int round = 0;
    for (auto _ : state) {
        Product p;
        p.id = productId;
        p.sellingPrice = 50 + ++round;
        p.name = QStringLiteral("Bench product");
        p.imagePath = image;
        QElapsedTimer save;
        save.start();
        repo.saveProduct(p, {{{QStringLiteral("branch_id"), QStringLiteral("MAIN")}}});
        const double saveMs = save.nsecsElapsed() / 1e6;

        state.PauseTiming();
        // The longest turn of the event loop until the push is done.
        QElapsedTimer gap;
        gap.start();
        qint64 worst = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            worst = std::max(worst, gap.nsecsElapsed());
            gap.restart();
        });
        ticker.start();
        const int before = backend.requests.load();
        while (!push.isIdle() || backend.requests < before + 2)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        worst = std::max(worst, gap.nsecsElapsed());
        state.counters["save_ms"] = saveMs;
        state.counters["max_stall_ms"] = double(worst) / 1e6;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProductSaveWithPush)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
