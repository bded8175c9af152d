// Backend sign-in, device session and pairing over the real backend client,
// against a scripted loopback backend.
#include "services/backend_login_service.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>

#include <QThread>

#include "repositories/offline_credential.h"
#include "services/role_permission_service.h"
#include "support/backend_login_rig.h"
#include "support/log_capture.h"
#include "viewmodels/auth_viewmodel.h"

using namespace qpos;
using test::BackendLoginRig;
using test::LoopbackBackend;

namespace {

using Reply = LoopbackBackend::Reply;

// Tests that leave the settings alone sign in against rig.backend. Those that need a different
// backend, or a new one for each case, create their own and point the settings at it.
struct BackendLoginTest : ::testing::Test {
    BackendLoginRig rig;
    void route(const char* method, const char* path, int status, const char* body) {
        rig.backend.route(method, QString::fromLatin1(path), BackendLoginRig::json(status, body));
    }
    // A backend that accepts the sign-in and answers the follow-up calls.
    void acceptSignIn(const char* loginBody) {
        // The login body is the part that varies. The device registration reply is used when a
        // sync group is set, so scripting it does no harm in tests without one.
        route("POST", "/api/auth/login", 200, loginBody);
        route("GET", "/api/account/modules", 200, R"({"modules":{"pos_sales":true}})");
        route("GET", "/api/pos-users", 200, R"({"users":[]})");
        route("POST", "/api/pos-users/sync-ack", 200, "{}");
        route("POST", "/api/devices/register", 200, R"({"session":{"session_token":"sess-1","expires_at":"2030"}})");
    }
};

TEST_F(BackendLoginTest, ATokenDeepInsideAndNoUserMapAsksWhoSignedIn) {
    // The token sits at data.session.accessToken and the reply names no user, so the service has
    // to ask /api/auth/me before it can save anyone.
    acceptSignIn(R"({"data":{"session":{"accessToken":"tok-deep"}}})");
    route("GET", "/api/auth/me", 200, R"({"data":{"id":"u-7","username":"mara","name":"Mara","role":"Cashier"}})");
    const auto result = rig.signIn(QStringLiteral("mara"), QStringLiteral("secret-1"));
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_EQ(result.data()->id, QStringLiteral("u-7"));
    // The backend's "Cashier" is stored in lower case.
    EXPECT_EQ(result.data()->role, QStringLiteral("cashier"));
    // value_or turns a missing token into empty text, so the check fails with a readable
    // comparison instead of dereferencing nothing.
    EXPECT_EQ(rig.session.getBackendAuthToken().value_or(QString()), QStringLiteral("tok-deep"));
    const auto me = rig.requestsTo(QStringLiteral("/api/auth/me"));
    ASSERT_EQ(me.size(), 1);
    // The token just received must already be sent with this follow-up call, or the backend could
    // not tell who is asking.
    EXPECT_EQ(me.first().authorization, QByteArray("Bearer tok-deep"));
    EXPECT_EQ(rig.session.getUserId().value_or(QString()), QStringLiteral("u-7"));
    // The copy allows an offline sign-in later with the same password.
    const auto stored = rig.userNamed(QStringLiteral("mara"));
    ASSERT_TRUE(stored);
    // The stored password is a hash, so it is checked through the hasher and not compared as text.
    EXPECT_TRUE(rig.hasher.passwordMatches(stored->password, QStringLiteral("secret-1")));
    EXPECT_EQ(stored->source, QStringLiteral("synced"));
    EXPECT_EQ(stored->credentialStatus, QStringLiteral("password_ready"));
}

TEST_F(BackendLoginTest, ABlankTokenBesideADataTokenTakesTheDataToken) {
    // A token made of spaces counts as absent, so the search goes on to data.access_token. Taking
    // the first key present would save a useless token.
    acceptSignIn(
        R"({"token":"   ","data":{"access_token":"tok-data"},"user":{"id":"u-1","username":"ben","role":"owner"}})");
    ASSERT_TRUE(rig.signIn(QStringLiteral("ben"), QStringLiteral("pw-12345")).isSuccess());
    EXPECT_EQ(rig.session.getBackendAuthToken().value_or(QString()), QStringLiteral("tok-data"));
}

TEST_F(BackendLoginTest, RolesAndStatusesDecideWhoMaySignIn) {
    // The role is read for accepted cases alone, so refused ones leave it empty. "Store Admin"
    // maps to admin, "Chef" has no match, and "SUSPENDED" is recognised in capitals.
    struct Case {
        const char* user;
        const char* message;  // "" signs in
        const char* role;
    } cases[] = {
        {R"({"id":"u-1","username":"sam","role":"Store Admin"})", "", "admin"},
        {R"({"id":"u-2","username":"sam","role":"Chef"})", "Backend user role is not supported on this POS device.",
         ""},
        {R"({"id":"u-3","username":"sam","role":"cashier","status":"SUSPENDED"})",
         "This backend user is disabled by admin.", ""},
    };
    for (const auto& c : cases) {
        rig.backend.clearRequests();
        // Removes the user saved by an earlier case, so the later check that a refused user was
        // not stored looks at this case alone.
        rig.db().execute(QStringLiteral("DELETE FROM users WHERE username = 'sam'"));
        LoopbackBackend fresh;
        rig.setSettings(fresh.endpoint(), true, {});
        // The case's JSON object is spliced in as the user, giving {"token":"t","user":{...}}.
        const QByteArray body = QByteArray(R"({"token":"t","user":)") + c.user + "}";
        fresh.route("POST", QStringLiteral("/api/auth/login"), BackendLoginRig::json(200, body.constData()));
        fresh.route("GET", QStringLiteral("/api/pos-users"), BackendLoginRig::json(200, "{}"));
        const auto result = rig.signIn(QStringLiteral("sam"), QStringLiteral("pw-12345"));
        if (QString::fromLatin1(c.message).isEmpty()) {
            ASSERT_TRUE(result.isSuccess()) << c.user << result.message().toStdString();
            EXPECT_EQ(result.data()->role, QString::fromLatin1(c.role));
        } else {
            EXPECT_FALSE(result.isSuccess());
            EXPECT_EQ(result.message(), QString::fromLatin1(c.message)) << c.user;
            // A refused account must leave no local copy, since a copy could later be used to sign
            // in offline.
            EXPECT_FALSE(rig.userNamed(QStringLiteral("sam"))) << c.user;
        }
    }
}

TEST_F(BackendLoginTest, UnreachableOrMissingSignInFallsBackToTheSavedUserButARefusalDoesNot) {
    // A backend user signed in once before: the local copy holds an offline credential.
    acceptSignIn(R"({"token":"t1","user":{"id":"u-9","username":"lia","role":"cashier"}})");
    // Signing in online once is what creates the credential the fallback below depends on.
    ASSERT_TRUE(rig.signIn(QStringLiteral("lia"), QStringLiteral("pw-lia-1")).isSuccess());
    LoopbackBackend missing;  // answers 404 to everything
    LoopbackBackend refusing;
    refusing.route("POST", QStringLiteral("/api/auth/login"),
                   BackendLoginRig::json(401, R"({"message":"Invalid credentials"})"));
    // A 404 and a refused connection both count as the backend being unavailable, so the saved
    // user gets in. A 401 is an answer: it stands even though the same password matches the local
    // copy, otherwise a password withdrawn on the backend would keep working here.
    const struct {
        const char* name;
        QString endpoint;
        const char* message;  // "" signs in with the local copy
    } cases[] = {
        {"404", missing.endpoint(), ""},
        {"refused connection", QStringLiteral("http://127.0.0.2:%1").arg(LoopbackBackend::closedPort()), ""},
        {"401", refusing.endpoint(), "Backend login failed: Login required before syncing backend users."},
    };
    for (const auto& c : cases) {
        rig.setSettings(c.endpoint, true, {});
        const auto result = rig.signIn(QStringLiteral("lia"), QStringLiteral("pw-lia-1"));
        // One column drives both checks: an empty message means success, and a successful result
        // has an empty message as well.
        EXPECT_EQ(result.isSuccess(), QString::fromLatin1(c.message).isEmpty()) << c.name;
        EXPECT_EQ(result.message(), QString::fromLatin1(c.message)) << c.name;
    }
}

TEST_F(BackendLoginTest, ASlowBackendSignInIsAContinuationNotAWaitInsideTheCall) {
    acceptSignIn(R"({"token":"t1","user":{"id":"u-9","username":"lia","role":"cashier"}})");
    // The context has to live until the answers arrive, because destroying it cancels them.
    QObject context;
    // Accepted: the same user as the waiting sign-in, delivered later.
    auto accepted = rig.login.loginAsync(QStringLiteral("lia"), QStringLiteral("pw-lia-1"), &context);
    // Not finished straight after the call, which shows that the call returned before the reply
    // was handled.
    EXPECT_FALSE(accepted.isFinished());
    const auto first = rig.await(accepted);
    ASSERT_TRUE(first.isSuccess()) << first.message().toStdString();
    EXPECT_EQ(first.data()->username, QStringLiteral("lia"));

    // Stalled: the call returns at once; timers keep running in the caller's
    // own loop until the idle time-out lets the saved copy in.
    LoopbackBackend stalled;
    // The last flag makes the backend take the request and then stay silent.
    stalled.route("POST", QStringLiteral("/api/auth/login"), Reply{200, {}, {}, true});
    rig.setSettings(stalled.endpoint(), true, {});
    // The idle limit is by far the shortest, so it is the one that ends the wait, after about 300
    // ms.
    rig.api.setLimits({.connectMs = 2000, .idleMs = 300, .replyMs = 2000});
    auto pending = rig.login.loginAsync(QStringLiteral("lia"), QStringLiteral("pw-lia-1"), &context);
    EXPECT_FALSE(pending.isFinished());
    int ticks = 0;
    // -1 means no answer yet, which keeps that state apart from an answer that came at tick 0.
    int ticksAtAnswer = -1;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    // Notes how many ticks had run when the answer was delivered. The continuation goes through
    // the context and may run after await returns, so the test waits for it separately below.
    pending.then(&context, [&](const Result<User>&) { ticksAtAnswer = ticks; });
    const auto fallback = rig.await(pending);
    EXPECT_TRUE(fallback.isSuccess()) << fallback.message().toStdString();
    test::waitUntil([&] { return ticksAtAnswer >= 0; });
    // A 10 ms timer could tick about 30 times in 300 ms. Asking for 5 leaves room for a busy
    // machine, while a call that blocked its thread would leave almost none.
    EXPECT_GE(ticksAtAnswer, 5);
    // A sign-in that timed out is not sent a second time.
    EXPECT_EQ(stalled.requests().size(), 1);
}

// Watches this thread's event loop while a call waits: whether a 5 ms
// timer's tick ever ran inside a loop deeper than the one the test itself
// turns (a wait nested inside the call).
struct LoopWatch {
    // Create it before the call being watched: the constructor turns the loop until the first tick
    // has set baseLevel. The timer's handler captures this, so the object must stay where it was
    // built.
    QTimer ticker;
    int baseLevel = -1;
    bool nested = false;
    LoopWatch() {
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            // If the test's own wait runs at level 1, a loop started inside the call would show up
            // here as level 2.
            const int level = QThread::currentThread()->loopLevel();
            if (baseLevel < 0) baseLevel = level;
            // Once set, the flag stays set, so a short nested wait is still seen at the end of the
            // test.
            nested = nested || level > baseLevel;
        });
        ticker.start(5);
        // The level of the test's own wait, taken before any call is made.
        test::waitUntil([this] { return baseLevel >= 0; });
    }
};

