#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

#include "local_db/app_database.h"
#include "repositories/auth_session_store.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/device_admin_check.h"
#include "services/failed_attempt_throttle.h"
#include "services/login_service.h"
#include "services/manager_approver.h"
#include "services/privileged_pin_verifier.h"
#include "services/role_permission_service.h"
#include "utils/credentials.h"

using namespace qpos;

namespace {

// A terminal's user store in a temporary folder, seeded with active users
// saved as this terminal saves them; the hasher runs at the production
// iteration count.
struct BenchUserStore {
    explicit BenchUserStore(const QString& file, UserRepository::Options options = {})
        : db(QDir(dir.path()).filePath(file)), opened((db.initialize(), true)), audit(db),
          users(db, audit, session, hasher, std::move(options)) {}

    // `count` users named "<Kind> i" / "<kind>i" with a password; `fill` sets
    // each one's role and PIN. The last one's id.
    template <typename Fill>
    QString seed(int count, const QString& kind, Fill fill) {
        QString lastId;
        for (int i = 0; i < count; ++i) {
            User u;
            u.name = QStringLiteral("%1 %2").arg(kind).arg(i);
            u.username = kind.toLower() + QString::number(i);
            u.password = hasher.hashPassword(QStringLiteral("password"));
            fill(u, i);
            lastId = users.saveUserLocally(u).id;
        }
        return lastId;
    }

    QTemporaryDir dir;
    AppDatabase db;
    bool opened;
    AuditTrailService audit;
    InMemoryAuthSessionStore session;
    const CredentialHasher hasher;
    UserRepository users;
};

UserRepository::Options withBenchAdmin() {
    UserRepository::Options options;
    options.initialAdminPassword = [] { return QStringLiteral("bench-admin"); };
    return options;
}

}  // namespace

// One key derivation at the production iteration count (what every password
// sign-in, save and manager-PIN check costs at least once).
static void BM_CredentialDerivation(benchmark::State& state) {
    const QString salt = CredentialHasher::newSalt();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CredentialHasher::pbkdf2Sha256Hex(QStringLiteral("1234"), salt, CredentialHasher::kDefaultIterations));
}
BENCHMARK(BM_CredentialDerivation)->Unit(benchmark::kMillisecond);

// PIN sign-in on a terminal with 50 active users whose PINs are stored in the
// current form; the PIN belongs to the user the search reaches last. /1: the
// PINs were typed on this terminal (each user has a fingerprint, the look-up
// derives the entry once); /0: only their hashes arrived (every user is
// checked against its own hash).
static void BM_PinSignInWith50ActiveUsers(benchmark::State& state) {
    BenchUserStore store(QStringLiteral("pins.db"), withBenchAdmin());
    const CredentialHasher& hasher = store.hasher;
    AppDatabase& db = store.db;
    LoginService login(store.users);
    store.users.ensureOfflineAdminUser();
    store.seed(50, QStringLiteral("User"), [&](User& u, int i) {
        u.role = QStringLiteral("cashier");
        if (state.range(0))
            u.pin = QString::number(1000 + i);
        else
            u.pinHash = hasher.hashPassword(QString::number(1000 + i));
    });
    const auto order = db.rawQuery(QStringLiteral("SELECT username FROM users WHERE is_active = 1"));
    const QString lastUser = order.last().value(QStringLiteral("username")).toString();
    const QString pin = lastUser.startsWith(QLatin1String("user")) ? QString::number(1000 + lastUser.mid(4).toInt())
                                                                   : QStringLiteral("1049");
    for (auto _ : state) {
        const auto result = login.loginWithPin(pin);
        if (!result.isSuccess()) state.SkipWithError("PIN sign-in failed");
        benchmark::DoNotOptimize(result.isSuccess());
    }
}
BENCHMARK(BM_PinSignInWith50ActiveUsers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

namespace {
double callerCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}
}  // namespace

