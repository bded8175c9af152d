// The electronics screen over a year of records: 2,000 serial units, warranty
// claims, repair jobs and trade-ins each in the database (the screen lists the
// newest 300 of each), wired as the application wires it (the view model over
// the repository, reading on a worker's own connection).
//
// BM_ElectronicsScreenOpen: the screen made, shown at 1366×768 and waited on
// until its lists are painted. CPU is the UI thread's work (target under
// 100 ms); longest_task_ms the longest single event-loop task.
// BM_ElectronicsSearchKey: one keystroke in the search field with the lists
// shown, then painted (target under 16 ms).
// Part of qpos_ui_bench (its main is the cashier screen bench's).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "bench_support.h"
#include "electronics_records_fixture.h"
#include "local_db/app_database.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "repositories/electronics_repository.h"
#include "task_timer.h"
#include "ui_wait.h"
#include "viewmodels/electronics_viewmodel.h"

using namespace qpos;

namespace {

constexpr int kPerKind = 2000;

struct ElectronicsShop {
    ElectronicsShop() {
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("electronics-screen.db")));
        db->initialize();
        repo = std::make_unique<ElectronicsRepository>(
            ElectronicsRepository::Dependencies{.db = *db, .user = &user, .moduleEnabled = [] { return true; }});
        repo->ensureSchema();
        fill();
    }

    // A record's row as stored, its empty columns left to their defaults.
    void insert(const QString& table, QVariantMap row) {
        for (auto it = row.begin(); it != row.end();)
            it = it.value().isNull() || (it.value().typeId() == QMetaType::QString && it.value().toString().isNull())
                     ? row.erase(it)
                     : std::next(it);
        db->insert(table, row, AppDatabase::Conflict::Abort);
    }

    void fill() {
        const QDateTime first(QDate::currentDate().addDays(-365), QTime(9, 0));
        db->transaction([&] {
            for (int i = 0; i < kPerKind; ++i) {
                const QString when = first.addSecs(qint64(i) * 15000).toString(Qt::ISODateWithMs);
                ElectronicsSerialItem u = electronics_bench::unit(i);
                ElectronicsWarrantyClaim c = electronics_bench::claim(i);
                ElectronicsRepairJob j = electronics_bench::repairJob(i);
                ElectronicsTradeIn t = electronics_bench::tradeIn(i);
                u.createdAt = u.updatedAt = c.createdAt = c.updatedAt = when;
                j.createdAt = j.updatedAt = t.createdAt = t.updatedAt = when;
                insert(QStringLiteral("electronics_serial_items"), u.toMap());
                insert(QStringLiteral("electronics_warranty_claims"), c.toMap());
                insert(QStringLiteral("electronics_repair_jobs"), j.toMap());
                insert(QStringLiteral("electronics_trade_ins"), t.toMap());
            }
        });
        repo->load();  // the default templates, seeded once
    }

    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    bench::AllRights user;
    std::unique_ptr<ElectronicsRepository> repo;
};

std::unique_ptr<ElectronicsShop> g_electronics;

// The shop goes with the application object, before the statics: its
// database connection must close while Qt is still up.
void dropElectronics() { g_electronics.reset(); }

ElectronicsShop& electronicsShop() {
    if (!g_electronics) {
        g_electronics = std::make_unique<ElectronicsShop>();
        qAddPostRoutine(dropElectronics);
    }
    return *g_electronics;
}

std::unique_ptr<ElectronicsScreen> openScreen(ElectronicsShop& s) {
    ElectronicsViewModel::Dependencies d = ElectronicsViewModel::over(*s.repo);
    d.user = &s.user;
    d.moduleEnabled = [] { return true; };
    d.workerDatabase = s.db->databasePath();
    ElectronicsScreen::Dependencies deps;
    deps.electronics = new ElectronicsViewModel(std::move(d));
    deps.can = [](const QString&) { return true; };
    auto screen = std::make_unique<ElectronicsScreen>(deps);
    deps.electronics->setParent(screen.get());
    screen->resize(1366, 768);
    screen->show();
    screen_wait::waitForScreen([&] { return screen->bodyIndex() == 2; });
    screen->repaint();
    return screen;
}

}  // namespace

static void BM_ElectronicsScreenOpen(benchmark::State& state) {
    ElectronicsShop& s = electronicsShop();
    auto* app = task_timing::TaskTimedApplication::instance();
    double longest = 0;
    for (auto _ : state) {
        if (app) app->resetLongest();
        std::unique_ptr<ElectronicsScreen> screen = openScreen(s);
        if (app) longest = std::max(longest, app->longestMs());
        state.PauseTiming();
        if (screen->bodyIndex() != 2) state.SkipWithError("the lists never showed");
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["stored"] = 4 * kPerKind;
    state.counters["longest_task_ms"] = longest;
}
BENCHMARK(BM_ElectronicsScreenOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_ElectronicsSearchKey(benchmark::State& state) {
    ElectronicsShop& s = electronicsShop();
    std::unique_ptr<ElectronicsScreen> screen = openScreen(s);
    const QString queries[] = {QStringLiteral("c"), QStringLiteral("cu"), QStringLiteral("cus"), QStringLiteral("cust"),
                               QStringLiteral("customer 1")};
    int k = 0;
    for (auto _ : state) {
        screen->searchField()->setText(queries[k++ % 5]);
        screen->repaint();
    }
    screen.reset();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ElectronicsSearchKey)->Unit(benchmark::kMillisecond);
