/*
 * Follows the bytes of one connection and finds where each request's head and body end, refusing a
 * request as soon as its head breaks a rule. Bytes may arrive in pieces of any size: an unfinished
 * head is collected, while a body is only counted down. A finished head is parsed for its
 * Content-Length, which sets the count for the body that follows. The first refusal is kept and
 * ends the reading, and it can be turned into a complete HTTP answer.
 */
#include "services/local_host/local_host_request_gate.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "services/local_host/local_host_protocol.h"

namespace qpos {

namespace {

using Refusal = LocalHostRequestGate::Refusal;

Refusal badRequest(const char* message) { return {400, QString::fromLatin1(message)}; }

// Accepts the characters HTTP allows in a header name. A space is not among them, so
// "Content-Length : 5" and a continuation line starting with a blank are both refused.
bool isToken(QByteArrayView name) {
    if (name.isEmpty()) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok) return false;
    }
    return true;
}

QByteArrayView trimmed(QByteArrayView v) {
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t')) v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t')) v.chop(1);
    return v;
}

}  // namespace

// Public routes are matched first and so keep their own limit. Only a POST gets the record limit;
// a GET on the same path falls to the last one.
qint64 LocalHostRequestGate::bodyLimit(const QString& method, const QString& path) {
    if (LocalHostProtocol::isPublicRoute(method, path)) return kPublicBodyBytes;
    if (method == QLatin1String("POST") &&
        (path == QLatin1String("/local/transactions") || path == QLatin1String("/local/cashier-shifts")))
        return kRecordBodyBytes;
    return kOtherBodyBytes;
}

std::optional<Refusal> LocalHostRequestGate::feed(QByteArrayView bytes) {
    while (!refused_ && !bytes.isEmpty()) {
        if (bodyLeft_ > 0) {
            // Takes no more than the body still needs. With 100 bytes left and 160 at hand, 100
            // are counted off and the other 60 are read as the next request's head.
            const qsizetype n = static_cast<qsizetype>(std::min<qint64>(bodyLeft_, bytes.size()));
            bodyLeft_ -= n;
            bytes = bytes.sliced(n);
            if (bodyLeft_ == 0) ++requests_;
            continue;
        }
        // Empty lines before a request line are allowed and skipped.
        if (head_.isEmpty()) {
            while (!bytes.isEmpty() && (bytes.front() == '\r' || bytes.front() == '\n')) bytes = bytes.sliced(1);
            if (bytes.isEmpty()) break;
        }
        const qsizetype before = head_.size();
        // Three extra bytes leave room for the longest ending, "\n\r\n", after a head of the full
        // size. An unfinished head over kMaxHeadBytes is refused below, so this is above zero
        // whenever it is reached and the loop moves on.
        const qsizetype take = std::min<qsizetype>(bytes.size(), kMaxHeadBytes + 3 - before);
        head_.append(bytes.first(take));
        // The head ends at its first empty line (CRLF or a bare LF, as the
        // HTTP server reads it).
        qsizetype end = -1;
        qsizetype after = 0;
        // Starts two bytes back because the ending may be split between pieces, such as "\n\r"
        // before and "\n" now. For "GET / HTTP/1.1\r\n\r\n" end is 15 and after is 18.
        for (qsizetype i = std::max<qsizetype>(0, before - 2); i < head_.size(); ++i) {
            if (head_.at(i) != '\n') continue;
            if (i + 1 < head_.size() && head_.at(i + 1) == '\n') {
                end = i;
                after = i + 2;
                break;
            }
            if (i + 2 < head_.size() && head_.at(i + 1) == '\r' && head_.at(i + 2) == '\n') {
                end = i;
                after = i + 3;
                break;
            }
        }
        if (end < 0) {
            if (head_.size() > kMaxHeadBytes)
                refused_ = Refusal{431, QStringLiteral("The request's headers are too large.")};
            bytes = bytes.sliced(take);
            continue;
        }
        // Skips only what this piece gave to the head: with 17 bytes held before and after at 18,
        // one byte is used and the rest is body or next request.
        bytes = bytes.sliced(after - before);
        // A copy, since head_ is cleared before the parser reads through its view.
        const QByteArray head = head_.first(end);
        head_.clear();
        refused_ = readHead(head);
        if (!refused_ && bodyLeft_ == 0) ++requests_;
    }
    return refused_;
}

