#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace qpos {

// The limits a request to the local host must keep, checked on the bytes of
// its connection as they arrive, before the HTTP server reads them: what
// HTTP/1.1 refuses (another version, a repeated, negative or non-numeric
// Content-Length, a line that is not a header) answers 400; a head past its
// size or header count 431; a body past its route's limit 413, as soon as its
// Content-Length says so. A request body is sent with a Content-Length only:
// the clients never chunk one, so Transfer-Encoding is refused as well.
class LocalHostRequestGate {
public:
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;
    static constexpr int kMaxHeaders = 64;
    // The sign-in, presence and reachability routes (no session needed).
    static constexpr qint64 kPublicBodyBytes = 16 * 1024;
    // A sale (with its lines and payment) or a cashier shift.
    static constexpr qint64 kRecordBodyBytes = 2 * 1024 * 1024;
    // Every other route.
    static constexpr qint64 kOtherBodyBytes = 256 * 1024;
    // How long a refused connection is still read (and its bytes dropped)
    // before it closes.
    static constexpr int kLingerMs = 1000;

    struct Refusal {
        int status = 400;
        QString message;
    };
    // The largest body a request to `path` may carry.
    static qint64 bodyLimit(const QString& method, const QString& path);

    // Takes the connection's next bytes; a refusal once they break a limit
    // (every later call then gives it again).
    std::optional<Refusal> feed(QByteArrayView bytes);

    // Where the connection's requests stand after the bytes fed so far: a
    // head begun and not ended, the bytes of a body still to come, and how
    // many requests came in whole (head and body).
    bool readingHead() const { return !head_.isEmpty(); }
    qint64 bodyLeft() const { return bodyLeft_; }
    quint64 requestsRead() const { return requests_; }

    // The answer written for a refusal before the connection closes.
    static QByteArray answer(const Refusal& refusal);

private:
    std::optional<Refusal> readHead(QByteArrayView head);

    QByteArray head_;
    qint64 bodyLeft_ = 0;
    quint64 requests_ = 0;
    std::optional<Refusal> refused_;
};

}  // namespace qpos
