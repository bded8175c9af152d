#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "utils/app_error.h"

namespace qpos {

// One answer of a local host, or why there was none.
struct LocalHostAnswer {
    int status = 0;  // 0: no answer (see transport)
    AppError::Transport transport = AppError::Transport::None;
    bool pinRefused = false;  // the host showed another certificate than the pinned one
    QByteArray body;
    QJsonObject object;       // the body when it is a JSON object
    bool bodyIsJson = false;  // empty or valid JSON
    bool bodyIsObject = false;
    QString fingerprint;     // SHA-256 of the certificate the host showed
    bool tooLarge = false;   // the body passed the request's cap: stopped there, no answer
    QByteArray contentType;  // of the answer, lower-cased, without parameters

    bool streamed = false;  // the body went to the request's sink, not into `body`

    bool answered() const { return status != 0; }
    bool ok() const { return status >= 200 && status < 400; }
};

// Takes the body of a successful reply as it arrives, from the thread the
// request was sent on; the sink may hand it to another thread.
class LocalHostBodySink {
public:
    virtual ~LocalHostBodySink() = default;
    // How many more bytes it takes now. At 0 the reading pauses (the host
    // then waits on the connection) and asks again shortly; below 0 the
    // sink wants no more and the exchange ends there, answered.
    virtual qint64 room() = 0;
    virtual void write(const char* data, qint64 size) = 0;
    // The body ended: whole, or cut off by a failure or by the sink itself.
    virtual void finish(bool whole) = 0;
};

// HTTPS requests to a local host on the shop's network, one TLS connection
// each, except a request that asks to keep its connection: that one goes on
// a connection an earlier such request to the same host, port and pin left
// open on this thread, when there is one (see Request::keepConnection). The
// host's certificate is self-signed, so it is trusted only by its
// pinned SHA-256 fingerprint, checked before the request is written; an empty
// pin accepts any certificate and reports its fingerprint, which only the
// join's first reachability check uses. A request not answered within the
// time-out fails as a time-out. Bodies come with a length, chunked, or up to
// the connection's end.
class LocalHostHttp {
public:
    static constexpr int kTimeoutMs = 4000;

    LocalHostHttp();
    ~LocalHostHttp();
    LocalHostHttp(const LocalHostHttp&) = delete;
    LocalHostHttp& operator=(const LocalHostHttp&) = delete;

    struct Request {
        QByteArray method = "GET";
        QString host;
        int port = 8456;
        QString path;  // with or without the leading "/"
        std::optional<QByteArray> jsonBody;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QString pin;
        int timeoutMs = kTimeoutMs;
        // The largest body accepted; the download stops the moment it passes
        // it. 0: no cap.
        qint64 maxBodyBytes = 0;
        // The time-out counts from the last bytes received instead of from
        // the start (large downloads).
        bool idleTimeout = false;
        // When above 0, the connection and its handshake must complete within
        // this; timeoutMs then counts from the moment the request is written
        // (a host that needs a while to prepare a large reply).
        int connectTimeoutMs = 0;
        // When set, the body of a 2xx reply goes here as it arrives (decoded
        // from chunked transfer coding) and the answer's body stays empty;
        // the reading keeps pace with the sink. Other replies are read whole.
        std::shared_ptr<LocalHostBodySink> sink;
        // The body is parsed into the answer's `object` (and bodyIsJson /
        // bodyIsObject set). Off: the caller reads `body` itself and those
        // stay unset.
        bool decodeJson = true;
        // The connection stays open after the answer (when the host keeps it
        // open too) for the next such request to this host, port and pin from
        // this thread, which then skips the connection and its TLS handshake;
        // the pin was checked when the connection was made. A kept connection
        // is closed after kKeptIdleMs unused. Only for a request that may be
        // sent twice: one that finds its kept connection closed by the host
        // before any answer is sent once more on a new connection.
        bool keepConnection = false;
    };
    // Well under the host's own idle time-out, so a kept connection is
    // rarely found closed.
    static constexpr int kKeptIdleMs = 5000;

    // The answer arrives on this thread's event loop: the caller continues
    // from the future (QFuture::then with a guard object), never waits on it.
    QFuture<LocalHostAnswer> send(const Request& request) const;

    static QString baseUrl(const QString& host, int port);

    // The connections kept open now (all threads).
    int keptConnections() const;

    struct KeptConnections;

private:
    std::shared_ptr<KeptConnections> kept_;
};

}  // namespace qpos
