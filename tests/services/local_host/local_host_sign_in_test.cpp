/*
 * Drives LocalHostSignIn against a TLS server in the same process and checks what reaches the
 * host, what lands in the database and the session, and which message the caller reads. The
 * fixture points the settings at that server and pins its fingerprint; a test then sets the
 * replies. A sign-in asks for the login, then for the catalogue, and saves a copy of the user, all
 * through the event loop, so tests wait by turning it. The sign-ins and the catalogue download
 * take a guard object, and destroying it cancels the answer. Later tests use a silent host or busy
 * workers to stop a call midway.
 */
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/in_memory_secret_store.h"
#include "services/local_host/local_host_catalog_receiver.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/session_service.h"
#include "support/auth_fixture.h"
#include "support/held_workers.h"
#include "support/loopback_backend.h"
#include "support/future_wait.h"
#include "support/tls_local_host.h"
#include "utils/background.h"
#include "utils/credentials.h"

namespace qpos {
namespace {

// The reply sends no role and no password, so tests can see where the copy gets both. Its id,
// host-u1, is the key under which they look the copy up, and tok-1 is the token that the session
// and the catalogue request must carry afterwards.
const QByteArray kUserReply =
    R"({"success":true,"user":{"id":"host-u1","name":"Ana Cruz","username":"ana","is_active":true,)"
    R"("module_permissions":{"pos_sales":true}},"session":{"session_token":"tok-1","expires_at":"2025-01-06T16:00:00.000"}})";

class LocalHostSignInTest : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse: the client comes after the
    // database, session and HTTP object it is handed, so these are still there when it goes.
    test::AuthFixture auth;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    LocalHostHttp http;
    test::TlsLocalHost fake;
    LocalHostSignIn client{LocalHostSignIn::Dependencies{auth.db, *auth.users, session, http, {}}};
    QByteArray catalogReply = R"({"success":true})";
    int catalogStatus = 200;

    void SetUp() override {
        ASSERT_TRUE(fake.isListening());
        test::setBackendSettings(auth.db, QStringLiteral(""), false);
        joinFake(QStringLiteral("local_network"), 0, QStringLiteral("127.0.0.1"));
        // The client compares the certificate it meets with this pin. Without the matching
        // fingerprint every sign-in here would end in the certificate failure that the
        // swapped-host test provokes.
        LocalHostSignIn::pinFingerprint(session, fake.fingerprint());
    }

    void joinFake(const QString& mode, int hostSwitch, const QString& ip, const QVariant& port = {}) {
        auth.db.execute(QStringLiteral("UPDATE settings SET kds_connection_mode = ?, kds_local_host_enabled = ?, "
                                       "kds_host_ip = ?, kds_port = ?"),
                        QVariantList{mode, hostSwitch, ip, port.isValid() ? port : QVariant(fake.port())});
    }

    // The login status and body are copied into the handler, but the catalogue's are read through
    // the fixture at each request. A test may therefore change catalogStatus or catalogReply after
    // this call and the next download sees it; a new login answer needs a new call. Any path other
    // than the catalogue's gets the login answer.
    void answerLogin(int status, const QByteArray& body) {
        fake.setHandler([=, this](const test::TlsLocalHost::Request& r) -> test::TlsLocalHost::Reply {
            if (r.path == QLatin1String("/local/catalog/bootstrap")) return {catalogStatus, catalogReply};
            return {status, body};
        });
    }

    // The sign-ins, their answers waited for as a caller's continuation would get them.
    QObject guard;
    // No future at all means that the sign-in was not the host's business. That is passed on as an
    // empty optional, so a test can tell it from a failed Result.
    std::optional<Result<User>> waited(std::optional<QFuture<Result<User>>> pending) {
        if (!pending) return std::nullopt;
        return test::resultOf(*pending);
    }
    std::optional<Result<User>> pinSignIn(LocalHostSignIn& c, const QString& pin = QStringLiteral("1234")) {
        return waited(c.tryLocalHostPinLogin(pin, &guard));
    }
    std::optional<Result<User>> passwordSignIn(LocalHostSignIn& c, const QString& username, const QString& password) {
        return waited(c.tryLocalHostLogin(username, password, &guard));
    }