// Every reply of the sign-in comes late (the password, who signed in, the
// modules, the device session): the call never waits inside itself, the
// caller's loop keeps turning on time, and the answer arrives later.
TEST_F(BackendLoginTest, ASlowBackendNeverHoldsTheCallersEventLoop) {
    // The login reply names no user, which forces the question to /api/auth/me, and the sync group
    // set below forces the device registration. That way the sign-in goes through its whole chain
    // of calls.
    const struct {
        const char* method;
        const char* path;
        const char* body;
    } routes[] = {
        {"POST", "/api/auth/login", R"({"token":"t1"})"},
        {"GET", "/api/auth/me", R"({"user":{"id":"u-9","username":"lia","role":"cashier"}})"},
        {"GET", "/api/account/modules", R"({"modules":{"pos_sales":true}})"},
        {"POST", "/api/devices/register", R"({"session":{"session_token":"sess-1","expires_at":"2030"}})"},
        {"GET", "/api/pos-users", R"({"users":[]})"},
        {"POST", "/api/pos-users/sync-ack", "{}"},
    };
    for (const auto& r : routes) {
        Reply late = BackendLoginRig::json(200, r.body);
        // Late enough for the watcher's 5 ms timer to tick many times during each reply.
        late.delayMs = 150;
        rig.backend.route(r.method, QString::fromLatin1(r.path), late);
    }
    rig.setSettings(rig.backend.endpoint(), true, QStringLiteral("MAIN"));
    // Built before the sign-in starts, so its base level is not taken from inside the call.
    LoopWatch watch;
    auto pending = rig.login.loginAsync(QStringLiteral("lia"), QStringLiteral("pw-lia-1"), &rig.context);
    EXPECT_FALSE(pending.isFinished());
    const auto result = rig.await(pending);
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_EQ(rig.session.getBackendSessionToken(), QStringLiteral("sess-1"));
    // The loop kept turning while the replies were awaited: never a loop
    // inside the call. (How long its turns take is measured in bench/.)
    EXPECT_FALSE(watch.nested);
    QStringList asked;
    for (const auto& r : rig.backend.requests()) asked << r.path;
    // The acknowledgement of the user sync has no fixed place in the order, so it is taken out
    // before the order is compared.
    asked.removeAll(QStringLiteral("/api/pos-users/sync-ack"));
    // The token is needed to ask who signed in, and the modules and the device session follow.
    // Requests after these four are not compared.
    EXPECT_EQ(asked.mid(0, 4),
              (QStringList{"/api/auth/login", "/api/auth/me", "/api/account/modules", "/api/devices/register"}));
}

