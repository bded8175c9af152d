#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

class QNetworkAccessManager;

namespace qpos {

// The one envelope of every request to the store's cloud backend: one JSON
// request to a path under the endpoint, with an optional bearer token. When
// the backend says the route does not exist, the same path is tried once
// under "/api/". It answers the decoded JSON object (empty for an empty
// body) or fails with an AppError of kind http: the HTTP status as data and
// the message users see (AppConstants::safeBackendErrorMessage), or the
// transport failure for a request that got no answer.
//
// It keeps no state between calls and never refreshes a token; callers check
// for a token and decide on retries. Only a 2xx answer is a success.
//
// Safety: a plain-http endpoint is refused before any request unless it is
// this machine (the local host service's own "local/..." paths excepted, they
// speak plain HTTP on the shop's network); certificates are checked; a
// redirect is followed only to the same origin, so a token never travels to
// another host; debug lines never show headers or bodies.
class ApiService {
public:
    // The connection limit: a call whose answer has not begun within it fails
    // as a connection failure.
    static constexpr int kConnectTimeoutMs = 8000;
    // Once the answer began: the longest wait for its next bytes, and the
    // longest a whole call may take (a store snapshot runs to megabytes). A
    // call ended by either fails as a time-out and says so in the sync log.
    static constexpr int kIdleTimeoutMs = 15000;
    static constexpr int kReplyTimeoutMs = 180000;
    struct Limits {
        int connectMs = kConnectTimeoutMs;
        int idleMs = kIdleTimeoutMs;
        int replyMs = kReplyTimeoutMs;
    };

    // `network` is the application's one access manager; it outlives this.
    explicit ApiService(QNetworkAccessManager& network);

    QFuture<QJsonObject> getJson(const QString& endpoint, const QString& path, const QString& bearerToken = {}) const;
    QFuture<QJsonObject> postJson(const QString& endpoint, const QString& path, const QJsonObject& body,
                                  const QString& bearerToken = {}) const;
    // The same with a body already written as JSON text, for bodies whose
    // member order is part of the protocol (QJsonObject sorts its members).
    QFuture<QJsonObject> postJsonText(const QString& endpoint, const QString& path, const QByteArray& jsonBody,
                                      const QString& bearerToken = {}) const;
    QFuture<QJsonObject> putJson(const QString& endpoint, const QString& path, const QJsonObject& body,
                                 const QString& bearerToken = {}) const;
    QFuture<QJsonObject> patchJson(const QString& endpoint, const QString& path, const QJsonObject& body,
                                   const QString& bearerToken = {}) const;
    QFuture<QJsonObject> deleteJson(const QString& endpoint, const QString& path,
                                    const QString& bearerToken = {}) const;

    // Tests shorten the limits.
    void setConnectTimeoutMs(int ms) { limits_.connectMs = ms; }
    void setLimits(const Limits& limits) { limits_ = limits; }

    // The URLs to try, in order: the cleaned endpoint and the path, then,
    // when neither the endpoint ends with "/api" nor the path starts with
    // "api/", the endpoint, "/api/" and the path.
    static QStringList buildUrlCandidates(const QString& endpoint, const QString& path);
    // Whether an error answer sends the call on to the second URL: a 404
    // whose message names a route that "could not be found", when there is
    // a second URL.
    static bool shouldTryApiFallback(const QString& endpoint, const QJsonObject& answer, const QString& path,
                                     int status);
    // The failure text of an error answer before mapping: "HTTP <status>",
    // ": <code>" when the answer has a code (or error_code), ": <message>"
    // (or "Request failed with status <status>").
    static QString failureText(int status, const QJsonObject& answer);

private:
    QFuture<QJsonObject> send(const QByteArray& method, const QString& endpoint, const QString& path,
                              const std::optional<QByteArray>& body, const QString& bearerToken) const;

    QNetworkAccessManager& network_;
    Limits limits_;
};

}  // namespace qpos
