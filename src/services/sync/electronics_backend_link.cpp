/*
 * Sends the electronics module's requests to the backend, working out the endpoint and stored
 * token anew on each call, so a changed setting or sign-in counts from the next request on.
 */
#include "services/sync/electronics_backend_link.h"

#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"

namespace qpos {

ElectronicsBackendLink::ElectronicsBackendLink(Dependencies deps) : deps_(std::move(deps)) {}

QString ElectronicsBackendLink::baseUrlOf(const QStringList& storedEndpoints) {
    for (auto it = storedEndpoints.crbegin(); it != storedEndpoints.crend(); ++it) {
        const QString cleaned = AppConstants::normalizeApiEndpoint(*it);
        if (!cleaned.isEmpty() && cleaned.startsWith(QLatin1String("http"))) return cleaned;
    }
    return {};
}

// `out` may be half filled on false, for example with an endpoint but no token, so it is used only
// after true. An unset `storedEndpoints` acts like an empty list and means offline.
bool ElectronicsBackendLink::target(Target& out) const {
    if (!deps_.access.isBackendSyncEnabled()) return false;
    out.endpoint = baseUrlOf(deps_.storedEndpoints ? deps_.storedEndpoints() : QStringList());
    if (out.endpoint.isEmpty()) return false;
    out.token = deps_.access.storedAuthToken().value_or(QString());
    return !out.token.isEmpty();
}

bool ElectronicsBackendLink::isOnline() const {
    Target t;
    return target(t);
}

namespace {
// Being offline arrives as a failed future, like a failed request, so callers need only one way of
// handling errors.
QFuture<QJsonObject> offline() {
    return QtFuture::makeExceptionalFuture<QJsonObject>(
        std::make_exception_ptr(AppError::state(QStringLiteral("Backend sync is not available."))));
}
}  // namespace

QFuture<QJsonObject> ElectronicsBackendLink::get(const QString& path) const {
    Target t;
    if (!target(t)) return offline();
    return deps_.api.getJson(t.endpoint, path, t.token);
}

QFuture<QJsonObject> ElectronicsBackendLink::post(const QString& path, const QByteArray& jsonBody) const {
    Target t;
    if (!target(t)) return offline();
    return deps_.api.postJsonText(t.endpoint, path, jsonBody, t.token);
}

}  // namespace qpos
