// The local host's connection limits, on loopback, each device its own
// address: one device's silent, trickling or idle connections are held to
// their share and their deadlines, and the host goes on answering the others
// and accepting, also after the system refused it a connection.
#include <gtest/gtest.h>

#include <QDir>
#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <vector>

#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_network.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/future_wait.h"
#include "utils/clock.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace qpos {
namespace {

const QHostAddress kListenerStormAddress(QStringLiteral("127.0.0.50"));

// Short deadlines, so the test waits fractions of a second for them.
LocalHostConnectionLimits smallListenerLimits() {
    LocalHostConnectionLimits l;
    l.handshakesPerAddress = 2;
    l.connectionsPerAddress = 4;
    l.handshakeMs = 300;
    l.headMs = 400;
    l.bodyMs = 300;
    l.bodyBytesPerSecond = 1 << 30;
    l.idleMs = 300;
    return l;
}

// A raw connection from `from` to the host; TLS when asked, each byte sent
// once the handshake is done; what the host answers is kept.
struct ListenerClient {
    QSslSocket socket;
    QByteArray received;
    bool encrypted = false;
    bool closed = false;

    ListenerClient(const QHostAddress& from, int port, bool tls, const QByteArray& send = {}) {
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(&socket, &QSslSocket::encrypted, [this, send] {
            encrypted = true;
            if (!send.isEmpty()) socket.write(send);
        });
        QObject::connect(&socket, &QIODevice::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QAbstractSocket::disconnected, [this] { closed = true; });
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
            if (socket.state() == QAbstractSocket::UnconnectedState) closed = true;
        });
        socket.bind(from);
        if (tls)
            socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        else
            socket.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
    }
};

class LocalHostListenerTest : public ::testing::Test {
protected:
    test::AuthFixture auth;
    FakeClock clock;
    LocalHostHttp http;
    std::unique_ptr<LocalHostNetwork> host;

    void startWith(const LocalHostConnectionLimits& limits) {
        LocalHostNetwork::Dependencies d{*auth.users,
                                         clock,
                                         QDir(auth.fresh.appData().path()).filePath(QStringLiteral("local_host")),
                                         &auth.audit,
                                         &http,
                                         QHostAddress(QHostAddress::LocalHost),
                                         [] { return QStringLiteral("127.0.0.1"); }};
        d.connectionLimits = limits;
        host = std::make_unique<LocalHostNetwork>(std::move(d));
        host->server().startHost(0);
        ASSERT_TRUE(host->server().isRunning());
    }

    // A ping from 127.0.0.1, another device than the storm's.
    bool pingAnswered() {
        const auto r = test::resultOf(host->client().pingHost(QStringLiteral("127.0.0.1"), host->server().port()));
        return r.reachable && r.fingerprint == host->server().certificateFingerprint();
    }
};

TEST_F(LocalHostListenerTest, SilentConnectionsOfOneAddressHoldOnlyItsShareAndTheirHandshakeTime) {
    startWith(smallListenerLimits());
    std::vector<std::unique_ptr<ListenerClient>> silent;
    for (int i = 0; i < 10; ++i)
        silent.push_back(std::make_unique<ListenerClient>(kListenerStormAddress, host->server().port(), false));
    // Two are in their handshake, the other eight closed at once.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto c = host->server().connectionCounts();
        return c.handshakes + c.refused >= 10;
    }));
    EXPECT_EQ(host->server().connectionCounts().handshakes, 2);
    EXPECT_EQ(host->server().connectionCounts().refused, 8u);
    ASSERT_TRUE(test::waitUntil([&] {
        int closed = 0;
        for (const auto& c : silent) closed += c->closed ? 1 : 0;
        return closed >= 8;
    }));
    EXPECT_TRUE(pingAnswered());
    // The two held ones are dropped once their handshake time is up.
    ASSERT_TRUE(test::waitUntil([&] { return host->server().connectionCounts().expired >= 2; }));
    ASSERT_TRUE(test::waitUntil([&] { return host->server().connectionCounts().open == 0; }));
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& c : silent)
            if (!c->closed) return false;
        return true;
    }));
    EXPECT_TRUE(pingAnswered());
}

