// The laundry supplies sheet at shop size: 500 supplies kept in 3 branches,
// from reading the supplies with this terminal's branch balances (one
// statement) to the painted sheet (target under 100 ms). Part of
// qpos_ui_bench (its main is the cashier screen bench's): it needs widgets.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "bench_support.h"
#include "local_db/app_database.h"
#include "presentation/screens/laundry/laundry_setup_parts.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/laundry/laundry_supplies_panel.h"
#include "repositories/laundry_repository.h"
#include "services/laundry_branch_stock_service.h"
#include "services/module_branch_inventory_service.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

constexpr int kSupplies = 500;
constexpr int kBranches = 3;

// Fills its temporary database in the constructor: 500 supplies and one balance for each supply in
// each branch, 1,500 balances in all.
struct LaundrySupplyShop {
    LaundrySupplyShop() {
        // APPDATA points into the temporary folder before the database is made, so code that reads
        // it from here on gets the benchmark's folder and not the user's.
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("laundry-bench.db")));
        db->initialize();
        // Whatever branches initialize() left are cleared, so b0, b1 and b2 are the only ones.
        db->execute(QStringLiteral("DELETE FROM branches"));
        // The 2,003 inserts share one transaction; a commit for each row would make the setup far
        // slower.
        db->transaction([&] {
            for (int b = 0; b < kBranches; ++b)
                db->execute(
                    QStringLiteral("INSERT INTO branches (id, name, code, status, created_at, updated_at) "
                                   "VALUES (?, ?, ?, 'active', 'x', 'x')"),
                    {QStringLiteral("b%1").arg(b), QStringLiteral("Branch %1").arg(b), QStringLiteral("B%1").arg(b)});
            for (int i = 0; i < kSupplies; ++i) {
                const QString id = QStringLiteral("sup-%1").arg(i);
                // The number is padded to three digits, so sorting the names as text keeps the
                // numeric order: Supply 002 comes before Supply 010.
                db->execute(QStringLiteral("INSERT INTO laundry_supplies (id, name, unit, stock_qty, low_stock_level, "
                                           "cost_per_unit) VALUES (?, ?, ?, ?, ?, ?)"),
                            {id, QStringLiteral("Supply %1").arg(i, 3, 10, QLatin1Char('0')),
                             i % 2 ? QStringLiteral("ml") : QStringLiteral("pcs"), 30 * kBranches, 25, 0.5});
                // Quantities run from 10 to 49, on both sides of the low level of 25. Supply 0
                // gets 10, 11 and 12; supply 39 gets 49, then wraps to 10 and 11.
                for (int b = 0; b < kBranches; ++b)
                    db->execute(QStringLiteral("INSERT INTO module_branch_inventory_balances (id, branch_id, "
                                               "resource_type, resource_id, quantity, low_stock_level, is_active, updated_at) "
                                               "VALUES (?, ?, 'laundry_supply', ?, ?, 25, 1, '2026-01-01T00:00:00')"),
                                {QStringLiteral("laundry_supply:%1:b%2").arg(id).arg(b), QStringLiteral("b%1").arg(b),
                                 id, 10 + (i + b) % 40});
            }
        });
    }
    // Declared before db and so destroyed after it: the database closes before its folder is
    // removed.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
};

std::unique_ptr<LaundrySupplyShop> g_laundryShop;

// The shop goes with the application object, before the statics: its
// database connection must close while Qt is still up.
void dropLaundryShop() { g_laundryShop.reset(); }

LaundrySupplyShop& laundryShop() {
    // The clean-up routine is registered together with the build, so later calls just return the
    // same shop.
    if (!g_laundryShop) {
        g_laundryShop = std::make_unique<LaundrySupplyShop>();
        qAddPostRoutine(dropLaundryShop);
    }
    return *g_laundryShop;
}

}  // namespace

// One opening: the supplies read with their branch balances, the sheet made,
// shown and painted.
static void BM_LaundrySuppliesPanelOpen500(benchmark::State& state) {
    LaundrySupplyShop& s = laundryShop();
    ModuleBranchInventoryService inventory({.db = *s.db});
    LaundryBranchStockService stock(inventory);
    LaundryRepository repository({.db = *s.db, .stock = &stock});
    bench::AllRights owner;
    LaundryViewModel model(repository, &owner);
    model.load();
    QWidget host;
    host.resize(1366, 768);
    host.show();
    // The host's own show and first paint are worked off here, outside the timed loop.
    QCoreApplication::processEvents();
    int rows = 0;
    for (auto _ : state) {
        model.load();
        ModalPanel* sheet = openLaundrySuppliesPanel(&host, model);
        // repaint() paints at once; update() would queue the paint and could leave it out of the
        // measured time.
        host.repaint();
        rows = sheet->findChild<LaundrySuppliesPanel*>()->list()->model()->rowCount();
        // Closing is not timed. processEvents() does not deliver deleteLater() deletions queued at
        // this level, so they are sent by hand; otherwise closed sheets could pile up under the
        // host and slow later passes.
        state.PauseTiming();
        sheet->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["supplies"] = kSupplies;
    state.counters["branches"] = kBranches;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_LaundrySuppliesPanelOpen500)->Unit(benchmark::kMillisecond);
