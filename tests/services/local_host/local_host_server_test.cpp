#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

#include "models/store_settings.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_network.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/future_wait.h"
#include "utils/background.h"
#include "utils/clock.h"

namespace qpos {
namespace {

using namespace std::chrono_literals;

// Waits for the future first and reads it afterwards, because QFuture::result() blocks its thread
// without running events. A wait that runs out is recorded as a failure of the calling test.
template <typename T>
T localHostResult(QFuture<T> future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
    return future.result();
}

// Members are built in the order they are declared and destroyed in reverse. The host takes
// references and pointers to the ones above it, so it must stay last.
class LocalHostServiceTest : public ::testing::Test {
protected:
    test::AuthFixture auth;
    // Time moves only when a test calls advance(), so hours of session life and the sign-in lock
    // pass without waiting.
    FakeClock clock;
    // Serves twice: the tests send their own requests through it, and the host receives it as a
    // dependency.
    LocalHostHttp http;
    QString folder = QDir(auth.fresh.appData().path()).filePath(QStringLiteral("local_host"));
    // The host listens on the loopback address but reports the made-up address from the lambda, so
    // a test can tell the reported address from the one it connects to.
    LocalHostNetwork host{LocalHostNetwork::Dependencies{*auth.users, clock, folder, &auth.audit, &http,
                                                         QHostAddress(QHostAddress::LocalHost),
                                                         [] { return QStringLiteral("192.168.1.25"); }}};

    void SetUp() override {
        // The PINs and roles set here are what the tests rely on: 4321 signs in ana, a cashier,
        // and 9876 signs in olive, an owner. No user has the PIN 0000, which the tests use as a
        // wrong one.
        auth.addUser(QStringLiteral("Ana Cruz"), QStringLiteral("ana"), QStringLiteral("cashier"),
                     QStringLiteral("secret-1"), QStringLiteral("4321"));
        auth.addUser(QStringLiteral("Olive Owner"), QStringLiteral("olive"), QStringLiteral("owner"),
                     QStringLiteral("secret-2"), QStringLiteral("9876"));
        // Port 0 lets the system pick a free port, so tests read the real one from
        // server().port().
        host.server().startHost(0);
        // A fatal failure in SetUp() keeps the test body from running against a host that never
        // started.
        ASSERT_TRUE(host.server().isRunning());
    }

    // Sends one request and waits for its answer. Without a body argument the optional stays
    // empty, which differs from passing an empty QByteArray. An empty device or token leaves its
    // header out altogether, which is how tests make unsigned requests.
    LocalHostAnswer call(const QByteArray& method, const QString& path, const std::optional<QByteArray>& body = {},
                         const QString& device = {}, const QString& token = {}) {
        LocalHostHttp::Request r;
        r.method = method;
        r.host = QStringLiteral("127.0.0.1");
        r.port = host.server().port();
        r.path = path;
        r.jsonBody = body;
        // The fingerprint is read again for each request, so the pin matches the certificate the
        // host serves at that moment.
        r.pin = host.server().certificateFingerprint();
        if (!device.isEmpty()) r.headers << std::pair{QByteArray("X-Quorvel-Device-Id"), device.toUtf8()};
        if (!token.isEmpty()) r.headers << std::pair{QByteArray("X-Quorvel-Local-Session"), token.toUtf8()};
        return test::resultOf(http.send(r));
    }

