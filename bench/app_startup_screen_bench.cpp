// The application's start as main() runs it (bootstrap(): the database, the
// services, the first loads, the main window), step by step:
// - BM_AppStartup/0: over a fresh data folder (the schema made, the first
//   start's administrator prepared);
// - BM_AppStartup/1: over a seeded folder (started once before, 2,000
//   products in 20 categories, 200 customers).
// The time is bootstrap() until it returns (target under 0.3 s); counters:
// services_ms, the services' construction; loads_ms, the first loads
// (settings, compliance, preferences, the catalogue started on a worker,
// the sales repair); window_ms, the main window's construction; made, the
// view models made by then.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <map>

#include "app/app_services.h"
#include "app/bootstrap.h"
#include "app/quorvel_pos_app.h"
#include "bench_support.h"
#include "local_db/app_database.h"
#include "models/product.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

constexpr const char* kPassword = "bench-first-start";
constexpr int kSeedProducts = 2000;
constexpr int kSeedCustomers = 200;

void drain(int turns = 5) {
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// bootstrap() with the time spent in each of its steps.
struct TimedStart {
    StartupResult started;
    double totalMs = 0;
    std::map<StartupStep, double> stepMs;
};

TimedStart timedStart() {
    TimedStart out;
    QElapsedTimer total;
    QElapsedTimer inStep;
    std::optional<StartupStep> current;
    StartupHooks hooks;
    hooks.beforeStep = [&](StartupStep next) {
        if (current) out.stepMs[*current] += double(inStep.nsecsElapsed()) / 1e6;
        current = next;
        inStep.start();
    };
    qputenv("QUORVEL_INITIAL_ADMIN_PASSWORD", kPassword);
    total.start();
    inStep.start();
    out.started = bootstrap(hooks);
    if (current) out.stepMs[*current] += double(inStep.nsecsElapsed()) / 1e6;
    out.totalMs = double(total.nsecsElapsed()) / 1e6;
    qunsetenv("QUORVEL_INITIAL_ADMIN_PASSWORD");
    return out;
}

// A folder the application has started in once, with a small shop's catalogue.
void seed(const QString& folder) {
    qputenv("APPDATA", folder.toUtf8());
    {
        TimedStart first = timedStart();
        drain();
    }
    AppDatabase db(AppDatabase::defaultDatabasePath());
    db.initialize();
    db.transaction([&] {
        insertBenchCategories(db, 20);
        for (int i = 0; i < kSeedProducts; ++i) {
            Product p{.id = QStringLiteral("p-%1").arg(i), .name = QStringLiteral("Product %1 Item").arg(i)};
            p.sku = QStringLiteral("SKU-%1").arg(i);
            p.categoryId = QStringLiteral("cat-%1").arg(i % 20);
            p.categoryName = QStringLiteral("Category %1").arg(i % 20);
            p.costPrice = 10 + i % 90;
            p.sellingPrice = p.costPrice * 1.3;
            p.stockQty = 1000;
            db.insert(QStringLiteral("products"), p.toMap(), AppDatabase::Conflict::Abort);
        }
        for (int c = 0; c < kSeedCustomers; ++c)
            db.insert(QStringLiteral("customers"),
                      {{QStringLiteral("id"), QStringLiteral("cust-%1").arg(c)},
                       {QStringLiteral("name"), QStringLiteral("Customer %1").arg(c)},
                       {QStringLiteral("created_at"), QStringLiteral("2026-01-01T08:00:00.000")}},
                      AppDatabase::Conflict::Abort);
    });
}

void BM_AppStartup(benchmark::State& state) {
    const bool seeded = state.range(0) == 1;
    QTemporaryDir seededDir;
    if (seeded) seed(seededDir.path());
    std::map<StartupStep, double> steps;
    double made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir fresh;
        qputenv("APPDATA", (seeded ? seededDir.path() : fresh.path()).toUtf8());
        state.ResumeTiming();
        TimedStart run = timedStart();
        state.PauseTiming();
        if (!run.started.services) state.SkipWithError("start-up failed");
        for (const auto& [step, ms] : run.stepMs) steps[step] += ms;
        if (run.started.services) made = double(run.started.services->createdViewModels().size());
        drain();
        run.started = StartupResult();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    const double loads = steps[StartupStep::LoadSettings] + steps[StartupStep::LoadCompliance] +
                         steps[StartupStep::LoadPreferences] + steps[StartupStep::LoadProducts] +
                         steps[StartupStep::RepairSales];
    state.counters["services_ms"] = steps[StartupStep::BuildServices] / n;
    state.counters["loads_ms"] = loads / n;
    state.counters["window_ms"] = steps[StartupStep::BuildWindow] / n;
    state.counters["made"] = made;
}
BENCHMARK(BM_AppStartup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
