#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>

#include "local_db/app_database.h"

using namespace qpos;

// Creating a new database file from nothing (schema, seeds, revision).
static void BM_CreateNewDatabase(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        AppDatabase db(QDir(dir.path()).filePath(QStringLiteral("new.db")));
        db.initialize();
        benchmark::DoNotOptimize(db.isOpen());
    }
}
BENCHMARK(BM_CreateNewDatabase)->Unit(benchmark::kMillisecond);

// Starting on a current database: the revision check must skip the schema pass.
static void BM_OpenCurrentDatabase(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("current.db"));
    {
        AppDatabase first(path);
        first.initialize();
    }
    for (auto _ : state) {
        AppDatabase db(path);
        db.initialize();
        benchmark::DoNotOptimize(db.isOpen());
    }
}
BENCHMARK(BM_OpenCurrentDatabase)->Unit(benchmark::kMillisecond);
