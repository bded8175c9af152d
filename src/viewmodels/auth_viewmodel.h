#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "models/module_permissions.h"
#include "models/user.h"
#include "services/role_permission_service.h"
#include "utils/result.h"
#include "utils/service_support.h"
#include "viewmodels/revision_follower.h"

namespace qpos {

class LoginService;
class UserRepository;
class TerminalAccess;
class FailedAttemptThrottle;
class PrecomputedCredentials;

// Who is signed in and what that user may do: sign-in by password or PIN,
// logout, session restore, user management, and the checks can, isAdmin and
// isModuleEnabled that the shell, the route guards and the screens ask.
// While a user with a remote session (backend or local host) is signed in a
// heartbeat runs; the access snapshot reloads once per refresh revision.
class AuthViewModel : public QObject {
    Q_OBJECT
public:
    struct Options {
        int heartbeatIntervalMs = 120000;
        NowFn now = systemNow;
        // Shared sign-in throttle; the view model makes its own when none is given.
        FailedAttemptThrottle* throttle = nullptr;
        // The store's device role setting (sync_device_role), read by the
        // start-up restore; absent: no device role.
        std::function<QString()> deviceRole{};
        // After a heartbeat that ended the session's access: the device
        // status the backend reported when it withdrew this device (possibly
        // ""), none when the device is still authorised. Absent: a withdrawal
        // changes only the message.
        std::function<std::optional<QString>()> withdrawnDeviceStatus{};
    };

    AuthViewModel(LoginService& login, RolePermissionService& roles, TerminalAccess* terminal, Options options,
                  QObject* parent = nullptr);
    AuthViewModel(LoginService& login, RolePermissionService& roles, TerminalAccess* terminal = nullptr,
                  QObject* parent = nullptr);
    ~AuthViewModel() override;

    const std::optional<User>& currentUser() const { return currentUser_; }
    const QList<User>& users() const { return users_; }
    bool isLoading() const { return loading_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // The signed-in user's canonical role key ("" when signed out).
    QString role() const;

    // Sign-in; the derivations of the *Async forms run on a worker thread,
    // the backend's answers are taken by continuations (the UI thread never
    // waits on the network), and the result is applied on this object's
    // thread while it lives. The synchronous forms never wait on the
    // network (see LoginService::login).
    bool login(const QString& username, const QString& password);
    bool loginWithPin(const QString& pin);
    QFuture<bool> loginAsync(const QString& username, const QString& password);
    QFuture<bool> loginWithPinAsync(const QString& pin);
    void logout();
    // Revives the stored session where the restore rules allow it (see
    // session_restore_rules.h); elsewhere the stored session is ended and
    // the login screen asks again.
    void restoreSession();
    bool isRestored() const { return restored_; }
    // The unattended screen a restored owner or administrator goes to; empty
    // when start routing decides.
    const QString& restoredRoute() const { return restoredRoute_; }
    // Whether this terminal is set up as a self-service kiosk (its device
    // type, else the store's device role): it then starts into the kiosk with
    // nobody signed in.
    bool onKioskTerminal() const;

    // Each answers nullopt on success or the message to show.
    void loadUsers();
    std::optional<QString> saveUser(const User& user, const std::optional<QString>& plainPassword = std::nullopt);
    // saveUser with its credential derivations (password and PIN hashes, the
    // PIN uniqueness checks, the PIN fingerprint) worked out on a worker
    // thread first; the save itself runs on this object's thread.
    QFuture<std::optional<QString>> saveUserAsync(const User& user,
                                                  const std::optional<QString>& plainPassword = std::nullopt);
    std::optional<QString> deleteUser(const QString& userId);
    std::optional<QString> resetUserPassword(const QString& userId, const QString& newPassword);
    std::optional<QString> changePassword(const QString& currentPassword, const QString& newPassword);
    // resetUserPassword and changePassword with their derivations (the new
    // credentials, the current password's check) worked out on a worker
    // first; the write runs on this object's thread, and is dropped once
    // this object is gone.
    QFuture<std::optional<QString>> resetUserPasswordAsync(const QString& userId, const QString& newPassword);
    QFuture<std::optional<QString>> changePasswordAsync(const QString& currentPassword, const QString& newPassword);
    // Pairs this terminal by its sync code: none on success, else the
    // message shown; answered on this object's thread while it lives.
    QFuture<std::optional<QString>> syncDeviceWithCode(const QString& code);
    // Fetches and stores the local host's catalogue: whether it loaded (the
    // failure's text in errorMessage), answered on this object's thread
    // while it lives.
    QFuture<bool> reloadProductsFromHost();

    bool can(const QString& permissionKey) const;
    bool isAdmin() const;
    bool isModuleEnabled(const QString& moduleKey) const;
    ModuleMap modulePermissions() const { return moduleMap_; }
    const PermissionMap& permissions() const { return permissionMap_; }

    // The refresh revision this view model follows (RevisionFollower's
    // rules): from the session's restore on, a burst of revisions reloads
    // the signed-in user's access once.
    RevisionFollower& revisions() { return revisions_; }
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    bool heartbeatRunning() const { return heartbeat_.isActive(); }
    bool heartbeatInFlight() const { return heartbeatInFlight_; }

    // The text shown for a sign-in or pairing call that threw: the offline
    // notice when the backend could not be reached, else the cleaned error.
    static QString friendlyLoginError(const std::exception& error);
    // What a user signed out because the backend revoked or blocked this
    // device is told on the sign-in screen.
    static QString deviceWithdrawnMessage(const QString& status);

signals:
    void changed();

private:
    bool finishLogin(bool byPin, const QString& username, const std::function<Result<User>()>& attempt);
    bool attemptLogin(bool byPin, const QString& username, const std::function<Result<User>()>& attempt);
    // Starts a sign-in under the prepared credentials and finishes it once answered.
    QFuture<bool> finishWhenAnswered(bool byPin, const QString& username,
                                     const std::shared_ptr<PrecomputedCredentials>& ready,
                                     const std::function<QFuture<Result<User>>()>& start);
    void setLoading(bool loading);
    void reloadAccessMaps();
    void reloadCurrentAccessSnapshot();
    void reloadAccessQuietly();
    void startHeartbeat();
    void stopHeartbeat();
    void sendHeartbeatOnce();
    void applyWithdrawal();
    void refreshBackendUsersQuietly();
    bool remoteUser() const;
    bool restoreAllowed(const User& user);
    void recordSignInContext();

    LoginService& login_;
    UserRepository& repo_;
    RolePermissionService& roles_;
    TerminalAccess* terminal_;
    Options options_;
    std::unique_ptr<FailedAttemptThrottle> ownThrottle_;
    FailedAttemptThrottle* throttle_;

    std::optional<User> currentUser_;
    QList<User> users_;
    bool loading_ = false;
    std::optional<QString> errorMessage_;
    ModuleMap moduleMap_;
    PermissionMap permissionMap_;
    QTimer heartbeat_;
    bool heartbeatInFlight_ = false;
    bool restored_ = false;
    QString restoredRoute_;
    bool reloading_ = false;
    RevisionFollower revisions_{[this] { reloadAccessQuietly(); }};
};

}  // namespace qpos
