/*
 * Checks whether the backend answers and supplies the access token for calls to it. Tokens are
 * read from and written to the session, while requests go through ApiService. Callers that lack a
 * token, or had one refused, end up in refreshBackendAccessToken(), which sends one request at a
 * time and gives its result to all who asked meanwhile. The waiting list sits behind a shared
 * pointer that the reply's continuation also holds. Request failures are turned into false, no
 * value or a message rather than passed on.
 */
#include "services/sync/backend_access.h"

#include <QJsonObject>
#include <QPromise>
#include <QStringList>
#include <memory>

#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

const QString kHealthPath = QStringLiteral("api/health");

// Keys are tried in list order at this level before going deeper, so {"data": {"token": "B"},
// "access_token": "A"} gives "A". Null and blank values are passed over. A missing nested key is
// not an object, which ends the recursion.
QString search(const QJsonValue& value, const QStringList& keys, const QStringList& nested) {
    if (!value.isObject()) return {};
    const QJsonObject o = value.toObject();
    for (const QString& key : keys) {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) continue;
        const QString t = jsonValueText(v).trimmed();
        if (!t.isEmpty()) return t;
    }
    for (const QString& key : nested) {
        const QString t = search(o.value(key), keys, nested);
        if (!t.isEmpty()) return t;
    }
    return {};
}

bool usableEndpoint(const QString& cleaned) { return !cleaned.isEmpty() && cleaned.startsWith(QLatin1String("http")); }

}  // namespace

// isAuthRequiredHealthResponse() compares this with the mapped failure message, so a change to the
// wording must match what safeBackendErrorMessage() returns.
const QString BackendAccess::kLoginRequired = QStringLiteral("Login required before syncing backend users.");

BackendAccess::BackendAccess(Dependencies deps) : deps_(std::move(deps)) {}

bool BackendAccess::isBackendSyncEnabled() const { return deps_.backendSyncEnabled && deps_.backendSyncEnabled(); }

bool BackendAccess::hasBackendAuthToken() const {
    return !deps_.session.getBackendAuthToken().value_or(QString()).trimmed().isEmpty();
}

std::optional<QString> BackendAccess::storedAuthToken() const {
    const QString token = deps_.session.getBackendAuthToken().value_or(QString()).trimmed();
    return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
}

QString BackendAccess::findToken(const QJsonValue& value) {
    static const QStringList keys{"token",       "access_token",   "accessToken",     "bearer_token",
                                  "bearerToken", "auth_token",     "authToken",       "api_token",
                                  "apiToken",    "plainTextToken", "plain_text_token"};
    static const QStringList nested{"data", "session", "auth", "authorization", "authorisation", "credentials"};
    return search(value, keys, nested);
}

QString BackendAccess::findNamedToken(const QJsonValue& value) {
    static const QStringList keys{"refresh_token", "refreshToken"};
    static const QStringList nested{"data", "session", "auth", "authorization", "credentials"};
    return search(value, keys, nested);
}

bool BackendAccess::isHealthyBackendResponse(const QJsonObject& answer) {
    // Needs the JSON value true; the text "true" or the number 1 does not pass.
    if (answer.value(QStringLiteral("success")) == QJsonValue(true)) return true;
    return jsonValueText(answer.value(QStringLiteral("status"))).toLower() == QLatin1String("ok");
}

bool BackendAccess::isAuthRequiredHealthResponse(const std::exception& failure) {
    return AppConstants::safeBackendErrorMessage(errorText(failure)) == kLoginRequired;
}

QFuture<bool> BackendAccess::checkBackendConnection(const QString& endpoint) const {
    const QString cleaned = AppConstants::normalizeApiEndpoint(endpoint);
    if (!usableEndpoint(cleaned)) return QtFuture::makeReadyFuture(false);
    // One continuation over the future: a check cancelled at shutdown skips
    // it (a failure handler would read a result that was never given).
    return deps_.api.getJson(cleaned, kHealthPath).then([](QFuture<QJsonObject> reply) {
        try {
            // result() rethrows the request's failure, which is why reading it sits inside the
            // try.
            return isHealthyBackendResponse(reply.result());
        } catch (const std::exception& e) {
            return isAuthRequiredHealthResponse(e);
        }
    });
}

