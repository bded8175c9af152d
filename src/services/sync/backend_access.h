#pragma once

#include <QFuture>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qpos {

class ApiService;
class SessionService;

// What every backend step asks first: is backend sync on, does the backend
// answer, is an access token stored, and where a token comes from when none
// is. Tokens live in the session's secret store, never in the database.
//
// Tokens come only from a sign-in (stored by it) or from the refresh token:
// a user's stored password is never sent to the backend on the user's
// behalf. None of these fail because of the backend; a failed request
// becomes no, none or a message.
class BackendAccess {
public:
    struct Dependencies {
        ApiService& api;
        SessionService& session;
        // The store's `enable_backend_sync` setting.
        std::function<bool()> backendSyncEnabled;
    };
    explicit BackendAccess(Dependencies deps);

    // What a caller that found no token tells the user.
    static const QString kLoginRequired;  // "Login required before syncing backend users."

    bool isBackendSyncEnabled() const;
    // A non-blank access token is stored.
    bool hasBackendAuthToken() const;
    // The stored access token, trimmed; none when blank. No refresh.
    std::optional<QString> storedAuthToken() const;
    // Whether the backend at the endpoint answers its health check; a
    // login-required answer counts as reachable.
    QFuture<bool> checkBackendConnection(const QString& endpoint) const;
    // Why the health check fails: none when it passes.
    QFuture<std::optional<QString>> getBackendConnectionError(const QString& endpoint) const;
    // The stored access token, else one obtained with the refresh token,
    // else none (the caller shows kLoginRequired).
    QFuture<std::optional<QString>> ensureBackendAuthToken(const QString& endpoint) const;
    // Trades the stored refresh token for a new access token (and a new
    // refresh token when the answer has one). False, with nothing stored,
    // without a refresh token or when the backend refuses. Calls made while
    // a refresh is under way wait for that one: the refresh token is sent once.
    QFuture<bool> refreshBackendAccessToken(const QString& endpoint) const;
    // The refresh after the backend refused `rejectedToken`: when another
    // push has already replaced it, true at once (repeat with the stored
    // token); else refreshBackendAccessToken.
    QFuture<bool> refreshRejectedToken(const QString& endpoint, const QString& rejectedToken) const;

    // The access token of a login or refresh answer: the first non-empty
    // value under the token keys at the top, then depth-first under "data",
    // "session", "auth", "authorization", "authorisation", "credentials".
    static QString findToken(const QJsonValue& value);
    // The refresh token the same way ("refresh_token", "refreshToken"; no
    // "authorisation" level).
    static QString findNamedToken(const QJsonValue& value);
    // "success" is true, or "status" is "ok" in any letter case.
    static bool isHealthyBackendResponse(const QJsonObject& answer);
    // The failure's user message is the login-required one.
    static bool isAuthRequiredHealthResponse(const std::exception& failure);

private:
    struct RefreshWaiters;
    Dependencies deps_;
    // The callers waiting for the refresh under way; none when none runs.
    std::shared_ptr<std::shared_ptr<RefreshWaiters>> refreshing_ = std::make_shared<std::shared_ptr<RefreshWaiters>>();
};

}  // namespace qpos
