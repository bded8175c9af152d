/*
 * Checks who decides a sign-in, the users saved on this device, the backend or the local host, and
 * what the session holds afterwards. The fixture starts the login service with neither remote
 * party; a test attaches a fake and, for the backend, writes its settings. The fakes give a preset
 * answer and count their calls, so a test can prove that a party was asked or left alone. The
 * asynchronous forms take a context object and are waited for by turning the event loop, while the
 * synchronous ones answer directly. Further tests cover logout, the sorting of failures and the
 * cached module permissions.
 */
#include <gtest/gtest.h>
#include <stdexcept>

#include "services/login_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"

using namespace qpos;
using test::AuthFixture;

namespace {

struct LoginTest : ::testing::Test {
    AuthFixture f;
    // The fakes are declared before the login service, which is later given pointers to them, so
    // they are destroyed after it.
    test::FakeBackend backend;
    test::FakeLocalHost host;
    LoginService login{*f.users};
    QObject context;

    // The sign-ins that may ask the backend, waited for.
    template <typename T>
    static T waited(QFuture<T> future) {
        // The loop has to turn until the future is done: result() on an unfinished future blocks
        // this thread, and a continuation that needs this event loop could then not run.
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
        return future.result();
    }
    Result<User> signIn(const QString& username, const QString& password) {
        return waited(login.loginAsync(username, password, &context));
    }
    Result<User> pinSignIn(const QString& pin) { return waited(login.loginWithPinAsync(pin, &context)); }

    // Writes a backend user straight into the table, as a sync would leave it, with a hashed
    // password and no PIN. insertSynced("b1", "bea", "pw123") gives a cashier named bea with the
    // remote id r-b1.
    void insertSynced(const QString& id, const QString& username, const QString& password, const QString& extra = {}) {
        f.db.execute(
            "INSERT INTO users (id, name, username, password, role, source, remote_user_id) VALUES "
            "(?, ?, ?, ?, 'cashier', 'synced', 'r-' || ?)",
            {id, username, username, f.hasher.hashPassword(password), id});
        if (!extra.isEmpty()) f.db.execute(QStringLiteral("UPDATE users SET %1 WHERE id = ?").arg(extra), {id});
    }
};

}  // namespace

TEST_F(LoginTest, WithNoHostAndNoBackendOnlyLocalUsersSignIn) {
    const User ana = f.addUser("Ana", "ana", "cashier", "pass1", "1234");
    struct Case {
        QString username;
        QString password;
        bool ok;
        QString message;
    };
    // Name and password are both trimmed and the name ignores case, so "ANA " with " pass1 " signs
    // ana in. A wrong password and an unknown name give the same message.
    const QList<Case> cases = {
        {"ana", "pass1", true, {}},
        {"ANA ", " pass1 ", true, {}},
        {"ana", "wrong", false, "Incorrect user name or password."},
        {"nobody", "pass1", false, "Incorrect user name or password."},
        {"quorveladmin", AuthFixture::kAdminPassword, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.username.toStdString());
        // Without this a user id left by an earlier row would hide a sign-in that stored nothing,
        // or make a refused one look accepted.
        f.session.clearSession();
        const auto r = login.login(c.username, c.password);
        EXPECT_EQ(r.isSuccess(), c.ok);
        EXPECT_EQ(r.message(), c.message);
        EXPECT_EQ(f.session.getUserId().isEmpty(), !c.ok);
    }
    EXPECT_TRUE(login.loginWithPin(" 1234 ").isSuccess());
    EXPECT_EQ(f.session.getUserId(), ana.id);
    f.session.clearSession();
    const auto bad = login.loginWithPin("0000");
    EXPECT_FALSE(bad.isSuccess());
    EXPECT_EQ(bad.message(), "PIN not found or the user is inactive.");
    EXPECT_EQ(f.session.getUserId(), "");
}