// A backend that never answers: the time-out lets the saved copy in, and
// the saved copy's slow password check was worked out on a worker.
TEST_F(BackendLoginTest, ATimedOutSignInChecksTheSavedCopyOffTheUiThread) {
    acceptSignIn(R"({"token":"t1","user":{"id":"u-9","username":"lia","role":"cashier"}})");
    ASSERT_TRUE(rig.signIn(QStringLiteral("lia"), QStringLiteral("pw-lia-1")).isSuccess());
    // Ends the first sign-in's session but leaves the saved user, whose credential the fallback
    // needs.
    rig.session.clearSession();
    LoopbackBackend stalled;
    stalled.route("POST", QStringLiteral("/api/auth/login"), Reply{200, {}, {}, true});
    rig.setSettings(stalled.endpoint(), true, {});
    // The 300 ms idle limit ends the silence well before the 2000 ms limits and the 10 second wait
    // below.
    rig.api.setLimits({.connectMs = 2000, .idleMs = 300, .replyMs = 2000});
    RolePermissionService roles{rig.db(), rig.audit, rig.hasher};
    AuthViewModel auth{rig.login, roles};
    // Capturing starts before the call so that lines logged from the sign-in's very start are
    // included.
    test::LogCapture log;
    LoopWatch watch;
    QFuture<bool> signedIn = auth.loginAsync(QStringLiteral("lia"), QStringLiteral("pw-lia-1"));
    // The call returns at once: the silence is waited out by the caller's loop.
    EXPECT_FALSE(signedIn.isFinished());
    ASSERT_TRUE(test::waitUntil([&] { return signedIn.isFinished(); }, 10000));
    EXPECT_TRUE(signedIn.result()) << auth.errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(stalled.requests().size(), 1);
    // Neither the wait for the backend nor the password check may open a loop inside the call.
    EXPECT_FALSE(watch.nested);
    EXPECT_TRUE(log.startingWith(QStringLiteral("Sign-in worked out")).isEmpty()) << log.lines.join('\n').toStdString();
}

