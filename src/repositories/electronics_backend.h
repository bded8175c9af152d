#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QString>

namespace qpos {

// The electronics module's way to the store's backend. The application
// implements it over the backend client (ElectronicsBackendLink); without
// one the module is never online and its rows stay "pending".
class ElectronicsBackend {
public:
    virtual ~ElectronicsBackend() = default;
    // Whether a request would be sent now: backend sync on, a usable
    // endpoint and a stored access token. Read afresh for every request.
    virtual bool isOnline() const = 0;
    // One GET / one POST of a JSON body to a path under the endpoint with the
    // token: the decoded answer, or a failure (also when not online).
    virtual QFuture<QJsonObject> get(const QString& path) const = 0;
    virtual QFuture<QJsonObject> post(const QString& path, const QByteArray& jsonBody) const = 0;
};

}  // namespace qpos
