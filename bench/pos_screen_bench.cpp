// The cashier screen at shop size, measured at the view: a search keystroke
// over 20,000 products until the grid is repainted (target under 2 ms with
// ten tiles shown: only the tiles that changed are repainted), and
// adding a product to a 50-line cart until the cart panel is repainted
// (target under 5 ms). Its own executable, qpos_ui_bench: it needs widgets.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <memory>

#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "presentation/screens/pos/pos_catalog_view.h"
#include "presentation/screens/pos/pos_screen.h"
#include "repositories/permission_checker.h"
#include "repositories/product_image_store.h"
#include "repositories/product_repository.h"
#include "services/audit_trail_service.h"
#include "task_timer.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "widgets/search_field.h"

using namespace qpos;

namespace {

constexpr int kProducts = 20000;

class CashierRights : public PermissionChecker {
public:
    bool can(const QString& key) const override { return key != QLatin1String("financial.view_cost"); }
    QString currentUserId() const override { return QStringLiteral("bench"); }
    QString currentUserName() const override { return QStringLiteral("Bench"); }
    QString currentUserRole() const override { return QStringLiteral("cashier"); }
};

// The catalogue in memory: what the repository would hand the view model.
class MemoryProducts : public ProductRepository {
public:
    using ProductRepository::ProductRepository;
    QList<Product> getProducts() override { return products; }
    QList<Category> getCategories() override { return {}; }
    QList<Brand> getBrands() override { return {}; }
    QList<Product> products;
};

struct Shop {
    Shop() {
        // The application's palette and style sheet: the fields and cards paint as they do in the app.
        applyTheme(false);
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("bench.db")));
        db->initialize();
        audit = std::make_unique<AuditTrailService>(*db);
        repo = std::make_unique<MemoryProducts>(
            ProductRepository::Dependencies{.db = *db, .audit = *audit, .images = images, .user = &user});
        for (int i = 0; i < kProducts; ++i) {
            Product p{.id = QStringLiteral("p-%1").arg(i), .name = QStringLiteral("Product %1 Item").arg(i)};
            p.barcode = QStringLiteral("480%1").arg(i, 9, 10, QLatin1Char('0'));
            p.sku = QStringLiteral("SKU-%1").arg(i);
            p.categoryName = QStringLiteral("Category %1").arg(i % 20);
            p.brandName = QStringLiteral("Brand %1").arg(i % 50);
            p.costPrice = 10 + i % 90;
            p.sellingPrice = p.costPrice * 1.3;
            p.stockQty = 1000;
            repo->products << p;
        }
        catalog = std::make_unique<ProductViewModel>(*repo, &user);
        catalog->loadProducts();
        PosScreen::Dependencies deps;
        deps.pos = &pos;
        deps.catalog = catalog.get();
        screen = std::make_unique<PosScreen>(std::move(deps));
        screen->resize(1366, 768);
        screen->show();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuditTrailService> audit;
    ProductImageStore images;
    CashierRights user;
    std::unique_ptr<MemoryProducts> repo;
    std::unique_ptr<ProductViewModel> catalog;
    PosViewModel pos;
    std::unique_ptr<PosScreen> screen;
};

std::unique_ptr<Shop> g_shop;

Shop& shop() {
    if (!g_shop) g_shop = std::make_unique<Shop>();
    return *g_shop;
}

}  // namespace

// Counts what the grid's viewport paints: paint events and the pixels of
// their regions.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
    qint64 events = 0;
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++events;
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

// Args: the "Show" limit (0 for all); how the grid is repainted after each
// keystroke: 0 as the application repaints it (the event loop paints what
// the keystroke invalidated), 1 the whole view repainted, as every keystroke
// did when the catalogue model was reset for it. Counters: paint events,
// painted pixels and painted tiles per keystroke.
static void BM_PosGridSearchKeystroke(benchmark::State& state) {
    Shop& s = shop();
    s.screen->setItemLimit(state.range(0) == 0 ? ItemLimit{} : ItemLimit(static_cast<int>(state.range(0))));
    const bool wholeView = state.range(1) == 1;
    const QString texts[] = {QStringLiteral("product 1"), QStringLiteral("product 12"), QStringLiteral("item"),
                             QStringLiteral("p")};
    QWidget* viewport = s.screen->productGrid()->viewport();
    QCoreApplication::processEvents();
    auto* painted = new PaintCounter(viewport);
    const qint64 tilesBefore = s.screen->productGrid()->tileDelegate()->tilesPainted();
    int i = 0;
    for (auto _ : state) {
        s.screen->searchField()->setText(texts[i++ % 4]);
        if (wholeView) viewport->repaint();
        QCoreApplication::processEvents();
    }
    s.screen->searchField()->clear();
    QCoreApplication::processEvents();
    state.counters["shown"] = static_cast<double>(s.screen->displayedProducts().size());
    state.counters["paints"] = benchmark::Counter(double(painted->events), benchmark::Counter::kAvgIterations);
    state.counters["painted_px"] = benchmark::Counter(double(painted->pixels), benchmark::Counter::kAvgIterations);
    state.counters["tiles"] =
        benchmark::Counter(double(s.screen->productGrid()->tileDelegate()->tilesPainted() - tilesBefore),
                           benchmark::Counter::kAvgIterations);
    delete painted;
}
BENCHMARK(BM_PosGridSearchKeystroke)
    ->Args({10, 0})
    ->Args({10, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

static void BM_PosAddToFiftyLineCart(benchmark::State& state) {
    Shop& s = shop();
    s.screen->setItemLimit(10);
    s.pos.clearCart();
    const QList<Product>& all = s.catalog->products();
    for (int i = 0; i < 50; ++i) s.pos.addToCartWithQuantity(all.at(i), 1);
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        s.pos.addToCartWithQuantity(all.at(i++ % 50), 1);
        s.screen->cartPanel()->repaint();
    }
    state.counters["lines"] = static_cast<double>(s.pos.cart().size());
    s.pos.clearCart();
}
BENCHMARK(BM_PosAddToFiftyLineCart)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    task_timing::TaskTimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop.reset();  // the widgets go before the application object
    return 0;
}
