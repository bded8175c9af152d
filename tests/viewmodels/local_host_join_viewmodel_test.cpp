/*
 * Runs the whole join of a device to a local host against a TLS server on loopback, from the typed
 * address to the saved settings. A join asks the host for a ping, then its login status, then a
 * device connection, and stores the address, mode and certificate fingerprint once all three
 * succeed. The tests steer the server's answers through fixture fields and then look at the
 * message, the recorded requests and the stored settings. Joining is asynchronous, so they wait
 * for isBusy() to clear before checking results.
 */
#include <gtest/gtest.h>

#include <QHostAddress>

#include "repositories/user_repository.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/session_auth_store.h"
#include "support/event_loop.h"
#include "support/loopback_backend.h"
#include "support/settings_env.h"
#include "support/tls_local_host.h"
#include "utils/credentials.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {
namespace {

using Reply = test::TlsLocalHost::Reply;

// Members are built in the order written and destroyed in reverse, and later ones refer to earlier
// ones: users needs env, authStore and hasher, network needs users and http, and join needs
// network and settings. Keep that order when adding a member.
class LocalHostJoinTest : public ::testing::Test {
protected:
    test::SettingsEnv env;
    SessionAuthStore authStore{env.session};
    CredentialHasher hasher{1};
    UserRepository users{env.db(), env.audit, authStore, hasher};
    LocalHostHttp http;
    LocalHostNetwork network{
        LocalHostNetwork::Dependencies{users, env.clock, QString(), nullptr, &http, QHostAddress(), {}}};
    SettingsViewModel settings{env.repository, network};
    int signOuts = 0;
    // The sign-out callback just counts its calls, so a test can check that leaving the host signs
    // the user out once.
    LocalHostJoinViewModel join{
        LocalHostJoinViewModel::Dependencies{network.client(), settings, env.session, [this] { ++signOuts; }}};
    test::TlsLocalHost host;
    QByteArray authStatus = R"({"success":true,"auth_available":true,"message":"Local auth is ready."})";
    int connectStatus = 200;

    void SetUp() override {
        ASSERT_TRUE(host.isListening());
        settings.loadSettings();
        // The handler reads authStatus and connectStatus at the time of each request, so a test
        // can change an answer between two runs without installing a new handler. Unlisted paths
        // get a 404.
        host.setHandler([this](const test::TlsLocalHost::Request& r) -> Reply {
            if (r.path == QLatin1String("/kds/ping")) return {200, R"({"success":true})"};
            if (r.path == QLatin1String("/local/auth/status")) return {200, authStatus};
            if (r.path == QLatin1String("/local/devices/connect")) return {connectStatus, R"({"success":true})"};
            return {404, "{}"};
        });
    }

    QString run(const QString& address, const QString& port) {
        join.testAndSave(address, port);
        // EXPECT is used because the ASSERT macros of GoogleTest work only in functions returning
        // void. After a timeout the message is still returned.
        EXPECT_TRUE(test::waitUntil([this] { return !join.isBusy(); }));
        return join.message();
    }

