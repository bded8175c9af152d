/*
 * Sends JSON requests over HTTP and hands back a future that ends with a JSON object or an
 * AppError. The public verbs go through send(), which turns endpoint and path into one or two
 * URLs, checks them and starts a Call on the first. The Call then runs as a chain of reply events:
 * attempt() sends, drain() collects the body, answered() sorts out limits and transport failures,
 * and finish() ends the call or returns to attempt() with the next URL. The reply's handlers hold
 * the Call, which keeps it alive between events.
 */
#include "services/sync/api_service.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "utils/app_constants.h"
#include "utils/app_error.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "utils/transport_error.h"
#include "utils/worker.h"

namespace qpos {

namespace {

// Blanks go before slashes, so " //sync/users" becomes "sync/users". The tests for "local/" and
// "api/" rely on this form.
QString cleanPath(const QString& path) {
    QString p = path.trimmed();
    while (p.startsWith(QLatin1Char('/'))) p.remove(0, 1);
    return p;
}

// The local host service's sign-in paths go to a terminal on the shop's
// network as they are: its endpoint is only trimmed, never replaced.
bool isLocalHostPath(const QString& cleanedPath) { return cleanedPath.startsWith(QLatin1String("local/")); }

QString cleanEndpoint(const QString& endpoint, const QString& cleanedPath) {
    if (!isLocalHostPath(cleanedPath)) return AppConstants::normalizeApiEndpoint(endpoint);
    QString e = endpoint.trimmed();
    while (e.endsWith(QLatin1Char('/'))) e.chop(1);
    return e;
}

// Judges the text of the host and resolves no names. A name other than "localhost" leaves the
// address null and counts as remote, even if it would resolve to this machine.
bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

AppError httpFailure(const QString& message, int status) {
    return AppError::http(AppConstants::safeBackendErrorMessage(message), status);
}

// Answers from this size on are decoded off the calling thread.
constexpr qsizetype kWorkerDecodeBytes = 256 * 1024;
constexpr qint64 kReadSliceBytes = 256 * 1024;

// What a reply has delivered so far, and which limit ended it.
struct Received {
    enum class Limit { None, Connect, Idle, Whole };
    QList<QByteArray> slices;
    // True while a zero-delay pass waits, so further signals do not queue a second one.
    bool drainQueued = false;
    bool answered = false;
    Limit limit = Limit::None;
};

// One slice is returned as it is, without a copy of its bytes; none give an empty array, which
// decodeBody() takes as an empty body.
QByteArray joined(const QList<QByteArray>& slices) {
    if (slices.size() == 1) return slices.first();
    qsizetype size = 0;
    for (const QByteArray& slice : slices) size += slice.size();
    QByteArray out;
    out.reserve(size);
    for (const QByteArray& slice : slices) out += slice;
    return out;
}

// The error is carried as a value so that it can pass from the worker thread to finish(). When it
// is set, the object is empty.
struct Decoded {
    QJsonObject object;
    std::optional<AppError> error;
};

// The answer's body as a JSON object (empty for an empty body), or why it
// is not one. Safe on any thread.
Decoded decodeBody(const QByteArray& bytes, int status) {
    // Stateless makes a character cut off at the end of the body an error instead of keeping it
    // for a later call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) return {{}, httpFailure(QStringLiteral("FormatException: Unexpected extension byte"), status)};
    // finish() goes by the status here: an empty 204 succeeds, an empty 500 fails with the default
    // text.
    if (text.isEmpty()) return {};
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return {{}, httpFailure(QStringLiteral("FormatException: ") + parse.errorString(), status)};
    if (!document.isObject()) return {{}, AppError::http(QStringLiteral("Invalid API response format"), status)};
    return {document.object(), std::nullopt};
}

// One call: its candidates tried in turn on the shared access manager.
struct Call : std::enable_shared_from_this<Call> {
    QPointer<QNetworkAccessManager> network;
    QByteArray method;
    QList<QUrl> urls;
    QString endpoint;
    QString path;
    std::optional<QByteArray> body;
    QString token;
    ApiService::Limits limits;
    // Started in send() and ended by fail() or succeed(). A move to the second URL leaves it open,
    // so the caller sees one outcome.
    QPromise<QJsonObject> promise;

    void fail(const AppError& error) {
        promise.setException(std::make_exception_ptr(error));
        promise.finish();
    }

