// The request limits of the local host, on the bytes of a connection.
#include "services/local_host/local_host_request_gate.h"

#include <gtest/gtest.h>

using namespace qpos;

namespace {

// The status the gate refuses these bytes with (0: let through), whatever
// pieces they arrive in.
int refusedWith(const QByteArray& bytes, qsizetype step) {
    // One gate for all the pieces, since it has to remember what came before; a new run needs a
    // new gate.
    LocalHostRequestGate gate;
    // The last piece may be shorter: 10 bytes in steps of 3 go in as 3, 3, 3 and 1. The step must
    // be above zero, or the loop would not move on. Nothing is fed after the first refusal.
    for (qsizetype at = 0; at < bytes.size(); at += step)
        if (const auto refusal = gate.feed(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at))))
            return refusal->status;
    return 0;
}

// A complete request with n header lines, each with a name of its own, so that only their number
// can be refused.
QByteArray headers(int n) {
    QByteArray out = "GET /kds/ping HTTP/1.1\r\n";
    for (int i = 0; i < n; ++i) out += "X-" + QByteArray::number(i) + ": v\r\n";
    return out + "\r\n";
}

}  // namespace

TEST(LocalHostRequestGate, RefusesWhatHttpRefusesAndWhatPassesTheLimits) {
    // Left open after its Host line: each case adds its own headers and the blank line.
    const QByteArray login = "POST /local/auth/login HTTP/1.1\r\nHost: h\r\n";
    const struct {
        QByteArray bytes;
        int status;
    } cases[] = {
        {"GET /kds/ping HTTP/1.1\r\nHost: h\r\n\r\n", 0},
        {"\r\n\r\nGET /kds/ping HTTP/1.0\n\n", 0},
        {login + "Content-Length: 2\r\n\r\n{}", 0},
        // Two requests on one connection, the first with its body.
        {login + "Content-Length: 5\r\n\r\n{\r\n\r\n}GET /kds/ping HTTP/1.1\r\n\r\n", 0},
        {login + "Content-Length: 5\r\n\r\n{\r\n\r\n}GET /kds/ping HTTP/3\r\n\r\n", 400},
        {"GET /kds/ping HTTP/9.9\r\n\r\n", 400},
        {"GET /kds/ping http/1.1\r\n\r\n", 400},
        {"GET /kds/ping\r\n\r\n", 400},
        {" /kds/ping HTTP/1.1\r\n\r\n", 400},
        {headers(LocalHostRequestGate::kMaxHeaders), 0},
        {headers(LocalHostRequestGate::kMaxHeaders + 1), 431},
        {"GET /kds/ping HTTP/1.1\r\nX: " + QByteArray(LocalHostRequestGate::kMaxHeadBytes, 'a') + "\r\n\r\n", 431},
        {"GET /kds/ping HTTP/1.1\r\nX: " + QByteArray(LocalHostRequestGate::kMaxHeadBytes + 10, 'a'), 431},
        {login + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 400},
        {login + "Content-Length: 2\r\ncontent-length: 3\r\n\r\n{}", 400},
        {login + "Content-Length: -2\r\n\r\n", 400},
        {login + "Content-Length: +2\r\n\r\n", 400},
        {login + "Content-Length: 0x10\r\n\r\n", 400},
        {login + "Content-Length:\r\n\r\n", 400},
        {login + "Content-Length: 2, 2\r\n\r\n", 400},
        {login + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {login + "No colon here\r\n\r\n", 400},
        {login + ": empty name\r\n\r\n", 400},
        {login + "Content-Length: 16385\r\n\r\n", 413},
        {login + "Content-Length: 16384\r\n\r\n", 0},
        {"POST /local/transactions HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n", 0},
        {"POST /local/transactions?x=1 HTTP/1.1\r\nContent-Length: 2097153\r\n\r\n", 413},
        {"POST /local/cashier-shifts HTTP/1.1\r\nContent-Length: 2097153\r\n\r\n", 413},
        {"POST /kds/status HTTP/1.1\r\nContent-Length: 262145\r\n\r\n", 413},
    };
    // Fed byte by byte, in small pieces and whole, so that line ends and header names are split at
    // every place. The status must not depend on it. A declared length is judged without waiting
    // for the body: 16384 passes and 16385 is refused for a login with no body byte sent.
    for (const auto& c : cases)
        for (const qsizetype step : {qsizetype(1), qsizetype(3), qsizetype(64), c.bytes.size()})
            EXPECT_EQ(refusedWith(c.bytes, step), c.status) << step << ": " << c.bytes.left(90).toStdString();
}

TEST(LocalHostRequestGate, ARefusalIsAPlainJsonAnswerThatClosesTheConnection) {
    // The answer is complete bytes, ready to be written to the socket.
    const QByteArray a = LocalHostRequestGate::answer({413, QStringLiteral("The request body is too large.")});
    EXPECT_TRUE(a.startsWith("HTTP/1.1 413 Payload Too Large\r\n"));
    EXPECT_TRUE(a.contains("\r\nConnection: close\r\n"));
    // Checked at the very end, so nothing may follow the body. The keys stand in alphabetical
    // order.
    EXPECT_TRUE(a.endsWith(R"({"message":"The request body is too large.","success":false})"));
}
