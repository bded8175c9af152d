/*
 * Wires the sign-in services to a backend on the loopback interface and gives tests blocking
 * helpers around the asynchronous calls. signIn() and pinSignIn() go through the login service and
 * wait for its future; requestsTo() then shows what reached the backend. The members depend on
 * each other, so their declaration order is the construction order and must be kept.
 */
#pragma once

#include <QJsonDocument>
#include <QNetworkAccessManager>

#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/backend_login_service.h"
#include "services/backend_user_sync.h"
#include "services/login_service.h"
#include "services/session_auth_store.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "support/event_loop.h"
#include "support/loopback_backend.h"
#include "support/temp_app_data.h"
#include "utils/app_constants.h"
#include "utils/credentials.h"
#include "utils/service_support.h"

namespace qpos::test {

// Sign-in over the real backend client against a loopback backend: a fresh
// database, a device session, the user store, the backend user sync, the
// backend sign-in service and the sign-in order over them. Backend sync is
// on with the loopback endpoint and no sync group key unless a test
// changes the settings.
struct BackendLoginRig {
    static constexpr const char* kAdminPassword = "admin-initial-1";

    // Runs after the members are built. The endpoint is read back from the settings row, so the
    // backend is given the text as stored and not as passed in.
    BackendLoginRig() {
        users->ensureOfflineAdminUser();
        setSettings(backend.endpoint(), true, {});
        backend.requireOwnEndpoint(settingsRow().value(QStringLiteral("api_endpoint")).toString());
    }
    // Called by the initializer of users, so fresh, audit, store and hasher must stay declared
    // above it. A test can call it again for a second repository on the same database and session
    // store.
    std::unique_ptr<UserRepository> makeUsers() {
        UserRepository::Options options;
        options.initialAdminPassword = [] { return QString::fromLatin1(kAdminPassword); };
        return std::make_unique<UserRepository>(fresh.db(), audit, store, hasher, options);
    }

    // Has no WHERE clause: it rewrites every settings row and changes nothing if the table is
    // empty.
    void setSettings(const QString& endpoint, bool syncOn, const QString& group) {
        db().execute(
            QStringLiteral("UPDATE settings SET api_endpoint = ?, enable_backend_sync = ?, sync_group_key = ?"),
            {endpoint, syncOn ? 1 : 0, bindable(group)});
    }
    // An empty table gives an empty map, not an error.
    QVariantMap settingsRow() { return db().query(QStringLiteral("settings")).value(0); }
    // Ignores case by lowering both sides, so Ana finds a row stored as ANA.
    std::optional<User> userNamed(const QString& username) {
        const auto rows =
            db().query(QStringLiteral("users"), {}, QStringLiteral("LOWER(username) = ?"), {username.toLower()}, {}, 1);
        if (rows.isEmpty()) return std::nullopt;
        return User::fromMap(rows.first());
    }
    QList<LoopbackBackend::Request> requestsTo(const QString& path) const {
        QList<LoopbackBackend::Request> out;
        for (const auto& r : backend.requests())
            if (r.path == path) out << r;
        return out;
    }
    // result() would block this thread, while the network replies need its event loop, so it is
    // read only once the future has finished. It rethrows an exception held by the future; after
    // 20 seconds without an end, a runtime_error is thrown instead.
    template <typename T>
    T await(QFuture<T> future) {
        if (!waitUntil([&] { return future.isFinished(); }, 20000)) throw std::runtime_error("future timed out");
        return future.result();
    }
    void await(QFuture<void> future) {
        if (!waitUntil([&] { return future.isFinished(); }, 20000)) throw std::runtime_error("future timed out");
        future.waitForFinished();  // rethrows a failure
    }
    // The password and PIN sign-ins, waited for.
    Result<User> signIn(const QString& username, const QString& password) {
        return await(login.loginAsync(username, password, &context));
    }
    Result<User> pinSignIn(const QString& pin) { return await(login.loginWithPinAsync(pin, &context)); }
    static LoopbackBackend::Reply json(int status, const char* text) {
        return LoopbackBackend::Reply{status, QByteArray(text), {}, false};
    }

    AppDatabase& db() { return fresh.db(); }

    FreshDatabase fresh;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    SessionAuthStore store{session};
    AuditTrailService audit{fresh.db()};
    CredentialHasher hasher{2};
    std::unique_ptr<UserRepository> users = makeUsers();
    QNetworkAccessManager network;
    ApiService api{network};
    LoopbackBackend backend;
    // The callbacks go through users each time they are called, so a settings change made by a
    // test is not hidden by a value captured here.
    BackendUserSync userSync{{.db = fresh.db(),
                              .api = api,
                              .session = session,
                              .backendSyncEnabled = [this] { return users->isBackendSyncEnabled(); },
                              .endpoint = [this] { return users->apiBaseUrl(AppConstants::normalizeApiEndpoint); }}};
    int revocations = 0;
    int imports = 0;
    std::function<void()> importAction;
    // The import is replaced by a counter and an optional hook. importAction runs after the count
    // and before the finished future is returned, so a test can change state in the middle of a
    // sign-in; an exception from it leaves through the callback itself, not the future.
    BackendLoginService service{{.db = fresh.db(),
                                 .api = api,
                                 .session = session,
                                 .users = *users,
                                 .userSync = userSync,
                                 .importSnapshot =
                                     [this](const QString&, const QString&, const std::optional<QString>&) {
                                         ++imports;
                                         if (importAction) importAction();
                                         return QtFuture::makeReadyFuture();
                                     },
                                 .onDeviceRevoked = [this] { ++revocations; }}};
    LoginService login{*users, nullptr, &service};
    // Passed to the login calls as their context object. Being declared last, it is destroyed
    // first, while the services are still alive.
    QObject context;
};

}  // namespace qpos::test
