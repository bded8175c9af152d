/*
 * Sends pings through one LocalHostHttp client to a host running on loopback, and checks when a
 * connection is reused, replaced, refused or dropped. The fixture starts the host, and ping()
 * builds each request from the port the host has at that moment. The tests then compare two views:
 * the connections the client says it keeps and those the host counts as open. The host's count is
 * polled with waitUntil, since it may settle only after the client already has its answer.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_network.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/future_wait.h"
#include "utils/clock.h"

namespace qpos {
namespace {

// Requests that keep their connection, against a running host.
class LocalHostKeptConnectionTest : public ::testing::Test {
protected:
    // Declaration order matters: folder is built from auth, and host takes auth, clock, folder and
    // http, so host must come last. It is then also destroyed first, while what it refers to still
    // exists.
    test::AuthFixture auth;
    FakeClock clock;
    LocalHostHttp http;
    QString folder = QDir(auth.fresh.appData().path()).filePath(QStringLiteral("local_host"));
    LocalHostNetwork host{LocalHostNetwork::Dependencies{*auth.users, clock, folder, &auth.audit, &http,
                                                         QHostAddress(QHostAddress::LocalHost),
                                                         [] { return QStringLiteral("192.168.1.25"); }}};

    void SetUp() override {
        // Port 0 lets the system pick a free port, so ping() has to ask the host for it after the
        // start.
        host.server().startHost(0);
        ASSERT_TRUE(host.server().isRunning());
    }

    LocalHostHttp::Request ping(bool keep, const QString& pin) const {
        LocalHostHttp::Request r;
        r.host = QStringLiteral("127.0.0.1");
        r.port = host.server().port();
        r.path = QStringLiteral("kds/ping");
        r.pin = pin;
        r.keepConnection = keep;
        return r;
    }

    int openOnHost() const { return host.server().connectionCounts().open; }
};

TEST_F(LocalHostKeptConnectionTest, LaterRequestsGoOnTheKeptConnection) {
    const QString pin = host.server().certificateFingerprint();
    for (int i = 0; i < 3; ++i) {
        const LocalHostAnswer a = test::resultOf(http.send(ping(true, pin)));
        EXPECT_EQ(a.status, 200) << i;
        EXPECT_EQ(a.fingerprint, pin) << i;
        // Stays 1 in all three rounds; a client that kept a new connection each time would show 2
        // at i = 1.
        EXPECT_EQ(http.keptConnections(), 1) << i;
        ASSERT_TRUE(test::waitUntil([&] { return openOnHost() == 1; })) << i;
    }
    // A request that does not keep its connection still has one of its own.
    const LocalHostAnswer single = test::resultOf(http.send(ping(false, pin)));
    EXPECT_EQ(single.status, 200);
    // The unkept connection may still be open when its answer arrives, so the count can pass
    // through 2 before it returns to 1.
    ASSERT_TRUE(test::waitUntil([&] { return openOnHost() == 1; }));
    EXPECT_EQ(http.keptConnections(), 1);
}

TEST_F(LocalHostKeptConnectionTest, AKeptConnectionTheHostClosedIsReplacedByANewOne) {
    const QString pin = host.server().certificateFingerprint();
    const int port = host.server().port();
    ASSERT_EQ(test::resultOf(http.send(ping(true, pin))).status, 200);
    ASSERT_EQ(http.keptConnections(), 1);
    // The host drops every connection; the client has not seen it yet when
    // it sends again on the one it kept.
    host.server().stopHost();
    // The earlier port is passed again, so the next ping has the same address, port and pin as the
    // kept connection.
    host.server().startHost(port);
    ASSERT_TRUE(host.server().isRunning());
    const LocalHostAnswer again = test::resultOf(http.send(ping(true, pin)));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.fingerprint, pin);
}

TEST_F(LocalHostKeptConnectionTest, AnotherPinNeverTakesTheKeptConnection) {
    const QString pin = host.server().certificateFingerprint();
    ASSERT_EQ(test::resultOf(http.send(ping(true, pin))).status, 200);
    const LocalHostAnswer other = test::resultOf(http.send(ping(true, QString(64, QLatin1Char('a')))));
    EXPECT_FALSE(other.answered());
    EXPECT_TRUE(other.pinRefused);
    // The connection kept under the right pin is still there for it.
    EXPECT_EQ(http.keptConnections(), 1);
    EXPECT_EQ(test::resultOf(http.send(ping(true, pin))).status, 200);
}

TEST_F(LocalHostKeptConnectionTest, AStoppedHostLeavesNothingKept) {
    const QString pin = host.server().certificateFingerprint();
    ASSERT_EQ(test::resultOf(http.send(ping(true, pin))).status, 200);
    host.server().stopHost();
    // Waits until the client has noticed the closing, unlike the restart test, which sends again
    // without waiting.
    ASSERT_TRUE(test::waitUntil([&] { return http.keptConnections() == 0; }));
    const LocalHostAnswer none = test::resultOf(http.send(ping(true, pin)));
    EXPECT_FALSE(none.answered());
}

}  // namespace
}  // namespace qpos