    // The status of the host's answer to these raw request bytes (0: none).
    int rawStatus(const QByteArray& bytes) {
        QSslSocket socket;
        // The host's certificate is not checked here, since only the reply to the raw bytes
        // matters. Pinning is tested through LocalHostHttp.
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(host.server().port()));
        if (!test::waitUntil([&] { return socket.isEncrypted(); }, 5000)) return 0;
        socket.write(bytes);
        QByteArray got;
        // Stops at the blank line that ends the response headers, since the status needs no body,
        // or when the host closes the connection.
        test::waitUntil(
            [&] {
                got += socket.readAll();
                return got.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        // Picks up bytes that arrived after the last read inside the wait, such as a reply
        // followed at once by a close.
        got += socket.readAll();
        // In "HTTP/1.1 431 ..." the version takes positions 0 to 7 and a space position 8, so
        // three characters from position 9 give 431. A reply that does not start like HTTP/1.x
        // counts as none.
        return got.startsWith("HTTP/1.") ? got.mid(9, 3).toInt() : 0;
    }

    // Signs in by PIN and returns the session token, or an empty string when the answer carries no
    // session. The device name is made from the id, so dev-a becomes "Till dev-a", a name other
    // tests look for.
    QString login(const QString& pin, const QString& device, int expectStatus = 200) {
        const auto a =
            call("POST", QStringLiteral("local/auth/login"),
                 QStringLiteral(R"({"pin":"%1","device_id":"%2","device_name":"Till %2"})").arg(pin, device).toUtf8());
        EXPECT_EQ(a.status, expectStatus) << a.body.toStdString();
        return a.object.value(QStringLiteral("session")).toObject().value(QStringLiteral("session_token")).toString();
    }
};

// Compares the raw bytes because the order of the keys is part of what is tested. The parsed
// QJsonObject keeps its keys sorted and would hide a change of order.
TEST_F(LocalHostServiceTest, PingAnswersWithSuccessFirst) {
    const auto a = call("GET", QStringLiteral("/kds/ping"));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body, QByteArray(R"({"success":true,"host_ip":"192.168.1.25","port":)") +
                          QByteArray::number(host.server().port()) + R"(,"service":"quorvel_pos_local_host"})");
    EXPECT_EQ(a.fingerprint, host.server().certificateFingerprint());
}

TEST_F(LocalHostServiceTest, TheKeyIsReadableByTheUserOnly) {
    const QFile::Permissions p = QFile::permissions(QDir(folder).filePath(QStringLiteral("host_key.pem")));
    EXPECT_TRUE(p & QFile::ReadOwner);
    EXPECT_FALSE(p & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
    // A restart serves the same certificate, so pinned clients keep working.
    const QString fingerprint = host.server().certificateFingerprint();
    // The second host shares the folder but asks for a port of its own, so it can start while the
    // first one is still running.
    LocalHostNetwork again{LocalHostNetwork::Dependencies{
        *auth.users, clock, folder, nullptr, nullptr, QHostAddress(QHostAddress::LocalHost), {}}};
    again.server().startHost(0);
    EXPECT_EQ(again.server().certificateFingerprint(), fingerprint);
}

TEST_F(LocalHostServiceTest, AnotherCertificateIsRefused) {
    LocalHostHttp::Request r;
    r.host = QStringLiteral("127.0.0.1");
    r.port = host.server().port();
    r.path = QStringLiteral("kds/ping");
    // This pin cannot match the certificate, so the request must end without an answer. pinRefused
    // gives the reason, which answered() alone would not.
    r.pin = QString(64, QLatin1Char('a'));
    const auto a = test::resultOf(http.send(r));
    EXPECT_FALSE(a.answered());
    EXPECT_TRUE(a.pinRefused);
}

// The status tells how far a request got: 401 means the session was refused, while 404 means it
// was accepted and no route matched. An unknown path with a bad session gives 401, so the session
// is checked before the route.
TEST_F(LocalHostServiceTest, RoutesNeedALiveSession) {
    auto a = call("GET", QStringLiteral("/local/products"));
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.object.value(QStringLiteral("message")).toString(),
              QStringLiteral("This display needs to be re-paired."));
    const QString token = login(QStringLiteral("4321"), QStringLiteral("dev-a"));
    ASSERT_EQ(token.size(), 43);
    a = call("GET", QStringLiteral("/nothing"), {}, QStringLiteral("dev-a"), token);
    EXPECT_EQ(a.status, 404);
    EXPECT_TRUE(a.body.startsWith(R"({"success":false,"message":"Not found","method":"GET","path":"/nothing")"));
    // The 404 answer carries a list of routes, so a change in the length of that list must be
    // matched here.
    EXPECT_EQ(a.object.value(QStringLiteral("routes")).toArray().size(), 23);
    // The token of another device, or in the query, authorises nothing.
    EXPECT_EQ(call("GET", QStringLiteral("/nothing"), {}, QStringLiteral("dev-b"), token).status, 401);
    // The device header is right and the token is genuine, but it stands in the query instead of
    // its header.
    EXPECT_EQ(call("GET", QStringLiteral("/nothing?session_token=") + token, {}, QStringLiteral("dev-a")).status, 401);
}

// Bodies found by fuzzing the routes that need no session: a body that is
// not JSON is the client's fault (400, plain words); a lone JSON value reads
// as the empty object every other non-object does.
TEST_F(LocalHostServiceTest, ABodyThatIsNotJsonIsRefusedWithPlainWords) {
    const char* const routes[] = {"/local/auth/login", "/local/auth/heartbeat", "/local/auth/logout",
                                  "/local/devices/connect"};
    // Each body breaks in its own way: plain words, an object cut short, one brace too many, an
    // open array, two values in a row, and bytes that are not UTF-8. The last has its own message,
    // so the encoding is told apart from the syntax.
    const struct {
        QByteArray body;
        const char* message;
    } bad[] = {
        {"not json", "The request body is not valid JSON."},
        {"{\"device_name\":", "The request body is not valid JSON."},
        {"{\"a\":1}}", "The request body is not valid JSON."},
        {"[1,", "The request body is not valid JSON."},
        {"\"x\" \"y\"", "The request body is not valid JSON."},
        {"\xff\xfe{}", "The request body is not UTF-8 text."},
    };
    for (const char* route : routes)
        for (const auto& c : bad) {
            const auto a = call("POST", QString::fromLatin1(route), c.body);
            EXPECT_EQ(a.status, 400) << route << " " << c.body.toStdString();
            EXPECT_EQ(a.object.value(QStringLiteral("message")).toString(), QString::fromLatin1(c.message)) << route;
            // The default of true makes an answer without a success field fail as well, since a
            // missing field would otherwise read as false.
            EXPECT_FALSE(a.object.value(QStringLiteral("success")).toBool(true));
        }
    // These bodies are valid JSON without being objects with fields. Connecting needs no field, so
    // each one is answered 200.
    for (const QByteArray body : {QByteArray("\"x\""), QByteArray("123"), QByteArray("null"), QByteArray("[]")})
        EXPECT_EQ(call("POST", QStringLiteral("/local/devices/connect"), body).status, 200) << body.toStdString();
    // Read as an empty object, null holds no credentials, so the sign-in is refused with 401 and
    // not with the 400 of a broken body.
    EXPECT_EQ(call("POST", QStringLiteral("/local/auth/login"), QByteArray("null")).status, 401);
    EXPECT_TRUE(host.server().isRunning());
}

// Numbers far outside any integer where texts are read: read as their text,
// so the sign-in refuses them as any wrong entry.
TEST_F(LocalHostServiceTest, HugeNumbersInASignInAreReadAsText) {
    for (const char* field : {"username", "pin", "device_id", "device_name", "password"}) {
        // The field name goes in twice, as the key and inside the device id. For "pin" and
        // "device_id" the body therefore holds the same key twice, as in
        // {"device_id":1e300,"pin":-9.3e18,"device_id":"d-device_id"}, and must still get a plain
        // 401.
        const QByteArray body =
            QStringLiteral(R"({"%1":1e300,"pin":-9.3e18,"device_id":"d-%1"})").arg(QLatin1String(field)).toUtf8();
        const auto a = call("POST", QStringLiteral("/local/auth/login"), body);
        EXPECT_EQ(a.status, 401) << field << " " << a.body.toStdString();
    }
    EXPECT_EQ(call("POST", QStringLiteral("/local/auth/heartbeat"),
                   QByteArray(R"({"username":1e300,"device_id":1e300,"session_token":1e300})"))
                  .status,
              401);
}

TEST_F(LocalHostServiceTest, OneLiveSessionPerUser) {
    const QString tokenA = login(QStringLiteral("4321"), QStringLiteral("dev-a"));
    // After 7 h 59 min the first session still counts as live, so the same user is refused on a
    // second device.
    clock.advance(7h + 59min);
    const auto refused =
        call("POST", QStringLiteral("local/auth/login"), QByteArray(R"({"pin":"4321","device_id":"dev-b"})"));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.object.value(QStringLiteral("code")).toString(), QStringLiteral("ACCOUNT_ALREADY_ACTIVE"));
    EXPECT_EQ(refused.object.value(QStringLiteral("message")).toString(),
              QStringLiteral("This account is already logged in on another device. Logged in on: Till dev-a"));
    // This makes 16 h since the first sign-in and 8 h 1 min since the refused one. The old session
    // no longer blocks the user, and dev-b can sign in.
    clock.advance(8h + 1min);
    login(QStringLiteral("4321"), QStringLiteral("dev-b"));
    EXPECT_EQ(call("GET", QStringLiteral("/local/devices"), {}, QStringLiteral("dev-a"), tokenA).status, 401);
    // A heartbeat with the old token must not bring the ended session back.
    const auto beat =
        call("POST", QStringLiteral("local/auth/heartbeat"),
             QStringLiteral(R"({"username":"ana","device_id":"dev-a","session_token":"%1"})").arg(tokenA).toUtf8());
    EXPECT_EQ(beat.status, 401);
    EXPECT_EQ(beat.object.value(QStringLiteral("message")).toString(), QStringLiteral("Session expired or invalid."));
}

TEST_F(LocalHostServiceTest, LogoutWithAWrongTokenKeepsTheSession) {
    const QString token = login(QStringLiteral("4321"), QStringLiteral("dev-a"));
    // The answer reports success even though the token is wrong, so it cannot show what happened.
    // The request after it, made with the real token, proves that the session survived.
    const auto out = call("POST", QStringLiteral("local/auth/logout"),
                          QByteArray(R"({"username":"ana","device_id":"dev-a","session_token":"nope"})"));
    EXPECT_EQ(out.status, 200);
    EXPECT_TRUE(out.object.value(QStringLiteral("success")).toBool());
    EXPECT_EQ(call("GET", QStringLiteral("/local/routes"), {}, QStringLiteral("dev-a"), token).status, 200);
}

TEST_F(LocalHostServiceTest, SessionsListAndForceLogoutNeedAnOwnerOrAdministrator) {
    const QString cashier = login(QStringLiteral("4321"), QStringLiteral("dev-a"));
    // A live session with too low a role gets 403, not the 401 of a missing session.
    EXPECT_EQ(call("GET", QStringLiteral("/local/sessions/active"), {}, QStringLiteral("dev-a"), cashier).status, 403);
    EXPECT_EQ(call("POST", QStringLiteral("/local/sessions/force-logout"), QByteArray(R"({"username":"ana"})"),
                   QStringLiteral("dev-a"), cashier)
                  .status,
              403);
    const QString owner = login(QStringLiteral("9876"), QStringLiteral("dev-o"));
    const auto listed = call("GET", QStringLiteral("/local/sessions/active"), {}, QStringLiteral("dev-o"), owner);
    EXPECT_EQ(listed.status, 200);
    // The two sessions are the cashier's and the owner's own.
    EXPECT_EQ(listed.object.value(QStringLiteral("sessions")).toArray().size(), 2);
    // The list may describe a session but must not give away its token.
    EXPECT_FALSE(listed.body.contains(cashier.toUtf8()));
    EXPECT_EQ(call("POST", QStringLiteral("/local/sessions/force-logout"), QByteArray(R"({"username":"ana"})"),
                   QStringLiteral("dev-o"), owner)
                  .status,
              200);
    // The token that got 403 above now gets 401, because the forced logout ended its session.
    EXPECT_EQ(call("GET", QStringLiteral("/local/devices"), {}, QStringLiteral("dev-a"), cashier).status, 401);
}

// A forced logout says whether it ended a session; on this terminal it runs
// for an owner or administrator only.
TEST_F(LocalHostServiceTest, AForcedLogoutReportsWhetherASessionEnded) {
    login(QStringLiteral("4321"), QStringLiteral("dev-a"));
    const QString owner = login(QStringLiteral("9876"), QStringLiteral("dev-o"));
    // Naming a user without a session is not an error: the request is answered 200, and only the
    // success field says that nothing ended.
    const auto none = call("POST", QStringLiteral("/local/sessions/force-logout"), QByteArray(R"({"username":"zed"})"),
                           QStringLiteral("dev-o"), owner);
    EXPECT_EQ(none.status, 200);
    EXPECT_FALSE(none.object.value(QStringLiteral("success")).toBool());
    using F = LocalHostServer::ForceLogout;
    // The arguments are the role of the caller, a device id and the user to log out. The role is
    // checked first here: ana has a live session, yet cashier and manager are both refused.
    EXPECT_EQ(host.server().forceLogoutSessionAs(QStringLiteral("cashier"), {}, QStringLiteral("ana")), F::refused);
    EXPECT_EQ(host.server().forceLogoutSessionAs(QStringLiteral("manager"), {}, QStringLiteral("ana")), F::refused);
    // A device id narrows the logout to that device. The session of ana is on dev-a, so dev-x
    // matches nothing, while the empty id in the next call matches it.
    EXPECT_EQ(
        host.server().forceLogoutSessionAs(QStringLiteral("owner"), QStringLiteral("dev-x"), QStringLiteral("ana")),
        F::unchanged);
    // The capital letter shows that the role is compared without regard to case.
    EXPECT_EQ(host.server().forceLogoutSessionAs(QStringLiteral("Owner"), {}, QStringLiteral("ana")), F::changed);
    // A session already forced out is marked again; only a user without one changes nothing.
    EXPECT_EQ(host.server().forceLogoutSessionAs(QStringLiteral("admin"), {}, QStringLiteral("ana")), F::changed);
    EXPECT_EQ(host.server().forceLogoutSessionAs(QStringLiteral("admin"), {}, QStringLiteral("zed")), F::unchanged);
}

TEST_F(LocalHostServiceTest, RefusedSignInsAreThrottledAndAuditedOneRowPerBurst) {
    // Five wrong PINs bring on the lock. The right PIN sent next is refused too, which makes the
    // six refusals counted in the audit row.
    for (int i = 0; i < 5; ++i) login(QStringLiteral("0000"), QStringLiteral("dev-x"), 401);
    // Locked now: even the right PIN waits.
    const auto locked =
        call("POST", QStringLiteral("local/auth/login"), QByteArray(R"({"pin":"4321","device_id":"dev-x"})"));
    EXPECT_EQ(locked.status, 401);
    // The lock has run out after 61 seconds, so the same PIN and device are now accepted.
    clock.advance(61s);
    login(QStringLiteral("4321"), QStringLiteral("dev-x"));
    // The six refusals from this address are one burst: one row, counted.
    const auto rows = auth.auditRows(QStringLiteral("LOCAL_HOST_LOGIN_FAILED"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.first().value("reason").toString().endsWith(QLatin1String("(6 refused sign-ins)")))
        << rows.first().value("reason").toString().toStdString();
    EXPECT_TRUE(rows.first().value("after_value").toString().contains(QLatin1String("\"refusals\":6")));
    // A later burst is a row of its own.
    login(QStringLiteral("0000"), QStringLiteral("dev-y"), 401);
    clock.advance(61s);
    login(QStringLiteral("0000"), QStringLiteral("dev-y"), 401);
    EXPECT_EQ(auth.auditRows(QStringLiteral("LOCAL_HOST_LOGIN_FAILED")).size(), 2);
}

// The credential check runs on a worker: while the workers are all busy the
// host still answers other requests, the sign-in waits for its check, and a
// second sign-in from the same address is told to wait its turn.
TEST_F(LocalHostServiceTest, ASignInIsCheckedOffTheEventLoop) {
    // Each blocking task waits for a permit of this semaphore. With one task for every thread of
    // the pool, a credential check can only queue until the permits are released.
    QSemaphore release;
    const int workers = workerPool().maxThreadCount();
    QList<QFuture<void>> busy;
    for (int i = 0; i < workers; ++i) busy << QtConcurrent::run(&workerPool(), [&release] { release.acquire(); });

    LocalHostHttp::Request r;
    r.method = "POST";
    r.host = QStringLiteral("127.0.0.1");
    r.port = host.server().port();
    r.path = QStringLiteral("local/auth/login");
    r.jsonBody = QByteArray(R"({"pin":"0000","device_id":"dev-w"})");
    r.pin = host.server().certificateFingerprint();
    QFuture<LocalHostAnswer> first = http.send(r);
    r.jsonBody = QByteArray(R"({"pin":"0000","device_id":"dev-v"})");
    QFuture<LocalHostAnswer> second = http.send(r);
    // Either request may reach the host first, so the test does not assume which one is turned
    // away. The one that finishes while the workers are blocked must be the one told to wait.
    ASSERT_TRUE(test::waitUntil([&] { return first.isFinished() || second.isFinished(); }));
    // Exactly one may be finished at this point, otherwise the two references below would not tell
    // the answers apart.
    ASSERT_NE(first.isFinished(), second.isFinished());
    QFuture<LocalHostAnswer>& told = first.isFinished() ? first : second;
    QFuture<LocalHostAnswer>& signIn = first.isFinished() ? second : first;
    EXPECT_EQ(told.result().status, 429);
    // The host answers a ping while the sign-in is still pending, which shows that the check does
    // not hold up other requests.
    EXPECT_EQ(call("GET", QStringLiteral("/kds/ping")).status, 200);
    EXPECT_FALSE(signIn.isFinished());

    // One permit for each worker lets all blocking tasks end, and the queued check then gets a
    // thread.
    release.release(workers);
    for (auto& f : busy) f.waitForFinished();
    ASSERT_TRUE(test::waitUntil([&] { return signIn.isFinished(); }));
    EXPECT_EQ(signIn.result().status, 401);
}

TEST_F(LocalHostServiceTest, TheBuiltInAdministratorCannotSignInOverTheNetwork) {
    // Signs in with the administrator password of the fixture, so that the refusal is about the
    // account and not about a wrong password.
    const auto a = call("POST", QStringLiteral("local/auth/login"),
                        QStringLiteral(R"({"username":"quorveladmin","password":"%1","device_id":"d"})")
                            .arg(QLatin1String(test::AuthFixture::kAdminPassword))
                            .toUtf8());
    EXPECT_EQ(a.status, 401);
    // Ordinary users may sign in by name and password. The empty pin in this body counts as not
    // given and does not spoil the sign-in.
    const auto ok = call("POST", QStringLiteral("local/auth/login"),
                         QByteArray(R"({"username":"ana","password":"secret-1","pin":"","device_id":"d"})"));
    EXPECT_EQ(ok.status, 200);
    const QJsonObject user = ok.object.value(QStringLiteral("user")).toObject();
    EXPECT_EQ(user.value(QStringLiteral("source")).toString(), QStringLiteral("local_host"));
    EXPECT_TRUE(user.value(QStringLiteral("module_permissions")).isObject());
}

TEST_F(LocalHostServiceTest, SettingsStartAndStopTheHost) {
    QSignalSpy changes(&host.server(), &LocalHostServer::changed);
    // These settings describe the host that is already running, down to its port. Applying them
    // must not restart it, which the count of changed signals would reveal.
    StoreSettings s;
    s.enableKitchenDisplay = true;
    s.kdsConnectionMode = QStringLiteral("local_network");
    s.kdsLocalHostEnabled = true;
    s.kdsPort = host.server().port();
    host.server().applySettings(s);  // the same port: nothing happens
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(host.server().isRunning());

    s.enableKitchenDisplay = false;
    host.server().applySettings(s);
    EXPECT_FALSE(host.server().isRunning());
    EXPECT_EQ(host.server().hostIp(), QString());

    // Starts the host again and turns the kitchen display back on, so that the connection mode
    // alone is what stops it this time.
    host.server().startHost(0);
    s.enableKitchenDisplay = true;
    s.kdsConnectionMode = QStringLiteral("backend");
    host.server().applySettings(s);
    EXPECT_FALSE(host.server().isRunning());
}

TEST_F(LocalHostServiceTest, ATakenPortLeavesTheHostStopped) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QSignalSpy changes(&host.server(), &LocalHostServer::changed);
    // The host is already running from SetUp(). Moving it to a taken port must leave it stopped,
    // not back on its old port, and must signal the change once.
    host.server().startHost(other.serverPort());
    EXPECT_FALSE(host.server().isRunning());
    EXPECT_EQ(host.server().hostIp(), QString());
    EXPECT_EQ(changes.count(), 1);
}

// An empty body and a JSON array both read as an object without fields. Each connect then gets a
// default name and a new id, so two such devices do not share a record.
TEST_F(LocalHostServiceTest, DevicesWithoutAnIdEachGetARecord) {
    EXPECT_EQ(call("POST", QStringLiteral("/local/devices/connect"), QByteArray()).status, 200);
    EXPECT_EQ(call("POST", QStringLiteral("/local/devices/connect"), QByteArray("[1]")).status, 200);
    const auto devices = host.server().connectedDevices();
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
    // Looks up the host's own record of a device, or returns an empty one when the id is unknown.
    const auto record = [&](const char* id) {
        for (const auto& d : host.server().connectedDevices())
            if (d.value("device_id", std::string()) == id) return d;
        return LocalHostProtocol::Ordered();
    };
    // A new device may set its name and the role it asks for. The username and role in the same
    // body are ignored, and both stay empty until someone signs in.
    ASSERT_EQ(connect(R"({"device_id":"dev-a","device_name":"Counter A","requested_role":"owner",)"
                      R"("username":"intruder","role":"owner"})"),
              200);
    EXPECT_EQ(record("dev-a")["device_name"], "Counter A");
    EXPECT_EQ(record("dev-a")["requested_role"], "owner");
    EXPECT_EQ(record("dev-a")["username"], "");
    EXPECT_EQ(record("dev-a")["role"], "");
    login(QStringLiteral("4321"), QStringLiteral("dev-a"));
    const auto signedIn = record("dev-a");
    EXPECT_EQ(signedIn["username"], "ana");
    EXPECT_EQ(signedIn["role"], "cashier");

    // Moves the clock so that a time written by one of the connects below would differ from the
    // saved record.
    clock.advance(5min);
    // Each connect is answered 200, yet the whole record must stay as the sign-in left it. The id
    // with spaces around it is taken for the same device, as the count of one afterwards confirms.
    for (const char* body :
         {R"({"device_id":"dev-a","device_name":"Intruder","username":"intruder","role":"owner"})",
          R"({"device_id":"dev-a","requested_role":"owner"})", R"({"device_id":" dev-a ","device_name":""})"}) {
        EXPECT_EQ(connect(body), 200) << body;
        EXPECT_EQ(record("dev-a"), signedIn) << body;
    }
    EXPECT_EQ(host.server().connectedDevices().size(), 1u);
    const QString owner = login(QStringLiteral("9876"), QStringLiteral("dev-o"));
    const auto listed = call("GET", QStringLiteral("/local/devices"), {}, QStringLiteral("dev-o"), owner);
    ASSERT_EQ(listed.status, 200);
    for (const auto& d : listed.object.value(QStringLiteral("devices")).toArray())
        if (d[QStringLiteral("device_id")] == QLatin1String("dev-a")) {
            // The sign-in replaced the name "Counter A" from the first connect with its own.
            EXPECT_EQ(d[QStringLiteral("device_name")].toString(), "Till dev-a");
            EXPECT_EQ(d[QStringLiteral("username")].toString(), "ana");
            EXPECT_EQ(d[QStringLiteral("role")].toString(), "cashier");
        }
}

TEST_F(LocalHostServiceTest, JoinChecksFollowThePinnedCertificate) {
    // The ping takes no pin and reports the fingerprint it met. The later checks pass that value
    // on, and a different pin makes the same check fail.
    const auto reach = localHostResult(host.client().pingHost(QStringLiteral("127.0.0.1"), host.server().port()));
    EXPECT_TRUE(reach.reachable);
    EXPECT_EQ(reach.fingerprint, host.server().certificateFingerprint());
    EXPECT_TRUE(localHostResult(
        host.client().isHostAuthAvailable(QStringLiteral("127.0.0.1"), host.server().port(), reach.fingerprint)));
    EXPECT_FALSE(localHostResult(host.client().isHostAuthAvailable(QStringLiteral("127.0.0.1"), host.server().port(),
                                                                   QString(64, QLatin1Char('b')))));
    EXPECT_TRUE(localHostResult(host.client().connectToHost(QStringLiteral("dev-j"), QStringLiteral("Till J"),
                                                            QStringLiteral("127.0.0.1"), host.server().port(),
                                                            reach.fingerprint)));
    EXPECT_EQ(host.server().connectedDevices()[0]["requested_role"], "cashier");
}

}  // namespace
}  // namespace qpos

