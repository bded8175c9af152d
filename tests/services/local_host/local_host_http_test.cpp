#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "services/local_host/local_host_http.h"
#include "support/event_loop.h"
#include "support/tls_local_host.h"

namespace qpos {
namespace {

LocalHostAnswer answerOfHttp(QFuture<LocalHostAnswer> future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 10000));
    return future.result();
}

// A connection time-out bounds the connection and its handshake only: a host
// that takes longer than it to prepare its reply is still waited for, while a
// host that never completes the handshake fails at the connection time-out.
TEST(LocalHostHttpTimeouts, TheConnectionTimeOutBoundsTheHandshakeNotTheReply) {
    test::TlsLocalHost slowHost;
    ASSERT_TRUE(slowHost.isListening());
    slowHost.setHandler([](const test::TlsLocalHost::Request&) {
        QEventLoop wait;
        QTimer::singleShot(600, &wait, &QEventLoop::quit);
        wait.exec();
        return test::TlsLocalHost::Reply{200, R"({"success":true})"};
    });
    LocalHostHttp http;
    LocalHostHttp::Request r;
    r.host = QStringLiteral("127.0.0.1");
    r.port = slowHost.port();
    r.path = QStringLiteral("local/catalog/bootstrap");
    r.pin = slowHost.fingerprint();
    r.connectTimeoutMs = 300;
    r.timeoutMs = 3000;
    r.idleTimeout = true;
    const LocalHostAnswer late = answerOfHttp(http.send(r));
    EXPECT_TRUE(late.answered());
    EXPECT_EQ(late.status, 200);

    // The same wait under a plain total limit of 300 ms fails.
    LocalHostHttp::Request total = r;
    total.connectTimeoutMs = 0;
    total.timeoutMs = 300;
    total.idleTimeout = false;
    const LocalHostAnswer cut = answerOfHttp(http.send(total));
    EXPECT_FALSE(cut.answered());
    EXPECT_EQ(cut.transport, AppError::Transport::Timeout);

    // Takes the connection and never starts TLS.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress(QHostAddress::LocalHost)));
    QList<QTcpSocket*> held;
    QObject::connect(&mute, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = mute.nextPendingConnection()) held << s;
    });
    LocalHostHttp::Request handshake = r;
    handshake.port = mute.serverPort();
    handshake.timeoutMs = 60000;
    QElapsedTimer elapsed;
    elapsed.start();
    const LocalHostAnswer none = answerOfHttp(http.send(handshake));
    EXPECT_FALSE(none.answered());
    EXPECT_EQ(none.transport, AppError::Transport::Timeout);
    EXPECT_LT(elapsed.elapsed(), 5000);
}

}  // namespace
}  // namespace qpos
