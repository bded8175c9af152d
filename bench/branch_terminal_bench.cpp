// What the branch and terminal screen reads when it opens: the terminal
// listing (with its offline rule) over a store of 200 terminals in 10
// branches, each terminal with its own invoice series, and the whole load
// (this device's registration, branches, terminals and series).
#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>

#include "bench_support.h"
#include "platform/in_memory_secret_store.h"
#include "services/audit_trail_service.h"
#include "services/branch_terminal_service.h"
#include "services/role_permission_service.h"
#include "services/session_service.h"
#include "utils/credentials.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

// Times a repeated read of the terminal list, alone and as one of four calls, against a single
// temporary database. The first benchmark to run builds that database through store(), and both
// then share it, so the seeding stays outside the timed loops and the rows must not be changed
// between runs. Seeding fills branches first, then a series and a terminal per step.
constexpr int kTerminals = 200;
constexpr int kBranches = 10;

// Member order matters: initializers run from top to bottom, and destruction runs in reverse, so
// the service goes before the session, audit, roles and database it was built on, and the folder
// is removed last.
struct Store {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qpos-bench-XXXXXX")};
    // The application-data folder is the temporary one before anything opens a file.
    bool appData = qputenv("APPDATA", dir.path().toUtf8());
    // Left empty until the constructor body, which runs after appData has set the environment.
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuditTrailService> audit;
    CredentialHasher hasher{1};
    std::unique_ptr<RolePermissionService> roles;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    std::unique_ptr<BranchTerminalService> service;

    Store() {
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("terminals.db")));
        db->initialize();
        db->repairSchema();
        db->ensureBranchTerminalSchema();
        db->ensureInvoiceSeriesSchema();
        audit = std::make_unique<AuditTrailService>(*db);
        roles = std::make_unique<RolePermissionService>(*db, *audit, hasher);
        service =
            std::make_unique<BranchTerminalService>(BranchTerminalService::Dependencies{*db, session, *audit, *roles});
        // Taken once, so every seeded row carries the same time, including last_seen_at of
        // terminals whose status is offline.
        const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        QSqlDatabase& conn = db->instance().connection();
        // One transaction covers the 9 branch rows and 400 series and terminal rows, sparing a
        // commit for each.
        db->transaction([&] {
            Insert branch(conn, QStringLiteral("branches"),
                          {"id", "name", "code", "status", "created_at", "updated_at"});
            // Starts at 1 because the tenth branch is MAIN, which the terminal loop uses without
            // inserting it here. B4 and B8 become inactive.
            for (int b = 1; b < kBranches; ++b)
                branch.run({QStringLiteral("B%1").arg(b), QStringLiteral("Branch %1").arg(b),
                            QStringLiteral("B%1").arg(b),
                            b % 4 == 0 ? QStringLiteral("inactive") : QStringLiteral("active"), now, now});
            Insert series(
                conn, QStringLiteral("invoice_series"),
                {"id", "branch_id", "terminal_id", "status", "created_by", "updated_by", "created_at", "updated_at"});
            Insert terminal(conn, QStringLiteral("terminals"),
                            {"id", "name", "code", "branch_id", "device_id", "device_type", "status",
                             "assigned_invoice_series_id", "ip_address", "last_seen_at", "created_at", "updated_at"});
            const QStringList statuses{QStringLiteral("active"), QStringLiteral("online"), QStringLiteral("offline"),
                                       QStringLiteral("inactive"), QStringLiteral("disabled")};
            // Status repeats every 5 terminals and branch every 10, so all terminals of a branch
            // share one status: i = 1, 11, 21 are all B1 and online. Changing either count changes
            // that mix.
            for (int i = 0; i < kTerminals; ++i) {
                const QString branchId =
                    i % kBranches == 0 ? QStringLiteral("MAIN") : QStringLiteral("B%1").arg(i % kBranches);
                // Padded to three digits: i = 0 gives T001 and i = 199 gives T200.
                const QString code = QStringLiteral("T%1").arg(i + 1, 3, 10, QLatin1Char('0'));
                // Written before its terminal, whose assigned_invoice_series_id names this same
                // s-i id.
                series.run({QStringLiteral("s-%1").arg(i), branchId, code, QStringLiteral("active"),
                            QStringLiteral("bench"), QStringLiteral("bench"), now, now});
                terminal.run({QStringLiteral("t-%1").arg(i), QStringLiteral("Terminal %1").arg(i), code, branchId,
                              QStringLiteral("device-%1").arg(i), QStringLiteral("cashier_pos"),
                              statuses.at(i % statuses.size()), QStringLiteral("s-%1").arg(i),
                              QStringLiteral("192.168.1.%1").arg(i % 250), now, now, now});
            }
        });
    }
};

Store& store() {
    // Built on the first call and kept until the program ends, however often the library reruns a
    // benchmark.
    static Store s;
    return s;
}

void BM_TerminalListing(benchmark::State& state) {
    BranchTerminalService& service = *store().service;
    for (auto _ : state) {
        const QList<QVariantMap> rows = service.terminals();
        // Expects exactly the seeded count, so extra rows fail the run as well as missing ones.
        if (rows.size() != kTerminals) state.SkipWithError("terminals missing");
        benchmark::DoNotOptimize(rows);
    }
    state.counters["terminals"] = kTerminals;
}
BENCHMARK(BM_TerminalListing)->Unit(benchmark::kMillisecond);

void BM_BranchTerminalScreenLoad(benchmark::State& state) {
    BranchTerminalService& service = *store().service;
    for (auto _ : state) {
        // The four calls are timed as one sum. Each result is handed to DoNotOptimize so that the
        // compiler can't discard it.
        benchmark::DoNotOptimize(service.currentDeviceRegistration());
        benchmark::DoNotOptimize(service.branches());
        benchmark::DoNotOptimize(service.terminals());
        benchmark::DoNotOptimize(service.invoiceSeries());
    }
    state.counters["terminals"] = kTerminals;
}
BENCHMARK(BM_BranchTerminalScreenLoad)->Unit(benchmark::kMillisecond);

}  // namespace
