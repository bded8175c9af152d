// The product CSV at shop size. Targets: importing 5,000 rows under 10 s and
// 100,000 rows under 30 s (each saved through the repository, one catalogue
// reload at the end), and exporting 20,000 products in well under a second.
// BM_ImportTwoHundredThousandAgainstBareInsert/n: n new products (100,000
//   and 200,000) into a catalogue of 20,000, in one run: first the floor,
//   the same products' rows (written beforehand) inserted by one statement
//   prepared once and bound directly, fifty rows a commit as the import
//   commits; then the import as the product list runs it: ProductImportJob
//   on its worker (the file parsed beforehand, as the screen does before the
//   job starts), and after it the saved products' low-stock check as the
//   application wires it (one worker connection reads the saved products,
//   the alerts are applied on this thread), and the application's catalogue
//   push (ChangePush, backend sync off) hearing of every save. Target:
//   import_cpu_s within 2x floor_cpu_s, and the import keeps about one core
//   busy. Time: wall of the import. Counters: floor_cpu_s, import_cpu_s (the
//   process's CPU over every thread; floor_sys_s and import_sys_s their
//   shares in the kernel: writes, reads and disk syncs of the file),
//   cpu_ratio, import_cores (import_cpu_s over its wall time), check_s (wall
//   from the run's end until its alerts are applied), longest_ui_turn_cpu_ms
//   (the most CPU one event delivery on this thread took over the import),
//   alerts (one product in a thousand is imported at or below its low-stock
//   level), load.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "local_db/worker_connection.h"
#include "machine_load.h"
#include "models/product.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/permission_checker.h"
#include "repositories/product_image_store.h"
#include "repositories/product_repository.h"
#include "services/audit_trail_service.h"
#include "services/inventory_alert_service.h"
#include "services/product_csv_service.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/change_push.h"
#include "services/sync/sync_context.h"
#include "viewmodels/product_import_job.h"
#include "viewmodels/product_viewmodel.h"

using namespace qpos;

namespace {

class Everything : public PermissionChecker {
public:
    bool can(const QString&) const override { return true; }
    QString currentUserId() const override { return QStringLiteral("bench"); }
    QString currentUserName() const override { return QStringLiteral("Bench"); }
    QString currentUserRole() const override { return QStringLiteral("owner"); }
};

struct Shop {
    Shop() {
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("bench.db")));
        db->initialize();
        audit = std::make_unique<AuditTrailService>(*db);
        repo = std::make_unique<ProductRepository>(
            ProductRepository::Dependencies{.db = *db, .audit = *audit, .images = images, .user = &user});
        vm = std::make_unique<ProductViewModel>(*repo, &user);
    }
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuditTrailService> audit;
    ProductImageStore images;
    Everything user;
    std::unique_ptr<ProductRepository> repo;
    std::unique_ptr<ProductViewModel> vm;
};

QString importRows(int n, int round) {
    QStringList lines{
        QStringLiteral("sku,barcode,name,category,brand,unit,cost_price,retail_price,stock_qty,low_stock_level")};
    for (int i = 0; i < n; ++i)
        lines << QStringLiteral("R%1-%2,48%1%3,Product %1-%2,Grocery,Acme,pc,10,12.5,24,5")
                     .arg(round)
                     .arg(i)
                     .arg(i, 7, 10, QLatin1Char('0'));
    return lines.join(QLatin1Char('\n'));
}

void BM_ImportFiveThousandRows(benchmark::State& state) {
    Shop shop;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray csv = importRows(5000, round++).toUtf8();
        state.ResumeTiming();
        ProductImportRun run(*shop.repo, &shop.user, product_csv::readImportFile(csv, QStringLiteral("p.csv")),
                             shop.vm->products(), {.mode = DuplicateMode::update});
        while (!run.isDone()) run.step(50);
        shop.vm->loadProducts(QStringLiteral("import"));
        benchmark::DoNotOptimize(run.summary().created);
    }
}
BENCHMARK(BM_ImportFiveThousandRows)->Unit(benchmark::kMillisecond)->Iterations(1);