    void succeed(const QJsonObject& object) {
        promise.addResult(object);
        promise.finish();
    }

    // The index must lie within urls. A second attempt gets its own reply, timers and Received,
    // while the body and promise are shared.
    void attempt(qsizetype index) {
        if (!network) {
            fail(AppError::transport(AppError::Transport::NotConfigured, TransportText::kNotConfigured));
            return;
        }
        QNetworkRequest request(urls.at(index));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
        request.setRawHeader("Accept", "application/json");
        if (!token.trimmed().isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.trimmed().toUtf8());
        // A connection serves one call only.
        request.setRawHeader("Connection", "close");
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        QNetworkReply* reply =
            body ? network->sendCustomRequest(request, method, *body) : network->sendCustomRequest(request, method);
        // Three limits: until the headers (a connection failure), between
        // two pieces of the reply once it began, and for the whole reply.
        auto received = std::make_shared<Received>();
        // A timer notes its limit and aborts the reply; the finished signal then leads through
        // drain() to answered(), which reads the limit. The timers are children of the reply and
        // go with it. A limit of 0 or less is not started.
        auto timer = [reply, received](int ms, Received::Limit which) {
            auto* t = new QTimer(reply);
            t->setSingleShot(true);
            QObject::connect(t, &QTimer::timeout, reply, [reply, received, which] {
                if (received->limit == Received::Limit::None) received->limit = which;
                reply->abort();
            });
            if (ms > 0) t->start(ms);
            return t;
        };
        QTimer* connect = timer(limits.connectMs, Received::Limit::Connect);
        QTimer* idle = timer(0, Received::Limit::Idle);
        timer(limits.replyMs, Received::Limit::Whole);
        const int idleMs = limits.idleMs;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, connect, [connect, idle, idleMs] {
            connect->stop();
            if (idleMs > 0) idle->start(idleMs);
        });
        // Progress restarts the idle limit just when it is running, so a limit of 0 stays off.
        // With 15000 ms, data 14 s after the headers moves the end from 15 s to 29 s.
        QObject::connect(reply, &QNetworkReply::downloadProgress, idle, [idle, idleMs] {
            if (idle->isActive()) idle->start(idleMs);
        });
        auto self = shared_from_this();
        // The body is taken one slice per event as it arrives, so a large one
        // never holds this thread for long.
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [self, reply, index, received] { self->drain(reply, index, received); });
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [self, reply, index, received] { self->drain(reply, index, received); });
    }

    // Takes one slice and queues another pass if more is waiting. With 600 KB buffered the passes
    // take 256, 256 and 88 KB, and the last goes on to the finished check.
    void drain(QNetworkReply* reply, qsizetype index, const std::shared_ptr<Received>& received) {
        if (received->answered) return;
        if (reply->bytesAvailable() > 0) received->slices.append(reply->read(kReadSliceBytes));
        if (reply->bytesAvailable() > 0) {
            if (!received->drainQueued) {
                received->drainQueued = true;
                QTimer::singleShot(0, reply, [self = shared_from_this(), reply, index, received] {
                    received->drainQueued = false;
                    self->drain(reply, index, received);
                });
            }
            return;
        }
        if (!reply->isFinished()) return;
        received->answered = true;
        // Deferred because this can run inside one of the reply's own signals and answered() still
        // reads the reply.
        reply->deleteLater();
        answered(*reply, index, received->limit, std::move(received->slices));
    }

    // Limits come before the status, since a reply ended by a timer may already carry a 200 from
    // its headers. The status is 0 when no HTTP answer came.
    void answered(QNetworkReply& reply, qsizetype index, Received::Limit limit, QList<QByteArray> slices) {
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString where = reply.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        qCDebug(lcSync).noquote() << "[api]" << method << where << "->"
                                  << (status ? QString::number(status) : reply.errorString());
        if (limit == Received::Limit::Connect || (limit == Received::Limit::Whole && status == 0)) {
            // No answer began within the limit: a connection failure.
            fail(AppError(AppError::Kind::Http, TransportText::kUnreachable, 0, AppError::Transport::Timeout));
            return;
        }
        if (limit != Received::Limit::None) {
            // The answer began and then stalled, or ran past its whole limit:
            // what came is not used.
            qCWarning(lcSync).noquote()
                << QStringLiteral("[api] %1 %2: the reply was ended after %3; the call failed as a time-out.")
                       .arg(QString::fromLatin1(method), where,
                            limit == Received::Limit::Idle ? QStringLiteral("%1 ms without data").arg(limits.idleMs)
                                                           : QStringLiteral("%1 ms in all").arg(limits.replyMs));
            fail(AppError(AppError::Kind::Http, TransportText::kTimeout, status, AppError::Transport::Timeout));
            return;
        }
        if (status == 0) {
            // No limit ended the call and no status came, so the transport failed. The error is
            // rebuilt as kind Http with status 0, keeping the transport reason or else Socket.
            const auto failure = networkFailure(reply, {});
            const AppError error =
                failure.value_or(AppError::transport(AppError::Transport::Socket, reply.errorString()));
            fail(AppError(AppError::Kind::Http, AppConstants::safeBackendErrorMessage(error.message()), 0,
                          error.transportFailure() == AppError::Transport::None ? AppError::Transport::Socket
                                                                                : error.transportFailure()));
            return;
        }
        qsizetype size = 0;
        for (const QByteArray& slice : slices) size += slice.size();
        // 262144 bytes go to the worker, 262143 are decoded here. Without the manager there is no
        // context for the worker, so any size is decoded here.
        if (size < kWorkerDecodeBytes || !network) {
            finish(decodeBody(joined(slices), status), status, index);
            return;
        }
        // A large answer (a store snapshot runs to megabytes) is decoded on a
        // worker so the counter stays responsive; the rest runs back here.
        auto self = shared_from_this();
        // The slices move into the job, so they are joined on the worker as well. The second
        // function holds the Call until the result arrives.
        runOnWorker(
            network.data(), QStringLiteral("backend answer decode"),
            [slices = std::move(slices), status] { return decodeBody(joined(slices), status); },
            [self, status, index](const Decoded& decoded) { self->finish(decoded, status, index); });
    }

    void finish(const Decoded& decoded, int status, qsizetype index) {
        // Checked before the status: an unreadable body fails even a 200, and a 404 with an HTML
        // page does not lead to the second URL.
        if (decoded.error) {
            fail(*decoded.error);
            return;
        }
        const QJsonObject& object = decoded.object;
        if (status >= 200 && status < 300) {
            succeed(object);
            return;
        }
        // With two URLs, index 0 may go on (1 < 2) and index 1 may not (2 < 2), so the fallback
        // runs once at most.
        if (index + 1 < urls.size() && ApiService::shouldTryApiFallback(endpoint, object, path, status)) {
            attempt(index + 1);
            return;
        }
        // An absent or null message gets a default in failureText(); a number or object is refused
        // as a malformed answer.
        const QJsonValue message = object.value(QStringLiteral("message"));
        if (!message.isUndefined() && !message.isNull() && !message.isString()) {
            fail(httpFailure(QStringLiteral("The answer's message is not a text"), status));
            return;
        }
        const QString reason = ApiService::failureText(status, object);
        fail(httpFailure(reason, status).withAnswerReason(reason));
    }
};

}  // namespace

