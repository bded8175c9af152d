#include "services/sync/backend_access.h"

#include <QJsonObject>
#include <QStringList>

#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

const QString kHealthPath = QStringLiteral("api/health");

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
    if (answer.value(QStringLiteral("success")) == QJsonValue(true)) return true;
    return jsonValueText(answer.value(QStringLiteral("status"))).toLower() == QLatin1String("ok");
}

bool BackendAccess::isAuthRequiredHealthResponse(const std::exception& failure) {
    return AppConstants::safeBackendErrorMessage(errorText(failure)) == kLoginRequired;
}

QFuture<bool> BackendAccess::checkBackendConnection(const QString& endpoint) const {
    const QString cleaned = AppConstants::normalizeApiEndpoint(endpoint);
    if (!usableEndpoint(cleaned)) return QtFuture::makeReadyFuture(false);
    return deps_.api.getJson(cleaned, kHealthPath)
        .then([](const QJsonObject& answer) { return isHealthyBackendResponse(answer); })
        .onFailed([](const std::exception& e) { return isAuthRequiredHealthResponse(e); });
}

QFuture<std::optional<QString>> BackendAccess::getBackendConnectionError(const QString& endpoint) const {
    const QString cleaned = AppConstants::normalizeApiEndpoint(endpoint);
    if (!usableEndpoint(cleaned))
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("No API endpoint set")));
    return deps_.api.getJson(cleaned, kHealthPath)
        .then([](const QJsonObject& answer) -> std::optional<QString> {
            if (isHealthyBackendResponse(answer)) return std::nullopt;
            return QStringLiteral("Health check failed");
        })
        .onFailed([](const std::exception& e) -> std::optional<QString> {
            if (isAuthRequiredHealthResponse(e))
                return QStringLiteral("Backend reachable. Login required before sync.");
            return AppConstants::safeBackendErrorMessage(errorText(e));
        });
}

QFuture<bool> BackendAccess::refreshBackendAccessToken(const QString& endpoint) const {
    const QString refresh = deps_.session.getBackendRefreshToken().value_or(QString()).trimmed();
    if (refresh.isEmpty()) return QtFuture::makeReadyFuture(false);
    SessionService* session = &deps_.session;
    return deps_.api
        .postJson(endpoint, QStringLiteral("api/auth/refresh"), {{QStringLiteral("refresh_token"), refresh}})
        .then([session](const QJsonObject& answer) {
            const QString access = findToken(answer);
            if (access.isEmpty()) return false;
            session->saveBackendAuthToken(access);
            const QString next = findNamedToken(answer);
            if (!next.isEmpty()) session->saveBackendRefreshToken(next);
            return true;
        })
        .onFailed([](const std::exception&) { return false; });
}

QFuture<std::optional<QString>> BackendAccess::ensureBackendAuthToken(const QString& endpoint) const {
    const QString stored = deps_.session.getBackendAuthToken().value_or(QString()).trimmed();
    if (!stored.isEmpty()) return QtFuture::makeReadyFuture(std::optional<QString>(stored));
    SessionService* session = &deps_.session;
    return refreshBackendAccessToken(endpoint).then([session](bool refreshed) -> std::optional<QString> {
        if (!refreshed) return std::nullopt;
        const QString token = session->getBackendAuthToken().value_or(QString()).trimmed();
        return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
    });
}

}  // namespace qpos
