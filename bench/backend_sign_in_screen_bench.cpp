// The password sign-in of a backend user in the started application, as the
// login screen runs it (AuthViewModel::loginAsync), against a loopback
// backend on a thread of its own:
// - BM_BackendSignInDelayedReplies: every reply comes 400 ms late (the
//   password, the module map, the device session, the store snapshot).
// - BM_BackendSignInTimedOut: the backend accepts the connection and never
//   answers; the client's own time-out lets the saved copy in (its password
//   check is the slow one).
// What the cashier feels is the longest single task of the UI thread's event
// loop while the sign-in runs (longest_task_ms; a wait nested inside a task
// makes that task as long as the wait), its wall time and, apart,
// longest_task_cpu_ms, the most UI-thread CPU one task took (the label names
// it): target no task over 16 ms from the sign-in itself. total_ms is the
// press to the answer. Part of qpos_ui_bench
// (its main is the cashier screen bench's).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>

#include "app/app_services.h"
#include "app/accounts_wiring.h"
#include "app/bootstrap.h"
#include "instant_backend.h"
#include "local_db/app_database.h"
#include "models/user.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "repositories/user_repository.h"
#include "task_timer.h"
#include "viewmodels/auth_viewmodel.h"

using namespace qpos;

namespace {

constexpr const char* kAdminPassword = "bench-first-start";
constexpr const char* kUser = "bench-cashier";
constexpr const char* kUserPassword = "bench-cashier-pw1";
constexpr int kLateMs = 400;

const QByteArray kAnswer =
    "{\"token\":\"bench-token\",\"user\":{\"id\":\"remote-bench\",\"username\":\"bench-cashier\","
    "\"name\":\"Bench Cashier\",\"role\":\"cashier\",\"status\":\"active\"},"
    "\"sync\":{\"sync_group_key\":\"MAIN\"},\"session\":{\"session_token\":\"bench-session\","
    "\"expires_at\":\"2099-01-01T00:00:00\"},\"users\":[]}";

// One turn of the event loop; a turn that found nothing to do is followed by
// a short sleep so the waiting main thread leaves the cores to the backend.
void pumpTurn() {
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (t.nsecsElapsed() < 50000) QThread::usleep(1000);
}

// Turns the event loop until `done` or the deadline; whether it is done.
bool turnUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) pumpTurn();
    return done();
}

struct Started {
    QTemporaryDir dir;
    StartupResult app;
};

std::unique_ptr<Started> startFresh() {
    auto s = std::make_unique<Started>();
    qputenv("APPDATA", s->dir.path().toUtf8());
    OpenShiftPromptFlag::set(true);
    qputenv("QUORVEL_INITIAL_ADMIN_PASSWORD", kAdminPassword);
    s->app = bootstrap();
    qunsetenv("QUORVEL_INITIAL_ADMIN_PASSWORD");
    // The cashier signs in on the login screen: start-up's own turns (the
    // splash routing to it, its first layout) are over by then.
    QWidget* window = s->app.window.get();
    turnUntil([window] { return window && window->findChild<LoginScreen*>(); }, 20000);
    turnUntil([] { return false; }, 300);
    return s;
}

void pointAt(AppServices& services, const bench::InstantBackend& backend) {
    services.database().execute(
        QStringLiteral("UPDATE settings SET api_endpoint = ?, enable_backend_sync = 1, sync_group_key = 'MAIN'"),
        {backend.endpoint()});
    backend.requireOwnEndpoint(backend.endpoint());
}

struct SignIn {
    bool ok = false;
    double totalMs = 0;
    double longestTaskMs = 0;
    double longestTaskCpuMs = 0;
    QString longestWhat;
};

// One sign-in from the press to the answer; the event loop turns as the
// application's own would.
SignIn signInOnce(AppServices& services) {
    auto* timed = task_timing::TaskTimedApplication::instance();
    if (timed) timed->resetLongest();
    QElapsedTimer t;
    t.start();
    QFuture<bool> answer = services.accounts().auth().loginAsync(QString::fromLatin1(kUser), QString::fromLatin1(kUserPassword));
    const bool finished = turnUntil([&] { return answer.isFinished(); });
    SignIn out;
    out.totalMs = double(t.nsecsElapsed()) / 1e6;
    out.ok = finished && answer.result();
    if (timed) {
        out.longestTaskMs = timed->longestMs();
        out.longestTaskCpuMs = timed->longestCpuMs();
        out.longestWhat = timed->longestCpuWhat();
    }
    return out;
}

void report(benchmark::State& state, const std::vector<SignIn>& runs) {
    double longest = 0;
    double longestCpu = 0;
    double total = 0;
    for (const SignIn& r : runs) {
        longest = std::max(longest, r.longestTaskMs);
        longestCpu = std::max(longestCpu, r.longestTaskCpuMs);
        total = std::max(total, r.totalMs);
    }
    state.counters["longest_task_ms"] = longest;
    state.counters["longest_task_cpu_ms"] = longestCpu;
    state.counters["total_ms"] = total;
    if (!runs.empty()) state.SetLabel(runs.back().longestWhat.toStdString());
}

// The timed sign-ins of a benchmark, each signed out again untimed.
void timedSignIns(benchmark::State& state, AppServices& services) {
    std::vector<SignIn> runs;
    for (auto _ : state) {
        const SignIn run = signInOnce(services);
        if (!run.ok) {
            const std::string why =
                services.accounts().auth().errorMessage().value_or(QStringLiteral("sign-in failed")).toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        runs.push_back(run);
        state.PauseTiming();
        services.accounts().auth().logout();
        turnUntil([] { return false; }, 200);
        state.ResumeTiming();
    }
    report(state, runs);
}

void BM_BackendSignInDelayedReplies(benchmark::State& state) {
    bench::InstantBackend backend(kAnswer, kLateMs);
    auto started = startFresh();
    AppServices& services = *started->app.services;
    pointAt(services, backend);
    timedSignIns(state, services);
}
BENCHMARK(BM_BackendSignInDelayedReplies)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BackendSignInTimedOut(benchmark::State& state) {
    auto started = startFresh();
    AppServices& services = *started->app.services;
    {
        // The saved copy of an earlier sign-in.
        bench::InstantBackend answering(kAnswer);
        pointAt(services, answering);
        if (!signInOnce(services).ok) {
            state.SkipWithError("the first sign-in failed");
            return;
        }
        services.accounts().auth().logout();
        turnUntil([] { return false; }, 200);
    }
    bench::InstantBackend silent(kAnswer, -1);
    pointAt(services, silent);
    timedSignIns(state, services);
}
BENCHMARK(BM_BackendSignInTimedOut)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
