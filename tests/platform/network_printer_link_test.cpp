#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "platform/printer_link.h"
#include "support/event_loop.h"

using namespace qpos;

namespace {

QString loopbackAddress(quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); }

}  // namespace

TEST(NetworkPrinterLink, ConnectsWritesAndKeepsTheEventLoopRunning) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&received, s] { received += s->readAll(); });
    });
    auto link = createNetworkPrinterLink();
    // The wait (the host name's lookup, then the connection) is a local event
    // loop: a timer due meanwhile fires inside it, as the window's painting does.
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    const LinkConnectOutcome outcome = link->connectTo(QStringLiteral("localhost:%1").arg(server.serverPort()), 5000);
    EXPECT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_TRUE(timerRan);
    ASSERT_TRUE(link->isConnected());

    const QByteArray job = QByteArray("\x1B@hello\n", 8) + QByteArray(200000, 'x');
    ASSERT_TRUE(link->write(job));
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
    EXPECT_EQ(link->connectTo(loopbackAddress(closed), 5000).kind, LinkConnectOutcome::Kind::refused);
    EXPECT_FALSE(link->isConnected());
    EXPECT_FALSE(link->write("x"));
    for (const char* address : {"", "10.0.0.5:0", "10.0.0.5:abc", "[::1"}) {
        const LinkConnectOutcome o = link->connectTo(QString::fromLatin1(address), 5000);
        EXPECT_EQ(o.kind, LinkConnectOutcome::Kind::failed) << address;
        EXPECT_EQ(o.error, "Invalid printer address.") << address;
    }
}
