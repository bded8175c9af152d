// The backend user pull against a loopback backend that answers at once.
// BM_BackendUserPull: a full pull of 500 backend users, each with a hashed
//   offline password and PIN, written into a terminal that already holds 50
//   local users. Target under 1 s: the hashes are stored as sent, nothing is
//   derived per user. Counters: users_written, requests (the list and the
//   acknowledgement).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include "instant_backend.h"
#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "services/backend_user_sync.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"

using namespace qpos;

namespace {

// Builds the JSON by hand, with a comma before each user but the first, so n = 0 still gives a
// valid empty list. Of 500 users, 50 have the role "Manager", capitalised unlike "cashier", and
// the 250 odd-numbered ones have the inventory module.
QByteArray usersAnswer(int n) {
    QByteArray out = "{\"users\":[";
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        const QByteArray id = QByteArray::number(i);
        out +=
            "{\"id\":\"remote-" + id + "\",\"username\":\"staff" + id + "\",\"name\":\"Staff " + id + "\",\"role\":\"" +
            (i % 10 == 0 ? "Manager" : "cashier") +
            "\",\"status\":\"active\",\"offline_password_hash\":\"pbkdf2_sha256:120000:c2FsdA:" + QByteArray(64, 'a') +
            "\",\"pin_hash\":\"sha256:" + QByteArray(64, 'b') +
            "\",\"modules\":{\"pos_sales\":true,\"inventory\":" + (i % 2 ? "true" : "false") +
            "},\"permissions\":[\"sales.apply_discount\"],\"updated_at\":\"2025-03-01T09:00:00.000\"}";
    }
    out += "]}";
    return out;
}

void BM_BackendUserPull(benchmark::State& state) {
    const int n = int(state.range(0));
    // One backend serves all iterations, and its answer is built here, before the timed loop.
    bench::InstantBackend backend(usersAnswer(n));
    backend.requireOwnEndpoint(backend.endpoint());
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder and database for each iteration, so every pull meets the same 50 local
        // users and none of the users an earlier pull wrote. The folder is declared before the
        // database so that it is removed after the database object is gone.
        QTemporaryDir dir;
        AppDatabase db(dir.filePath(QStringLiteral("bench.db")));
        db.initialize();
        db.execute(QStringLiteral("UPDATE settings SET api_endpoint = ?, enable_backend_sync = 1"),
                   {backend.endpoint()});
        for (int i = 0; i < 50; ++i)
            db.execute(QStringLiteral("INSERT INTO users (id, name, username, password, role) VALUES (?, ?, ?, '', "
                                      "'cashier')"),
                       {QStringLiteral("local-%1").arg(i), QStringLiteral("Local %1").arg(i),
                        QStringLiteral("local%1").arg(i)});
        InMemorySecretStore secrets;
        SessionService session(secrets, dir.filePath(QStringLiteral("prefs.ini")));
        session.saveBackendAuthToken(QStringLiteral("bench-token"));
        QNetworkAccessManager network;
        ApiService api(network);
        const QString endpoint = backend.endpoint();
        BackendUserSync sync({.db = db,
                              .api = api,
                              .session = session,
                              .backendSyncEnabled = [] { return true; },
                              .endpoint = [endpoint] { return std::optional<QString>(endpoint); }});
        // Reset for each iteration, so that the counter below shows the requests of one pull and
        // not the sum of all.
        backend.requests = 0;
        state.ResumeTiming();
        // The replies of the network manager arrive through this thread's event loop, so the loop
        // has to be turned until the future is finished; blocking on the result here would keep
        // them from being delivered.
        auto future = sync.syncBackendUsers(true);
        while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const Result<int> result = future.result();
        state.PauseTiming();
        // A failed pull shows as -1. Each iteration overwrites both counters, so the figures
        // reported are those of the last one.
        state.counters["users_written"] = result.data().value_or(-1);
        state.counters["requests"] = double(backend.requests.load());
        state.ResumeTiming();
    }
}
// Wall time, because the wait for the backend's answers would not show in this thread's CPU time.
BENCHMARK(BM_BackendUserPull)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
