#pragma once

#include <QFuture>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "models/module_permissions.h"
#include "models/user.h"
#include "utils/result.h"

class QObject;

namespace qpos {

class CredentialHasher;
class UserRepository;
class LocalHostLoginClient;
class BackendLoginClient;

// Decides where credentials are tested and in which order: the built-in
// administrator and the local users first, then the local host terminal (when
// this terminal is its client), then the cloud backend (when sync is on), and
// when a failing backend still lets a locally stored user in. Local users and
// the administrator never wait for the network. Either remote client may be
// absent: the terminal then behaves as one with no host and no backend.
class LoginService {
public:
    LoginService(UserRepository& users, LocalHostLoginClient* localHost = nullptr,
                 BackendLoginClient* backend = nullptr);

    void setLocalHostClient(LocalHostLoginClient* client) { localHost_ = client; }
    void setBackendClient(BackendLoginClient* client) { backend_ = client; }

    // The order answered by this terminal alone: it never waits on the
    // network, so where the backend would be asked it answers as when the
    // backend cannot be reached (the saved copy, else the offline refusal),
    // and where the local host would be asked, as when the host cannot be.
    Result<User> login(const QString& username, const QString& password);
    // The whole order without waiting on the network: the local checks run
    // now, the local host's or the backend's answer and the fallback to the
    // saved copy follow on `context`'s thread (dropped once `context` is
    // gone). `hasher` as for BackendLoginClient::loginAsync.
    QFuture<Result<User>> loginAsync(const QString& username, const QString& password, QObject* context,
                                     std::shared_ptr<const CredentialHasher> hasher = nullptr);
    // A PIN that more than one active user holds signs nobody in: the answer
    // asks for the user name and password instead. This form never waits on
    // the network: where a device session would be opened the user signs in
    // locally, as when the backend cannot be reached; where the local host
    // would be asked it answers as when the host cannot be.
    Result<User> loginWithPin(const QString& pin);
    // The same with the local host asked, or the device session of a backend
    // user's legacy password opened first, the answer taken on `context`'s
    // thread.
    QFuture<Result<User>> loginWithPinAsync(const QString& pin, QObject* context);
    // Ends the session (closing a local-host or backend session first).
    void logout();

    static bool userUsesRemoteSession(const User& user);
    bool currentSessionUsesRemoteSession();
    // The module map of the signed-in user (role defaults for a local user
    // without an explicit map), else the session store's.
    ModuleMap getCachedModulePermissions();

    QFuture<bool> sendDeviceHeartbeat(const User& user);
    QFuture<Result<int>> syncBackendUsers(bool forceFull = false);
    QFuture<Result<int>> connectBackendWithSyncCode(const QString& code);
    // The local host's catalogue, fetched and stored; the answer on `context`'s thread.
    QFuture<Result<void>> syncCatalogFromConfiguredLocalHost(QObject* context);

    // A failed backend sign-in lets a locally stored user in when the backend
    // could not be reached (any transport failure, also no backend client) or
    // answered 404 (the route is missing).
    static bool shouldFallbackToLocalLogin(const std::exception& error);
    // A refused device session still signs the PIN user in locally when the
    // backend reported its session or token as unavailable, the sync group is
    // still being set up, or the backend could not be reached.
    bool shouldFallbackToLocalSession(const QString& message) const;
    bool shouldFallbackToLocalSession(const std::exception& error) const;
    static QString cleanBackendError(const QString& errorText);

    UserRepository& users() { return users_; }

    // The heartbeat of a user signed in through the cloud backend (true: the
    // session goes on; false: the device was withdrawn). Set: it answers
    // instead of the backend client.
    using BackendHeartbeat = std::function<QFuture<bool>(const User&)>;
    void setBackendHeartbeat(BackendHeartbeat heartbeat) { backendHeartbeat_ = std::move(heartbeat); }

private:
    // What the order knows when only the backend can answer.
    struct BackendStep {
        std::optional<Result<User>> local;  // the saved copy's answer
        std::optional<User> saved;          // the saved copy, when its credential fits
        QString endpoint;
    };
    // The answer when no backend is asked; otherwise nullopt and `step`
    // filled, or `hosted` when the local host answers. `hostGuard` null: the
    // host is not asked (the synchronous form).
    std::optional<Result<User>> beginLogin(const QString& username, const QString& password, BackendStep& step,
                                           QObject* hostGuard, std::optional<QFuture<Result<User>>>& hosted);
    // A PIN sign-in that needs the device session opened first.
    struct PinStep {
        User user;
        QString endpoint;
    };
    // The answer when no device session is opened; otherwise nullopt and
    // `step` filled, or `hosted` as for beginLogin.
    std::optional<Result<User>> beginPinLogin(const QString& pin, std::optional<PinStep>& step, QObject* hostGuard,
                                              std::optional<QFuture<Result<User>>>& hosted);
    // The host's answer, its user recorded as signed in.
    void askHost(std::optional<QFuture<Result<User>>> pending, std::optional<QFuture<Result<User>>>& hosted,
                 QObject* hostGuard);
    Result<User> backendLoginFailed(const BackendStep& step, const std::exception& error);
    std::optional<QString> endpoint();
    // The backend's own answers that the session or its token is unavailable.
    bool backendRefusedSession(const QString& message) const;
    void signInLocally(const User& user, bool clearBackend);

    UserRepository& users_;
    LocalHostLoginClient* localHost_;
    BackendLoginClient* backend_;
    BackendHeartbeat backendHeartbeat_;
};

}  // namespace qpos
