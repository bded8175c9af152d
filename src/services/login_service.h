#pragma once

#include <QFuture>
#include <QString>
#include <optional>

#include "models/module_permissions.h"
#include "models/user.h"
#include "utils/result.h"

namespace qpos {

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

    Result<User> login(const QString& username, const QString& password);
    Result<User> loginWithPin(const QString& pin);
    // Ends the session (closing a local-host or backend session first).
    void logout();

    static bool userUsesRemoteSession(const User& user);
    bool currentSessionUsesRemoteSession();
    // The module map of the signed-in user (role defaults for a local user
    // without an explicit map), else the session store's.
    ModuleMap getCachedModulePermissions();

    QFuture<bool> sendDeviceHeartbeat(const User& user);
    QFuture<Result<int>> syncBackendUsers(bool forceFull = false);
    Result<int> connectBackendWithSyncCode(const QString& code);
    Result<void> syncCatalogFromConfiguredLocalHost();

    static bool shouldFallbackToLocalLogin(const QString& errorText);
    bool shouldFallbackToLocalSession(const QString& message) const;
    static QString cleanBackendError(const QString& errorText);

    UserRepository& users() { return users_; }

private:
    std::optional<QString> endpoint();
    void signInLocally(const User& user, bool clearBackend);

    UserRepository& users_;
    LocalHostLoginClient* localHost_;
    BackendLoginClient* backend_;
};

}  // namespace qpos