// The caller that asked is gone before the backend answers: the sign-in's
// answer is dropped (nothing runs on the dead caller).
TEST_F(BackendLoginTest, ASignInWhoseCallerIsGoneDropsItsAnswer) {
    acceptSignIn(R"({"token":"t1","user":{"id":"u-9","username":"lia","role":"cashier"}})");
    Reply late = BackendLoginRig::json(200, R"({"token":"t1","user":{"id":"u-9","username":"lia","role":"cashier"}})");
    // Leaves time to destroy the caller while the request is still under way.
    late.delayMs = 100;
    rig.backend.route("POST", QStringLiteral("/api/auth/login"), late);
    // Held on the heap so that the test can end its life at a chosen moment.
    auto caller = std::make_unique<QObject>();
    bool delivered = false;
    // A second object that stays alive receives the continuation. If it were attached to the
    // caller, its silence would prove nothing about the future itself.
    QObject watcher;
    auto pending = rig.login.loginAsync(QStringLiteral("lia"), QStringLiteral("pw-lia-1"), caller.get());
    pending.then(&watcher, [&](const Result<User>&) { delivered = true; });
    caller.reset();
    // A cancelled future also counts as finished, so this wait ends although no result arrives.
    ASSERT_TRUE(test::waitUntil([&] { return pending.isFinished(); }, 10000));
    // Runs whatever is still queued, so a wrongly delivered answer would have set the flag before
    // it is checked.
    test::drainQueuedCalls();
    // Cancelled means there is no result to read: a continuation attached with then is skipped,
    // and calling result() would be a mistake.
    EXPECT_TRUE(pending.isCanceled());
    EXPECT_FALSE(delivered);
}

TEST_F(BackendLoginTest, AnUnknownUserNameFallsBackOnlyWhenTheBackendIsUnreachable) {
    LoopbackBackend missing;
    LoopbackBackend refusing;
    refusing.route("POST", QStringLiteral("/api/auth/login"),
                   BackendLoginRig::json(401, R"({"message":"Invalid credentials"})"));
    // With no saved copy of this user the fallback has nobody to let in, so the message asks for a
    // sync instead of calling the password wrong.
    const QString offline =
        QStringLiteral("Offline mode: using locally saved users. Sync this account on this device first.");
    // The 404 and the closed port lead to the offline message, while the 401 keeps the backend's
    // refusal, just as for a user who is saved.
    const std::pair<QString, QString> cases[] = {
        {missing.endpoint(), offline},
        {QStringLiteral("http://127.0.0.2:%1").arg(LoopbackBackend::closedPort()), offline},
        {refusing.endpoint(), QStringLiteral("Backend login failed: Login required before syncing backend users.")},
    };
    for (const auto& [endpoint, message] : cases) {
        rig.setSettings(endpoint, true, {});
        const auto result = rig.signIn(QStringLiteral("nobody"), QStringLiteral("pw-12345"));
        EXPECT_FALSE(result.isSuccess());
        EXPECT_EQ(result.message(), message) << endpoint.toStdString();
    }
}

TEST_F(BackendLoginTest, WithoutASyncGroupNoDeviceSessionIsOpened) {
    acceptSignIn(R"({"token":"t","user":{"id":"u-1","username":"kim","role":"cashier"}})");
    ASSERT_TRUE(rig.signIn(QStringLiteral("kim"), QStringLiteral("pw-12345")).isSuccess());
    // The registration route is scripted and would answer, so an empty list means the service did
    // not ask.
    EXPECT_TRUE(rig.requestsTo(QStringLiteral("/api/devices/register")).isEmpty());
}

