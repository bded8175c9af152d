// The cashier screen at shop size, measured at the view: a search keystroke
// over 20,000 products until the grid is repainted (target under 2 ms with
// ten tiles shown: only the tiles that changed are repainted), and
// adding a product to a 50-line cart until the cart panel is repainted
// (target under 5 ms); a barcode typed into the search field by a scanner,
// a person's typed search, and what a sale's stock patch costs the screen
// (each described at its benchmark). Its own executable, qpos_ui_bench: it
// needs widgets.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "app/quorvel_pos_app.h"
#include "bench_support.h"
#include "local_db/app_database.h"
#include "presentation/screens/pos/pos_catalog_view.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/pos/pos_shortcuts.h"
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
            p.barcode = QStringLiteral("480%1").arg(i, 10, 10, QLatin1Char('0'));  // 13 digits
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
        // The counter's copy of the catalogue is the catalogue's, as in the application.
        PosViewModel::Dependencies counter;
        counter.catalog = catalog.get();
        posModel = std::make_unique<PosViewModel>(counter);
        posModel->initialize();
        PosScreen::Dependencies deps;
        deps.pos = posModel.get();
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
    std::unique_ptr<PosViewModel> posModel;
    std::unique_ptr<PosScreen> screen;
    PosShortcuts* keys = nullptr;  // the scanner and keys, once a benchmark needs them
    PosViewModel& pos() { return *posModel; }

    // The scanner and the keys on the screen, as the application installs them.
    PosShortcuts& scanner() {
        if (!keys) {
            PosShortcuts::Dependencies d;
            d.pos = posModel.get();
            PosScreen* shown = screen.get();
            d.searchField = [shown]() -> QLineEdit* { return shown->searchField(); };
            d.addProduct = [shown](const Product& product) { shown->addScannedProduct(product); };
            d.showMessage = [](const QString&) {};
            keys = installPosScanner(shown, std::move(d));
            QObject::connect(shown, &PosScreen::searchSubmitted, keys, &PosShortcuts::submitSearch);
        }
        return *keys;
    }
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

namespace {

double threadCpuMs() { return task_timing::TaskTimedApplication::threadCpuMs(); }

// One key as a keyboard (or a keyboard-like scanner) types it into the
// focused widget: press and release through the application, so the
// screen's key filters see it as they see a real one.
void typeKey(QWidget* into, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(into, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(into, &release);
}

// The event loop until nothing is left to do now (paints included), and
// the objects let go meanwhile deleted, as the application's loop deletes
// them (a bare processEvents outside a running loop never does).
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int cartUnits(PosViewModel& pos) {
    double units = 0;
    for (const CartItem& line : pos.cart()) units += line.quantity;
    return static_cast<int>(units);
}

}  // namespace

static void BM_PosAddToFiftyLineCart(benchmark::State& state) {
    Shop& s = shop();
    s.screen->setItemLimit(10);
    s.pos().clearCart();
    const QList<Product>& all = s.catalog->products();
    for (int i = 0; i < 50; ++i) s.pos().addToCartWithQuantity(all.at(i), 1);
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        s.pos().addToCartWithQuantity(all.at(i++ % 50), 1);
        s.screen->cartPanel()->repaint();
    }
    state.counters["lines"] = static_cast<double>(s.pos().cart().size());
    s.pos().clearCart();
    settle();
}
BENCHMARK(BM_PosAddToFiftyLineCart)->Unit(benchmark::kMillisecond);

// A product joining the cart as a new line (a scan's usual end) into a cart
// of `lines` lines, until the screen has laid it out and repainted; the line
// is taken out again between iterations.
static void BM_PosAddNewLine(benchmark::State& state) {
    Shop& s = shop();
    s.screen->setItemLimit(10);
    s.pos().clearCart();
    const QList<Product>& all = s.catalog->products();
    const int lines = static_cast<int>(state.range(0));
    for (int i = 0; i < lines; ++i) s.pos().addToCartWithQuantity(all.at(i), 1);
    settle();
    int i = 0;
    for (auto _ : state) {
        const Product& p = all.at(100 + (i++ * 7919) % 19000);
        s.pos().addToCartWithQuantity(p, 1);
        settle();
        state.PauseTiming();
        s.pos().removeFromCart(p.id, std::nullopt);
        settle();
        state.ResumeTiming();
    }
    s.pos().clearCart();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_PosAddNewLine)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);


