#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace qpos {

class ApiService;
class BackendAccess;

// The few pushes of local documents that run right after a local change
// (stock transfers, module branch stock, coffee ingredients and recipes) and again from their own
// "syncPending": where they go and with which token, or that they do not go
// at all. A push never fails its caller: the answer says whether the backend
// took it, and the row stays "pending" otherwise.
//
// Nothing is sent while the store's `enable_backend_sync` is off, without an
// endpoint, or without a stored access token (no refresh is tried on a
// push's behalf: the sync cycle does that). ApiService refuses a plain-http
// endpoint other than this machine before any request.
class BackendPush {
public:
    struct Dependencies {
        ApiService& api;
        BackendAccess& access;  // the sync switch and the stored access token
        // The store's `api_endpoint` as saved.
        std::function<QString()> endpoint;
    };
    explicit BackendPush(Dependencies deps);

    struct Target {
        QString endpoint;  // cleaned (AppConstants::normalizeApiEndpoint)
        QString token;
    };
    // Where a push goes now; none when it must not be sent.
    std::optional<Target> target() const;

    // One JSON request to the path under the target: true once the backend
    // answered with success, false when nothing was sent or it failed (the
    // safe message goes to the debug line of `what`).
    QFuture<bool> post(const QString& path, const QJsonObject& body, const QString& what) const;
    QFuture<bool> put(const QString& path, const QJsonObject& body, const QString& what) const;
    QFuture<bool> patch(const QString& path, const QJsonObject& body, const QString& what) const;
    // A DELETE of the path, without a body.
    QFuture<bool> remove(const QString& path, const QString& what) const;

    // Runs the pushes one after another, each started once the one before
    // has answered; finished after the last. Steps never waiting for
    // `context` are dropped once it is gone (the future is then cancelled).
    static QFuture<void> inOrder(QObject* context, QList<std::function<QFuture<bool>()>> steps);

    // A path segment built from a stored id: every byte outside the unreserved
    // set percent-encoded, so "/", "?" or "#" in an id never changes the route.
    static QString segment(const QString& id);

private:
    enum class Method { Post, Put, Patch, Delete };
    QFuture<bool> send(Method method, const QString& path, const QJsonObject& body, const QString& what) const;

    Dependencies deps_;
};

}  // namespace qpos
