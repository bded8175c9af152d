/*
 * Measures a terminal's local HTTPS host from the caller's side: throughput and latency of two
 * routes under the wrk load tool, and the time of one PIN sign-in. Each benchmark builds its own
 * LocalHostRig, with a temporary database, its users and a running host. Host and caller share a
 * thread, so a wait has to turn the event loop or the host could not answer. The session route
 * first signs in through login() and passes the token it gets to wrk as a header.
 */
#include <benchmark/benchmark.h>
#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "future_wait.h"
#include "local_db/app_database.h"
#include "repositories/auth_session_store.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_network.h"
#include "utils/clock.h"
#include "utils/credentials.h"

using namespace qpos;

namespace {

// A host terminal on loopback with 50 active users whose PINs are stored in
// the production form.
struct LocalHostRig {
    // The members below depend on the ones above. The host is given users and http, so it comes
    // after them and is destroyed before them.
    QTemporaryDir dir;
    AppDatabase db{QDir(dir.path()).filePath(QStringLiteral("host.db"))};
    std::unique_ptr<AuditTrailService> audit;
    InMemoryAuthSessionStore session;
    const CredentialHasher hasher;
    std::unique_ptr<UserRepository> users;
    LocalHostHttp http;
    std::unique_ptr<LocalHostNetwork> host;
    QString lastPin;

    LocalHostRig() {
        db.initialize();
        audit = std::make_unique<AuditTrailService>(db);
        UserRepository::Options options;
        options.initialAdminPassword = [] { return QStringLiteral("bench-admin"); };
        users = std::make_unique<UserRepository>(db, *audit, session, hasher, options);
        users->ensureOfflineAdminUser();
        for (int i = 0; i < 50; ++i) {
            User u;
            u.name = QStringLiteral("User %1").arg(i);
            u.username = QStringLiteral("user%1").arg(i);
            u.role = QStringLiteral("cashier");
            u.password = hasher.hashPassword(QStringLiteral("password"));
            // Each user gets a PIN of their own, 1000 for user0 up to 1049 for user49, so a PIN
            // leads back to one username.
            u.pinHash = hasher.hashPassword(QString::number(1000 + i));
            users->saveUserLocally(u);
        }
        // The active users are read back in the database's own order, and the last row decides
        // which PIN the sign-ins use.
        const auto order = db.rawQuery(QStringLiteral("SELECT username FROM users WHERE is_active = 1"));
        const QString last = order.last().value(QStringLiteral("username")).toString();
        // mid(4) drops the word user: user49 gives 49 and so PIN 1049. If the last row is another
        // account, whose PIN is not known here, user49's is used.
        lastPin = last.startsWith(QLatin1String("user")) ? QString::number(1000 + last.mid(4).toInt())
                                                         : QStringLiteral("1049");
        host = std::make_unique<LocalHostNetwork>(LocalHostNetwork::Dependencies{
            *users, Clock::system(), QDir(dir.path()).filePath(QStringLiteral("identity")), nullptr, &http,
            QHostAddress(QHostAddress::LocalHost), [] { return QStringLiteral("127.0.0.1"); }});
        // Port 0 lets the system pick a free one, so callers read the real number from port().
        host->server().startHost(0);
    }