TEST_F(BackendLoginTest, DeviceSessionRefusalsDecideTheSignIn) {
    // An unknown sync group is tolerated and the user signs in without a device session. Another
    // refusal, such as a full seat limit, fails the sign-in, and "existing" tells whether a local
    // user was there beforehand and must come through unharmed.
    struct Case {
        const char* refusal;
        bool existing;
        const char* message;  // "" signs in
    } cases[] = {
        {R"({"code":"invalid_sync_group_key","message":"Sync group missing"})", false, ""},
        {R"({"message":"Seat limit reached"})", false, "Device session failed: HTTP 422: Seat limit reached"},
        {R"({"message":"Seat limit reached"})", true, "Device session failed: HTTP 422: Seat limit reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        LoopbackBackend b;
        rig.setSettings(b.endpoint(), true, QStringLiteral("grp-1"));
        // Clears the user left by the previous case, so "existing" alone decides whether one is
        // there.
        rig.db().execute(QStringLiteral("DELETE FROM users WHERE username = 'joy'"));
        if (c.existing) {
            User joy;
            joy.id = QStringLiteral("u-5");
            // The name and the password below differ from what the backend sends, so an overwrite
            // that was not undone would show.
            joy.name = QStringLiteral("Joy Before");
            joy.username = QStringLiteral("joy");
            joy.role = QStringLiteral("cashier");
            joy.source = QStringLiteral("synced");
            joy.remoteUserId = QStringLiteral("u-5");
            rig.users->saveUserLocally(joy, QStringLiteral("old-pass"));
        }
        // A token from before the attempt. After a refusal neither this one nor the new "t5" may
        // remain.
        rig.session.saveBackendAuthToken(QStringLiteral("old-token"));
        b.route("POST", QStringLiteral("/api/auth/login"),
                BackendLoginRig::json(
                    200, R"({"token":"t5","user":{"id":"u-5","username":"joy","name":"Joy","role":"cashier"}})"));
        b.route("POST", QStringLiteral("/api/devices/register"), BackendLoginRig::json(422, c.refusal));
        b.route("GET", QStringLiteral("/api/pos-users"), BackendLoginRig::json(200, "{}"));
        const auto result = rig.signIn(QStringLiteral("joy"), QStringLiteral("pw-joy-1"));
        // A tolerated refusal ends as a normal sign-in, so the clean-up checks below do not apply
        // to it.
        if (QString::fromLatin1(c.message).isEmpty()) {
            EXPECT_TRUE(result.isSuccess()) << result.message().toStdString();
            continue;
        }
        EXPECT_FALSE(result.isSuccess());
        EXPECT_EQ(result.message(), QString::fromLatin1(c.message));
        // The login itself was accepted before the registration failed, so the session has to be
        // emptied again.
        EXPECT_FALSE(rig.session.getUserId());
        EXPECT_FALSE(rig.session.getBackendAuthToken());
        const auto joy = rig.userNamed(QStringLiteral("joy"));
        // A user created during the failed attempt is removed; one that existed gets its earlier
        // name and password back, so it can still sign in offline with the old password.
        if (!c.existing) {
            EXPECT_FALSE(joy);
        } else {
            ASSERT_TRUE(joy);
            EXPECT_EQ(joy->name, QStringLiteral("Joy Before"));
            EXPECT_TRUE(rig.hasher.passwordMatches(joy->password, QStringLiteral("old-pass")));
        }
    }
}

TEST_F(BackendLoginTest, APinSessionLostToATimeoutSignsInLocally) {
    // Keeps the wait for the silent registration short.
    rig.api.setConnectTimeoutMs(300);
    LoopbackBackend b;
    b.route("POST", QStringLiteral("/api/devices/register"), Reply{200, {}, {}, true});
    rig.setSettings(b.endpoint(), true, QStringLiteral("grp-1"));
    User pia;
    pia.name = QStringLiteral("Pia");
    pia.username = QStringLiteral("pia");
    pia.role = QStringLiteral("cashier");
    pia.pin = QStringLiteral("4455");
    pia.source = QStringLiteral("synced");
    pia.remoteUserId = QStringLiteral("u-11");
    // No id was set on the user, so the returned copy is used to find the row for the update
    // below.
    const User saved = rig.users->saveUserLocally(pia, QStringLiteral("x"));
    // An older terminal kept the password in plain text: the device session is asked for.
    rig.db().execute(QStringLiteral("UPDATE users SET password = 'plain-pw' WHERE id = ?"), {saved.id});
    rig.session.saveBackendAuthToken(QStringLiteral("tok"));
    const auto result = rig.pinSignIn(QStringLiteral("4455"));
    // A timeout while opening the device session must not keep out a user whose PIN is known
    // locally.
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    int registrations = 0;
    // The comparison adds 1 for each matching request. A total of 1 shows that the registration
    // was tried and not repeated.
    for (const auto& r : b.requests()) registrations += r.path == QLatin1String("/api/devices/register");
    EXPECT_EQ(registrations, 1);
    // Without a token the token sign-in is asked first; its failure text lets the PIN in too.
    rig.session.clearBackendAuthState();
    // The 500 makes the token sign-in fail, so the device session is not reached in this second
    // part.
    b.route("POST", QStringLiteral("/api/auth/login"), BackendLoginRig::json(500, R"({"message":"boom"})"));
    const auto noToken = rig.await(rig.service.openDeviceSession(b.endpoint(), QStringLiteral("plain-pw"),
                                                                 QStringLiteral("cashier"), QStringLiteral("pia"), {}));
    EXPECT_TRUE(noToken.message().startsWith(QStringLiteral("Backend token login failed: ")))
        << noToken.message().toStdString();
    // The decision to continue locally is made from the message text. Rewording that message
    // without changing the check that reads it would shut out PIN users whenever the backend
    // fails.
    EXPECT_TRUE(rig.login.shouldFallbackToLocalSession(noToken.message()));
}

TEST_F(BackendLoginTest, ASha256PinHashFromTheBackendSignsInByDigest) {
    // The digest of the PIN the backend hashed.
    const QString digest = QStringLiteral("sha256:") + CredentialHasher::sha256Hex(QStringLiteral("7788"));
    LoopbackBackend b;
    rig.setSettings(b.endpoint(), true, {});
    // The digest is spliced in as pin_hash. The reply holds no readable PIN, so the terminal has
    // just the digest to compare with.
    const QByteArray body = QByteArray(R"({"users":[{"id":"u-30","username":"neo","role":"cashier","pin_hash":")") +
                            digest.toUtf8() + R"("}]})";
    b.route("GET", QStringLiteral("/api/pos-users"), BackendLoginRig::json(200, body.constData()));
    rig.session.saveBackendAuthToken(QStringLiteral("tok"));
    // One user was saved. The -1 keeps a failed sync apart from one that succeeded with 0 users.
    ASSERT_EQ(rig.await(rig.service.syncBackendUsers(true)).data().value_or(-1), 1);
    // The typed PIN is hashed and compared with the stored digest, so sha256 of 7788 has to match.
    const auto result = rig.pinSignIn(QStringLiteral("7788"));
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_EQ(result.data()->username, QStringLiteral("neo"));
}

TEST_F(BackendLoginTest, ASignInRemovesThePreviousAccountsTokens) {
    // Tokens left by an earlier account. The new login reply brings no refresh token, and without
    // a sync group no device session is opened, so nothing would overwrite them: they have to be
    // removed, or the new user would act with the old account's access.
    rig.session.saveBackendRefreshToken(QStringLiteral("old-refresh"));
    rig.session.saveBackendSession(QStringLiteral("old-session"), QStringLiteral("2030"));
    acceptSignIn(R"({"token":"t-new","user":{"id":"u-1","username":"kim","role":"cashier"}})");
    ASSERT_TRUE(rig.signIn(QStringLiteral("kim"), QStringLiteral("pw-12345")).isSuccess());
    EXPECT_EQ(rig.session.getBackendAuthToken().value_or(QString()), QStringLiteral("t-new"));
    EXPECT_FALSE(rig.session.getBackendRefreshToken());
    EXPECT_FALSE(rig.session.getBackendSessionToken());
}

// ---------------------------------------------------------------- pairing

