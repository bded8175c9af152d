#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "platform/printer_link.h"
#include "support/event_loop.h"

using namespace qpos;

namespace {

QString loopbackAddress(quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); }

// The answer of the link, once the event loop has brought it.
template <typename T>
T answerOf(QFuture<T> future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
    return future.isFinished() ? future.result() : T{};
}

}  // namespace

TEST(NetworkPrinterLink, ConnectsAndWritesWithoutWaiting) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&received, s] { received += s->readAll(); });
    });
    auto link = createNetworkPrinterLink();
    // The host name's lookup and the connection answer later: nothing runs
    // inside the call, so a timer due meanwhile has not fired when it returns.
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    QFuture<LinkConnectOutcome> attempt = link->connectTo(QStringLiteral("localhost:%1").arg(server.serverPort()), 5000);
    EXPECT_FALSE(timerRan);
    const LinkConnectOutcome outcome = answerOf(attempt);
    EXPECT_TRUE(outcome.ok()) << outcome.error.toStdString();
    ASSERT_TRUE(link->isConnected());

    const QByteArray job = QByteArray("\x1B@hello\n", 8) + QByteArray(200000, 'x');
    ASSERT_TRUE(answerOf(link->write(job)));
    ASSERT_TRUE(test::waitUntil([&] { return received.size() >= job.size(); }));
    EXPECT_EQ(received, job);
    EXPECT_TRUE(link->disconnectLink());
    EXPECT_FALSE(link->isConnected());
}

TEST(NetworkPrinterLink, RefusedAndInvalidAddresses) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    auto link = createNetworkPrinterLink();
    EXPECT_EQ(answerOf(link->connectTo(loopbackAddress(closed), 5000)).kind, LinkConnectOutcome::Kind::refused);
    EXPECT_FALSE(link->isConnected());
    EXPECT_FALSE(answerOf(link->write("x")));
    for (const char* address : {"", "10.0.0.5:0", "10.0.0.5:abc", "[::1"}) {
        const LinkConnectOutcome o = answerOf(link->connectTo(QString::fromLatin1(address), 5000));
        EXPECT_EQ(o.kind, LinkConnectOutcome::Kind::failed) << address;
        EXPECT_EQ(o.error, "Invalid printer address.") << address;
    }
}

// A job still leaving when the link is closed answers false, never "sent",
// and never stays unanswered.
TEST(NetworkPrinterLink, AWriteCutOffByDisconnectAnswersFalse) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    auto link = createNetworkPrinterLink();
    ASSERT_TRUE(answerOf(link->connectTo(loopbackAddress(server.serverPort()), 5000)).ok());
    QFuture<bool> sent = link->write(QByteArray(200000, 'x'));
    ASSERT_FALSE(sent.isFinished());  // the bytes leave from the event loop
    EXPECT_TRUE(link->disconnectLink());
    EXPECT_FALSE(answerOf(sent));
}