QFuture<std::optional<QString>> BackendAccess::getBackendConnectionError(const QString& endpoint) const {
    const QString cleaned = AppConstants::normalizeApiEndpoint(endpoint);
    if (!usableEndpoint(cleaned))
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("No API endpoint set")));
    return deps_.api.getJson(cleaned, kHealthPath).then([](QFuture<QJsonObject> reply) -> std::optional<QString> {
        try {
            if (isHealthyBackendResponse(reply.result())) return std::nullopt;
            return QStringLiteral("Health check failed");
        } catch (const std::exception& e) {
            if (isAuthRequiredHealthResponse(e))
                return QStringLiteral("Backend reachable. Login required before sync.");
            return AppConstants::safeBackendErrorMessage(errorText(e));
        }
    });
}

struct BackendAccess::RefreshWaiters {
    // One promise per caller: a future takes one continuation only.
    QList<std::shared_ptr<QPromise<bool>>> promises;
};

QFuture<bool> BackendAccess::refreshBackendAccessToken(const QString& endpoint) const {
    auto mine = std::make_shared<QPromise<bool>>();
    mine->start();
    QFuture<bool> future = mine->future();
    if (*refreshing_) {
        (*refreshing_)->promises.append(mine);
        return future;
    }
    const QString refresh = deps_.session.getBackendRefreshToken().value_or(QString()).trimmed();
    // Returns before the slot is filled, so a missing refresh token does not leave later callers
    // waiting.
    if (refresh.isEmpty()) return QtFuture::makeReadyFuture(false);
    // The slot is filled before the request because postJson() can return a finished future, for
    // example for an invalid endpoint. The continuation then runs at once, and a slot filled
    // afterwards would never be emptied.
    auto waiters = std::make_shared<RefreshWaiters>();
    waiters->promises.append(mine);
    *refreshing_ = waiters;
    SessionService* session = &deps_.session;
    // The continuation takes the slot, not this object, so it can run after the object is gone;
    // the session must still exist then.
    auto slot = refreshing_;
    deps_.api.postJson(endpoint, QStringLiteral("api/auth/refresh"), {{QStringLiteral("refresh_token"), refresh}})
        .then([session, waiters, slot](QFuture<QJsonObject> reply) {
            bool stored = false;
            try {
                const QJsonObject answer = reply.result();
                const QString access = findToken(answer);
                // Without an access token in the answer nothing is stored, and the old refresh
                // token is kept unless a new one came.
                if (!access.isEmpty()) {
                    session->saveBackendAuthToken(access);
                    const QString next = findNamedToken(answer);
                    if (!next.isEmpty()) session->saveBackendRefreshToken(next);
                    stored = true;
                }
            } catch (...) {}
            // Emptied before the promises finish: their continuations may run at once and ask for
            // a refresh again, which must start a new one instead of adding to the list being
            // walked.
            if (*slot == waiters) slot->reset();
            for (const auto& p : waiters->promises) {
                p->addResult(stored);
                p->finish();
            }
        });
    return future;
}

QFuture<bool> BackendAccess::refreshRejectedToken(const QString& endpoint, const QString& rejectedToken) const {
    const QString stored = deps_.session.getBackendAuthToken().value_or(QString()).trimmed();
    // If "A" was refused and "B" is now stored, the answer is true. If "A" is still stored, or a
    // refresh is running, the call goes on to the refresh.
    if (!stored.isEmpty() && stored != rejectedToken.trimmed() && !*refreshing_) return QtFuture::makeReadyFuture(true);
    return refreshBackendAccessToken(endpoint);
}

QFuture<std::optional<QString>> BackendAccess::ensureBackendAuthToken(const QString& endpoint) const {
    const QString stored = deps_.session.getBackendAuthToken().value_or(QString()).trimmed();
    if (!stored.isEmpty()) return QtFuture::makeReadyFuture(std::optional<QString>(stored));
    SessionService* session = &deps_.session;
    return refreshBackendAccessToken(endpoint).then([session](bool refreshed) -> std::optional<QString> {
        if (!refreshed) return std::nullopt;
        // Read again from the session because the refresh reports just success.
        const QString token = session->getBackendAuthToken().value_or(QString()).trimmed();
        return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
    });
}

}  // namespace qpos