// A barcode scanner typing into the focused search field: 13 digits, each
// followed by a turn of the event loop (as the scanner's keys arrive a few
// milliseconds apart), then Return, until the product is in the cart as a
// new line and everything it started has run (target under 10 ms of UI-thread
// CPU per barcode over 20,000 products). Arg: the lines already in the cart.
// Counters: grid paint events per barcode (0: the digits never repainted the
// grid); submit_cpu_ms the same kind of scan without the typing (the search
// field's submit alone), and ratio_to_submit the barcode's CPU over it, both
// in the same run.
static void BM_PosScanBarcodeIntoSearch(benchmark::State& state) {
    Shop& s = shop();
    s.screen->setItemLimit(10);
    PosShortcuts& keys = s.scanner();
    SearchField* field = s.screen->searchField();
    const int lines = static_cast<int>(state.range(0));
    const QList<Product>& all = s.catalog->products();
    // The cart as it stands before each scan: `lines` lines, the scanned one removed again after.
    auto restoreCart = [&] {
        while (s.pos().cart().size() > lines) {
            const CartItem& last = s.pos().cart().last();
            s.pos().removeFromCart(last.product.id, last.variantName);
        }
        for (int k = static_cast<int>(s.pos().cart().size()); k < lines; ++k) s.pos().addToCartWithQuantity(all.at(k), 1);
        settle();
    };
    s.pos().clearCart();
    restoreCart();
    field->clear();
    field->setFocus();
    settle();
    auto* painted = new PaintCounter(s.screen->productGrid()->viewport());
    int i = 0;
    double typedCpu = 0, submitCpu = 0;
    auto code = [](int n) { return QStringLiteral("480%1").arg(100 + n % (kProducts - 100), 10, 10, QLatin1Char('0')); };
    for (auto _ : state) {
        const int before = cartUnits(s.pos());
        const double cpu0 = threadCpuMs();
        const QString typed = code(i += 7919);
        for (const QChar digit : typed) {
            typeKey(field, Qt::Key_0 + digit.digitValue(), QString(digit));
            QCoreApplication::processEvents();
        }
        typeKey(field, Qt::Key_Return, QStringLiteral("\r"));
        settle();
        typedCpu += threadCpuMs() - cpu0;
        state.PauseTiming();
        const bool added = cartUnits(s.pos()) == before + 1;
        restoreCart();
        if (!added) {
            state.SkipWithError("the scanned product did not reach the cart");
            break;
        }
        // The same kind of scan without the digits: the search field's submit alone.
        const double submit0 = threadCpuMs();
        keys.submitSearch(code(i += 7919));
        settle();
        submitCpu += threadCpuMs() - submit0;
        restoreCart();
        state.ResumeTiming();
    }
    const double n = std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters["paints"] = benchmark::Counter(double(painted->events), benchmark::Counter::kAvgIterations);
    state.counters["cpu_ms"] = typedCpu / n;
    state.counters["submit_cpu_ms"] = submitCpu / n;
    state.counters["ratio_to_submit"] = typedCpu / std::max(1e-6, submitCpu);
    state.counters["products"] = static_cast<double>(s.catalog->products().size());
    state.counters["load_1m"] = bench::loadAverage();
    delete painted;
    s.pos().clearCart();
    settle();
}
BENCHMARK(BM_PosScanBarcodeIntoSearch)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(2);

// A person typing a search ("item 12", a key about every 150 ms): the time
// from each key until the grid shows that search, the longest of the query's
// keys (target under 100 ms), with the UI-thread CPU of the whole query.
static void BM_PosTypedSearchUpdate(benchmark::State& state) {
    Shop& s = shop();
    s.screen->setItemLimit(10);
    SearchField* field = s.screen->searchField();
    field->clear();
    field->setFocus();
    settle();
    std::vector<double> longest;
    double cpu = 0;
    // Waits sleep in the event loop, woken this often to look again.
    QTimer wake;
    wake.start(5);
    for (auto _ : state) {
        double worst = 0;
        const double cpu0 = threadCpuMs();
        for (const QChar c : QStringLiteral("item 12")) {
            const int key = c == QLatin1Char(' ') ? int(Qt::Key_Space)
                            : c.isDigit()         ? Qt::Key_0 + c.digitValue()
                                                  : Qt::Key_A + (c.toLatin1() - 'a');
            QElapsedTimer t;
            t.start();
            typeKey(field, key, QString(c));
            // Waits in the event loop, as the application does, until the grid follows.
            while (s.catalog->searchQuery() != field->text() && t.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::processEvents();  // the repaint
            worst = std::max(worst, double(t.nsecsElapsed()) / 1e6);
            // The person's next key comes later.
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        cpu += threadCpuMs() - cpu0;
        longest.push_back(worst);
        state.SetIterationTime(worst / 1e3);
        field->clear();
        settle();
    }
    state.counters["update_max_ms"] = *std::max_element(longest.begin(), longest.end());
    state.counters["query_cpu_ms"] = cpu / std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters["load_1m"] = bench::loadAverage();
}
BENCHMARK(BM_PosTypedSearchUpdate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// What follows a sale on the screen: the catalogue takes the three sold
// products' new stock as the sale's follower hands them over (read and
// patched on a worker), and everything it starts on the UI thread runs
// (the counter's lists, the grid, the scanner's index), by UI-thread CPU.
// Arg: the catalogue's size. Counter ratio_to_2000: this size's CPU over the
// 2,000-product catalogue's in the same run (1: nothing depends on the size).
static double g_afterSale2000 = 0;
static void BM_PosAfterSalePatch(benchmark::State& state) {
    Shop& s = shop();
    s.screen->setItemLimit(10);
    s.scanner();
    const int size = static_cast<int>(state.range(0));
    QList<Product> all = s.repo->products;
    s.repo->products = all.mid(0, size);
    s.catalog->loadProducts();
    settle();
    double cpu = 0;
    int n = 0;
    for (auto _ : state) {
        QStringList ids;
        QHash<QString, std::optional<Product>> fresh;
        for (int k = 0; k < 3; ++k) {
            Product p = s.catalog->products().at((n * 3 + k) * 37 % size);
            p.stockQty -= 1;
            ids << p.id;
            fresh.insert(p.id, p);
        }
        ++n;
        const int version = s.catalog->catalogueVersion();
        const double cpu0 = threadCpuMs();
        s.catalog->patchProductsInBackground(ids, fresh);
        QTimer wake;
        wake.start(50);  // the worker's answer wakes the loop itself
        QElapsedTimer t;
        t.start();
        while (s.catalog->catalogueVersion() == version && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle();
        cpu += threadCpuMs() - cpu0;
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    const double perSale = cpu / std::max(1, n);
    if (size == 2000) g_afterSale2000 = perSale;
    state.counters["cpu_ms"] = perSale;
    if (size != 2000 && g_afterSale2000 > 0) state.counters["ratio_to_2000"] = perSale / g_afterSale2000;
    state.counters["load_1m"] = bench::loadAverage();
    s.repo->products = all;
    s.catalog->loadProducts();
    settle();
}
BENCHMARK(BM_PosAfterSalePatch)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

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