    // Uses EXPECT and an early return because the ASSERT macros work only in functions returning
    // void. A missing answer yields an empty string, which then fails the caller's comparison with
    // a real message.
    QString failureOf(const std::optional<Result<User>>& r) {
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_FALSE(r->isSuccess());
        return r->message();
    }
};

TEST_F(LocalHostSignInTest, NothingIsSentUnlessThisTerminalIsAClient) {
    const struct {
        const char* mode;
        int hostSwitch;
        const char* ip;
    } cases[] = {{"local_network", 1, "127.0.0.1"}, {"backend", 0, "127.0.0.1"}, {"local_network", 0, ""}};
    for (const auto& c : cases) {
        joinFake(QString::fromLatin1(c.mode), c.hostSwitch, QString::fromLatin1(c.ip));
        EXPECT_FALSE(client.isLocalHostClient()) << c.mode;
        EXPECT_FALSE(client.tryLocalHostPinLogin(QStringLiteral("1234"), &guard)) << c.mode;
        EXPECT_FALSE(client.tryLocalHostLogin(QStringLiteral("ana"), QStringLiteral("x"), &guard)) << c.mode;
    }
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(LocalHostSignInTest, RefusalsAreNamed) {
    // Shows what the wording is drawn from. A 200 without a user is still a failure; the code
    // ACCOUNT_ALREADY_ACTIVE decides the 409 text and the message "x" is not shown; the 401 puts
    // the host's own message behind a fixed opening; the 500 drops the "Exception: " prefix, so
    // "Exception: disk full" ends as "disk full".
    const struct {
        int status;
        QByteArray body;
        const char* message;
    } cases[] = {
        {200, R"({"success":true})", "Connected to Host but login response was invalid."},
        {409, R"({"success":false,"code":"ACCOUNT_ALREADY_ACTIVE","message":"x"})",
         "This account is already logged in on another device."},
        {401, R"({"success":false,"message":"Host rejected login."})", "Connected to Host but Host rejected login."},
        {404, R"({"success":false})", "Host is reachable but local login service is not available."},
        {500, R"({"success":false,"message":"Exception: disk full"})", "Local Host login failed: disk full"},
    };
    for (const auto& c : cases) {
        answerLogin(c.status, c.body);
        EXPECT_EQ(failureOf(pinSignIn(client)), QString::fromUtf8(c.message))
            << c.status;
    }
}

// Keeps two failures apart that both happen before any login reply is read: nobody listens at the
// port, or somebody answers with another certificate.
TEST_F(LocalHostSignInTest, AnUnreachableOrSwappedHostIsNamed) {
    joinFake(QStringLiteral("local_network"), 0, QStringLiteral("127.0.0.1"),
             test::LoopbackBackend::closedPort(QHostAddress(QHostAddress::LocalHost)));
    EXPECT_EQ(failureOf(pinSignIn(client)),
              QStringLiteral("Host unreachable. Check Wi-Fi, Host IP, and port."));
    // Back to the live server, but with a pin of 64 times "c". The handler would grant the login,
    // so the failure can come only from the certificate check.
    joinFake(QStringLiteral("local_network"), 0, QStringLiteral("127.0.0.1"));
    LocalHostSignIn::pinFingerprint(session, QString(64, QLatin1Char('c')));
    answerLogin(200, kUserReply);
    EXPECT_TRUE(failureOf(pinSignIn(client)).contains(QLatin1String("certificate")));
}

TEST_F(LocalHostSignInTest, AFailedCatalogDownloadFailsOnlyWithoutCachedProducts) {
    answerLogin(200, kUserReply);
    catalogStatus = 404;
    catalogReply = R"({"success":false,"message":"Not found"})";
    // With an empty products table the failed download fails the whole sign-in, and the message
    // carries the address, the status and the body of the reply.
    EXPECT_EQ(failureOf(pinSignIn(client)),
              QStringLiteral("Login successful, but products could not be loaded from Host. GET "
                             "https://127.0.0.1:%1/local/catalog/bootstrap returned HTTP 404. Response: "
                             R"({"success":false,"message":"Not found"})")
                  .arg(fake.port()));
    // The session token is stored before the catalogue is settled, so it is there even though the
    // sign-in as a whole failed.
    EXPECT_EQ(session.getBackendSessionToken().value_or(QString()), QStringLiteral("tok-1"));

    // One product row is enough to count as a cached catalogue. The host still answers 404, yet
    // the next sign-in succeeds.
    auth.db.execute(
        QStringLiteral("INSERT INTO products (id, name, unit, cost_price, selling_price, stock_qty, low_stock_level) "
                       "VALUES ('p1', 'Tea', 'pc', 5, 10, 1, 0)"));
    // The blanks around the name are deliberate: " ana " must reach the host as "ana", which the
    // request is checked for below.
    const auto signedIn = passwordSignIn(client, QStringLiteral(" ana "), QStringLiteral("secret"));
    ASSERT_TRUE(signedIn && signedIn->isSuccess() && signedIn->data()) << failureOf(signedIn).toStdString();
    const User& u = *signedIn->data();
    EXPECT_EQ(u.source, QStringLiteral("local_host"));
    EXPECT_EQ(u.role, QStringLiteral("cashier"));  // no role sent: "Cashier", stored normalised
    // The reply holds no password, so the hash in the saved copy has to come from the one typed at
    // this sign-in.
    EXPECT_TRUE(auth.hasher.passwordMatches(auth.users->findById(u.id)->password, QStringLiteral("secret")));
    // Each sign-in sends a login and then a catalogue request. After two sign-ins four requests
    // have arrived, so size() - 2 is index 2, the second login, and last() is its catalogue
    // request.
    const QJsonObject sent = fake.requests().at(fake.requests().size() - 2).json();
    EXPECT_EQ(sent.value(QStringLiteral("username")).toString(), QStringLiteral("ana"));
    EXPECT_EQ(sent.value(QStringLiteral("device_id")).toString(), session.getOrCreateDeviceId());
    const auto& catalog = fake.requests().last();
    // The catalogue request is authorised with the token that the login reply has just handed out.
    EXPECT_EQ(catalog.sessionHeader, QByteArray("tok-1"));
}

// A terminal that stores the sales as the reply arrives tells every reply
// apart exactly as one that reads the reply whole.
TEST_F(LocalHostSignInTest, AStreamedCatalogEndsAsAWholeOneWould) {
    QList<QJsonObject> stored;
    // Here the dependencies also name a function that stores the snapshot and a factory that makes
    // a receiver for each download. The receiver is given the database by its path, and the sales
    // it writes are read back through auth.db at the end.
    LocalHostSignIn streamed{LocalHostSignIn::Dependencies{
        auth.db, *auth.users, session, http, [&](const QJsonObject& o) { stored << o; },
        [this] { return std::make_shared<LocalHostCatalogReceiver>(auth.db.databasePath()); }}};
    // The first four bodies are not one complete JSON object: plain words, an array, an object cut
    // off inside its sales, and an object with text behind it. The last is valid but mixes one
    // real sale with a bare number and a sale whose id is blank, and these two must not spoil the
    // rest.
    const struct {
        const char* body;
        bool signsIn;
    } cases[] = {
        {"not json", false},
        {"[1,2]", false},
        {R"({"success":true,"transactions":[)", false},
        {R"({"success":true} trailing)", false},
        {"", true},
        {R"({"success":true,"products":[],"transactions":[{"transaction":{"id":"t1","status":"completed",)"
         R"("terminal_id":"003","created_at":"2025-01-01T10:00:00.000"},"items":[],"payment":null},)"
         R"(7,{"transaction":{"id":"  "}}]})",
         true},
    };
    answerLogin(200, kUserReply);
    for (const auto& c : cases) {
        catalogReply = c.body;
        stored.clear();
        // Both clients get the same reply one after the other, so their outcome and message can be
        // compared directly and a difference can come only from the way of reading.
        const auto whole = pinSignIn(client);
        const auto asItArrives = pinSignIn(streamed);
        ASSERT_TRUE(whole && asItArrives) << c.body;
        EXPECT_EQ(asItArrives->isSuccess(), c.signsIn) << c.body << " " << asItArrives->message().toStdString();
        EXPECT_EQ(whole->isSuccess(), c.signsIn) << c.body;
        EXPECT_EQ(asItArrives->message().toStdString(), whole->message().toStdString()) << c.body;
        // The snapshot is stored once for a good reply and not at all for a bad one, even when the
        // fault comes after the sales have begun to arrive.
        EXPECT_EQ(stored.size(), c.signsIn ? 1 : 0) << c.body;
        // The receiver has already taken the sales out of the stream, so the snapshot passed on no
        // longer holds them.
        if (!stored.isEmpty()) EXPECT_FALSE(stored.first().contains(QStringLiteral("transactions")));
    }
    const auto sale = auth.db.rawQuery(QStringLiteral("SELECT id, terminal_id, sync_status FROM transactions"));
    // Of the three entries only t1 is an object with a usable id, so one row remains. The cut-off
    // reply has left nothing behind either.
    ASSERT_EQ(sale.size(), 1);
    EXPECT_EQ(sale.first().value("terminal_id").toString(), QStringLiteral("003"));
    EXPECT_EQ(sale.first().value("sync_status").toString(), QStringLiteral("synced"));
}

TEST_F(LocalHostSignInTest, ARefusedHeartbeatEndsTheSession) {
    // A token and a user id must be present first; otherwise the missing user id after the refused
    // heartbeat would prove nothing.
    session.saveBackendSession(QStringLiteral("tok-1"), {});
    session.saveUserId(QStringLiteral("host-u1"));
    User ana;
    ana.username = QStringLiteral("ana");
    fake.setHandler([](const test::TlsLocalHost::Request&) -> test::TlsLocalHost::Reply {
        return {401, R"({"success":false,"message":"Session expired or invalid."})"};
    });
    auto beat = client.sendHeartbeat(ana);
    ASSERT_TRUE(test::waitUntil([&] { return beat.isFinished(); }));
    EXPECT_FALSE(beat.result());
    EXPECT_FALSE(session.getUserId());

    // The session is saved anew because the 401 has just ended it. Now the host cannot be reached,
    // and that counts as a passed heartbeat: only an answer that refuses the session ends it.
    session.saveBackendSession(QStringLiteral("tok-2"), {});
    joinFake(QStringLiteral("local_network"), 0, QStringLiteral("127.0.0.1"),
             test::LoopbackBackend::closedPort(QHostAddress(QHostAddress::LocalHost)));
    auto away = client.sendHeartbeat(ana);
    ASSERT_TRUE(test::waitUntil([&] { return away.isFinished(); }));
    EXPECT_TRUE(away.result());  // a host out of reach keeps the session
}

// Shows the defaults for a sparse user map. An id is made up when none is sent, the name falls
// back to the username (" bo " gives "bo") and then to "POS User", and a missing is_active means
// active. The role stays "Cashier" here and turns to lower case only when the copy is saved.
TEST_F(LocalHostSignInTest, UserCopiesFollowTheHostMap) {
    const User u = LocalHostSignIn::userFromHostMap(
        QJsonObject{{QStringLiteral("username"), QStringLiteral(" bo ")}, {QStringLiteral("is_active"), false}});
    EXPECT_FALSE(u.id.isEmpty());
    EXPECT_EQ(u.name, QStringLiteral("bo"));
    EXPECT_EQ(u.role, QStringLiteral("Cashier"));
    EXPECT_FALSE(u.isActive);
    EXPECT_TRUE(LocalHostSignIn::userFromHostMap(QJsonObject{}).isActive);
    EXPECT_EQ(LocalHostSignIn::userFromHostMap(QJsonObject{}).name, QStringLiteral("POS User"));
    // The user may also sit one level deeper, under "data", and is found there too.
    EXPECT_TRUE(LocalHostSignIn::userMap(QJsonObject{
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), 1}}}}}}));
}

}  // namespace
}  // namespace qpos

