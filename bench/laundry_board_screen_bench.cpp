// The laundry screen over a year of orders (laundry_year_fixture.h: 50,000
// stored, 150 on the board, one in 200 owing), wired as the application
// wires it (the view model reads on a worker's own connection).
//
// BM_LaundryScreenOpen: the screen made, shown at 1366×768 and waited on
// until its stage board is painted. CPU is the UI thread's work (target under
// 100 ms); longest_task_ms the longest single event-loop task; builds how
// many times the board was built for the one load (target 1).
// BM_LaundryBoardRebuild: one notification of the view model with the board
// shown: the header and the six painted stage lists built again, then painted.
// Part of qpos_ui_bench (its main is the cashier screen bench's).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>

#include "laundry_year_fixture.h"
#include "presentation/screens/laundry/laundry_screen.h"
#include "task_timer.h"
#include "ui_wait.h"

using namespace qpos;

namespace {

std::unique_ptr<laundry_year::LaundryShop> g_laundry;

// The shop goes with the application object, before the statics: its
// database connection must close while Qt is still up.
void dropLaundry() { g_laundry.reset(); }

laundry_year::LaundryShop& laundryShop() {
    if (!g_laundry) {
        g_laundry = std::make_unique<laundry_year::LaundryShop>();
        g_laundry->vm->setWorkerDatabase(g_laundry->db->databasePath());
        qAddPostRoutine(dropLaundry);
    }
    return *g_laundry;
}

std::unique_ptr<LaundryScreen> openScreen(laundry_year::LaundryShop& s) {
    LaundryScreen::Dependencies deps;
    deps.laundry = s.vm.get();
    auto screen = std::make_unique<LaundryScreen>(std::move(deps));
    screen->resize(1366, 768);
    screen->show();
    // The first frame asks for the load (made at once or on a worker); then
    // the board it builds is awaited.
    screen_wait::waitForScreen([&] { return screen->shownBody() == QLatin1String("board") && !s.vm->isLoading(); },
                         120000);
    screen->repaint();
    return screen;
}

}  // namespace

static void BM_LaundryScreenOpen(benchmark::State& state) {
    laundry_year::LaundryShop& s = laundryShop();
    auto* app = task_timing::TaskTimedApplication::instance();
    int builds = 0;
    double longest = 0;
    for (auto _ : state) {
        if (app) app->resetLongest();
        std::unique_ptr<LaundryScreen> screen = openScreen(s);
        builds = screen->buildCount();
        if (app) longest = std::max(longest, app->longestMs());
        state.PauseTiming();
        if (screen->shownBody() != QLatin1String("board")) state.SkipWithError("the board never showed");
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["stored"] = laundry_year::kOrders;
    state.counters["held"] = double(s.vm->orders().size());
    state.counters["builds"] = builds;
    state.counters["longest_task_ms"] = longest;
}
BENCHMARK(BM_LaundryScreenOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_LaundryBoardRebuild(benchmark::State& state) {
    laundry_year::LaundryShop& s = laundryShop();
    std::unique_ptr<LaundryScreen> screen = openScreen(s);
    for (auto _ : state) {
        emit s.vm->changed();
        screen->repaint();
    }
    state.counters["builds"] = screen->buildCount();
    screen.reset();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_LaundryBoardRebuild)->Unit(benchmark::kMillisecond);