namespace qpos {
namespace {

// The head must not end in a line break of its own, since the blank line that closes the headers
// is added here.
QByteArray request(const QByteArray& head, const QByteArray& body = {}) { return head + "\r\n\r\n" + body; }

// This process's resident memory in KiB (0 where /proc is not there).
qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // A line such as "VmRSS:   12345 kB" loses its six-character label and the padding, and the
    // first word left is the number 12345.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Builds a ping request with n short headers of different names. The line ending can be changed,
// so that bare line feeds are tested against the same limit.
QByteArray manyHeaders(int n, const char* end = "\r\n") {
    QByteArray out = QByteArray("GET /kds/ping HTTP/1.1") + end;
    for (int i = 0; i < n; ++i) out += QByteArray("X-H") + QByteArray::number(i) + ": 1" + end;
    return out + end;
}

}  // namespace

// Requests from a black-box run against the host: what HTTP/1.1 refuses and
// what passes the host's limits is answered 4xx before any route sees it,
// round after round, and what the host keeps of a client stays capped.
TEST_F(LocalHostServiceTest, BadRequestsAreRefusedAtTheLimitsRoundAfterRound) {
    // Has no line break at the end, so each case can append its own headers before request()
    // closes the block.
    const QByteArray connect = "POST /local/devices/connect HTTP/1.1\r\nHost: h";
    // One hundred short headers come to only about 1 KB, so that case tests their number, while
    // X-Big tests the size of a single one. Two equal Content-Length headers are refused just like
    // two different ones. The 413 cases send no body, so the announced length alone must bring the
    // refusal, and on /local/transactions it comes before the missing session is noticed.
    const struct {
        QByteArray bytes;
        int status;
    } cases[] = {
        {request("GET /kds/ping HTTP/1.1\r\nHost: h\r\nConnection: close"), 200},
        {request("GET /kds/ping HTTP/1.0"), 200},
        {request("GET /kds/ping HTTP/9.9\r\nHost: h"), 400},
        {request("POST /local/devices/connect HTTP/2.0\r\nContent-Length: 2", "{}"), 400},
        {request("GET /kds/ping"), 400},
        {request("GET  /kds/ping HTTP/1.1"), 400},
        {manyHeaders(10000), 431},
        {manyHeaders(100), 431},
        {manyHeaders(100, "\n"), 431},
        {request("GET /kds/ping HTTP/1.1\r\nX-Big: " + QByteArray(1 << 20, 'a')), 431},
        {request(connect + "\r\nContent-Length: 2\r\nContent-Length: 3", "{}x"), 400},
        {request(connect + "\r\nContent-Length: 2\r\nContent-Length: 2", "{}"), 400},
        {request(connect + "\r\nContent-Length: -1", "{}"), 400},
        {request(connect + "\r\nContent-Length: abc", "{}"), 400},
        {request(connect + "\r\nContent-Length: 2e1", "{}"), 400},
        {request(connect + "\r\nContent-Length: 99999999999999999999", "{}"), 400},
        {request(connect + "\r\nTransfer-Encoding: chunked", "2\r\n{}\r\n0\r\n\r\n"), 400},
        {request(connect + "\r\nBad Header: 1\r\nContent-Length: 2", "{}"), 400},
        {request(connect + "\r\nContent-Length: " + QByteArray::number(2 << 20)), 413},
        {request("POST /local/transactions HTTP/1.1\r\nContent-Length: " + QByteArray::number(3 << 20)), 413},
        {request(connect + "\r\nContent-Length: 8", "not json"), 400},
    };
    QList<qint64> resident;
    for (int round = 0; round < 10; ++round) {
        // Stops at the first wrong status. Only the first 80 bytes are printed, because some cases
        // run to a megabyte.
        for (const auto& c : cases)
            ASSERT_EQ(rawStatus(c.bytes), c.status) << "round " << round << ": " << c.bytes.left(80).toStdString();
        resident << residentKiB();
    }
    // The memory figures go into the test report only and are not compared, so growth between the
    // rounds does not fail the test.
    RecordProperty(
        "resident_kib_after_rounds_1_and_10",
        (QString::number(resident.first()) + QLatin1Char(' ') + QString::number(resident.last())).toStdString());

    // A name far past what the host keeps is cut to its cap.
    const QByteArray name(10000, 'n');
    // Sends 300 different device ids, more than the host keeps. Connects past the cap are still
    // answered 200, and the list must then hold 256 records.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(
            call("POST", QStringLiteral("/local/devices/connect"),
                 QByteArray(R"({"device_id":"dev-)") + QByteArray::number(i) + R"(","device_name":")" + name + R"("})")
                .status,
            200);
    const auto devices = host.server().connectedDevices();
    EXPECT_EQ(devices.size(), 256u);
    // Each name was sent with 10000 characters and must be stored with 120.
    for (const auto& d : devices) EXPECT_EQ(d["device_name"].get<std::string>().size(), 120u);
    EXPECT_TRUE(host.server().isRunning());
}

}  // namespace qpos