namespace qpos {
namespace {

// A reload or a sync is no sign-in: its failure never says "Login
// successful", and a session the host refused says so and asks for one.
TEST_F(LocalHostSignInTest, AReloadSaysInPlainWordsThatTheHostRefusedTheSession) {
    answerLogin(200, R"({"success":true})");
    catalogStatus = 401;
    catalogReply = R"({"success":false,"message":"Session expired or invalid."})";
    const Result<void> reload = test::resultOf(client.syncCatalogFromConfiguredLocalHost(&guard));
    ASSERT_FALSE(reload.isSuccess());
    // The whole text is compared because this status gets its own wording: neither the address and
    // HTTP status that a 404 shows, nor the host's message, appears in it.
    EXPECT_EQ(reload.message(), "Products could not be loaded from Host. The host no longer accepts this sign-in. "
                                "Sign out and sign in again to sync with the host.");
}

// A sign-in whose catalogue was stored says so once, before it ends (the
// terminal then tells what the import left out); a failed download, or a
// reload, says nothing.
TEST_F(LocalHostSignInTest, ASignInTellsThatItsCatalogueWasStored) {
    int told = 0;
    // Dependencies is filled by position, so the three empty braces hold the places of members
    // left unset. The last one is the callback that counts.
    LocalHostSignIn telling{LocalHostSignIn::Dependencies{
        auth.db, *auth.users, session, http, [](const QJsonObject&) {}, {}, {}, {}, [&] { ++told; }}};
    answerLogin(200, kUserReply);
    const auto signedIn = passwordSignIn(telling, QStringLiteral("ana"), QStringLiteral("secret"));
    ASSERT_TRUE(signedIn && signedIn->isSuccess());
    EXPECT_EQ(told, 1);

    ASSERT_TRUE(test::resultOf(telling.syncCatalogFromConfiguredLocalHost(&guard)).isSuccess());
    EXPECT_EQ(told, 1);

    catalogStatus = 500;
    catalogReply = R"({"success":false})";
    // The store function of this client writes nothing, so the products table is still empty after
    // the first sign-in. Without this row the failed download would fail the sign-in.
    auth.db.execute(
        QStringLiteral("INSERT INTO products (id, name, unit, cost_price, selling_price, stock_qty, low_stock_level) "
                       "VALUES ('p1', 'Tea', 'pc', 5, 10, 1, 0)"));
    const auto again = passwordSignIn(telling, QStringLiteral("ana"), QStringLiteral("secret"));
    ASSERT_TRUE(again && again->isSuccess());  // the cached products carry the sign-in
    EXPECT_EQ(told, 1);
}

// The terminal code the host hands at sign-in is taken; none leaves the
// terminal as it is.
TEST_F(LocalHostSignInTest, TheTerminalCodeOfTheReplyIsTaken) {
    QStringList adopted;
    LocalHostSignIn taking{LocalHostSignIn::Dependencies{
        auth.db, *auth.users, session, http, {}, {},
        [&](const QString& branch, const QString& code) { adopted << branch + QLatin1Char('/') + code; }}};
    // The terminal object is put in front of "session" by replacing text. replace() changes its
    // object in place, so it works on a copy and kUserReply stays as it is for the second sign-in.
    answerLogin(200, QByteArray(kUserReply).replace(
                         R"("session":{)", R"("terminal":{"branch_code":"MAIN","terminal_code":"003"},"session":{)"));
    ASSERT_TRUE(pinSignIn(taking)->isSuccess());
    answerLogin(200, kUserReply);
    ASSERT_TRUE(pinSignIn(taking)->isSuccess());
    // Two sign-ins but one entry: the second reply names no terminal, so the callback is not
    // called with empty codes.
    EXPECT_EQ(adopted, QStringList{"MAIN/003"});
}

}  // namespace
}  // namespace qpos

