/*
 * Times ensureRolePermissionSchema on a SQLite file in a temporary folder, either with its tables
 * dropped before each iteration or with them already in place. Both benchmarks share runRoleStep,
 * and the flag picks the case.
 */
#include <benchmark/benchmark.h>
#include <QDir>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"

using namespace qpos;

namespace {

// The role-permission step on a file: first the full seed, then the repeat on a
// complete database that every permission read pays before it starts.
void runRoleStep(benchmark::State& state, bool complete) {
    QTemporaryDir dir;
    const QString name = complete ? QStringLiteral("bench-roles-complete") : QStringLiteral("bench-roles-new");
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(QDir(dir.path()).filePath(QStringLiteral("roles.db")));
        conn.open();
        SqlRunner db(conn);
        db.select(QStringLiteral("PRAGMA journal_mode = WAL"));
        // One untimed call fills the database, so every timed call below finds its work already
        // done.
        if (complete) schema::ensureRolePermissionSchema(db);
        for (auto _ : state) {
            if (!complete) {
                // The drops are kept out of the measured time. IF EXISTS lets the first iteration
                // pass, when no table is there yet.
                state.PauseTiming();
                for (const char* t :
                     {"roles", "permissions", "role_permissions", "approval_settings", "session_control_settings"})
                    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QString::fromLatin1(t)));
                state.ResumeTiming();
            }
            schema::ensureRolePermissionSchema(db);
        }
        conn.close();
    }
    // The inner block has ended, so no connection handle or query still uses this name, as Qt
    // requires before removal.
    QSqlDatabase::removeDatabase(name);
}

void BM_RolePermissionSeedNew(benchmark::State& state) { runRoleStep(state, false); }
void BM_RolePermissionSeedComplete(benchmark::State& state) { runRoleStep(state, true); }

}  // namespace

BENCHMARK(BM_RolePermissionSeedNew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RolePermissionSeedComplete)->Unit(benchmark::kMillisecond);