TEST_F(LoginTest, LocalUsersNeverWaitForTheNetwork) {
    login.setBackendClient(&backend);
    login.setLocalHostClient(&host);
    test::setBackendSettings(f.db, "https://cloud.example", true);
    // Both remote parties are attached and the backend is set to fail, so a sign-in that waited
    // for it would show in the result or in the call counts.
    backend.throwText = "Connection refused";
    f.addUser("Ana", "ana", "cashier", "pass1");
    f.session.setBackendAuthToken("old-token");
    EXPECT_TRUE(login.login("quorveladmin", AuthFixture::kAdminPassword).isSuccess());
    EXPECT_TRUE(login.login("ana", "pass1").isSuccess());
    EXPECT_EQ(backend.loginCalls, 0);
    EXPECT_EQ(host.passwordCalls, 0);
    // A sign-in as a local user drops the token of an earlier backend session.
    EXPECT_EQ(f.session.getBackendAuthToken(), "");
}

TEST_F(LoginTest, BackendUsersAndFallbacks) {
    insertSynced("b1", "bea", "pw123");
    // No endpoint: a wrong password of a backend user reads as an unknown name would.
    EXPECT_EQ(signIn("bea", "wrong").message(), "Incorrect user name or password.");
    EXPECT_TRUE(signIn("bea", "pw123").isSuccess());

    login.setBackendClient(&backend);
    test::setBackendSettings(f.db, "https://cloud.example", true);
    // The backend has answered, so its refusal is shown word for word and the saved password is
    // not tried in its place.
    backend.loginAnswer = Result<User>::failure("Account locked.");
    EXPECT_EQ(signIn("bea", "wrong").message(), "Account locked.");
    EXPECT_EQ(backend.loginCalls, 1);

    // A time-out counts as being out of reach, and the saved users decide: the right password
    // passes, a wrong one is refused, and an unknown name gets the advice to sync first.
    backend.throwText = "timeout while connecting";
    EXPECT_TRUE(signIn("bea", "pw123").isSuccess());
    EXPECT_EQ(signIn("bea", "wrong").message(), "Invalid username or password.");
    EXPECT_EQ(signIn("ghost", "pw123").message(),
              "Offline mode: using locally saved users. Sync this account on this device first.");
    // These words name no connection trouble, so there is no fallback and the text is shown behind
    // a fixed opening.
    backend.throwText = "Server said no";
    EXPECT_EQ(signIn("ghost", "pw123").message(), "Backend login failed: Server said no");

    // The saved status is looked at before the backend is asked. The password is right, yet the
    // sign-in is refused and the call count stays where it was.
    f.db.execute("UPDATE users SET backend_status = 'suspended' WHERE id = 'b1'");
    const int calls = backend.loginCalls;
    EXPECT_EQ(signIn("bea", "pw123").message(), "This backend user is disabled by admin.");
    EXPECT_EQ(backend.loginCalls, calls);
}

// Settings that name a backend while no client is attached behave like a backend out of reach: the
// saved hash still signs bea in, and an unknown name gets the offline message.
TEST_F(LoginTest, ConfiguredBackendWithoutAClientFallsBackLocally) {
    insertSynced("b1", "bea", "pw123");
    test::setBackendSettings(f.db, "https://cloud.example", true);
    EXPECT_TRUE(login.login("bea", "pw123").isSuccess());
    EXPECT_EQ(login.login("ghost", "x").message(),
              "Offline mode: using locally saved users. Sync this account on this device first.");
}

TEST_F(LoginTest, LocalHostAnswersForUnknownUsers) {
    login.setLocalHostClient(&host);
    User hostUser = test::makeUser("Host User", "hostie", "cashier");
    hostUser.id = "h1";
    hostUser.source = "local_host";
    host.passwordAnswer = Result<User>::success(hostUser);
    EXPECT_TRUE(signIn("hostie", "pw").isSuccess());
    // The session takes the id from the host's answer; this test puts no such user in the table.
    EXPECT_EQ(f.session.getUserId(), "h1");
    host.passwordAnswer = Result<User>::failure("Host refused.");
    f.session.clearSession();
    EXPECT_EQ(signIn("hostie", "pw").message(), "Host refused.");
    EXPECT_EQ(f.session.getUserId(), "");
    host.pinAnswer = Result<User>::failure("Host PIN refused.");
    EXPECT_EQ(pinSignIn("9999").message(), "Host PIN refused.");
    // An empty optional means that the host has no say, so the message for an unknown local PIN
    // comes back.
    host.pinAnswer.reset();
    EXPECT_EQ(pinSignIn("9999").message(), "PIN not found or the user is inactive.");
}