namespace qpos {
namespace {

// A host that takes the connection and says nothing until told to hang up:
// the request stays outstanding for as long as the test needs.
class SilentHost {
public:
    SilentHost() {
        // No port is given, so the system picks a free one, which port() then reports.
        server_.listen(QHostAddress(QHostAddress::LocalHost));
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left. The sockets stay children of the server and are deleted with it; held_ only
        // points at them.
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) held_ << s;
        });
    }
    quint16 port() const { return server_.serverPort(); }
    int held() const { return int(held_.size()); }
    // abort() closes each connection at once. The sockets remain in held_, so held() only grows
    // during a test and has to be compared with an earlier count, not with zero.
    void hangUp() {
        for (QTcpSocket* s : held_) s->abort();
    }

private:
    QTcpServer server_;
    QList<QTcpSocket*> held_;
};

// Each step that asks the host returns at once: the caller's event loop
// goes on turning (a timer queued before the call runs while the request
// is outstanding), and a host that hangs up reaches the caller with the
// message of an unreachable host.
TEST_F(LocalHostSignInTest, ASlowHostNeverHoldsTheCallersEventLoop) {
    SilentHost silent;
    joinFake(QStringLiteral("local_network"), 0, QStringLiteral("127.0.0.1"), silent.port());
    // The three calls return different result types. Each start function reduces its result to the
    // message, so one loop can check them all. The sign-ins give the short text of an unreachable
    // host, the catalogue also its address and the cause.
    const struct {
        const char* step;
        std::function<QFuture<QString>()> start;
        QString message;
    } cases[] = {
        {"PIN sign-in",
         [&] {
             return client.tryLocalHostPinLogin(QStringLiteral("1234"), &guard)->then([](const Result<User>& r) {
                 return r.message();
             });
         },
         QStringLiteral("Host unreachable. Check Wi-Fi, Host IP, and port.")},
        {"password sign-in",
         [&] {
             return client.tryLocalHostLogin(QStringLiteral("ana"), QStringLiteral("pw"), &guard)
                 ->then([](const Result<User>& r) { return r.message(); });
         },
         QStringLiteral("Host unreachable. Check Wi-Fi, Host IP, and port.")},
        {"catalogue",
         [&] {
             return client.syncCatalogFromConfiguredLocalHost(&guard).then(
                 [](const Result<void>& r) { return r.message(); });
         },
         QStringLiteral("Products could not be loaded from Host. GET https://127.0.0.1:%1/local/catalog/bootstrap "
                        "failed. Host unreachable: Connection closed before the answer")
             .arg(silent.port())},
    };
    for (const auto& c : cases) {
        bool timerRan = false;
        // A timer of 0 ms fires only when an event loop runs. If it has not fired when start()
        // returns, the call did not run a loop of its own; if it fires during the wait below, the
        // caller's loop was free.
        QTimer::singleShot(0, [&] { timerRan = true; });
        const int before = silent.held();
        QFuture<QString> answer = c.start();
        EXPECT_FALSE(timerRan) << c.step;  // no event loop ran inside the call
        EXPECT_FALSE(answer.isFinished()) << c.step;
        // Waits for a new connection as well as for the timer, so that the hang-up hits a request
        // that is really outstanding.
        ASSERT_TRUE(test::waitUntil([&] { return timerRan && silent.held() > before; })) << c.step;
        EXPECT_FALSE(answer.isFinished()) << c.step;
        silent.hangUp();
        EXPECT_EQ(test::resultOf(answer), c.message) << c.step;
    }
    EXPECT_FALSE(session.getBackendSessionToken());
}

