// Scan-to-cart at shop size: a code arrives from the scanner, passes the
// repeat gate, is looked up among 20,000 loaded products and joins the cart.
// Target: under 5 ms per scan. The code index is built on the first scan
// after the catalogue loads (BM_FirstScanAfterReload).
#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "bench_support.h"
#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/permission_checker.h"
#include "repositories/product_image_store.h"
#include "repositories/product_repository.h"
#include "services/audit_trail_service.h"
#include "utils/clock.h"
#include "viewmodels/barcode_scan_rules.h"
#include "viewmodels/pos_viewmodel.h"

using namespace qpos;

namespace {

constexpr int kProducts = 20000;

// The seeding and the scans both take their codes from here, so a scan with an index below
// kProducts has a matching product. The index is padded to ten digits: 42 gives 4800000000042, 13
// digits in all.
QString codeOf(int i) { return QStringLiteral("480%1").arg(i, 10, 10, QLatin1Char('0')); }

class Cashier : public PermissionChecker {
public:
    bool can(const QString&) const override { return true; }
    QString currentUserId() const override { return QStringLiteral("bench"); }
    QString currentUserName() const override { return QStringLiteral("Bench"); }
    QString currentUserRole() const override { return QStringLiteral("cashier"); }
};

// Members are destroyed in reverse order, so the view model goes before the repository it points
// to, then the audit trail, the database and last the folder holding its file. Keep that order
// when adding one.
struct Counter {
    Counter() {
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("scan.db")));
        db->initialize();
        db->repairSchema();
        const QStringList& cols = Product::columns();
        // One transaction around all the rows spares a commit for each of the 20,000 inserts.
        db->transaction([&] {
            bench::Insert insert(db->instance().connection(), QStringLiteral("products"), cols);
            for (int i = 0; i < kProducts; ++i) {
                Product p{.id = QStringLiteral("p-%1").arg(i), .name = QStringLiteral("Product %1").arg(i)};
                p.barcode = codeOf(i);
                p.sku = QStringLiteral("SKU-%1").arg(i);
                p.categoryName = QStringLiteral("Category %1").arg(i % 20);
                p.sellingPrice = 10 + i % 90;
                p.stockQty = 1e6;
                const QVariantMap row = p.toMap();
                QVariantList values;
                // Values are bound by position, so they follow the same column list the insert was
                // prepared with.
                for (const QString& c : cols) values << row.value(c);
                insert.run(values);
            }
        });
        audit = std::make_unique<AuditTrailService>(*db);
        products = std::make_unique<ProductRepository>(
            ProductRepository::Dependencies{.db = *db, .audit = *audit, .images = images, .user = &cashier});
        PosViewModel::Dependencies deps;
        deps.products = products.get();
        pos = std::make_unique<PosViewModel>(deps);
        // Loads the catalogue, so it has to come after the rows are in.
        pos->initialize();
    }

    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuditTrailService> audit;
    ProductImageStore images;
    Cashier cashier;
    std::unique_ptr<ProductRepository> products;
    std::unique_ptr<PosViewModel> pos;
};

Counter& counter() {
    // Built on the first call, which both benchmarks make before their timed loop, and then
    // shared: a cart left by one run is still there for the next.
    static Counter c;
    return c;
}

// One scan as the screen runs it: normalise, gate, look up, add one unit.
void BM_ScanToCart(benchmark::State& state) {
    Counter& c = counter();
    FakeClock clock;
    ScanGate gate;
    // Kept across the loop, so only the first scan of a run pays for building the index.
    BarcodeLookup lookup;
    int i = 0;
    for (auto _ : state) {
        // Keeps the cart below 20 lines when a scan starts, so the cost of an add doesn't grow
        // with the run; the clearing itself is not timed.
        if (c.pos->cart().size() >= 20) {
            state.PauseTiming();
            c.pos->clearCart();
            state.ResumeTiming();
        }
        // 7919 shares no factor with 20,000, so the scans jump about the catalogue (7919, 15838,
        // 3757, ...) and meet every product once before one repeats.
        const QString code = normalizeBarcodeScannerInput(codeOf((i += 7919) % kProducts) + QStringLiteral("\r"));
        // Moves the gate's time on without sleeping, so the wait costs the measurement nothing.
        clock.advance(std::chrono::milliseconds(300));
        if (gate.admit(code.toLower(), clock.now().msecsSinceEpoch()) == ScanGate::Verdict::accepted) {
            const ScanLookup found = lookup.lookup(*c.pos, code);
            if (found.kind == ScanLookup::Kind::add) c.pos->addToCartWithQuantity(found.products.first(), 1);
            gate.finish();
        }
        benchmark::DoNotOptimize(c.pos->total());
    }
    state.counters["products"] = static_cast<double>(c.pos->products().size());
}
BENCHMARK(BM_ScanToCart)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The first scan after the catalogue was loaded again: the index is rebuilt.
void BM_FirstScanAfterReload(benchmark::State& state) {
    Counter& c = counter();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.pos->initialize();
        // A new lookup has no index yet, which forces the build into the timed call below.
        auto lookup = std::make_unique<BarcodeLookup>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(lookup->lookup(*c.pos, codeOf((i += 7919) % kProducts)).products.size());
        state.PauseTiming();
        // Freed here while the timer is paused; left to the end of the loop body, the index's
        // destruction would be timed too.
        lookup.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstScanAfterReload)->Unit(benchmark::kMillisecond);

}  // namespace