ApiService::ApiService(QNetworkAccessManager& network) : network_(network) {}

// For a cleaned endpoint E, "/sync/users" gives E/sync/users, then E/api/sync/users; "api/health"
// gives one URL.
QStringList ApiService::buildUrlCandidates(const QString& endpoint, const QString& path) {
    const QString p = cleanPath(path);
    const QString e = cleanEndpoint(endpoint, p);
    QStringList out{e + QLatin1Char('/') + p};
    if (!e.endsWith(QLatin1String("/api")) && !p.startsWith(QLatin1String("api/")))
        out << e + QStringLiteral("/api/") + p;
    return out;
}

bool ApiService::shouldTryApiFallback(const QString& endpoint, const QJsonObject& answer, const QString& path,
                                      int status) {
    if (status != 404) return false;
    const QString p = cleanPath(path);
    // Mirrors the condition in buildUrlCandidates(); the two must change together, or a 404 could
    // be judged against a URL that was not built.
    if (cleanEndpoint(endpoint, p).endsWith(QLatin1String("/api")) || p.startsWith(QLatin1String("api/"))) return false;
    const QString message = jsonValueText(answer.value(QStringLiteral("message"))).toLower();
    // Both parts must occur, so "Route sync/users could not be found." matches and a plain "Not
    // found" for a missing record does not.
    return message.contains(QLatin1String("route")) && message.contains(QLatin1String("could not be found"));
}

