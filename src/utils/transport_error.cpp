/*
 * Turns network replies and arbitrary exceptions into AppErrors that carry a transport kind or an
 * HTTP status. Replies are judged by status first and then by network error code. Failures without
 * either are judged by searching their lower-cased text. Nothing here keeps state.
 */
#include "utils/transport_error.h"

#include <initializer_list>

namespace qpos {

namespace {

using Transport = AppError::Transport;

// The needles must be lower case, because the text has already been lowered and the search is
// case-sensitive.
bool containsAny(const QString& lowered, std::initializer_list<const char*> needles) {
    for (const char* n : needles)
        if (lowered.contains(QLatin1String(n))) return true;
    return false;
}

Transport transportOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::NoError: return Transport::None;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // a transfer time-out aborts the reply
        return Transport::Timeout;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError: return Transport::HostLookup;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError: return Transport::ConnectionRefused;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError: return Transport::ConnectionClosed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError: return Transport::NetworkUnreachable;
    case QNetworkReply::ProxyTimeoutError: return Transport::Timeout;
    // Codes not listed above still count as a failure, with the general socket kind.
    default: return Transport::Socket;
    }
}

// Only a time-out and a missing configuration have their own wording; the finer kinds differ in
// the error's data, not in what the user reads.
QString transportMessage(Transport t) {
    switch (t) {
    case Transport::Timeout: return TransportText::kTimeout;
    case Transport::NotConfigured: return TransportText::kNotConfigured;
    default: return TransportText::kUnreachable;
    }
}

}  // namespace

std::optional<AppError> networkFailure(QNetworkReply::NetworkError error, int httpStatus, const QString& httpMessage) {
    // The status is tested before the error code because Qt also reports an error for HTTP
    // failures: a 404 arrives as ContentNotFoundError, which transportOf would turn into a socket
    // failure.
    if (httpStatus >= 400) return AppError::http(httpMessage, httpStatus);
    if (httpStatus > 0 && error == QNetworkReply::NoError) return std::nullopt;
    // An answer below 400 that still failed (for example a broken body) is
    // a transport failure of that answer.
    const Transport t = transportOf(error);
    if (t == Transport::None) return std::nullopt;
    // Keeps both facts: a 200 whose connection broke midway gives kind Http, status 200 and
    // ConnectionClosed.
    if (httpStatus > 0) return AppError(AppError::Kind::Http, transportMessage(t), httpStatus, t);
    return AppError::transport(t, transportMessage(t));
}

std::optional<AppError> networkFailure(const QNetworkReply& reply, const QString& httpMessage) {
    // Without an answer the attribute is an invalid variant, which toInt reads as 0, the value
    // that stands for no status.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return networkFailure(reply.error(), status, httpMessage);
}

AppError classifyFailureText(const QString& text) { return classifyFailure(AppError::plain(text)); }

AppError classifyFailure(const std::exception& error) {
    const auto* app = dynamic_cast<const AppError*>(&error);
    // Returning early keeps an earlier classification from being replaced by a guess from the
    // wording.
    if (app && app->isClassified()) return *app;
    const AppError::Kind kind = app ? app->kind() : AppError::Kind::Plain;
    const QString message = app ? app->message() : QString::fromUtf8(error.what());
    // The search uses an AppError's display text, but the result below carries its plain message,
    // so searching never alters what is stored.
    const QString t = (app ? app->displayText() : message).toLower();

    // The order matters where one text names several causes: a time-out, an
    // unknown host or a refused connection first, then any other socket
    // failure, then a closed connection or a missing network.
    Transport transport = Transport::None;
    if (containsAny(t, {"timed out", "timeout"}))
        transport = Transport::Timeout;
    else if (t.contains(QLatin1String("failed host lookup")))
        transport = Transport::HostLookup;
    else if (t.contains(QLatin1String("connection refused")))
        transport = Transport::ConnectionRefused;
    else if (t.contains(QLatin1String("socketexception")))
        transport = Transport::Socket;
    else if (containsAny(t, {"connection closed", "connection terminated"}))
        transport = Transport::ConnectionClosed;
    else if (t.contains(QLatin1String("network is unreachable")))
        transport = Transport::NetworkUnreachable;
    else if (t.contains(QLatin1String("backend is not configured")))
        transport = Transport::NotConfigured;
    // "SocketException: Connection refused" gives ConnectionRefused, as that test precedes the
    // socket one, whereas "SocketException: Connection closed" gives Socket. The status stays 0.
    if (transport != Transport::None) return AppError(kind, message, 0, transport);

    // A missing route or resource: "404", or the server's "route … could not be found".
    if (t.contains(QLatin1String("404")) ||
        (t.contains(QLatin1String("route")) && t.contains(QLatin1String("could not be found"))))
        return AppError(kind, message, 404);
    // No pattern matched, so the error keeps its kind and message and gains neither a transport
    // kind nor a status.
    return AppError(kind, message);
}

}  // namespace qpos