std::optional<Refusal> LocalHostRequestGate::readHead(QByteArrayView head) {
    QList<QByteArrayView> lines;
    for (qsizetype at = 0; at <= head.size();) {
        qsizetype next = head.indexOf('\n', at);
        if (next < 0) next = head.size();
        QByteArrayView line = head.sliced(at, next - at);
        if (line.endsWith('\r')) line.chop(1);
        lines << line;
        at = next + 1;
    }
    const QList<QByteArrayView> parts = [&] {
        QList<QByteArrayView> out;
        // The loop above adds at least one line even for an empty head, so first() has an element.
        // Only the first two spaces split it; a further space stays in the version part, which
        // then fails the comparison below.
        const QByteArrayView line = lines.first();
        qsizetype at = 0;
        for (int i = 0; i < 2; ++i) {
            const qsizetype space = line.indexOf(' ', at);
            if (space < 0) return QList<QByteArrayView>{};
            out << line.sliced(at, space - at);
            at = space + 1;
        }
        out << line.sliced(at);
        return out;
    }();
    if (parts.size() != 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
        return badRequest("The request line is not valid HTTP.");
    if (parts.at(2) != "HTTP/1.1" && parts.at(2) != "HTTP/1.0")
        return badRequest("Only HTTP/1.1 and HTTP/1.0 are accepted.");
    if (lines.size() - 1 > kMaxHeaders) return Refusal{431, QStringLiteral("The request has too many headers.")};

    std::optional<qint64> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon))) return badRequest("A request header is not valid HTTP.");
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        // Bodies are measured by Content-Length alone. Without this refusal a chunked body would
        // count as zero bytes and its chunks would be read as the next head.
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            return badRequest("A request body must be sent with a Content-Length.");
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0) continue;
        // A repeat is refused even when both values agree.
        if (length) return badRequest("A request carries one Content-Length only.");
        // Fifteen digits fit easily in 64 bits, so the conversion cannot overflow. An empty value,
        // a sign or a list such as "5, 5" fails here.
        bool digits = !value.isEmpty() && value.size() <= 15;
        for (const char c : value) digits = digits && c >= '0' && c <= '9';
        if (!digits) return badRequest("The request's Content-Length is not a length.");
        length = QByteArray(value.data(), value.size()).toLongLong();
    }
    const QByteArrayView target = parts.at(1);
    const qsizetype query = target.indexOf('?');
    // The query is cut off so that "/local/auth/login?x=1" gets the limit of its route.
    const QString path = QString::fromUtf8(query < 0 ? target : target.first(query));
    if (length.value_or(0) > bodyLimit(QString::fromLatin1(parts.at(0)), path))
        return Refusal{413, QStringLiteral("The request body is too large.")};
    // Set only once every check has passed; no Content-Length means no body, and feed() then
    // counts the request as complete at once.
    bodyLeft_ = length.value_or(0);
    return std::nullopt;
}

// Content-Length is taken from the encoded body, so it counts bytes, not characters. A status
// without its own reason here is sent as "Bad Request".
QByteArray LocalHostRequestGate::answer(const Refusal& refusal) {
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("message"), refusal.message}})
            .toJson(QJsonDocument::Compact);
    const char* reason = refusal.status == 413   ? "Payload Too Large"
                         : refusal.status == 431 ? "Request Header Fields Too Large"
                         : refusal.status == 408 ? "Request Timeout"
                                                 : "Bad Request";
    return "HTTP/1.1 " + QByteArray::number(refusal.status) + ' ' + reason +
           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace qpos
