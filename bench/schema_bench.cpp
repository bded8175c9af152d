#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>

#include "local_db/app_database.h"

using namespace qpos;

// The latest-schema pass on a database that is already current: the cost of
// the first repair request of every run.
static void BM_RepairPassOnCurrentDatabase(benchmark::State& state) {
    QTemporaryDir dir;
    AppDatabase db(QDir(dir.path()).filePath(QStringLiteral("current.db")));
    db.initialize();
    for (auto _ : state) {
        db.resetSchemaMemo();
        db.repairSchema();
    }
}
BENCHMARK(BM_RepairPassOnCurrentDatabase)->Unit(benchmark::kMillisecond);

// A second repair request in the same run must return at once.
static void BM_RepeatedRepairRequest(benchmark::State& state) {
    QTemporaryDir dir;
    AppDatabase db(QDir(dir.path()).filePath(QStringLiteral("current.db")));
    db.initialize();
    db.repairSchema();
    for (auto _ : state) db.repairSchema();
}
BENCHMARK(BM_RepeatedRepairRequest);
