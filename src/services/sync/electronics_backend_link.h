#pragma once

#include <QStringList>
#include <functional>

#include "repositories/electronics_backend.h"

namespace qpos {

class ApiService;
class BackendAccess;

// The electronics module's requests over the backend client. Online means:
// backend sync on, a base URL, and a stored access token (no refresh is
// tried on the module's behalf). The base URL comes from every settings
// row's `api_endpoint`, from the last row to the first: each cleaned
// (AppConstants::normalizeApiEndpoint), the first that starts with "http".
// ApiService refuses plain http beyond this machine.
class ElectronicsBackendLink : public ElectronicsBackend {
public:
    struct Dependencies {
        ApiService& api;
        BackendAccess& access;
        // The `api_endpoint` of every settings row, in row order.
        std::function<QStringList()> storedEndpoints;
    };
    explicit ElectronicsBackendLink(Dependencies deps);

    static QString baseUrlOf(const QStringList& storedEndpoints);

    bool isOnline() const override;
    QFuture<QJsonObject> get(const QString& path) const override;
    QFuture<QJsonObject> post(const QString& path, const QByteArray& jsonBody) const override;

private:
    struct Target {
        QString endpoint;
        QString token;
    };
    bool target(Target& out) const;

    Dependencies deps_;
};

}  // namespace qpos