using HeldSignInWorkers = test::HeldWorkerPool;

// The copy's credential is derived on a worker: while every worker is busy
// the caller's event loop goes on turning (a timer queued before the call
// runs) and the answer waits; with a worker free the copy is saved with a
// current-form credential of the typed password. A guard that is gone by
// then saves no copy.
TEST_F(LocalHostSignInTest, TheCopysCredentialIsDerivedOffTheCallersThread) {
    answerLogin(200, kUserReply);
    // The round whose guard goes must come first. It expects no row for host-u1, and the other
    // round leaves one.
    for (const bool guardGoes : {true, false}) {
        // The workers are held before the sign-in starts, so its derivation has to queue behind
        // them until release().
        HeldSignInWorkers workers;
        const qsizetype before = fake.requests().size();
        auto caller = std::make_unique<QObject>();
        bool timerRan = false;
        QTimer::singleShot(0, [&] { timerRan = true; });
        auto pending = client.tryLocalHostLogin(QStringLiteral("ana"), QStringLiteral(" secret-pw "), caller.get());
        ASSERT_TRUE(pending);
        // The sign-in and the catalogue both answered; only the derivation is left.
        ASSERT_TRUE(test::waitUntil([&] { return timerRan && fake.requests().size() == before + 2; })) << guardGoes;
        // Runs what the two replies have queued on this thread. Only then does an unfinished
        // future show that the sign-in is waiting for a worker and not for a pending call.
        test::drainQueuedCalls();
        EXPECT_FALSE(pending->isFinished()) << guardGoes;
        if (guardGoes) caller.reset();
        workers.release();
        ASSERT_TRUE(test::waitUntil([&] { return pending->isFinished(); })) << guardGoes;
        // Gives a late save the chance to happen before the table is read, so that an empty result
        // means the copy was dropped.
        test::drainQueuedCalls();
        const auto rows = auth.db.rawQuery(QStringLiteral("SELECT password FROM users WHERE id = 'host-u1'"));
        if (guardGoes) {
            EXPECT_TRUE(pending->isCanceled());
            EXPECT_TRUE(rows.isEmpty());
            // A cancelled future holds no result, so result() must not be reached in this round.
            continue;
        }
        const Result<User> answer = pending->result();
        ASSERT_TRUE(answer.isSuccess()) << answer.message().toStdString();
        ASSERT_EQ(rows.size(), 1);
        const QString stored = rows.first().value(QStringLiteral("password")).toString();
        EXPECT_EQ(CredentialHasher::usableIterations(stored), auth.hasher.writeIterations());
        // The password was typed as " secret-pw " and matches without its blanks: it is trimmed
        // before the credential is derived.
        EXPECT_TRUE(CredentialHasher::checkPassword(stored, QStringLiteral("secret-pw")));
        EXPECT_FALSE(CredentialHasher::checkPassword(stored, QStringLiteral("other-pw")));
        // The user handed to the caller carries the very credential that was stored, not a second
        // derivation with another salt.
        EXPECT_EQ(answer.data()->password, stored);
    }
}