QString ApiService::failureText(int status, const QJsonObject& answer) {
    // error_code is read when code is absent or null. Status 422 with code "E1" and message "Bad"
    // gives "HTTP 422: E1: Bad".
    QString code = answer.contains(QStringLiteral("code")) && !answer.value(QStringLiteral("code")).isNull()
                       ? jsonValueText(answer.value(QStringLiteral("code")))
                       : jsonValueText(answer.value(QStringLiteral("error_code")));
    code = code.trimmed();
    const QJsonValue message = answer.value(QStringLiteral("message"));
    const QString m =
        message.isString() ? message.toString() : QStringLiteral("Request failed with status %1").arg(status);
    QString out = QStringLiteral("HTTP %1").arg(status);
    if (!code.isEmpty()) out += QStringLiteral(": ") + code;
    return out + QStringLiteral(": ") + m;
}

QFuture<QJsonObject> ApiService::send(const QByteArray& method, const QString& endpoint, const QString& path,
                                      const std::optional<QByteArray>& body, const QString& bearerToken) const {
    auto call = std::make_shared<Call>();
    call->network = &network_;
    call->method = method;
    call->endpoint = endpoint;
    call->path = path;
    call->token = bearerToken;
    call->limits = limits_;
    call->body = body;
    // Started before the checks, which may fail the call at once; the caller then gets a finished
    // future instead of a throw.
    call->promise.start();
    QFuture<QJsonObject> future = call->promise.future();

    const QString cleanedPath = cleanPath(path);
    // Every candidate is checked before the first request, so nothing is sent if one of them is
    // refused.
    for (const QString& candidate : buildUrlCandidates(endpoint, path)) {
        const QUrl url(candidate, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty()) {
            call->fail(httpFailure(QStringLiteral("Invalid endpoint: ") + candidate, 0));
            return future;
        }
        const bool plain = url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
        const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        if (!plain && !secure) {
            call->fail(httpFailure(QStringLiteral("Invalid endpoint: ") + candidate, 0));
            return future;
        }
        // Tests the cleaned path, so "/local/x" is exempt as well as "local/x". The token has not
        // left yet at this point.
        if (plain && !isLoopbackHost(url.host()) && !isLocalHostPath(cleanedPath)) {
            call->fail(AppError(AppError::Kind::Http,
                                QStringLiteral("The backend address must start with https:// so that the store's "
                                               "data and sign-in travel encrypted."),
                                0, AppError::Transport::NotConfigured));
            return future;
        }
        call->urls << url;
    }
    call->attempt(0);
    return future;
}

QFuture<QJsonObject> ApiService::getJson(const QString& endpoint, const QString& path,
                                         const QString& bearerToken) const {
    return send("GET", endpoint, path, std::nullopt, bearerToken);
}

QFuture<QJsonObject> ApiService::postJson(const QString& endpoint, const QString& path, const QJsonObject& body,
                                          const QString& bearerToken) const {
    return send("POST", endpoint, path, QJsonDocument(body).toJson(QJsonDocument::Compact), bearerToken);
}

QFuture<QJsonObject> ApiService::postJsonText(const QString& endpoint, const QString& path, const QByteArray& jsonBody,
                                              const QString& bearerToken) const {
    // The bytes go out unparsed, so the caller answers for their being valid JSON.
    return send("POST", endpoint, path, jsonBody, bearerToken);
}

QFuture<QJsonObject> ApiService::putJson(const QString& endpoint, const QString& path, const QJsonObject& body,
                                         const QString& bearerToken) const {
    return send("PUT", endpoint, path, QJsonDocument(body).toJson(QJsonDocument::Compact), bearerToken);
}

QFuture<QJsonObject> ApiService::patchJson(const QString& endpoint, const QString& path, const QJsonObject& body,
                                           const QString& bearerToken) const {
    return send("PATCH", endpoint, path, QJsonDocument(body).toJson(QJsonDocument::Compact), bearerToken);
}

QFuture<QJsonObject> ApiService::deleteJson(const QString& endpoint, const QString& path,
                                            const QString& bearerToken) const {
    return send("DELETE", endpoint, path, std::nullopt, bearerToken);
}

}  // namespace qpos
