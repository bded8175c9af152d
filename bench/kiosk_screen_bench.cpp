// The self-service kiosk at shop size: opening the menu over 20,000 active
// products, from reading the catalogue to the painted grid (target under
// 300 ms), and adding a product to the cart until what it changes, the top
// bar's badge and the bottom summary, is repainted (target under 5 ms). Part of qpos_ui_bench (its main is the cashier
// screen bench's): it needs widgets.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QListView>
#include <QTemporaryDir>
#include <memory>

#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/kiosk_repository.h"
#include "presentation/screens/kiosk/kiosk_components.h"
#include "presentation/screens/kiosk/self_service_kiosk_screen.h"

using namespace qpos;

namespace {

constexpr int kKioskProducts = 20000;

struct KioskShop {
    KioskShop() {
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("kiosk-bench.db")));
        db->initialize();
        db->execute(QStringLiteral("DELETE FROM products"));
        db->transaction([&] {
            for (int i = 0; i < kKioskProducts; ++i) {
                Product p{.id = QStringLiteral("p-%1").arg(i), .name = QStringLiteral("Menu Item %1").arg(i)};
                p.sku = QStringLiteral("SKU-%1").arg(i);
                p.categoryName = QStringLiteral("Category %1").arg(i % 20);
                p.sellingPrice = 50 + i % 150;
                p.stockQty = i % 40;
                db->insert(QStringLiteral("products"), p.toMap(), AppDatabase::Conflict::Abort);
            }
        });
    }
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
};

std::unique_ptr<KioskShop> g_kioskShop;

// The shop goes with the application object, before the statics: its
// database connection must close while Qt is still up.
void dropKioskShop() { g_kioskShop.reset(); }

KioskShop& kioskShop() {
    if (!g_kioskShop) {
        g_kioskShop = std::make_unique<KioskShop>();
        qAddPostRoutine(dropKioskShop);
    }
    return *g_kioskShop;
}

}  // namespace

// One opening: the screen made, shown, the catalogue read and the first
// category's grid painted on the menu step.
static void BM_KioskOpenMenu20000(benchmark::State& state) {
    KioskShop& s = kioskShop();
    KioskRepository repository({.db = *s.db});
    qsizetype shown = 0;
    for (auto _ : state) {
        std::unique_ptr<SelfServiceKioskScreen> screen(SelfServiceKioskScreen::create(repository, false));
        screen->resize(1366, 768);
        screen->show();
        screen->viewModel().load();
        screen->viewModel().startOrder(QStringLiteral("Dine In"));
        screen->repaint();
        shown = screen->productGrid()->model()->rowCount();
        state.PauseTiming();
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["products"] = kKioskProducts;
    state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_KioskOpenMenu20000)->Unit(benchmark::kMillisecond);

static void BM_KioskAddToCart(benchmark::State& state) {
    KioskShop& s = kioskShop();
    KioskRepository repository({.db = *s.db});
    std::unique_ptr<SelfServiceKioskScreen> screen(SelfServiceKioskScreen::create(repository, false));
    screen->resize(1366, 768);
    screen->show();
    screen->viewModel().load();
    screen->viewModel().startOrder(QStringLiteral("Dine In"));
    QCoreApplication::processEvents();
    const QList<kiosk::Product>& all = screen->viewModel().products();
    auto* bar = screen->findChild<KioskTopBar*>();
    auto* summary = screen->findChild<KioskBottomSummary*>();
    int i = 0;
    for (auto _ : state) {
        screen->viewModel().addToCart(all.at(i++ % 50));
        bar->repaint();
        summary->repaint();
    }
    state.counters["lines"] = static_cast<double>(screen->viewModel().cart().size());
    screen.reset();
}
BENCHMARK(BM_KioskAddToCart)->Unit(benchmark::kMillisecond);