// An answer that arrives after its guard is gone is dropped: nothing of it
// is stored, and the sign-in asks no further (no catalogue request).
TEST_F(LocalHostSignInTest, AnAnswerWhoseGuardIsGoneIsDropped) {
    answerLogin(200, kUserReply);
    auto caller = std::make_unique<QObject>();
    auto pending = client.tryLocalHostPinLogin(QStringLiteral("1234"), caller.get());
    ASSERT_TRUE(pending);
    // The guard goes before the event loop has turned again, so the reply is certain to arrive
    // after it.
    caller.reset();
    ASSERT_TRUE(test::waitUntil([&] { return pending->isFinished(); }));
    EXPECT_TRUE(pending->isCanceled());
    test::drainQueuedCalls();
    // One request proves that the chain stopped at the login; a full sign-in would have made two.
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().first().path, QStringLiteral("/local/auth/login"));
    EXPECT_FALSE(session.getBackendSessionToken());
    EXPECT_TRUE(auth.db.rawQuery(QStringLiteral("SELECT id FROM users WHERE id = 'host-u1'")).isEmpty());
}

// A catalogue whose guard goes while the reply streams in stores nothing of
// the snapshot; the receiver still takes the reply to its end (its sales
// are complete copies) and is let go on this thread.
TEST_F(LocalHostSignInTest, ACatalogueWhoseGuardIsGoneStoresNoSnapshot) {
    int stores = 0;
    // A weak pointer watches the receiver without keeping it alive, so expired() tells when the
    // client has let go of its last reference.
    std::weak_ptr<LocalHostCatalogReceiver> made;
    LocalHostSignIn streamed{LocalHostSignIn::Dependencies{
        auth.db, *auth.users, session, http, [&](const QJsonObject&) { ++stores; },
        [&] {
            auto receiver = std::make_shared<LocalHostCatalogReceiver>(auth.db.databasePath());
            made = receiver;
            return receiver;
        }}};
    catalogReply = R"({"success":true,"products":[],"transactions":[{"transaction":{"id":"t1","status":"completed",)"
                   R"("terminal_id":"003","created_at":"2025-01-01T10:00:00.000"},"items":[],"payment":null}]})";
    std::unique_ptr<QObject> caller;
    // The second time the guard goes as the host takes the request.
    fake.setHandler([&](const test::TlsLocalHost::Request&) -> test::TlsLocalHost::Reply {
        // In the first round the pointer is already empty and this does nothing. The final
        // download uses the fixture's guard, which this handler does not touch.
        caller.reset();
        return {200, catalogReply};
    });
    for (const bool goneAtOnce : {true, false}) {
        caller = std::make_unique<QObject>();
        QFuture<Result<void>> pending = streamed.syncCatalogFromConfiguredLocalHost(caller.get());
        if (goneAtOnce) caller.reset();
        // Both conditions are needed: the future can be cancelled while the receiver is still
        // taking the rest of the reply.
        ASSERT_TRUE(test::waitUntil([&] { return pending.isFinished() && made.expired(); })) << goneAtOnce;
        EXPECT_TRUE(pending.isCanceled()) << goneAtOnce;
        EXPECT_EQ(stores, 0) << goneAtOnce;
    }
    // With its guard alive the same reply is stored.
    EXPECT_TRUE(test::resultOf(streamed.syncCatalogFromConfiguredLocalHost(&guard)).isSuccess());
    EXPECT_EQ(stores, 1);
}

}  // namespace
}  // namespace qpos
