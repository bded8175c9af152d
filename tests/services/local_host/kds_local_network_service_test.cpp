/*
 * Exercises KdsLocalNetworkService end to end: a real host listens on loopback and is called
 * through LocalHostHttp with its certificate pinned, so pairing, sign-in, sessions, roles, device
 * records and start or stop are judged by the replies a client would get. Each test gets its own
 * users, key folder and running host from the fixture. login() returns a session token, which
 * call() then sends together with the device id, and a request passes as signed in when the two
 * belong together. Time comes from a fake clock shared with the host, so expiry and lockout are
 * reached by advancing it, without sleeping.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <chrono>

#include "models/store_settings.h"
#include "services/local_host/kds_local_network_service.h"
#include "services/local_host/local_host_http.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "utils/clock.h"

namespace qpos {
namespace {

using namespace std::chrono_literals;

// Waits for the future to finish before reading it, because QFuture::result() blocks the calling
// thread until a result is there. The check is an EXPECT since a function that returns a value
// cannot use ASSERT; after a timeout the test is marked failed but still goes on to result().
template <typename T>
T localHostResult(QFuture<T> future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
    return future.result();
}

class LocalHostServiceTest : public ::testing::Test {
protected:
    // The order of these members matters: host is built from auth, clock, http and folder, so it
    // must be declared after them. Destruction runs in reverse, which ends the host while what it
    // refers to still exists.
    test::AuthFixture auth;
    FakeClock clock;
    LocalHostHttp http;
    QString folder = QDir(auth.fresh.appData().path()).filePath(QStringLiteral("local_host"));
    KdsLocalNetworkService host{KdsLocalNetworkService::Dependencies{*auth.users, clock, folder, &auth.audit, &http,
                                                                     QHostAddress(QHostAddress::LocalHost),
                                                                     [] { return QStringLiteral("192.168.1.25"); }}};

    // Two accounts cover both sides of the role checks: ana is a cashier with PIN 4321, olive an
    // owner with PIN 9876. Tests sign in by PIN alone, so the PINs must stay distinct.
    void SetUp() override {
        auth.addUser(QStringLiteral("Ana Cruz"), QStringLiteral("ana"), QStringLiteral("cashier"),
                     QStringLiteral("secret-1"), QStringLiteral("4321"));
        auth.addUser(QStringLiteral("Olive Owner"), QStringLiteral("olive"), QStringLiteral("owner"),
                     QStringLiteral("secret-2"), QStringLiteral("9876"));
        // Port 0 lets the system choose a free port, so tests must read host.port() instead of
        // assuming a number. A failed ASSERT in SetUp keeps the test body from running against a
        // stopped host.
        host.startHost(0);
        ASSERT_TRUE(host.isRunning());
    }

    // Sends one request pinned to the host's current certificate and waits for the answer. An
    // empty device or token leaves its header out altogether, which is how tests make an unsigned
    // request. A body left at its default is absent, which differs from passing an empty
    // QByteArray.
    LocalHostAnswer call(const QByteArray& method, const QString& path, const std::optional<QByteArray>& body = {},
                         const QString& device = {}, const QString& token = {}) {
        LocalHostHttp::Request r;
        r.method = method;
        r.host = QStringLiteral("127.0.0.1");
        r.port = host.port();
        r.path = path;
        r.jsonBody = body;
        r.pin = host.certificateFingerprint();
        if (!device.isEmpty()) r.headers << std::pair{QByteArray("X-Quorvel-Device-Id"), device.toUtf8()};
        if (!token.isEmpty()) r.headers << std::pair{QByteArray("X-Quorvel-Local-Session"), token.toUtf8()};
        return http.sendAndWait(r);
    }

    // Signs in by PIN and returns the session token. On a refusal the missing "session" object
    // reads as empty, so the result is an empty string and callers state the status they expect.
    // The device id also forms the name: dev-a becomes "Till dev-a", a text later tests look for.
    QString login(const QString& pin, const QString& device, int expectStatus = 200) {
        const auto a =
            call("POST", QStringLiteral("local/auth/login"),
                 QStringLiteral(R"({"pin":"%1","device_id":"%2","device_name":"Till %2"})").arg(pin, device).toUtf8());
        EXPECT_EQ(a.status, expectStatus) << a.body.toStdString();
        return a.object.value(QStringLiteral("session")).toObject().value(QStringLiteral("session_token")).toString();
    }
};

TEST_F(LocalHostServiceTest, PingAnswersWithSuccessFirst) {
    const auto a = call("GET", QStringLiteral("/kds/ping"));
    ASSERT_EQ(a.status, 200);
    // Compares raw bytes, since a parsed QJsonObject does not keep the order of members and could
    // not show that "success" comes first.
    EXPECT_EQ(a.body, QByteArray(R"({"success":true,"host_ip":"192.168.1.25","port":)") +
                          QByteArray::number(host.port()) + R"(,"service":"quorvel_pos_local_host"})");
    EXPECT_EQ(a.fingerprint, host.certificateFingerprint());
}

TEST_F(LocalHostServiceTest, TheKeyIsReadableByTheUserOnly) {
    const QFile::Permissions p = QFile::permissions(QDir(folder).filePath(QStringLiteral("host_key.pem")));
    EXPECT_TRUE(p & QFile::ReadOwner);
    // The mask must have no bit in common with the permissions: a single group or other bit, for
    // reading or writing, makes the result nonzero and fails the check.
    EXPECT_FALSE(p & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
    // A restart serves the same certificate, so pinned clients keep working.
    const QString fingerprint = host.certificateFingerprint();
    // A second service over the same folder plays the restart while the first is still running;
    // port 0 keeps the two from competing for one port.
    KdsLocalNetworkService again{KdsLocalNetworkService::Dependencies{
        *auth.users, clock, folder, nullptr, nullptr, QHostAddress(QHostAddress::LocalHost), {}}};
    again.startHost(0);
    EXPECT_EQ(again.certificateFingerprint(), fingerprint);
}

TEST_F(LocalHostServiceTest, AnotherCertificateIsRefused) {
    LocalHostHttp::Request r;
    r.host = QStringLiteral("127.0.0.1");
    r.port = host.port();
    r.path = QStringLiteral("kds/ping");
    r.pin = QString(64, QLatin1Char('a'));
    const auto a = http.sendAndWait(r);
    // No answer may come back at all, and pinRefused tells this case apart from a host that could
    // not be reached.
    EXPECT_FALSE(a.answered());
    EXPECT_TRUE(a.pinRefused);
}

TEST_F(LocalHostServiceTest, RoutesNeedALiveSession) {
    auto a = call("GET", QStringLiteral("/local/products"));
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.object.value(QStringLiteral("message")).toString(),
              QStringLiteral("This display needs to be re-paired."));
    const QString token = login(QStringLiteral("4321"), QStringLiteral("dev-a"));
    ASSERT_EQ(token.size(), 43);
    // An unknown path shows whether the session was accepted: a live one gets as far as the route
    // lookup and receives 404, anything else stops at 401. The checks below use the same path for
    // that reason.
    a = call("GET", QStringLiteral("/nothing"), {}, QStringLiteral("dev-a"), token);
    EXPECT_EQ(a.status, 404);
    EXPECT_TRUE(a.body.startsWith(R"({"success":false,"message":"Not found","method":"GET","path":"/nothing")"));
    // The 404 reply lists the host's routes, so adding or removing one changes this count.
    EXPECT_EQ(a.object.value(QStringLiteral("routes")).toArray().size(), 23);
    // The token of another device, or in the query, authorises nothing.
    EXPECT_EQ(call("GET", QStringLiteral("/nothing"), {}, QStringLiteral("dev-b"), token).status, 401);
    EXPECT_EQ(call("GET", QStringLiteral("/nothing?session_token=") + token, {}, QStringLiteral("dev-a")).status, 401);
}

TEST_F(LocalHostServiceTest, ABodyThatIsNotJsonFails) {
    const auto a = call("POST", QStringLiteral("/local/devices/connect"), QByteArray("not json"));
    EXPECT_EQ(a.status, 500);
    // The default of true makes a reply without a "success" member fail here too, instead of
    // passing as false.
    EXPECT_FALSE(a.object.value(QStringLiteral("success")).toBool(true));
    EXPECT_TRUE(host.isRunning());
}

TEST_F(LocalHostServiceTest, OneLiveSessionPerUser) {
    const QString tokenA = login(QStringLiteral("4321"), QStringLiteral("dev-a"));
    // One minute short of eight hours the first session still holds the account, so the second
    // device gets 409 and is told where the account is in use.
    clock.advance(7h + 59min);
    const auto refused =
        call("POST", QStringLiteral("local/auth/login"), QByteArray(R"({"pin":"4321","device_id":"dev-b"})"));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.object.value(QStringLiteral("code")).toString(), QStringLiteral("ACCOUNT_ALREADY_ACTIVE"));
    EXPECT_EQ(refused.object.value(QStringLiteral("message")).toString(),
              QStringLiteral("This account is already logged in on another device. Logged in on: Till dev-a"));
    // The clock now stands 16 hours after dev-a signed in and 8 hours 1 minute after the refused
    // attempt. The old session no longer blocks the account, and dev-b can take it.
    clock.advance(8h + 1min);
    login(QStringLiteral("4321"), QStringLiteral("dev-b"));
    EXPECT_EQ(call("GET", QStringLiteral("/local/devices"), {}, QStringLiteral("dev-a"), tokenA).status, 401);
    // The heartbeat carries its token in the body and sends no session headers, so its 401 has its
    // own wording, unlike the re-pair message of the other routes.
    const auto beat =
        call("POST", QStringLiteral("local/auth/heartbeat"),
             QStringLiteral(R"({"username":"ana","device_id":"dev-a","session_token":"%1"})").arg(tokenA).toUtf8());
    EXPECT_EQ(beat.status, 401);
    EXPECT_EQ(beat.object.value(QStringLiteral("message")).toString(), QStringLiteral("Session expired or invalid."));
}

TEST_F(LocalHostServiceTest, LogoutWithAWrongTokenKeepsTheSession) {
    const QString token = login(QStringLiteral("4321"), QStringLiteral("dev-a"));
    // A logout with a token that does not match still answers 200 with success, so the reply alone
    // does not tell whether a session ended. The request after it proves that the real token still
    // works.
    const auto out = call("POST", QStringLiteral("local/auth/logout"),
                          QByteArray(R"({"username":"ana","device_id":"dev-a","session_token":"nope"})"));
    EXPECT_EQ(out.status, 200);
    EXPECT_TRUE(out.object.value(QStringLiteral("success")).toBool());
    EXPECT_EQ(call("GET", QStringLiteral("/local/routes"), {}, QStringLiteral("dev-a"), token).status, 200);
}

TEST_F(LocalHostServiceTest, SessionsListAndForceLogoutNeedAnOwnerOrAdministrator) {
    const QString cashier = login(QStringLiteral("4321"), QStringLiteral("dev-a"));
    // The status is 403, not 401: the session is live, but its role does not allow the route.
    EXPECT_EQ(call("GET", QStringLiteral("/local/sessions/active"), {}, QStringLiteral("dev-a"), cashier).status, 403);
    EXPECT_EQ(call("POST", QStringLiteral("/local/sessions/force-logout"), QByteArray(R"({"username":"ana"})"),
                   QStringLiteral("dev-a"), cashier)
                  .status,
              403);
    const QString owner = login(QStringLiteral("9876"), QStringLiteral("dev-o"));
    const auto listed = call("GET", QStringLiteral("/local/sessions/active"), {}, QStringLiteral("dev-o"), owner);
    EXPECT_EQ(listed.status, 200);
    // The two are ana on dev-a and olive on dev-o; the owner's own session is listed as well.
    EXPECT_EQ(listed.object.value(QStringLiteral("sessions")).toArray().size(), 2);
    // The list must not give out session tokens, since a token with its device id is enough to act
    // as that user.
    EXPECT_FALSE(listed.body.contains(cashier.toUtf8()));
    EXPECT_EQ(call("POST", QStringLiteral("/local/sessions/force-logout"), QByteArray(R"({"username":"ana"})"),
                   QStringLiteral("dev-o"), owner)
                  .status,
              200);
    // The same token was recognised above, where it got 403; after the forced logout it is not
    // recognised at all.
    EXPECT_EQ(call("GET", QStringLiteral("/local/devices"), {}, QStringLiteral("dev-a"), cashier).status, 401);
}

// A forced logout says whether it ended a session; on this terminal it runs
// for an owner or administrator only.
TEST_F(LocalHostServiceTest, AForcedLogoutReportsWhetherASessionEnded) {
    login(QStringLiteral("4321"), QStringLiteral("dev-a"));
    const QString owner = login(QStringLiteral("9876"), QStringLiteral("dev-o"));
    const auto none = call("POST", QStringLiteral("/local/sessions/force-logout"), QByteArray(R"({"username":"zed"})"),
                           QStringLiteral("dev-o"), owner);
    EXPECT_EQ(none.status, 200);
    EXPECT_FALSE(none.object.value(QStringLiteral("success")).toBool());
    using F = KdsLocalNetworkService::ForceLogout;
    // The order of these calls matters. The refusals and the call naming dev-x must leave ana's
    // session on dev-a alone, or the "Owner" call would find nothing to end; once it has reported
    // changed, the same request gives unchanged. An empty device id matches whichever device the
    // user is on, and "Owner" shows that the role's case is ignored.
    EXPECT_EQ(host.forceLogoutSessionAs(QStringLiteral("cashier"), {}, QStringLiteral("ana")), F::refused);
    EXPECT_EQ(host.forceLogoutSessionAs(QStringLiteral("manager"), {}, QStringLiteral("ana")), F::refused);
    EXPECT_EQ(host.forceLogoutSessionAs(QStringLiteral("owner"), QStringLiteral("dev-x"), QStringLiteral("ana")),
              F::unchanged);
    EXPECT_EQ(host.forceLogoutSessionAs(QStringLiteral("Owner"), {}, QStringLiteral("ana")), F::changed);
    EXPECT_EQ(host.forceLogoutSessionAs(QStringLiteral("admin"), {}, QStringLiteral("ana")), F::unchanged);
}

TEST_F(LocalHostServiceTest, RefusedSignInsAreThrottledAndAudited) {
    for (int i = 0; i < 5; ++i) login(QStringLiteral("0000"), QStringLiteral("dev-x"), 401);
    // Locked now: even the right PIN waits.
    const auto locked =
        call("POST", QStringLiteral("local/auth/login"), QByteArray(R"({"pin":"4321","device_id":"dev-x"})"));
    EXPECT_EQ(locked.status, 401);
    // Five wrong PINs plus the attempt made while locked give at least six rows, so an attempt
    // refused by the lock is audited too.
    EXPECT_GE(auth.auditRows(QStringLiteral("LOCAL_HOST_LOGIN_FAILED")).size(), 6);
    clock.advance(61s);
    login(QStringLiteral("4321"), QStringLiteral("dev-x"));
}

TEST_F(LocalHostServiceTest, TheBuiltInAdministratorCannotSignInOverTheNetwork) {
    // The password sent is the administrator's real one, so the 401 comes from the account and not
    // from a mistyped secret. The sign-in below takes the same password route with ana and
    // succeeds; its empty "pin" does not count as a PIN.
    const auto a = call("POST", QStringLiteral("local/auth/login"),
                        QStringLiteral(R"({"username":"quorveladmin","password":"%1","device_id":"d"})")
                            .arg(QLatin1String(test::AuthFixture::kAdminPassword))
                            .toUtf8());
    EXPECT_EQ(a.status, 401);
    const auto ok = call("POST", QStringLiteral("local/auth/login"),
                         QByteArray(R"({"username":"ana","password":"secret-1","pin":"","device_id":"d"})"));
    EXPECT_EQ(ok.status, 200);
    const QJsonObject user = ok.object.value(QStringLiteral("user")).toObject();
    EXPECT_EQ(user.value(QStringLiteral("source")).toString(), QStringLiteral("local_host"));
    EXPECT_TRUE(user.value(QStringLiteral("module_permissions")).isObject());
}

TEST_F(LocalHostServiceTest, SettingsStartAndStopTheHost) {
    QSignalSpy changes(&host, &KdsLocalNetworkService::changed);
    StoreSettings s;
    s.enableKitchenDisplay = true;
    s.kdsConnectionMode = QStringLiteral("local_network");
    s.kdsLocalHostEnabled = true;
    // The fixture's port was picked by the system, so the settings must name that very port to
    // count as unchanged.
    s.kdsPort = host.port();
    host.applySettings(s);  // the same port: nothing happens
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(host.isRunning());

    // Only the kitchen display is switched off; the mode, the host flag and the port still ask for
    // a host, so this one setting is enough to stop it.
    s.enableKitchenDisplay = false;
    host.applySettings(s);
    EXPECT_FALSE(host.isRunning());
    EXPECT_EQ(host.hostIp(), QString());

    // The host has to run again first, or the last check would pass without the "backend" mode
    // having stopped anything.
    host.startHost(0);
    s.enableKitchenDisplay = true;
    s.kdsConnectionMode = QStringLiteral("backend");
    host.applySettings(s);
    EXPECT_FALSE(host.isRunning());
}

TEST_F(LocalHostServiceTest, ATakenPortLeavesTheHostStopped) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QSignalSpy changes(&host, &KdsLocalNetworkService::changed);
    // The host is already running from SetUp. Asking for a port that is taken gives up the old one
    // as well, and the move is announced by one changed signal, not one for the stop and another
    // for the failure.
    host.startHost(other.serverPort());
    EXPECT_FALSE(host.isRunning());
    EXPECT_EQ(host.hostIp(), QString());
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(LocalHostServiceTest, DevicesWithoutAnIdEachGetARecord) {
    // An empty body and a JSON array both count as a connect without fields, unlike the text that
    // is not JSON, which gets 500. Each receives a generated id and the default name, so the two
    // do not merge into one record.
    EXPECT_EQ(call("POST", QStringLiteral("/local/devices/connect"), QByteArray()).status, 200);
    EXPECT_EQ(call("POST", QStringLiteral("/local/devices/connect"), QByteArray("[1]")).status, 200);
    const auto devices = host.connectedDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]["device_name"], "POS Device");
    EXPECT_NE(devices[0]["device_id"], devices[1]["device_id"]);
}

// An unsigned connect introduces a device and nothing more: it names no user
// and grants no role, and a device already known changes only through a
// session of its own.
TEST_F(LocalHostServiceTest, AnUnsignedConnectOnlyIntroducesADevice) {
    const auto connect = [&](const char* body) {
        return call("POST", QStringLiteral("/local/devices/connect"), QByteArray(body)).status;
    };
    // Looks the device up afresh on each call and returns a copy, so signedIn below stays a
    // snapshot to compare later states with. An unknown id gives an empty record.
    const auto record = [&](const char* id) {
        for (const auto& d : host.connectedDevices())
            if (d.value("device_id", std::string()) == id) return d;
        return LocalHostProtocol::Ordered();
    };
    ASSERT_EQ(connect(R"({"device_id":"dev-a","device_name":"Counter A","requested_role":"owner",)"
                      R"("username":"intruder","role":"owner"})"),
              200);
    EXPECT_EQ(record("dev-a")["device_name"], "Counter A");
    // The role asked for is kept as a request only, while "role" and "username" stay empty until a
    // sign-in fills them.
    EXPECT_EQ(record("dev-a")["requested_role"], "owner");
    EXPECT_EQ(record("dev-a")["username"], "");
    EXPECT_EQ(record("dev-a")["role"], "");
    login(QStringLiteral("4321"), QStringLiteral("dev-a"));
    const auto signedIn = record("dev-a");
    EXPECT_EQ(signedIn["username"], "ana");
    EXPECT_EQ(signedIn["role"], "cashier");

    // Time moves on so that a connect which merely refreshed a time in the record would also break
    // the comparison with the snapshot.
    clock.advance(5min);
    for (const char* body :
         {R"({"device_id":"dev-a","device_name":"Intruder","username":"intruder","role":"owner"})",
          R"({"device_id":"dev-a","requested_role":"owner"})", R"({"device_id":" dev-a ","device_name":""})"}) {
        EXPECT_EQ(connect(body), 200) << body;
        EXPECT_EQ(record("dev-a"), signedIn) << body;
    }
    // The id " dev-a " with spaces around it must not have created a second record. This is
    // counted before the owner signs in from another device.
    EXPECT_EQ(host.connectedDevices().size(), 1u);
    const QString owner = login(QStringLiteral("9876"), QStringLiteral("dev-o"));
    const auto listed = call("GET", QStringLiteral("/local/devices"), {}, QStringLiteral("dev-o"), owner);
    ASSERT_EQ(listed.status, 200);
    for (const auto& d : listed.object.value(QStringLiteral("devices")).toArray())
        if (d[QStringLiteral("device_id")] == QLatin1String("dev-a")) {
            EXPECT_EQ(d[QStringLiteral("device_name")].toString(), "Till dev-a");
            EXPECT_EQ(d[QStringLiteral("username")].toString(), "ana");
            EXPECT_EQ(d[QStringLiteral("role")].toString(), "cashier");
        }
}

TEST_F(LocalHostServiceTest, JoinChecksFollowThePinnedCertificate) {
    // The first contact has no fingerprint to check, so the ping reports the one it saw. The later
    // calls are pinned to it, and the same question with a different fingerprint is answered with
    // false.
    const auto reach = localHostResult(host.pingHost(QStringLiteral("127.0.0.1"), host.port()));
    EXPECT_TRUE(reach.reachable);
    EXPECT_EQ(reach.fingerprint, host.certificateFingerprint());
    EXPECT_TRUE(localHostResult(host.isHostAuthAvailable(QStringLiteral("127.0.0.1"), host.port(), reach.fingerprint)));
    EXPECT_FALSE(localHostResult(
        host.isHostAuthAvailable(QStringLiteral("127.0.0.1"), host.port(), QString(64, QLatin1Char('b')))));
    EXPECT_TRUE(localHostResult(host.connectToHost(QStringLiteral("dev-j"), QStringLiteral("Till J"),
                                                   QStringLiteral("127.0.0.1"), host.port(), reach.fingerprint)));
    // The call named no role, so "cashier" is what a joining device asks for by default.
    EXPECT_EQ(host.connectedDevices()[0]["requested_role"], "cashier");
}

}  // namespace
}  // namespace qpos