// The device administrator prompt's check of an owner PIN on a terminal with
// 20 active users whose PIN hashes arrived without fingerprints (every user
// is checked against its own hash) at the production iteration count, and
// the owner reached last. /0: DeviceAdminCheck::verify on the caller's
// thread (what the prompt ran before); /1: verifyWhileAlive, the derivations
// on a worker. caller_cpu_ms: the CPU the calling (UI) thread spends from
// the press to the answer, event-loop turns included.
static void BM_DeviceAdminPinCheckOnTheCallersThread(benchmark::State& state) {
    BenchUserStore store(QStringLiteral("admin.db"), withBenchAdmin());
    UserRepository& users = store.users;
    users.ensureOfflineAdminUser();
    store.seed(20, QStringLiteral("User"), [&](User& u, int i) {
        u.role = i == 19 ? QStringLiteral("owner") : QStringLiteral("cashier");
        u.pinHash = store.hasher.hashPassword(QString::number(1000 + i));
    });
    UserPinVerifier pins(users);
    FailedAttemptThrottle throttle(systemNow, 1000, 30);
    DeviceAdminCheck check({users, pins, &throttle});
    const QString pin = QStringLiteral("1019");
    double cpu = 0;
    double longest = 0;
    for (auto _ : state) {
        const double before = callerCpuMs();
        bool approved = false;
        if (state.range(0) == 0) {
            approved = check.verify(pin).isSuccess();
        } else {
            QObject guard;
            std::optional<bool> answer;
            check.verifyWhileAlive(&guard, pin, [&](const Result<PrivilegedApprover>& r) { answer = r.isSuccess(); });
            while (!answer) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            approved = *answer;
        }
        const double spent = callerCpuMs() - before;
        cpu += spent;
        longest = std::max(longest, spent);
        if (!approved) state.SkipWithError("the owner's PIN was refused");
    }
    state.counters["caller_cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["longest_caller_cpu_ms"] = longest;
}
BENCHMARK(BM_DeviceAdminPinCheckOnTheCallersThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The manager approvals' PIN checks at the production iteration count, on a
// terminal with 20 active managers whose PIN hashes have no fingerprints.
// range(0): 0 the sale-correction approver (ManagerApprover, the chosen
// manager's PIN only), 1 the inventory adjustment's manager PIN
// (RolePermissionService, the last manager's PIN, so every hash is tried).
// range(1): 0 the check on the caller's thread (what the dialogs ran
// before); 1 the derivations prepared on a worker first. caller_cpu_ms: the
// CPU the calling (UI) thread spends from the press to the answer;
// longest_turn_ms: the longest wall time the caller spent in one call
// without returning to its event loop (the check's derivations run on the
// pool, so a blocked caller's own CPU understates the freeze).
static void BM_ManagerApprovalPinCheckOnTheCallersThread(benchmark::State& state) {
    BenchUserStore store(QStringLiteral("approvals.db"));
    UserRepository& users = store.users;
    AuditTrailService& audit = store.audit;
    AppDatabase& db = store.db;
    const CredentialHasher& hasher = store.hasher;
    const QString lastId = store.seed(20, QStringLiteral("Manager"), [&](User& u, int i) {
        u.role = QStringLiteral("manager");
        u.pinHash = hasher.hashPassword(QString::number(1000 + i));
    });
    UserPinVerifier pins(users);
    FailedAttemptThrottle throttle(systemNow, 1000, 30);
    ManagerApprover approver({pins, audit, &throttle});
    RolePermissionService roles(db, audit, hasher);
    roles.setThrottle(&throttle);
    User cashier;
    cashier.id = QStringLiteral("cashier-1");
    cashier.name = QStringLiteral("Carla");
    const ApprovalEntry entry{lastId, QStringLiteral("1019")};
    const bool inventory = state.range(0) == 1;
    auto check = [&] {
        if (inventory)
            return roles.approve(QStringLiteral("inventory_adjustment"), entry.pin, QStringLiteral("r"), cashier);
        return approver.approve(QStringLiteral("void"), entry, cashier.id, cashier.name).id == lastId;
    };
    double cpu = 0;
    double longestTurn = 0;
    auto timed = [&](const auto& fn) {
        QElapsedTimer turn;
        turn.start();
        fn();
        longestTurn = std::max(longestTurn, static_cast<double>(turn.nsecsElapsed()) / 1e6);
    };
    for (auto _ : state) {
        const double before = callerCpuMs();
        bool approved = false;
        if (state.range(1) == 0) {
            timed([&] { approved = check(); });
        } else {
            QObject guard;
            std::optional<bool> answer;
            auto then = [&] { timed([&] { answer = check(); }); };
            timed([&] {
                if (inventory)
                    roles.whenPreparedForManagerPin(&guard, entry.pin, then);
                else
                    approver.whenPrepared(&guard, entry, then);
            });
            while (!answer) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            approved = *answer;
        }
        cpu += callerCpuMs() - before;
        if (!approved) state.SkipWithError("the manager's PIN was refused");
    }
    state.counters["caller_cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["longest_turn_ms"] = longestTurn;
}
BENCHMARK(BM_ManagerApprovalPinCheckOnTheCallersThread)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