// 100,000 new products into a catalogue of 20,000: each record's codes are
// looked up through the catalogue maps and the code indexes, so the run grows
// with its rows only, and fifty records share a commit as in the import job.
// Target: under 30 s.
void BM_ImportHundredThousandRows(benchmark::State& state) {
    Shop shop;
    {
        ProductImportRun seed(*shop.repo, &shop.user,
                              product_csv::readImportFile(importRows(20000, 0).toUtf8(), QStringLiteral("p.csv")), {},
                              {.mode = DuplicateMode::update});
        while (!seed.isDone()) seed.step(500);
        shop.vm->loadProducts(QStringLiteral("import"));
    }
    int round = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray csv = importRows(100000, round++).toUtf8();
        state.ResumeTiming();
        ProductImportRun run(*shop.repo, &shop.user, product_csv::readImportFile(csv, QStringLiteral("p.csv")),
                             shop.vm->products(), {.mode = DuplicateMode::update});
        while (!run.isDone()) run.step(50);
        shop.vm->loadProducts(QStringLiteral("import"));
        if (run.summary().created != 100000) state.SkipWithError("not every row was imported");
    }
}
BENCHMARK(BM_ImportHundredThousandRows)->Unit(benchmark::kMillisecond)->Iterations(1);

double uiThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The most CPU the event loop's thread spent in one event delivery (from a
// delivery's start to the next one's, or to the loop going to sleep): the
// import's end hands every save to the hooks and applies the alerts there.
class UiTurns : public QObject {
public:
    UiTurns() {
        QCoreApplication::instance()->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { close(); });
    }
    ~UiTurns() override { QCoreApplication::instance()->removeEventFilter(this); }
    double longestCpuMs() {
        close();
        return longest_;
    }

protected:
    bool eventFilter(QObject*, QEvent*) override {
        close();
        open_ = true;
        start_ = uiThreadCpuMs();
        return false;
    }

private:
    void close() {
        if (open_) longest_ = std::max(longest_, uiThreadCpuMs() - start_);
        open_ = false;
    }
    double start_ = 0;
    bool open_ = false;
    double longest_ = 0;
};

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double processSysSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
}

// Rows as importRows writes them, one in a thousand at or below its
// low-stock level.
QByteArray checkedImportRows(int n) {
    QByteArray out = "sku,barcode,name,category,brand,unit,cost_price,retail_price,stock_qty,low_stock_level";
    out.reserve(qsizetype(n) * 64);
    for (int i = 0; i < n; ++i)
        out += "\nB-" + QByteArray::number(i) + ",49" + QByteArray::number(i).rightJustified(9, '0') + ",Bulk " +
               QByteArray::number(i) + ",Grocery,Acme,pc,10,12.5," + (i % 1000 == 7 ? "3" : "24") + ",5";
    return out;
}