TEST_F(LocalHostListenerTest, AnAddressHoldsItsOwnConnectionsOnlyAndAnotherIsTakenBeside) {
    LocalHostConnectionLimits limits = smallListenerLimits();
    limits.headMs = 60000;
    limits.handshakeMs = 60000;
    limits.connectionsPerAddress = 3;
    limits.handshakesPerAddress = 3;
    startWith(limits);
    std::vector<std::unique_ptr<ListenerClient>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(std::make_unique<ListenerClient>(kListenerStormAddress, host->server().port(), true));
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& c : held)
            if (!c->encrypted) return false;
        return true;
    }));
    ListenerClient fourth(kListenerStormAddress, host->server().port(), true);
    ASSERT_TRUE(test::waitUntil([&] { return fourth.closed; }));
    EXPECT_FALSE(fourth.encrypted);
    EXPECT_EQ(host->server().connectionCounts().refused, 1u);
    ListenerClient beside(QHostAddress(QStringLiteral("127.0.0.51")), host->server().port(), true,
                          "GET /kds/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return beside.received.contains("quorvel_pos_local_host"); }));
    EXPECT_TRUE(pingAnswered());
    held.clear();
    ASSERT_TRUE(test::waitUntil([&] { return host->server().connectionCounts().open <= 1; }));
}

TEST_F(LocalHostListenerTest, AHeadOrBodyLateIsAnswered408AndAnIdleConnectionIsClosed) {
    // The handshake's own deadline is not what is checked here: it is long,
    // so a handshake slowed by a loaded machine still ends in time. The head
    // deadline counts from the handshake's start, so it leaves the handshake
    // and an answered request room on a loaded machine too.
    LocalHostConnectionLimits limits = smallListenerLimits();
    limits.handshakeMs = 60000;
    limits.headMs = 1500;
    startWith(limits);
    const struct {
        const char* what;
        QByteArray sent;
        QByteArray answer;  // the status line the host answers, "" for none
        bool trickle;       // a byte more every 50 ms
    } cases[] = {
        {"nothing after the handshake", "", "HTTP/1.1 408", false},
        {"a head never finished", "GET /kds/ping HTTP/1.1\r\nHo", "HTTP/1.1 408", false},
        {"a head trickled byte by byte", "GET /kds/ping HTTP/1.1\r\nX-Slow: ", "HTTP/1.1 408", true},
        {"a body short of its length", "POST /local/auth/login HTTP/1.1\r\nContent-Length: 100\r\n\r\n{",
         "HTTP/1.1 408", false},
        {"an answered request, then nothing", "GET /kds/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 200",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListenerClient client(kListenerStormAddress, host->server().port(), true, c.sent);
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, [&] {
            if (client.encrypted && c.trickle) client.socket.write("a");
        });
        drip.start(50);
        ASSERT_TRUE(test::waitUntil([&] { return client.closed; }, 30000));
        EXPECT_TRUE(client.encrypted);
        EXPECT_TRUE(client.received.startsWith(c.answer)) << client.received.left(60).toStdString();
    }
    ASSERT_TRUE(test::waitUntil([&] { return host->server().connectionCounts().open == 0; }, 30000));
    EXPECT_EQ(host->server().connectionCounts().expired, 5u);
    EXPECT_TRUE(pingAnswered());
}

#ifdef Q_OS_UNIX
// The system refuses the host a connection when the process has no file
// descriptor left; once one is free again the host accepts as before.
TEST_F(LocalHostListenerTest, AcceptingGoesOnAfterTheSystemRefusedAConnection) {
    startWith(smallListenerLimits());
    QTcpSocket waiting;
    waiting.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(host->server().port()));
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
    // The lowest free descriptor: with the limit there, no new one can open.
    const int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit low = was;
    low.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool refused = test::waitUntil([&] { return host->server().connectionCounts().acceptFailures >= 1; }, 5000);
    setrlimit(RLIMIT_NOFILE, &was);
    ASSERT_TRUE(refused);
    ASSERT_TRUE(test::waitUntil([&] { return host->server().connectionCounts().open >= 1; }));
    EXPECT_TRUE(pingAnswered());
}
#endif

}  // namespace
}  // namespace qpos
