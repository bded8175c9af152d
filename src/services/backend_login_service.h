#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "models/module_permissions.h"
#include "models/user.h"
#include "services/remote_login_clients.h"
#include "utils/result.h"
#include "utils/service_support.h"

namespace qpos {

class AppDatabase;
class ApiService;
class BackendUserSync;
class SessionService;
class UserRepository;

// The cloud backend's side of sign-in: the password sign-in and the local
// copy of the user it leaves for offline sign-in, the bearer tokens, the
// device session that binds the user to this terminal, pairing the
// terminal with an account by its 8-digit sync code, the account context
// and access cache that follow either, and the periodic account-access
// refresh of the sync cycle.
//
// Every call that asks the backend answers through a future and never waits
// inside itself: each reply is taken up by a continuation on this service's
// thread (while the service lives), within the backend client's own
// time-outs. Failed requests arrive as the client's AppError (transport
// failure or HTTP status as data), so the sign-in order decides its
// fallbacks on data; refusals the order tests by text ("Device session
// failed: ", "Backend token login failed: ") are this class's own wording.
//
// Safety: a sync code is checked (8 digits, then by the backend) before
// any setting is saved, and never becomes a credential: a paired user the
// backend sends no credential for gets an unusable password and the
// credential state "missing". A backend sign-in first removes the tokens
// of whichever account signed in before. The password in the device
// registration body is what the backend contract asks for; the client
// sends it only over https (or to this machine) and it is never logged.
class BackendLoginService : public BackendLoginClient {
public:
    // Imports the store snapshot after a sign-in or pairing (endpoint,
    // access token, store name); the future carries its failure.
    using SnapshotImport = std::function<QFuture<void>(const QString& endpoint, const QString& token,
                                                       const std::optional<QString>& storeName)>;

    struct Dependencies {
        AppDatabase& db;
        ApiService& api;
        SessionService& session;
        UserRepository& users;
        BackendUserSync& userSync;
        // Absent: no snapshot is imported at sign-in or pairing.
        SnapshotImport importSnapshot{};
        // The device heartbeat; absent: answers true without a request.
        std::function<QFuture<bool>(const User&)> heartbeat{};
        // Runs after an account refresh found this device no longer
        // authorised (every module is already off): signs the user out.
        std::function<void()> onDeviceRevoked{};
        NowFn now = systemNow;
        UuidFn uuid = newUuidV4;
    };

    static const QString kAppVersion;  // "Quorvel POS"
    static const QString kPlatform;    // "windows"

    explicit BackendLoginService(Dependencies deps);
    ~BackendLoginService() override;

    // ---- BackendLoginClient
    QString normalizeApiEndpoint(const QString& raw) const override;
    QFuture<Result<User>> loginAsync(const QString& endpoint, const QString& username, const QString& password,
                                     std::shared_ptr<const CredentialHasher> hasher = nullptr) override;
    QFuture<Result<void>> openDeviceSession(const QString& endpoint, const QString& storedPassword, const QString& role,
                                            const QString& username, const QString& accessToken) override;
    bool isSyncGroupSetupPending(const QString& message) const override;
    void logout(const QString& endpoint, const QString& syncGroupKey, const QString& username, const QString& deviceId,
                const QString& sessionToken, const QString& accessToken) override;
    QFuture<bool> sendDeviceHeartbeat(const User& user) override;
    QFuture<Result<int>> syncBackendUsers(bool forceFull) override;
    QFuture<Result<int>> connectBackendWithSyncCode(const QString& code) override;

    // The sync cycle's account refresh: success without a user when backend
    // sync is off or nobody is signed in; success with the updated user;
    // otherwise the failure to show. A device the backend no longer
    // authorises has every module switched off in the cache and is signed out.
    QFuture<Result<std::optional<User>>> refreshCurrentAccountAccessFromBackend();

    // The module map the backend grants (GET api/account/modules), saved in
    // the session and on the user (fallbackUser, else the signed-in one).
    // Every failure stays inside: the future finishes once the answer is stored.
    QFuture<void> refreshModulePermissionsFromBackend(const QString& endpoint, const QString& token,
                                                      const std::optional<User>& fallbackUser = std::nullopt);

    // The message of a failed pairing.
    static QString syncCodeErrorMessage(const std::exception& error);
    // The cache key of an account's access: tenant|store|user, empty parts left out.
    static QString accountCacheKey(const std::optional<User>& user, const QJsonObject& reply);
    // "local", "live" or "custom" for an endpoint.
    static QString backendModeForEndpoint(const QString& endpoint);
    // Writes the connection into the settings row (endpoint, backend mode,
    // backend sync on, sync group key, device role, store name).
    void saveSyncSettings(const QString& endpoint, const QString& deviceRole, const QString& syncGroupKey,
                          const QString& storeName = {});

private:
    // The fresh credentials of the password the saved copy of a signed-in user keeps.
    struct Credentials {
        QString password;
        QString offline;
    };
    QFuture<Credentials> freshCredentials(const QString& password);
    QFuture<QJsonObject> postSignIn(const QString& endpoint, const QString& username, const QString& password);
    // The sign-in once the backend accepted the password with `reply`.
    QFuture<Result<User>> signInWithReply(const QString& endpoint, const QString& username, const QString& password,
                                          const QJsonObject& reply, const Credentials& credentials);
    QFuture<Result<void>> ensureBackendAuthToken(const QString& endpoint, const QString& password,
                                                 const QString& username);
    void saveTokens(const QJsonObject& reply);
    // The user map of an answer, else asked of "api/auth/me" with the token.
    QFuture<std::optional<QJsonObject>> userMapOrMe(const QString& endpoint, const QJsonObject& reply,
                                                    const QString& token);
    // The paired account's user written as `copy`; a refusal to show instead.
    std::optional<Result<int>> storePairedUser(const QJsonObject& reply, const std::optional<QJsonObject>& userMap,
                                               User& copy);
    // The best-effort steps after a pairing: context, modules, snapshot, users.
    QFuture<Result<int>> finishPairing(const QString& endpoint, const QString& token, const QJsonObject& reply,
                                       const User& copy);
    Result<std::optional<User>> applyAccountAccess(QFuture<QJsonObject> done);
    // The module map of an api/account/modules answer, saved.
    void saveModules(const QJsonObject& reply, const std::optional<User>& fallbackUser);
    std::optional<User> findExistingBackendUser(const QString& remoteId, const QString& username);
    void applyBackendSyncContext(const QString& endpoint, const QString& token, const QJsonObject& reply,
                                 const User& user);
    void saveAccountAccessMetadata(const std::optional<User>& user, std::optional<bool> deviceAuthorized,
                                   const ModuleMap& modules, const QJsonObject& reply);
    void writeUser(const User& user);
    QString now() const { return isoLocal(deps_.now()); }

    Dependencies deps_;
    QObject context_;
};

}  // namespace qpos