// The synchronous forms never ask the host: where it would be asked they
// answer as when it cannot be reached, and sign nobody in.
TEST_F(LoginTest, TheSynchronousFormsNeverAskTheLocalHost) {
    login.setLocalHostClient(&host);
    User hostUser = test::makeUser("Host User", "hostie", "cashier");
    hostUser.id = "h1";
    hostUser.source = "local_host";
    // Both answers are preset to success, so a call that did reach the host would sign somebody in
    // and be noticed.
    host.passwordAnswer = Result<User>::success(hostUser);
    host.pinAnswer = Result<User>::success(hostUser);
    EXPECT_EQ(login.login("hostie", "pw").message(), "Host unreachable. Check Wi-Fi, Host IP, and port.");
    EXPECT_EQ(login.loginWithPin("9999").message(), "Host unreachable. Check Wi-Fi, Host IP, and port.");
    EXPECT_EQ(host.passwordCalls + host.pinCalls, 0);
    EXPECT_EQ(f.session.getUserId(), "");
}

// The host's answer reaches the caller only while the caller's guard lives.
TEST_F(LoginTest, AHostAnswerWhoseGuardIsGoneIsDropped) {
    // A host that answers when the test says so. Each call makes a new promise and returns its
    // future unfinished, which leaves time to destroy the guard in between.
    struct SlowHost : test::FakeLocalHost {
        std::optional<QPromise<Result<User>>> reply;
        std::optional<QFuture<Result<User>>> tryLocalHostLogin(const QString&, const QString&, QObject*) override {
            ++passwordCalls;
            reply.emplace();
            reply->start();
            return reply->future();
        }
    } slow;
    slow.passwordAnswer = Result<User>::failure("unused");
    login.setLocalHostClient(&slow);
    auto caller = std::make_unique<QObject>();
    QFuture<Result<User>> pending = login.loginAsync("hostie", "pw", caller.get());
    // Also makes sure that the promise exists before the test uses it below.
    ASSERT_EQ(slow.passwordCalls, 1);
    EXPECT_FALSE(pending.isFinished());
    caller.reset();
    User hostUser = test::makeUser("Host User", "hostie", "cashier");
    hostUser.id = "h1";
    slow.reply->addResult(Result<User>::success(hostUser));
    slow.reply->finish();
    // The host's answer is handed on through the event queue; once that is drained, an empty
    // session shows that the answer was dropped and not merely late.
    test::drainQueuedCalls();
    EXPECT_TRUE(pending.isCanceled());
    EXPECT_EQ(f.session.getUserId(), "");
}

TEST_F(LoginTest, PinSignInOfBackendUsers) {
    login.setBackendClient(&backend);
    test::setBackendSettings(f.db, "https://cloud.example", true);
    insertSynced("b1", "bea", "pw123");
    // The PIN is stored as a hash of its own, since insertSynced sets none.
    f.db.execute("UPDATE users SET pin_hash = ? WHERE id = 'b1'", {f.hasher.hashPassword("8080")});
    f.session.setBackendAuthToken("kept");
    ASSERT_TRUE(pinSignIn("8080").isSuccess());
    EXPECT_EQ(backend.sessionCalls, 0);  // hashed password: no backend session
    EXPECT_EQ(f.session.getBackendAuthToken(), "kept");

    // Now the saved password is plain text, and the PIN sign-in asks the backend for a device
    // session before it lets the user in.
    f.db.execute("UPDATE users SET password = 'legacy-plain' WHERE id = 'b1'");
    backend.sessionAnswer = Result<void>::failure("Device is blocked.");
    EXPECT_EQ(pinSignIn("8080").message(), "Device is blocked.");
    // A refusal such as "Device is blocked." stops the sign-in, but a failure that reads as a
    // time-out lets the saved user in without a backend session.
    backend.sessionAnswer = Result<void>::failure("Device session failed: timeout");
    EXPECT_TRUE(pinSignIn("8080").isSuccess());
    // One call for each of the two sign-ins with the plain password; the first one, with the hash,
    // added none.
    EXPECT_EQ(backend.sessionCalls, 2);

    // A user switched off for sync is refused although the PIN is right.
    f.db.execute("UPDATE users SET sync_enabled = 0 WHERE id = 'b1'");
    EXPECT_EQ(pinSignIn("8080").message(), "This backend user is not enabled for POS device sync.");
}

