// The password sign-in of a host's user on a joined terminal, in the started
// application as the login screen runs it (AuthViewModel::loginAsync): the
// terminal asks its local host (qpos_bench_local_host, a process of its own
// over a database holding the user with a credential in the production
// form), loads the host's catalogue and keeps a local copy of the user.
// - BM_LocalHostPasswordSignIn: the first sign-in makes the copy, the later
//   ones check the entry against it as well before the host is asked.
// - BM_LocalHostPinSignIn: the same user by PIN (the copy then gets a random
//   password nobody types).
// Counters as the backend sign-in bench's: longest_task_ms and
// longest_task_cpu_ms, the longest single task of the UI thread's event loop
// while the sign-in runs (wall and CPU; the label names the one with the most
// CPU), and total_ms, the press to the answer. Target: no task over 16 ms
// from the sign-in itself.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "app/app_services.h"
#include "app/accounts_wiring.h"
#include "app/bootstrap.h"
#include "app/core_wiring.h"
#include "bench_host_process.h"
#include "local_db/app_database.h"
#include "models/user.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "repositories/auth_session_store.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/local_host/local_host_sign_in.h"
#include "task_timer.h"
#include "utils/credentials.h"
#include "viewmodels/auth_viewmodel.h"

using namespace qpos;

namespace {

constexpr const char* kHostAdminPassword = "bench-host-admin";
constexpr const char* kClientAdminPassword = "bench-first-start";
constexpr const char* kHostUser = "host-cashier";
constexpr const char* kHostUserPassword = "host-cashier-pw1";
constexpr const char* kHostUserPin = "4826";

void pumpHostTurn() {
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (t.nsecsElapsed() < 50000) QThread::usleep(1000);
}

bool turnHostUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) pumpHostTurn();
    return done();
}

// The host's database: its administrator and the cashier who signs in.
bool makeHostDatabase(const QString& path) {
    AppDatabase db(path);
    db.initialize();
    AuditTrailService audit(db);
    InMemoryAuthSessionStore sessionStore;
    const CredentialHasher hasher;
    UserRepository::Options options;
    options.initialAdminPassword = [] { return QString::fromLatin1(kHostAdminPassword); };
    UserRepository users(db, audit, sessionStore, hasher, options);
    users.ensureOfflineAdminUser();
    User u;
    u.name = QStringLiteral("Host Cashier");
    u.username = QString::fromLatin1(kHostUser);
    u.role = QStringLiteral("cashier");
    u.password = hasher.hashPassword(QString::fromLatin1(kHostUserPassword));
    u.pinHash = hasher.hashPassword(QString::fromLatin1(kHostUserPin));
    return !users.saveUserLocally(u).id.isEmpty();
}

struct JoinedTerminal {
    QTemporaryDir dir;
    bench::HostProcess host;
    StartupResult app;
};

std::unique_ptr<JoinedTerminal> startJoined(benchmark::State& state) {
    auto t = std::make_unique<JoinedTerminal>();
    const QString hostFolder = QDir(t->dir.path()).filePath(QStringLiteral("host"));
    QDir().mkpath(hostFolder);
    const QString hostDb = QDir(hostFolder).filePath(QStringLiteral("host.db"));
    if (!makeHostDatabase(hostDb) || !t->host.start(hostDb, hostFolder)) {
        state.SkipWithError("the host process did not start (is qpos_bench_local_host built?)");
        return nullptr;
    }
    const QString clientFolder = QDir(t->dir.path()).filePath(QStringLiteral("client"));
    QDir().mkpath(clientFolder);
    qputenv("APPDATA", clientFolder.toUtf8());
    OpenShiftPromptFlag::set(true);
    qputenv("QUORVEL_INITIAL_ADMIN_PASSWORD", kClientAdminPassword);
    t->app = bootstrap();
    qunsetenv("QUORVEL_INITIAL_ADMIN_PASSWORD");
    QWidget* window = t->app.window.get();
    turnHostUntil([window] { return window && window->findChild<LoginScreen*>(); }, 20000);
    turnHostUntil([] { return false; }, 300);
    AppServices& services = *t->app.services;
    services.database().execute(QStringLiteral("UPDATE settings SET kds_connection_mode = 'local_network', "
                                               "kds_local_host_enabled = 0, kds_host_ip = '127.0.0.1', kds_port = ?"),
                                {t->host.port});
    LocalHostSignIn::pinFingerprint(services.core().session(), t->host.fingerprint);
    return t;
}

struct HostSignIn {
    bool ok = false;
    double totalMs = 0;
    double longestTaskMs = 0;
    double longestTaskCpuMs = 0;
    QString longestWhat;
};

HostSignIn hostSignInOnce(AppServices& services, bool byPin) {
    auto* timed = task_timing::TaskTimedApplication::instance();
    if (timed) timed->resetLongest();
    QElapsedTimer t;
    t.start();
    QFuture<bool> answer =
        byPin ? services.accounts().auth().loginWithPinAsync(QString::fromLatin1(kHostUserPin))
              : services.accounts().auth().loginAsync(QString::fromLatin1(kHostUser), QString::fromLatin1(kHostUserPassword));
    const bool finished = turnHostUntil([&] { return answer.isFinished(); });
    HostSignIn out;
    out.totalMs = double(t.nsecsElapsed()) / 1e6;
    out.ok = finished && !answer.isCanceled() && answer.result();
    if (timed) {
        out.longestTaskMs = timed->longestMs();
        out.longestTaskCpuMs = timed->longestCpuMs();
        out.longestWhat = timed->longestCpuWhat();
    }
    return out;
}

void timedHostSignIns(benchmark::State& state, bool byPin) {
    auto joined = startJoined(state);
    if (!joined) {
        for (auto _ : state) {}
        return;
    }
    AppServices& services = *joined->app.services;
    double longest = 0;
    double longestCpu = 0;
    double total = 0;
    QString what;
    for (auto _ : state) {
        const HostSignIn run = hostSignInOnce(services, byPin);
        // A sign-in that timed no task of the event loop measured nothing.
        if (run.longestTaskMs <= 0) {
            state.SkipWithError("no task of the event loop was timed");
            return;
        }
        if (!run.ok) {
            const std::string why =
                services.accounts().auth().errorMessage().value_or(QStringLiteral("sign-in failed")).toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        longest = std::max(longest, run.longestTaskMs);
        if (run.longestTaskCpuMs > longestCpu) {
            longestCpu = run.longestTaskCpuMs;
            what = run.longestWhat;
        }
        total = std::max(total, run.totalMs);
        state.PauseTiming();
        services.accounts().auth().logout();
        turnHostUntil([] { return false; }, 300);
        state.ResumeTiming();
    }
    state.counters["longest_task_ms"] = longest;
    state.counters["longest_task_cpu_ms"] = longestCpu;
    state.counters["total_ms"] = total;
    state.SetLabel(what.toStdString());
}

void BM_LocalHostPasswordSignIn(benchmark::State& state) { timedHostSignIns(state, false); }
BENCHMARK(BM_LocalHostPasswordSignIn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LocalHostPinSignIn(benchmark::State& state) { timedHostSignIns(state, true); }
BENCHMARK(BM_LocalHostPinSignIn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