struct PairingTest : BackendLoginTest {
    void SetUp() override {
        // Starts with sync switched off and no group, so a test can see that pairing itself turns
        // sync on and fills in the group.
        rig.setSettings(rig.backend.endpoint(), false, {});
        route("GET", "/api/account/modules", 200, R"({"modules":{"pos_sales":true}})");
        route("GET", "/api/pos-users", 200, R"({"users":[]})");
        route("POST", "/api/pos-users/sync-ack", 200, "{}");
        route("POST", "/api/devices/register", 200, "{}");
    }
    // Kept out of SetUp because the answer to the code is what each pairing test varies.
    void answerCode(const char* body) { route("POST", "/api/account/sync-code", 200, body); }
};

TEST_F(PairingTest, TheCodeIsCheckedBeforeAnythingIsSaved) {
    // A copy of the whole row, so that a change to any setting is noticed at the end.
    const QVariantMap before = rig.settingsRow();
    // Seven digits with a dash, nine digits, and nothing at all: the digits are counted, not the
    // characters.
    for (const char* code : {"1234-567", "123456789", ""}) {
        const auto result = rig.await(rig.service.connectBackendWithSyncCode(QString::fromLatin1(code)));
        EXPECT_EQ(result.message(), QStringLiteral("Enter the 8-digit sync code.")) << code;
    }
    // The length is checked on the device, so a mistyped code costs no request.
    EXPECT_TRUE(rig.backend.requests().isEmpty());
    // A code the backend refuses changes nothing either.
    route("POST", "/api/account/sync-code", 404, R"({"code":"invalid_sync_code","message":"Invalid"})");
    // A space is dropped like a dash, so this code passes the local check and it is the backend's
    // 404 that gives the second message.
    EXPECT_EQ(rig.await(rig.service.connectBackendWithSyncCode(QStringLiteral("1234 5678"))).message(),
              QStringLiteral("Invalid or expired sync code."));
    EXPECT_EQ(rig.settingsRow(), before);
    EXPECT_FALSE(rig.session.getBackendAuthToken());
}

TEST_F(PairingTest, ADashedCodeIsSentAsEightDigitsAndPairs) {
    // The store code doubles as the sync group and is put in upper case, so "br-01" becomes BR-01
    // in the settings and in the registration.
    answerCode(R"({"token":"tp","user":{"id":"u-40","username":"ria","name":"Ria","role":"Manager"},
                  "data":{"store":{"code":"br-01","name":"Ria's Store"}}})");
    const auto result = rig.await(rig.service.connectBackendWithSyncCode(QStringLiteral("1234-5678")));
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_EQ(rig.requestsTo(QStringLiteral("/api/account/sync-code")).first().json().value("sync_code").toString(),
              QStringLiteral("12345678"));
    const QVariantMap s = rig.settingsRow();
    EXPECT_EQ(s.value("sync_group_key").toString(), QStringLiteral("BR-01"));
    EXPECT_EQ(s.value("enable_backend_sync").toInt(), 1);
    EXPECT_EQ(s.value("store_name").toString(), QStringLiteral("Ria's Store"));
    // The loopback address is neither the live nor the local development endpoint, which leaves
    // "custom".
    EXPECT_EQ(s.value("backend_mode").toString(), QStringLiteral("custom"));
    EXPECT_EQ(rig.session.getBackendAuthToken().value_or(QString()), QStringLiteral("tp"));
    const auto registration = rig.requestsTo(QStringLiteral("/api/devices/register"));
    // The registration can arrive after the pairing result, so the test waits for it before
    // reading the first request of the list.
    ASSERT_TRUE(test::waitUntil([&] { return !rig.requestsTo(QStringLiteral("/api/devices/register")).isEmpty(); }));
    EXPECT_EQ(rig.requestsTo(QStringLiteral("/api/devices/register")).first().json().value("sync_group_key").toString(),
              QStringLiteral("BR-01"));
    // The code is nobody's credential.
    const auto ria = rig.userNamed(QStringLiteral("ria"));
    ASSERT_TRUE(ria);
    // The user is saved without a credential. Storing the code as a password would let anyone who
    // saw it sign in.
    EXPECT_EQ(ria->credentialStatus, QStringLiteral("missing"));
    EXPECT_FALSE(rig.hasher.passwordMatches(ria->password, QStringLiteral("12345678")));
    EXPECT_TRUE(ria->offlineCredentialHash.isEmpty());
    // Pairing signs nobody in.
    EXPECT_FALSE(rig.session.getUserId());
    // Pairing fetches the backend's data once.
    EXPECT_EQ(rig.imports, 1);
}