TEST_F(LoginTest, ASharedPinSignsNobodyIn) {
    login.setLocalHostClient(&host);
    // The host would accept the PIN, so passing the shared PIN on would end in a sign-in and show
    // at once.
    host.pinAnswer = Result<User>::success(test::makeUser("Host", "host", "cashier"));
    f.addUser("Ana", "ana", "cashier", "pass1", "2468");
    // The user sync stores a second active holder of the same PIN as it comes.
    User synced = test::makeUser("Bea", "bea", "manager", "2468");
    synced.source = "synced";
    synced.remoteUserId = "r-bea";
    f.users->saveUserLocally(synced, QString("pass2"));

    const auto result = login.loginWithPin("2468");
    EXPECT_FALSE(result.isSuccess());
    EXPECT_EQ(result.message(), "This PIN belongs to more than one user. Sign in with your user name and password.");
    EXPECT_EQ(f.session.getUserId(), "");
    EXPECT_EQ(host.pinCalls, 0);  // nobody else is asked either
    // The user name and password still sign each of them in.
    EXPECT_TRUE(login.login("ana", "pass1").isSuccess());
}

TEST_F(LoginTest, ADeviceSessionFailureIsDecidedOnItsKind) {
    // Reports a failure as the backend does, through a future that carries the exception, and not
    // by throwing out of the call. With no error set it gives the preset answer.
    struct ThrowingBackend : test::FakeBackend {
        std::optional<AppError> error;
        QFuture<Result<void>> openDeviceSession(const QString&, const QString&, const QString&, const QString&,
                                                const QString&) override {
            ++sessionCalls;
            if (error) return QtFuture::makeExceptionalFuture<Result<void>>(std::make_exception_ptr(*error));
            return QtFuture::makeReadyFuture(sessionAnswer);
        }
    } throwing;
    login.setBackendClient(&throwing);
    test::setBackendSettings(f.db, "https://cloud.example", true);
    insertSynced("b1", "bea", "pw123");
    f.db.execute("UPDATE users SET pin_hash = ?, password = 'legacy-plain' WHERE id = 'b1'",
                 {f.hasher.hashPassword("8080")});
    // The kind says that the host name was not found, so nobody has answered and the saved user
    // may sign in.
    throwing.error = AppError::transport(AppError::Transport::HostLookup, "Unable to connect");
    EXPECT_TRUE(pinSignIn("8080").isSuccess());
    // An answered request whose message happens to say "timeout" is a refusal.
    throwing.error = AppError::http("HTTP 403: device timeout policy", 403);
    EXPECT_EQ(pinSignIn("8080").message(), "HttpException: HTTP 403: device timeout policy");
    // Both sign-ins asked for a session; they differ only in how the failure was judged.
    EXPECT_EQ(throwing.sessionCalls, 2);
}

TEST_F(LoginTest, LogoutClosesRemoteSessionsAndAlwaysClearsTheLocalOne) {
    login.setBackendClient(&backend);
    login.setLocalHostClient(&host);
    test::setBackendSettings(f.db, "https://cloud.example", true, " main ");
    insertSynced("b1", "bea", "pw123");
    f.session.saveUserId("b1");
    f.session.setBackendSessionToken("session");
    login.logout();
    EXPECT_EQ(backend.logoutCalls, 1);
    EXPECT_EQ(f.session.getUserId(), "");
    EXPECT_EQ(f.session.getBackendSessionToken(), "");

    // The administrator is a local user with no remote session to close, so the backend count
    // stays at 1 from the logout before. Neither user came from the local host, so that is not
    // asked to close anything either.
    f.session.saveUserId(UserRepository::kAdminId);
    login.logout();
    EXPECT_EQ(backend.logoutCalls, 1);
    EXPECT_EQ(host.closeCalls, 0);
}