    QStringList paths() const {
        QStringList out;
        for (const auto& r : host.requests()) out << r.path;
        return out;
    }
};

TEST_F(LocalHostJoinTest, AnAddressWithSchemePortAndPathJoinsItsBareHostOnThePortField) {
    bool joined = false;
    QObject::connect(&join, &LocalHostJoinViewModel::joined, [&] { joined = true; });
    // The typed port 9000 loses to the port field, and the spaces, scheme and path are dropped,
    // leaving 127.0.0.1.
    EXPECT_EQ(run(QStringLiteral(" http://127.0.0.1:9000/admin "), QString::number(host.port())),
              QStringLiteral("Connected to Local Host. Host-created users can login on this device."));
    EXPECT_TRUE(joined);
    EXPECT_EQ(paths(), (QStringList{"/kds/ping", "/local/auth/status", "/local/devices/connect"}));
    EXPECT_EQ(host.requests().last().json().value(QStringLiteral("requested_role")).toString(),
              QStringLiteral("cashier"));
    const StoreSettings stored = env.repository.getSettings();
    EXPECT_EQ(stored.kdsHostIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(stored.kdsPort, host.port());
    EXPECT_EQ(stored.kdsConnectionMode, QStringLiteral("local_network"));
    EXPECT_FALSE(stored.kdsLocalHostEnabled);
    EXPECT_TRUE(stored.enableKitchenDisplay);
    EXPECT_EQ(stored.kitchenOutputMode, QStringLiteral("kitchen_device"));
    EXPECT_EQ(LocalHostSignIn::pinnedFingerprint(env.session), host.fingerprint());
    // The fingerprint shown to the user is a shortened one: without spaces and in lower case it
    // equals the first 16 characters of the pinned value.
    EXPECT_EQ(join.hostFingerprint().remove(QLatin1Char(' ')).toLower(), host.fingerprint().left(16));
    EXPECT_TRUE(join.isJoined());

    // Leaving forgets the host and its certificate.
    ASSERT_TRUE(join.disconnect());
    const StoreSettings left = env.repository.getSettings();
    EXPECT_EQ(left.kdsConnectionMode, QStringLiteral("backend"));
    EXPECT_EQ(left.kdsHostIp, QString());
    EXPECT_EQ(left.kdsPort, 8456);
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(LocalHostSignIn::pinnedFingerprint(env.session), QString());
}

TEST_F(LocalHostJoinTest, FailuresAreMessagesAndSaveNothing) {
    const QString port = QString::number(host.port());
    EXPECT_EQ(run(QStringLiteral("   "), port), QStringLiteral("Enter the host address shown on the admin device."));

    authStatus = R"({"success":false,"auth_available":false})";
    EXPECT_EQ(run(QStringLiteral("127.0.0.1"), port),
              QStringLiteral("Local host found, but login sharing is not ready. Start host mode on the admin device "
                             "first."));
    // This has to stand before the next run, which does reach the connect step and would add that
    // path to the recorded requests.
    EXPECT_FALSE(paths().contains(QStringLiteral("/local/devices/connect")));

    authStatus = R"({"success":true})";  // no auth_available: success decides
    // The body of the connect answer still says success, so the HTTP status alone makes this run
    // fail.
    connectStatus = 500;
    EXPECT_EQ(run(QStringLiteral("127.0.0.1"), port),
              QStringLiteral("Unable to connect to local host. Make sure both devices are on the same Wi-Fi and try "
                             "again."));

    const quint16 closed = test::LoopbackBackend::closedPort(QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(run(QStringLiteral("127.0.0.1"), QString::number(closed)),
              QStringLiteral("Local host not found. Start host mode on the admin device first."));

    // Two of the runs got past the ping and one as far as the connect request, yet neither the
    // mode nor the fingerprint was stored.
    EXPECT_EQ(env.repository.getSettings().kdsConnectionMode, QStringLiteral("backend"));
    EXPECT_EQ(LocalHostSignIn::pinnedFingerprint(env.session), QString());
    // The third text is just the opening of the full message seen above, and it must count as an
    // error too. A progress text must not.
    for (const char* m : {"Local host not found. Start host mode on the admin device first.",
                          "Enter the host address shown on the admin device.", "Unable to connect to local host."})
        EXPECT_TRUE(LocalHostJoinViewModel::isErrorMessage(QString::fromUtf8(m))) << m;
    EXPECT_FALSE(LocalHostJoinViewModel::isErrorMessage(QStringLiteral("Checking local host...")));
}

TEST_F(LocalHostJoinTest, AClosedDialogSavesNothing) {
    join.testAndSave(QStringLiteral("127.0.0.1"), QString::number(host.port()));
    join.abandon();
    ASSERT_TRUE(test::waitUntil([this] { return !join.isBusy(); }));
    // Abandoning does not stop the exchange: all three requests still reach the host, and what is
    // dropped is the saving of their result.
    EXPECT_EQ(host.requests().size(), 3);
    EXPECT_EQ(env.repository.getSettings().kdsConnectionMode, QStringLiteral("backend"));
    EXPECT_EQ(LocalHostSignIn::pinnedFingerprint(env.session), QString());
}

}  // namespace
}  // namespace qpos
