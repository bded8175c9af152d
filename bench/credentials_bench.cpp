#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>

#include "local_db/app_database.h"
#include "repositories/auth_session_store.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/login_service.h"
#include "utils/credentials.h"

using namespace qpos;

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
    QTemporaryDir dir;
    AppDatabase db(QDir(dir.path()).filePath(QStringLiteral("pins.db")));
    db.initialize();
    AuditTrailService audit(db);
    InMemoryAuthSessionStore session;
    const CredentialHasher hasher;
    UserRepository::Options options;
    options.initialAdminPassword = [] { return QStringLiteral("bench-admin"); };
    UserRepository users(db, audit, session, hasher, options);
    LoginService login(users);
    users.ensureOfflineAdminUser();
    for (int i = 0; i < 50; ++i) {
        User u;
        u.name = QStringLiteral("User %1").arg(i);
        u.username = QStringLiteral("user%1").arg(i);
        u.role = QStringLiteral("cashier");
        u.password = hasher.hashPassword(QStringLiteral("password"));
        if (state.range(0))
            u.pin = QString::number(1000 + i);
        else
            u.pinHash = hasher.hashPassword(QString::number(1000 + i));
        users.saveUserLocally(u);
    }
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