// A paired account, and a pulled user the backend sent no offline hash for,
// have no credential here: the backend checks their password while it is
// reachable, and its sign-in leaves the credential for the next offline one.
TEST_F(PairingTest, AnAccountWithoutALocalCredentialSignsInThroughTheBackend) {
    answerCode(R"({"token":"tp","user":{"id":"u-40","username":"ria","name":"Ria","role":"Manager"}})");
    ASSERT_TRUE(rig.await(rig.service.connectBackendWithSyncCode(QStringLiteral("1234-5678"))).isSuccess());
    // Saved directly, with no hash in the data, to stand for a user that came with a sync. The
    // returned count is the number of users saved.
    ASSERT_EQ(rig.userSync.upsertBackendUsers({QJsonObject{{"id", "u-41"}, {"username", "gus"}, {"role", "cashier"}}}),
              1);
    const QString noCredential = QString::fromLatin1(kNoOfflineCredential);
    const QString unreachable = QStringLiteral("http://127.0.0.2:%1").arg(LoopbackBackend::closedPort());
    const std::pair<const char*, const char*> accounts[] = {{"ria", "u-40"}, {"gus", "u-41"}};
    for (const auto& [name, id] : accounts) {
        const QString user = QString::fromLatin1(name);
        // Makes sure both accounts really start without a credential; otherwise the refusal below
        // would have a different cause.
        ASSERT_TRUE(rig.userNamed(user)) << name;
        ASSERT_TRUE(rig.userNamed(user)->offlineCredentialHash.isEmpty()) << name;
        ASSERT_TRUE(rig.userNamed(user)->password.isEmpty()) << name;
        // Unreachable: the refusal stays and nothing is stored.
        rig.setSettings(unreachable, true, {});
        EXPECT_EQ(rig.signIn(user, QStringLiteral("pw-right-1")).message(), noCredential) << name;
        // A password that could not be checked must not be stored, or a wrong guess would become
        // the valid one.
        EXPECT_TRUE(rig.userNamed(user)->offlineCredentialHash.isEmpty()) << name;
        // Reachable: the backend signs the account in.
        LoopbackBackend reachable;
        // For ria this gives
        // {"token":"t-ria","user":{"id":"u-40","username":"ria","role":"cashier"}}.
        const QByteArray reply = QByteArray(R"({"token":"t-)") + name + R"(","user":{"id":")" + id +
                                 R"(","username":")" + name + R"(","role":"cashier"}})";
        reachable.route("POST", QStringLiteral("/api/auth/login"), BackendLoginRig::json(200, reply.constData()));
        reachable.route("GET", QStringLiteral("/api/account/modules"), BackendLoginRig::json(200, "{}"));
        reachable.route("GET", QStringLiteral("/api/pos-users"), BackendLoginRig::json(200, R"({"users":[]})"));
        reachable.route("POST", QStringLiteral("/api/pos-users/sync-ack"), BackendLoginRig::json(200, "{}"));
        rig.setSettings(reachable.endpoint(), true, {});
        const auto signedIn = rig.signIn(user, QStringLiteral("pw-right-1"));
        ASSERT_TRUE(signedIn.isSuccess()) << name << " " << signedIn.message().toStdString();
        EXPECT_EQ(signedIn.data()->id, QString::fromLatin1(id));
        // The backend is asked once: the missing local credential must not lead to a second login
        // request.
        EXPECT_EQ(std::count_if(reachable.requests().begin(), reachable.requests().end(),
                                [](const LoopbackBackend::Request& r) { return r.path == "/api/auth/login"; }),
                  1)
            << name;
        const auto stored = rig.userNamed(user);
        ASSERT_TRUE(stored) << name;
        EXPECT_EQ(stored->credentialStatus, QStringLiteral("password_ready")) << name;
        // The password the backend has just accepted is now stored as a hash for offline use.
        EXPECT_TRUE(rig.hasher.passwordMatches(stored->offlineCredentialHash, QStringLiteral("pw-right-1"))) << name;
        // Offline again: the stored credential signs the account in.
        rig.setSettings(unreachable, true, {});
        EXPECT_TRUE(rig.signIn(user, QStringLiteral("pw-right-1")).isSuccess()) << name;
        // With a credential stored, a wrong password gets the ordinary refusal and no longer the
        // message about the missing credential.
        EXPECT_EQ(rig.signIn(user, QStringLiteral("pw-wrong-1")).message(),
                  QStringLiteral("Invalid username or password."))
            << name;
    }
}

TEST_F(PairingTest, RefusedAccountsAreNamed) {
    // tokenSaved follows the order of the checks. A device that is not allowed and a reply without
    // a token stop the pairing before a token is stored. A missing user name and an inactive
    // status are found afterwards, so the token remains.
    struct Case {
        const char* reply;
        const char* message;
        bool tokenSaved;
    } cases[] = {
        {R"({"device_authorized":false,"token":"tx","user":{"username":"a","role":"cashier"}})",
         "This device is not allowed for this account. Contact your administrator.", false},
        {R"({"user":{"username":"a","role":"cashier"}})", "Backend did not return token.", false},
        {R"({"token":"ty","user":{"id":"u-1","role":"cashier"}})", "This account is not supported on this device.",
         true},
        {R"({"token":"tz","user":{"id":"u-1","username":"a","role":"cashier","status":"inactive"}})",
         "This account is inactive. Contact your administrator.", true},
    };
    for (const auto& c : cases) {
        LoopbackBackend b;
        rig.setSettings(b.endpoint(), false, {});
        // Clears a token kept by an earlier case, so its presence afterwards says something about
        // this case alone.
        rig.session.clearBackendAuthState();
        b.route("POST", QStringLiteral("/api/account/sync-code"), BackendLoginRig::json(200, c.reply));
        EXPECT_EQ(rig.await(rig.service.connectBackendWithSyncCode(QStringLiteral("11112222"))).message(),
                  QString::fromLatin1(c.message));
        EXPECT_EQ(rig.session.getBackendAuthToken().has_value(), c.tokenSaved) << c.reply;
    }
}

TEST_F(PairingTest, AFailingSnapshotStillPairs) {
    answerCode(R"({"token":"tp","user":{"id":"u-41","username":"oli","role":"cashier"}})");
    // The import of the backend's data fails after the code was accepted. Pairing still counts as
    // done and the user is kept.
    rig.importAction = [] { throw AppError::http(QStringLiteral("Backend sync is currently unavailable."), 500); };
    const auto result = rig.await(rig.service.connectBackendWithSyncCode(QStringLiteral("87654321")));
    EXPECT_TRUE(result.isSuccess());
    EXPECT_TRUE(rig.userNamed(QStringLiteral("oli")));
}

// ---------------------------------------------------------------- account refresh