    LocalHostAnswer login(const QString& pin, const QString& device) {
        LocalHostHttp::Request r;
        r.method = "POST";
        r.host = QStringLiteral("127.0.0.1");
        r.port = host->server().port();
        r.path = QStringLiteral("local/auth/login");
        // This pin is the fingerprint of the certificate the request expects from the host. The
        // user's PIN travels in the JSON body.
        r.pin = host->server().certificateFingerprint();
        r.timeoutMs = 10000;
        r.jsonBody = QStringLiteral(R"({"pin":"%1","device_id":"%2","device_name":"Bench"})").arg(pin, device).toUtf8();
        return bench::turnedUntilResult(http.send(r));
    }
};

// wrk against the host for 5 s with 16 connections; the host answers on this
// thread's event loop while wrk runs.
void runWrk(benchmark::State& state, const QString& path, const QStringList& headers) {
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    // Checked before the rig is built, so a machine without wrk does not spend time hashing fifty
    // users' passwords and PINs.
    if (wrk.isEmpty()) {
        state.SkipWithError("wrk is not installed (QPOS_BENCH_TOOLS=1 scripts/setup.sh installs it)");
        for (auto _ : state) {}
        return;
    }
    LocalHostRig rig;
    // --latency makes wrk print its percentile table, which the 99% figure below is read from.
    QStringList args{QStringLiteral("-t2"), QStringLiteral("-c16"), QStringLiteral("-d5s"),
                     QStringLiteral("--latency")};
    QStringList extra = headers;
    // The marker stands for a signed-in session. It replaces the whole header list, so it has to
    // be passed alone, and the device id in the header must be the one that signed in.
    if (extra.contains(QStringLiteral("{session}"))) {
        const auto answer = rig.login(rig.lastPin, QStringLiteral("bench-device"));
        const QString token =
            answer.object.value(QStringLiteral("session")).toObject().value(QStringLiteral("session_token")).toString();
        extra = {QStringLiteral("X-Quorvel-Device-Id: bench-device"),
                 QStringLiteral("X-Quorvel-Local-Session: ") + token};
    }
    for (const QString& h : extra) args << QStringLiteral("-H") << h;
    args << QStringLiteral("https://127.0.0.1:%1%2").arg(rig.host->server().port()).arg(path);
    QString output;
    for (auto _ : state) {
        QProcess process;
        QEventLoop loop;
        // Connected before the start, so the end of a quick run is not missed.
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        process.start(wrk, args);
        loop.exec();
        output = QString::fromUtf8(process.readAllStandardOutput());
    }
    const auto rps = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(output);
    const auto p99 = QRegularExpression(QStringLiteral("99%\\s+([0-9.]+)(us|ms|s)")).match(output);
    // wrk prints this line only when there were such responses, so no match counts as zero.
    const auto errors = QRegularExpression(QStringLiteral("Non-2xx or 3xx responses:\\s+(\\d+)")).match(output);
    if (!rps.hasMatch() || !p99.hasMatch()) {
        state.SkipWithError("wrk gave no figures");
        return;
    }
    // wrk picks the unit to suit the size, so the figure is brought to milliseconds: 850us becomes
    // 0.85 and 1.2s becomes 1200.
    double p99ms = p99.captured(1).toDouble();
    if (p99.captured(2) == QLatin1String("us")) p99ms /= 1000.0;
    if (p99.captured(2) == QLatin1String("s")) p99ms *= 1000.0;
    state.counters["requests_per_s"] = rps.captured(1).toDouble();
    state.counters["p99_ms"] = p99ms;
    state.counters["non_2xx"] = errors.hasMatch() ? errors.captured(1).toDouble() : 0.0;
}

}  // namespace

// The reachability check every client and display polls.
static void BM_LocalHostWrkPing(benchmark::State& state) { runWrk(state, QStringLiteral("/kds/ping"), {}); }
// One iteration is already a five-second run with many requests, so the library is kept from
// adding more.
BENCHMARK(BM_LocalHostWrkPing)->Unit(benchmark::kSecond)->Iterations(1);

// A route that needs a live session: authorisation, expiry and the reply.
static void BM_LocalHostWrkSessionRoute(benchmark::State& state) {
    runWrk(state, QStringLiteral("/local/devices"), {QStringLiteral("{session}")});
}
BENCHMARK(BM_LocalHostWrkSessionRoute)->Unit(benchmark::kSecond)->Iterations(1);

// A PIN sign-in through the host over HTTPS among 50 users (the PIN of the
// user the search reaches last): the round trip a client's sign-in waits on.
static void BM_LocalHostPinLoginAmong50Users(benchmark::State& state) {
    LocalHostRig rig;
    // Gives each pass a new device id: device-0, device-1 and so on.
    int n = 0;
    for (auto _ : state) {
        const auto answer = rig.login(rig.lastPin, QStringLiteral("device-%1").arg(n));
        // A 409 is accepted as a finished round trip too; any other status ends the benchmark with
        // an error.
        if (answer.status != 200 && answer.status != 409) state.SkipWithError("PIN sign-in failed");
        // The same user on a new device would be refused while live: release it.
        rig.host->server().forceLogoutSession(QString(), QStringLiteral("user%1").arg(rig.lastPin.toInt() - 1000));
        ++n;
    }
}
BENCHMARK(BM_LocalHostPinLoginAmong50Users)->Unit(benchmark::kMillisecond)->Iterations(5);
