// The product CSV at shop size. Targets: importing 5,000 rows under 10 s and
// 100,000 rows under 30 s (each saved through the repository, one catalogue
// reload at the end), and exporting 20,000 products in well under a second.
#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/permission_checker.h"
#include "repositories/product_image_store.h"
#include "repositories/product_repository.h"
#include "services/audit_trail_service.h"
#include "services/product_csv_service.h"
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