TEST_F(BackendLoginTest, AnAccountRefreshUpdatesTheSignedInUsersAccess) {
    acceptSignIn(R"({"token":"t","user":{"id":"u-1","username":"kim","role":"cashier"}})");
    ASSERT_TRUE(rig.signIn(QStringLiteral("kim"), QStringLiteral("pw-12345")).isSuccess());
    // A second backend takes over for the refresh, so the changed role and modules cannot be mixed
    // up with the replies used to sign in.
    LoopbackBackend b;
    rig.setSettings(b.endpoint(), true, {});
    b.route("GET", QStringLiteral("/api/account/modules"),
            BackendLoginRig::json(200, R"({"role":"Manager","modules":{"inventory":true},"permissions":["a.b"],
                                           "modules_updated_at":"2030-01-01"})"));
    const auto result = rig.await(rig.service.refreshCurrentAccountAccessFromBackend());
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    // The result holds data that may itself be empty, so both levels are checked before the double
    // dereference below.
    ASSERT_TRUE(result.data() && *result.data());
    EXPECT_EQ((*result.data())->role, QStringLiteral("manager"));
    // The new access must reach the stored user as well as the returned one, because offline
    // sign-ins read the stored copy.
    EXPECT_TRUE(ModulePermissions::normalize(rig.userNamed("kim")->modulePermissionsJson).value("inventory"));
    // The backend's modules_updated_at is kept as the user's time of last change.
    EXPECT_EQ(rig.userNamed("kim")->backendUpdatedAt.value_or(QString()), QStringLiteral("2030-01-01"));
    EXPECT_EQ(rig.revocations, 0);
}

TEST_F(BackendLoginTest, ARevokedDeviceLosesEveryModuleAndIsSignedOut) {
    acceptSignIn(R"({"token":"t","user":{"id":"u-1","username":"kim","role":"cashier","modules":{"pos_sales":true}}})");
    ASSERT_TRUE(rig.signIn(QStringLiteral("kim"), QStringLiteral("pw-12345")).isSuccess());
    LoopbackBackend b;
    rig.setSettings(b.endpoint(), true, {});
    // The reply grants pos_sales and reports the device as revoked at once. The revocation has to
    // win.
    b.route("GET", QStringLiteral("/api/account/modules"),
            BackendLoginRig::json(200, R"({"device_status":"Revoked","modules":{"pos_sales":true}})"));
    const auto result = rig.await(rig.service.refreshCurrentAccountAccessFromBackend());
    EXPECT_EQ(result.message(), QStringLiteral("This device is not authorized. Please contact your administrator."));
    // The cached permissions fall back to the defaults, so what the earlier sign-in had granted no
    // longer applies.
    EXPECT_EQ(rig.login.getCachedModulePermissions(), ModulePermissions::defaults());
    EXPECT_EQ(rig.revocations, 1);
}

TEST_F(BackendLoginTest, AccountRefreshRefusals) {
    EXPECT_EQ(rig.await(rig.service.refreshCurrentAccountAccessFromBackend()).message(),
              QStringLiteral("Online - login required. Sync this account from the login screen."));
    // With a token present the refresh gets past the first refusal and fails on the connection
    // instead, and the message then refers to the last saved access.
    rig.session.saveBackendAuthToken(QStringLiteral("t"));
    rig.setSettings(QStringLiteral("http://127.0.0.2:%1").arg(LoopbackBackend::closedPort()), true, {});
    EXPECT_EQ(rig.await(rig.service.refreshCurrentAccountAccessFromBackend()).message(),
              QStringLiteral("Unable to sync account. Using last saved access."));
    // With sync switched off there is nothing to refresh, which counts as success and not as an
    // error.
    rig.setSettings(rig.backend.endpoint(), false, {});
    const auto off = rig.await(rig.service.refreshCurrentAccountAccessFromBackend());
    EXPECT_TRUE(off.isSuccess());
}

TEST(BackendLoginStatics, BackendModeAndCacheKey) {
    // A trailing /api/ is ignored when the endpoint is compared, so the default address written
    // this way is still "live".
    EXPECT_EQ(BackendLoginService::backendModeForEndpoint(AppConstants::kDefaultApiEndpoint + "/api/"), "live");
    EXPECT_EQ(BackendLoginService::backendModeForEndpoint(AppConstants::kLocalDevelopmentApiEndpoint), "local");
    EXPECT_EQ(BackendLoginService::backendModeForEndpoint(QStringLiteral("https://pos.example.ph")), "custom");
    User u;
    u.id = QStringLiteral("local-1");
    u.tenantId = QStringLiteral("t1");
    u.remoteUserId = QStringLiteral("r1");
    // The key joins the tenant and the backend's user id. The local id is left out here, so it
    // does not affect which cached account is found.
    EXPECT_EQ(BackendLoginService::accountCacheKey(u, {}), QStringLiteral("t1|r1"));
    const struct {
        AppError error;
        const char* message;
    } failures[] = {
        {AppError::transport(AppError::Transport::Timeout, QStringLiteral("Connection timeout")),
         "Unable to connect to backend. Check your internet connection and try again."},
        {AppError::http(QStringLiteral("Backend sync is currently unavailable."), 404),
         "Invalid or expired sync code."},
        {AppError::http(QStringLiteral("HTTP 422: device_revoked: Device revoked"), 422),
         "This device has been revoked. Contact your administrator."},
        {AppError::http(QStringLiteral("HTTP 403: Account disabled"), 403),
         "This account is inactive. Contact your administrator."},
    };
    for (const auto& f : failures)
        EXPECT_EQ(BackendLoginService::syncCodeErrorMessage(f.error), QString::fromLatin1(f.message)) << f.message;
}

}  // namespace