TEST_F(LoginTest, HelperRules) {
    // The fallback is decided on the failure's transport kind and HTTP status;
    // a failure that arrives as text only is classified from its words first.
    struct Case {
        const char* name;
        AppError error;
        bool fallback;
    };
    using T = AppError::Transport;
    // A status of 0 means that none is known, and the words decide: "404" as text falls back,
    // while "route missing" alone is too little. A known status decides by itself, so 401 does not
    // fall back even though its message contains "404".
    const Case cases[] = {
        {"text: failed host lookup", AppError::http("Failed host lookup", 0), true},
        {"text: connection closed", AppError::plain("Connection closed before"), true},
        {"text: 404", AppError::http("404", 0), true},
        {"text: missing route", AppError::plain("The route x could not be found"), true},
        {"text: route only", AppError::plain("route missing"), false},
        {"text: unauthorized", AppError::http("Unauthorized", 0), false},
        {"data: time-out", AppError::transport(T::Timeout, "Request failed"), true},
        {"data: no client", AppError(AppError::Kind::Plain, "x", 0, T::NotConfigured), true},
        {"data: status 404", AppError::http("Not here", 404), true},
        // The status as data wins over words in the message.
        {"data: status 500 naming a time-out", AppError::http("HTTP 500: upstream timeout", 500), false},
        {"data: status 401", AppError::http("HTTP 401: 404 tokens", 401), false},
    };
    for (const auto& c : cases) EXPECT_EQ(LoginService::shouldFallbackToLocalLogin(c.error), c.fallback) << c.name;
    // An exception of another type has neither kind nor status, so it is judged by its text.
    EXPECT_TRUE(LoginService::shouldFallbackToLocalLogin(std::runtime_error("SocketException: reset")));
    // Both prefixes are taken off, one after the other, and only the last part is left for the
    // user.
    EXPECT_EQ(LoginService::cleanBackendError("HttpException: Exception: Nope"), "Nope");
    EXPECT_TRUE(login.shouldFallbackToLocalSession("Missing bearer token"));
    EXPECT_FALSE(login.shouldFallbackToLocalSession(""));

    User u = test::makeUser("X", "x", "cashier");
    // The source is compared without outer blanks and without regard to case, so " Local_Host "
    // counts as a remote session.
    for (const auto& [source, remote] : std::vector<std::pair<QString, bool>>{
             {"synced", true}, {" Local_Host ", true}, {"local", false}, {"", false}}) {
        u.source = source;
        EXPECT_EQ(LoginService::userUsesRemoteSession(u), remote) << source.toStdString();
    }
}

TEST_F(LoginTest, CachedModuleMaps) {
    const User ana = f.addUser("Ana", "ana", "cashier", "pass1");
    f.session.saveUserId(ana.id);
    // With no permissions saved, the cashier role supplies the map: sales are allowed, reports are
    // not.
    EXPECT_TRUE(login.getCachedModulePermissions().value("pos_sales"));
    EXPECT_FALSE(login.getCachedModulePermissions().value("reports"));
    // A saved map replaces that of the role and is not merged with it: naming only reports takes
    // pos_sales away.
    f.db.execute("UPDATE users SET module_permissions_json = '{\"reports\":true}' WHERE id = ?", {ana.id});
    EXPECT_TRUE(login.getCachedModulePermissions().value("reports"));
    EXPECT_FALSE(login.getCachedModulePermissions().value("pos_sales"));
    insertSynced("b1", "bea", "pw123");
    f.session.saveUserId("b1");
    const ModuleMap synced = login.getCachedModulePermissions();
    // bea is a cashier too but has no saved permissions, and for a synced user the role's map does
    // not step in, so not one module is allowed. Iterating the map gives its values, which is what
    // count() compares with true.
    EXPECT_EQ(std::count(synced.begin(), synced.end(), true), 0);
}