void BM_ImportTwoHundredThousandAgainstBareInsert(benchmark::State& state) {
    const int n = int(state.range(0));
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    const QString seeded = QDir(dir.path()).filePath(QStringLiteral("seeded.db"));
    {
        Shop seed;
        ProductImportRun run(*seed.repo, &seed.user,
                             product_csv::readImportFile(importRows(20000, 0).toUtf8(), QStringLiteral("p.csv")), {},
                             {.mode = DuplicateMode::update});
        while (!run.isDone()) run.step(500);
        seed.db->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QFile::copy(seed.db->databasePath(), seeded);
    }
    const QByteArray csv = checkedImportRows(n);
    for (auto _ : state) {
        state.PauseTiming();
        // The floor, on its own copy of the catalogue.
        const QString floorPath = QDir(dir.path()).filePath(QStringLiteral("floor.db"));
        QFile::remove(floorPath);
        QFile::copy(seeded, floorPath);
        double floorCpu = 0;
        {
            AppDatabase db(floorPath);
            db.initialize();
            QList<QVariantList> rows;
            rows.reserve(n);
            const QList<QStringList> records = product_csv::readImportFile(csv, QStringLiteral("p.csv"));
            for (qsizetype r = 1; r < records.size(); ++r) {
                const QStringList& c = records.at(r);
                Product p{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                          .name = c.at(2),
                          .barcode = c.at(1),
                          .sku = c.at(0),
                          .categoryName = c.at(3),
                          .brandName = c.at(4),
                          .unit = c.at(5),
                          .costPrice = c.at(6).toDouble(),
                          .sellingPrice = c.at(7).toDouble(),
                          .stockQty = c.at(8).toDouble(),
                          .lowStockLevel = c.at(9).toDouble()};
                const QVariantMap map = p.toMap();
                QVariantList values;
                for (const QString& column : Product::columns()) values << map.value(column);
                rows << values;
            }
            QStringList marks;
            for (qsizetype i = 0; i < Product::columns().size(); ++i) marks << QStringLiteral("?");
            const double cpu0 = processCpuSeconds();
            const double sys0 = processSysSeconds();
            BatchStatement insert(db.instance().connection(), QStringLiteral("INSERT INTO products (%1) VALUES (%2)")
                                                                  .arg(Product::columns().join(QStringLiteral(", ")),
                                                                       marks.join(QStringLiteral(", "))));
            for (qsizetype from = 0; from < rows.size(); from += 50)
                db.transaction([&] {
                    for (qsizetype r = from; r < std::min(rows.size(), from + 50); ++r) insert.run(rows.at(r));
                });
            floorCpu = processCpuSeconds() - cpu0;
            state.counters["floor_sys_s"] = processSysSeconds() - sys0;
        }
        // The import, on a copy of its own.
        const QString importPath = QDir(dir.path()).filePath(QStringLiteral("import.db"));
        QFile::remove(importPath);
        QFile::copy(seeded, importPath);
        auto db = std::make_unique<AppDatabase>(importPath);
        db->initialize();
        AuditTrailService audit(*db);
        ProductImageStore images;
        Everything user;
        int alerts = 0;
        InventoryAlertService inventoryAlerts({.db = *db, .showInAppAlert = [&alerts](const QString&) { ++alerts; }});
        QObject guard;
        bool checked = false;
        // The application's catalogue push hears of every save when the run
        // ends (the store's backend sync off, so nothing is sent).
        InMemorySecretStore secrets;
        SessionService session(secrets, QDir(dir.path()).filePath(QStringLiteral("prefs.ini")));
        QNetworkAccessManager network;
        ApiService api(network);
        BackendAccess access({api, session, [] { return true; }});
        SyncContextReader contexts({*db, session, access});
        ChangePush push({*db, api, access, session, contexts});
        ProductRepository::Dependencies deps{.db = *db, .audit = audit, .images = images, .sync = &push, .user = &user};
        deps.stockAlertCheck = [&](const QStringList& ids, const QString&) {
            runOnWorkerConnection(
                &guard, QStringLiteral("low-stock check"), db->databasePath(),
                [ids](AppDatabase& own) { return InventoryAlertService::readProducts(own, ids); },
                [&](const InventoryAlertService::StockReading& reading) {
                    inventoryAlerts.apply(reading);
                    checked = true;
                },
                [&](const AppError&) { checked = true; });
        };
        ProductRepository repo(deps);
        ProductViewModel vm(repo, &user);
        vm.loadProducts(QStringLiteral("import"));
        QList<QStringList> records = product_csv::readImportFile(csv, QStringLiteral("p.csv"));
        state.ResumeTiming();
        const double cpu0 = processCpuSeconds();
        const double sys0 = processSysSeconds();
        QElapsedTimer wall;
        wall.start();
        UiTurns turns;
        ProductImportJob job(repo, &user, std::move(records), vm.products(), {.mode = DuplicateMode::update});
        bool ended = false;
        QObject::connect(&job, &ProductImportJob::ended, [&] { ended = true; });
        job.start();
        while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 endedMs = wall.elapsed();
        while (!checked || !push.isIdle()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double importCpu = processCpuSeconds() - cpu0;
        state.counters["import_sys_s"] = processSysSeconds() - sys0;
        const double importWall = double(wall.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        if (job.summary().created != n || push.handled() != n) state.SkipWithError("not every row was imported");
        state.counters["longest_ui_turn_cpu_ms"] = turns.longestCpuMs();
        state.counters["floor_cpu_s"] = floorCpu;
        state.counters["import_cpu_s"] = importCpu;
        state.counters["cpu_ratio"] = importCpu / floorCpu;
        state.counters["import_cores"] = importCpu / importWall;
        state.counters["check_s"] = (wall.elapsed() - endedMs) / 1e3;
        state.counters["alerts"] = alerts;
        state.counters["load"] = bench::oneMinuteLoad();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportTwoHundredThousandAgainstBareInsert)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_ExportTwentyThousandProducts(benchmark::State& state) {
    QList<Product> products;
    products.reserve(20000);
    for (int i = 0; i < 20000; ++i) {
        Product p{.id = QStringLiteral("p%1").arg(i),
                  .name = QStringLiteral("Product %1").arg(i),
                  .barcode = QStringLiteral("480%1").arg(i, 9, 10, QLatin1Char('0')),
                  .sku = QStringLiteral("S%1").arg(i),
                  .categoryName = QStringLiteral("Grocery"),
                  .costPrice = 10,
                  .sellingPrice = 12.5,
                  .stockQty = 24};
        if (i % 10 == 0) {
            p.hasVariants = true;
            p.variantOptions = {QStringLiteral("Small"), QStringLiteral("Large")};
            p.variantPrices.insert(QStringLiteral("Large"), 5);
        }
        products << p;
    }
    for (auto _ : state) benchmark::DoNotOptimize(product_csv::exportCsv(products, true, true));
}
BENCHMARK(BM_ExportTwentyThousandProducts)->Unit(benchmark::kMillisecond);

}  // namespace
