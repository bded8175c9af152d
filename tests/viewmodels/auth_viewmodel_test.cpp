/*
 * Drives AuthViewModel through password and PIN sign-in, sign-out, user management, heartbeats and
 * session restore, over a test database with a fake backend and terminal. The fixture owns a
 * settable clock that the throttle and the view model both read, so lock times and business days
 * are tested without waiting. Results are looked for in the model's state, the audit rows and the
 * stored session. Asynchronous calls and revision reloads finish on the event loop, so the tests
 * spin it before checking them. Building a new view model over the same database and session plays
 * the part of an application restart.
 */
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <vector>

#include "services/failed_attempt_throttle.h"
#include "services/login_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/held_workers.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "viewmodels/auth_viewmodel.h"

using namespace qpos;
using test::AuthFixture;
using test::waitUntil;

namespace {

// Member order matters: vm comes after the login service, terminal and throttle it points to, so
// it is destroyed before them. The throttle's clock reads now through this, so moving now forward
// lets a lock run out at once.
struct AuthVmTest : ::testing::Test {
    AuthFixture f;
    test::FakeBackend backend;
    test::FakeTerminal terminal;
    LoginService login{*f.users, nullptr, &backend};
    QDateTime now = QDateTime::fromString("2025-05-01T09:00:00", Qt::ISODate);
    FailedAttemptThrottle throttle{[this] { return now; }};
    std::unique_ptr<AuthViewModel> vm;
    int notified = 0;

    void SetUp() override { build(120000); }
    // Replaces the view model but keeps database, stored session and throttle. The default of
    // 120000 ms is two minutes, long enough for no heartbeat tick to disturb a test. The notified
    // counter is not reset here, so tests compare it with a value saved earlier.
    void build(int heartbeatMs) {
        AuthViewModel::Options o;
        o.heartbeatIntervalMs = heartbeatMs;
        o.now = [this] { return now; };
        o.throttle = &throttle;
        vm = std::make_unique<AuthViewModel>(login, f.roles, &terminal, o);
        QObject::connect(vm.get(), &AuthViewModel::changed, [this] { ++notified; });
    }
    // Writes the row with SQL in order to set source to 'synced', which is what gives the user a
    // remote session with heartbeats. The id must be new, and the row is read back for the caller.
    User addSynced(const QString& id, const QString& username, const QString& password) {
        f.db.execute(
            "INSERT INTO users (id, name, username, password, role, source) VALUES (?, ?, ?, ?, 'cashier', 'synced')",
            {id, username, username, f.hasher.hashPassword(password)});
        return *f.users->findById(id);
    }
};

using AuthVmHeldWorkers = test::HeldWorkerPool;

}  // namespace

TEST_F(AuthVmTest, SignInAndOutWithAuditEvents) {
    // The one permission sales.create is enough to switch on the pos_sales module, while reports
    // stays off.
    test::putRole(f.db, "cashier", {"sales.create"});
    const User ana = f.addUser("Ana", "ana", "cashier", "pass1", "1234");
    EXPECT_FALSE(vm->login("ana", "bad"));
    EXPECT_EQ(vm->errorMessage().value_or(""), "Incorrect user name or password.");
    auto failed = f.auditRows("LOGIN_FAILED");
    ASSERT_EQ(failed.size(), 1);
    // Nobody is signed in after a refusal, so the row carries the user name as typed, "ana". The
    // LOGOUT row further down carries the display name "Ana".
    EXPECT_EQ(failed.first().value("user_name").toString(), "ana");
    EXPECT_EQ(failed.first().value("status").toString(), "failed");
    // Refusals are filed under the security module, successful sign-ins under authentication.
    EXPECT_EQ(failed.first().value("module").toString(), "security");

    ASSERT_TRUE(vm->login("ana", "pass1"));
    EXPECT_EQ(vm->currentUser()->id, ana.id);
    EXPECT_FALSE(vm->errorMessage().has_value());
    EXPECT_FALSE(vm->isLoading());
    EXPECT_TRUE(vm->can("sales.create"));
    EXPECT_FALSE(vm->can("admin.manage_users"));
    EXPECT_FALSE(vm->isAdmin());
    EXPECT_TRUE(vm->isModuleEnabled("pos_sales"));
    EXPECT_FALSE(vm->isModuleEnabled("reports"));
    EXPECT_FALSE(vm->heartbeatRunning());  // a local user has no remote session
    EXPECT_EQ(f.auditRows("LOGIN_SUCCESS").size(), 1);
    EXPECT_EQ(f.auditRows("LOGIN_SUCCESS").first().value("module").toString(), "authentication");

    vm->logout();
    EXPECT_FALSE(vm->currentUser().has_value());
    EXPECT_TRUE(vm->users().isEmpty());
    EXPECT_FALSE(vm->can("sales.create"));
    EXPECT_FALSE(vm->isModuleEnabled("pos_sales"));
    EXPECT_EQ(f.auditRows("LOGOUT").first().value("user_name").toString(), "Ana");
    // Logging out also empties the stored session, so a later restore has nobody to revive.
    EXPECT_EQ(f.session.getUserId(), "");

    EXPECT_FALSE(vm->loginWithPin("9999"));
    EXPECT_EQ(vm->errorMessage().value_or(""), "PIN not found or the user is inactive.");
    const auto invalid = f.auditRows("INVALID_PIN");
    ASSERT_EQ(invalid.size(), 1);
    // A PIN that matches nobody gives no name to record, unlike a refused password, so a fixed
    // text is written.
    EXPECT_EQ(invalid.first().value("user_name").toString(), "Unknown User");
    ASSERT_TRUE(vm->loginWithPin("1234"));
    // PIN and password sign-ins share the LOGIN_SUCCESS action, and the reason tells them apart.
    // The last row is read because the password sign-in above wrote the first.
    EXPECT_EQ(f.auditRows("LOGIN_SUCCESS").last().value("reason").toString(), "PIN login");
}

TEST_F(AuthVmTest, OwnersAndAdminsPassEveryCheck) {
    ASSERT_TRUE(vm->login("quorveladmin", AuthFixture::kAdminPassword));
    EXPECT_TRUE(vm->isAdmin());
    // No role lists this permission; the check passes because administrators bypass the lookup.
    EXPECT_TRUE(vm->can("anything.at_all"));
    EXPECT_TRUE(vm->isModuleEnabled("reports"));  // admin role defaults: every module
    // The number pins the size of the module list, so adding or removing a module means changing
    // it here.
    EXPECT_EQ(vm->modulePermissions().size(), 47);
}

TEST_F(AuthVmTest, TerminalAssignmentAndModules) {
    f.addUser("Mia", "mia", "manager", "pass1");
    // The password is right and only the terminal refuses. That case has its own message, writes
    // no LOGIN_FAILED row and must not leave a user id in the stored session.
    terminal.allows = false;
    EXPECT_FALSE(vm->login("mia", "pass1"));
    EXPECT_EQ(vm->errorMessage().value_or(""), "This user is not assigned to this branch or terminal.");
    EXPECT_TRUE(f.auditRows("LOGIN_FAILED").isEmpty());
    EXPECT_EQ(f.session.getUserId(), "");

    terminal.allows = true;
    // The terminal's list narrows what the role allows: with pos_sales alone in it the manager
    // loses reports. An empty list, set further down, means no restriction.
    terminal.modules = {"pos_sales"};
    ASSERT_TRUE(vm->login("mia", "pass1"));
    EXPECT_TRUE(vm->isModuleEnabled("pos_sales"));
    EXPECT_FALSE(vm->isModuleEnabled("reports"));
    terminal.modules.clear();
    // Revisions that arrive before a restore are ignored, so the restore has to come first. The
    // reload is then queued, which is why the queue is drained before the module is checked.
    vm->restoreSession();
    vm->revisions().revisionArrived(1);
    test::drainQueuedCalls();
    EXPECT_TRUE(vm->isModuleEnabled("reports"));
}

TEST_F(AuthVmTest, FiveFailuresInARowLockSignIn) {
    f.addUser("Ana", "ana", "cashier", "pass1", "1234");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(vm->login("ana", "bad"));
    // Password and PIN failures count towards the same lock: 3 + 2 reaches five, so even the right
    // password is refused next.
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(vm->loginWithPin("0000"));
    EXPECT_FALSE(vm->login("ana", "pass1"));
    EXPECT_EQ(vm->errorMessage().value_or(""), "Too many failed attempts. Try again in 30 seconds.");
    // Three wrong passwords and the refusal during the lock make four rows. The two PIN failures
    // are not among them.
    EXPECT_EQ(f.auditRows("LOGIN_FAILED").size(), 4);
    EXPECT_EQ(f.auditRows("LOGIN_FAILED").last().value("reason").toString(),
              "Too many failed attempts. Try again in 30 seconds.");
    // One second past the 30 second lock.
    now = now.addSecs(31);
    EXPECT_TRUE(vm->login("ana", "pass1"));
    vm->logout();
    EXPECT_FALSE(vm->login("ana", "bad"));  // the count starts again after a success
    EXPECT_TRUE(vm->login("ana", "pass1"));
}

TEST_F(AuthVmTest, AFailingAuditWriteClearsTheLoadingFlag) {
    f.addUser("Ana", "ana", "cashier", "pass1", "1234");
    // The trigger aborts each insert into audit_logs, so the sign-in calls leave by an exception.
    // The loading flag must be cleared on that path as well, or the screen would stay busy.
    f.db.execute("CREATE TRIGGER audit_down BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    struct Case {
        const char* name;
        std::function<bool()> attempt;
    };
    const std::vector<Case> cases{
        {"success", [&] { return vm->login("ana", "pass1"); }},
        {"refusal", [&] { return vm->login("ana", "bad"); }},
        {"PIN refusal", [&] { return vm->loginWithPin("0000"); }},
        {"database error while signing in",
         [&] {
             // The renamed table makes the user lookup itself fail. This case has to be the last
             // one, because the table stays renamed until after the loop.
             f.db.execute("ALTER TABLE users RENAME TO users_away");
             return vm->login("ana", "pass1");
         }},
    };
    for (const auto& c : cases) {
        EXPECT_ANY_THROW(c.attempt()) << c.name;
        EXPECT_FALSE(vm->isLoading()) << c.name;
    }
    f.db.execute("ALTER TABLE users_away RENAME TO users");
    // Clears whatever count the cases above left, so that the five failures recorded next are what
    // brings the lock.
    throttle.recordSuccess();
    for (int i = 0; i < 5; ++i) throttle.recordFailure();
    EXPECT_ANY_THROW(vm->login("ana", "pass1"));  // the locked refusal's own audit write
    EXPECT_FALSE(vm->isLoading());

    // Sixty seconds is well past the 30 second lock, so the asynchronous attempt gets beyond the
    // throttle and meets the failing audit write.
    now = now.addSecs(60);
    QFuture<bool> r = vm->loginAsync("ana", "pass1");
    ASSERT_TRUE(waitUntil([&] { return r.isFinished(); }));
    // Waiting on a future rethrows the exception stored in it, so the failure reaches the caller
    // instead of vanishing on the way.
    EXPECT_ANY_THROW(r.waitForFinished());
    EXPECT_FALSE(vm->isLoading());
}

TEST_F(AuthVmTest, TheSignInLockSurvivesARestart) {
    f.addUser("Ana", "ana", "cashier", "pass1");
    // Given a database and a key, this throttle keeps its failures in the database. The fixture's
    // own throttle gets just a clock, so this test needs separate objects.
    FailedAttemptThrottle stored(f.db, FailedAttemptThrottle::kSignInKey, [this] { return now; });
    AuthViewModel::Options o;
    o.now = [this] { return now; };
    o.throttle = &stored;
    auto first = std::make_unique<AuthViewModel>(login, f.roles, &terminal, o);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(first->login("ana", "bad"));
    first.reset();

    // The next start builds everything anew over the same database.
    FailedAttemptThrottle reopened(f.db, FailedAttemptThrottle::kSignInKey, [this] { return now; });
    // The options hold a raw pointer, so they must be pointed at the new throttle before the
    // second model is built from them.
    o.throttle = &reopened;
    AuthViewModel second(login, f.roles, &terminal, o);
    // Ten seconds into a 30 second lock leaves 20. The refused attempt does not extend it: another
    // 21 seconds make 31 in total, and the sign-in goes through.
    now = now.addSecs(10);
    EXPECT_FALSE(second.login("ana", "pass1"));
    EXPECT_EQ(second.errorMessage().value_or(""), "Too many failed attempts. Try again in 20 seconds.");
    now = now.addSecs(21);
    EXPECT_TRUE(second.login("ana", "pass1"));
}

TEST_F(AuthVmTest, FriendlyErrors) {
    const QString offline =
        QStringLiteral("Offline mode: using locally saved users. Sync this account on this device first.");
    // With an HTTP error the server's own message is shown, trimmed.
    EXPECT_EQ(AuthViewModel::friendlyLoginError(AppError::http("Something broke ", 0)), "Something broke");
    // Socket errors in plain text and failed host lookups both count as being offline and get the
    // same fixed advice.
    EXPECT_EQ(AuthViewModel::friendlyLoginError(AppError::plain("SocketException: x")), offline);
    EXPECT_EQ(AuthViewModel::friendlyLoginError(AppError::transport(AppError::Transport::HostLookup, "x")), offline);
    // A closed connection still signs local users in, but is not reported as offline mode.
    EXPECT_EQ(AuthViewModel::friendlyLoginError(AppError::transport(AppError::Transport::ConnectionClosed, "Gone")),
              "Gone");
    // The word timeout does not make this offline mode, because a 503 status means that a server
    // answered.
    EXPECT_EQ(AuthViewModel::friendlyLoginError(AppError::http("HTTP 503: timeout upstream", 503)),
              "HTTP 503: timeout upstream");
}

TEST_F(AuthVmTest, UserManagementNeedsThePermission) {
    f.addUser("Ana", "ana", "cashier", "pass1");
    ASSERT_TRUE(vm->login("ana", "pass1"));
    // The management calls return an error text, or no value on success, so value_or("") reads as
    // "no error".
    EXPECT_EQ(vm->saveUser(test::makeUser("Ben", "ben", "cashier"), QString("pass2")).value_or(""),
              "You do not have permission to manage users.");
    // No user "x" exists, yet the answer is about the permission: it is checked before the lookup.
    EXPECT_EQ(vm->deleteUser("x").value_or(""), "You do not have permission to manage users.");
    vm->logout();

    ASSERT_TRUE(vm->login("quorveladmin", AuthFixture::kAdminPassword));
    EXPECT_FALSE(vm->saveUser(test::makeUser("Ben", "ben", "cashier"), QString("pass2")).has_value());
    EXPECT_EQ(vm->users().size(), 2);
    EXPECT_EQ(f.auditRows("CREATE_USER").first().value("reason").toString(), "ben");
    // User names are compared without regard to case, so BEN collides with the ben saved above.
    EXPECT_EQ(vm->saveUser(test::makeUser("Benny", "BEN", "cashier"), QString("pass2")).value_or(""),
              "Username already exists.");
    QString benId;
    // The reset and delete calls take an id, so Ben's is looked up by user name first.
    for (const User& u : vm->users())
        if (u.username == "ben") benId = u.id;
    ASSERT_FALSE(benId.isEmpty());
    EXPECT_EQ(vm->resetUserPassword("nobody", "newpass").value_or(""), "User not found.");
    EXPECT_FALSE(vm->resetUserPassword(benId, "newpass").has_value());
    EXPECT_EQ(f.auditRows("PASSWORD_RESET").first().value("reason").toString(), benId);
    EXPECT_EQ(vm->deleteUser("nobody").value_or(""), "User not found.");
    EXPECT_FALSE(vm->deleteUser(benId).has_value());
    // Deleting a user must be flagged as a security event in the audit log.
    EXPECT_EQ(f.auditRows("DELETE_USER").first().value("is_security_event").toInt(), 1);

    EXPECT_EQ(vm->changePassword("wrong", "newpass").value_or(""), "Current password is incorrect");
    EXPECT_FALSE(vm->changePassword(AuthFixture::kAdminPassword, "newpass").has_value());
    vm->logout();
    // After the logout there is no user whose password could be compared, so this answer comes
    // instead of the one about an incorrect password.
    EXPECT_EQ(vm->changePassword("a", "b").value_or(""), "No active user");
}

TEST_F(AuthVmTest, HeartbeatRunsForRemoteSessionsOnly) {
    // At 40 ms, the 150 ms wait below spans three ticks, and so does the 120 ms wait after the
    // logout. With the default interval neither wait would prove anything.
    build(40);
    test::setBackendSettings(f.db, "", false);
    addSynced("b1", "bea", "pw123");
    // Keeps heartbeats unanswered until answerHeartbeat is called, so the state in between can be
    // examined.
    backend.holdHeartbeats = true;
    ASSERT_TRUE(vm->login("bea", "pw123"));
    EXPECT_TRUE(vm->heartbeatRunning());
    EXPECT_EQ(backend.heartbeatCalls, 1);  // one at sign-in
    EXPECT_TRUE(vm->heartbeatInFlight());
    // Ticks while a heartbeat is under way send nothing.
    waitUntil([] { return false; }, 150);
    EXPECT_EQ(backend.heartbeatCalls, 1);
    // A failed heartbeat reports offline mode but leaves the timer running, so a later tick sends
    // the second call.
    backend.answerHeartbeat(false);
    ASSERT_TRUE(waitUntil([&] { return !vm->heartbeatInFlight(); }));
    EXPECT_EQ(vm->errorMessage().value_or(""),
              "Connection interrupted. Offline mode is active and sync will resume automatically.");
    ASSERT_TRUE(waitUntil([&] { return backend.heartbeatCalls >= 2; }));
    backend.answerHeartbeat(true);
    vm->logout();
    EXPECT_FALSE(vm->heartbeatRunning());
    // Counted after the logout and compared three intervals later: an unchanged number shows that
    // the timer has really stopped.
    const int calls = backend.heartbeatCalls;
    waitUntil([] { return false; }, 120);
    EXPECT_EQ(backend.heartbeatCalls, calls);
}

TEST_F(AuthVmTest, RestoreAndRefreshPerRevision) {
    const User ana = f.addUser("Ana", "ana", "cashier", "pass1");
    // Writes the stored session by hand, as an earlier run would leave it. The sign-in time falls
    // on the same day as the fixture's clock, which an attended user such as a cashier needs in
    // order to be revived.
    f.session.saveUserId(ana.id);
    f.session.saveSignInContext({"2025-05-01T07:30:00.000", ""});
    vm->revisions().revisionArrived(1);  // ignored before the restore
    vm->restoreSession();
    EXPECT_TRUE(vm->isRestored());
    EXPECT_EQ(vm->currentUser()->id, ana.id);
    // Baseline for the counts below. A second restore on the same model must do nothing, not even
    // notify.
    const int afterRestore = notified;
    vm->restoreSession();
    EXPECT_EQ(notified, afterRestore);

    // Nothing changed: a reload sends no notification.
    vm->revisions().revisionArrived(1);
    test::drainQueuedCalls();
    EXPECT_EQ(notified, afterRestore);

    // Three revisions in one frame: one reload with the last of them.
    f.db.execute("UPDATE users SET module_permissions_json = '{\"reports\":true}' WHERE id = ?", {ana.id});
    vm->revisions().revisionArrived(2);
    vm->revisions().revisionArrived(3);
    vm->revisions().revisionArrived(4);
    // The new permission is already in the database, but the reload waits for the event loop, so
    // the model still shows the old answer.
    EXPECT_FALSE(vm->isModuleEnabled("reports"));
    ASSERT_TRUE(waitUntil([&] { return vm->isModuleEnabled("reports"); }));
    // One more notification than the baseline shows that three revisions led to a single reload.
    EXPECT_EQ(notified, afterRestore + 1);
    f.db.execute("UPDATE users SET module_permissions_json = '{}' WHERE id = ?", {ana.id});
    vm->revisions().revisionArrived(4);
    test::drainQueuedCalls();  // the same revision does nothing
    // The database says otherwise by now. The model keeps the old answer because revision 4 was
    // already handled, so a change without a new revision number goes unseen.
    EXPECT_TRUE(vm->isModuleEnabled("reports"));

    // A saved user the terminal no longer allows is logged out by the restore.
    terminal.allows = false;
    // A model restores once, so the refusal needs a new one, and the session is stored again for
    // it.
    build(120000);
    f.session.saveUserId(ana.id);
    f.session.saveSignInContext({"2025-05-01T07:30:00.000", ""});
    vm->restoreSession();
    EXPECT_FALSE(vm->currentUser().has_value());
    EXPECT_EQ(f.session.getUserId(), "");
}

// Reopening the application revives a stored session only where the
// terminal is meant to run unattended, or for an attended user on the same
// business day and terminal; every refused restore ends the stored session.
TEST_F(AuthVmTest, RestoreRevivesOnlyWhatTheTerminalIsFor) {
    // The stored session holds ids, not user names, so the table's names are translated through
    // this map.
    const QMap<QString, QString> ids{{"olivia", f.addUser("Olivia", "olivia", "owner", "pass1").id},
                                     {"ana", f.addUser("Ana", "ana", "cashier", "pass1").id},
                                     {"kit", f.addUser("Kit", "kit", "kitchen", "pass1").id},
                                     {"quorveladmin", UserRepository::kAdminId}};
    // The signedIn fields describe the stored session, terminalNow and deviceType the terminal
    // that is reopened. The route is where a restored user is sent, empty if there is no special
    // screen.
    struct Case {
        const char* username;
        const char* signedInAt;
        const char* signedInTerminal;
        const char* terminalNow;
        const char* deviceType;
        bool restored;
        const char* route;
    };
    // The clock reads 09:00 on 1 May 2025. On cashier_pos Ana is revived from 08:00 the same day,
    // but not from 21:00 the evening before, though that is just twelve hours back, nor from
    // terminal t1 on t2. Olivia is refused there even on the same day and terminal. Kit comes back
    // on the kds with a session eleven days old from another terminal, because an unattended
    // screen ignores both, but gets no route.
    const Case cases[] = {
        {"olivia", "2025-05-01T08:00:00.000", "t1", "t1", "cashier_pos", false, ""},
        // A kiosk is in customers' hands: no session is revived on it, an owner's included.
        {"olivia", "2025-05-01T08:00:00.000", "t1", "t1", "kiosk", false, ""},
        {"ana", "2025-05-01T08:00:00.000", "t1", "t1", "kiosk", false, ""},
        {"olivia", "2025-05-01T08:00:00.000", "t1", "t1", "kds", true, "/kitchen-display"},
        {"quorveladmin", "2025-05-01T08:00:00.000", "t1", "t1", "order_display", true, "/order-display"},
        {"quorveladmin", "2025-05-01T08:00:00.000", "t1", "t1", "", false, ""},
        {"ana", "2025-05-01T08:00:00.000", "t1", "t1", "cashier_pos", true, ""},
        {"ana", "2025-04-30T21:00:00.000", "t1", "t1", "cashier_pos", false, ""},
        {"ana", "2025-05-01T08:00:00.000", "t1", "t2", "cashier_pos", false, ""},
        {"ana", "", "", "t1", "cashier_pos", false, ""},  // a session stored before the context
        {"kit", "2025-04-20T08:00:00.000", "t9", "t1", "kds", true, ""},
    };
    for (const auto& c : cases) {
        f.session.saveUserId(ids.value(c.username));
        f.session.saveSignInContext({c.signedInAt, c.signedInTerminal});
        terminal.terminalId = c.terminalNow;
        terminal.deviceType = c.deviceType;
        // Built after session and terminal are set, so each case is a fresh start that has not
        // restored yet.
        build(120000);
        vm->restoreSession();
        EXPECT_EQ(vm->currentUser().has_value(), c.restored) << c.username << " " << c.deviceType;
        EXPECT_EQ(vm->restoredRoute(), c.route) << c.username << " " << c.deviceType;
        // The stored id must survive exactly when the user was revived. A refused session left in
        // place could be picked up by the next start.
        EXPECT_EQ(f.session.getUserId().isEmpty(), !c.restored) << c.username;
    }

    // The store's device role stands in for a terminal without an unattended type.
    f.session.saveUserId(ids.value("olivia"));
    f.session.saveSignInContext({"2025-05-01T08:00:00.000", "t1"});
    terminal.deviceType = "cashier_pos";
    // The options are filled in by hand because build() sets no device role.
    AuthViewModel::Options o;
    o.now = [this] { return now; };
    o.throttle = &throttle;
    o.deviceRole = [] { return QStringLiteral("Self-Service Kiosk"); };
    vm = std::make_unique<AuthViewModel>(login, f.roles, &terminal, o);
    // An owner is refused on an ordinary cashier_pos as well, so the refused restore alone would
    // not show that the role was read. This check does.
    EXPECT_TRUE(vm->onKioskTerminal());
    vm->restoreSession();
    EXPECT_FALSE(vm->currentUser().has_value());
    EXPECT_EQ(vm->restoredRoute(), "");
    o.deviceRole = [] { return QStringLiteral("Kitchen"); };
    vm = std::make_unique<AuthViewModel>(login, f.roles, &terminal, o);
    EXPECT_FALSE(vm->onKioskTerminal());

    // A sign-in records when and where, so the same day's restore finds it.
    vm->logout();
    // Set before the sign-in, which copies the terminal id and the clock's time into the session
    // context.
    terminal.terminalId = "t7";
    ASSERT_TRUE(vm->login("ana", "pass1"));
    EXPECT_EQ(f.session.signInContext().signedInAt, "2025-05-01T09:00:00.000");
    EXPECT_EQ(f.session.signInContext().terminalId, "t7");
    build(120000);
    vm->restoreSession();
    ASSERT_TRUE(vm->currentUser().has_value());
    EXPECT_EQ(vm->currentUser()->username, "ana");
}

TEST_F(AuthVmTest, AsyncSignInRunsTheDerivationsElsewhere) {
    const User ana = f.addUser("Ana", "ana", "cashier", "pass1", "4321");
    // Leo's row is stored with plain PIN and password and without a pin_hash. Signing in by PIN
    // must leave a hash of the PIN, and signing in by password must replace the stored password
    // with its hash.
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin) VALUES ('leg', 'Leo', 'leo', 'oldpw', 'cashier', "
        "'5555')");
    QFuture<bool> r = vm->loginAsync("ana", "pass1");
    // Spins the event loop until the answer is in. The result and the model's state are read after
    // that, since the call itself returns earlier.
    ASSERT_TRUE(waitUntil([&] { return r.isFinished(); }));
    EXPECT_TRUE(r.result());
    EXPECT_EQ(vm->currentUser()->id, ana.id);
    vm->logout();

    r = vm->loginWithPinAsync("5555");
    ASSERT_TRUE(waitUntil([&] { return r.isFinished(); }));
    EXPECT_TRUE(r.result());
    EXPECT_EQ(vm->currentUser()->id, "leg");
    const auto leo = f.db.query("users", {}, "id = 'leg'").first();
    EXPECT_TRUE(f.hasher.passwordMatches(leo.value("pin_hash").toString(), "5555"));
    vm->logout();

    r = vm->loginAsync("leo", "oldpw");
    ASSERT_TRUE(waitUntil([&] { return r.isFinished(); }));
    EXPECT_TRUE(r.result());
    EXPECT_TRUE(
        f.hasher.passwordMatches(f.db.query("users", {}, "id = 'leg'").first().value("password").toString(), "oldpw"));
    vm->logout();

    r = vm->loginWithPinAsync("0000");
    ASSERT_TRUE(waitUntil([&] { return r.isFinished(); }));
    EXPECT_FALSE(r.result());
    EXPECT_EQ(vm->errorMessage().value_or(""), "PIN not found or the user is inactive.");
}

// Ana and Cora share a PIN, which does not say who is signing in, so neither is chosen and the
// attempt is recorded as INVALID_PIN. Ben's PIN is his alone and still works afterwards.
TEST_F(AuthVmTest, AsyncPinSignInRefusesASharedPin) {
    f.addUser("Ana", "ana", "cashier", "pass1", "1357");
    f.addUser("Ben", "ben", "cashier", "pass1", "2468");
    f.addUser("Cora", "cora", "manager", "pass1", "1357");  // stored as the user sync brought it
    QFuture<bool> r = vm->loginWithPinAsync("1357");
    ASSERT_TRUE(waitUntil([&] { return r.isFinished(); }));
    EXPECT_FALSE(r.result());
    EXPECT_FALSE(vm->currentUser().has_value());
    EXPECT_EQ(vm->errorMessage().value_or(""),
              "This PIN belongs to more than one user. Sign in with your user name and password.");
    EXPECT_EQ(f.auditRows("INVALID_PIN").size(), 1);
    r = vm->loginWithPinAsync("2468");
    ASSERT_TRUE(waitUntil([&] { return r.isFinished(); }));
    EXPECT_TRUE(r.result());
}

TEST_F(AuthVmTest, AWithdrawnDeviceLosesItsModulesAndARevokedOrBlockedOneSignsOut) {
    struct Case {
        std::optional<QString> status;  // what the cache says after the heartbeat; none: still authorised
        bool signedOut;
        bool modulesOff;
    };
    // No value and an empty text differ: the first means still authorised, the second withdrawn
    // without a stated status. Revoked and blocked end the session, while an empty or disabled
    // status takes the modules away and leaves the user signed in.
    const std::vector<Case> cases = {{std::nullopt, false, false},
                                     {QString(""), false, true},
                                     {QString("revoked"), true, true},
                                     {QString("blocked"), true, true},
                                     {QString("disabled"), false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.value_or("<authorised>").toStdString());
        AuthViewModel::Options o;
        o.now = [this] { return now; };
        o.throttle = &throttle;
        // Captured by reference, so the test can change the answer after the sign-in. It starts
        // without a value so that the model begins authorised, and is declared before the model so
        // that it outlives it.
        std::optional<QString> status;
        o.withdrawnDeviceStatus = [&status] { return status; };
        AuthViewModel model(login, f.roles, &terminal, o);
        test::setBackendSettings(f.db, "", false);
        f.db.execute("DELETE FROM users WHERE id = 'w1'");
        addSynced("w1", "wes", "pw123");
        // Grants the module explicitly, so that its later absence can only come from the withdrawn
        // device.
        f.db.execute(R"(UPDATE users SET module_permissions_json = '{"pos_sales":true}' WHERE id = 'w1')");
        backend.holdHeartbeats = true;
        ASSERT_TRUE(model.login("wes", "pw123"));
        ASSERT_TRUE(model.isModuleEnabled("pos_sales"));
        // Set while the sign-in's heartbeat is still held, so the status is there to be read once
        // the answer arrives. The answer is a failure in all the cases, and the first one shows
        // that a failure alone costs neither session nor modules.
        status = c.status;
        backend.answerHeartbeat(false);
        ASSERT_TRUE(waitUntil([&] { return !model.heartbeatInFlight(); }));
        test::drainQueuedCalls();
        EXPECT_EQ(model.currentUser().has_value(), !c.signedOut);
        // The modulesOff column is compared just for users who remain signed in. The status can be
        // dereferenced here because the two cases that sign out both have one.
        if (c.signedOut)
            EXPECT_EQ(model.errorMessage().value_or(""), AuthViewModel::deviceWithdrawnMessage(*c.status));
        else
            EXPECT_EQ(model.isModuleEnabled("pos_sales"), !c.modulesOff);
        model.logout();
    }
}

// The slow derivations of the sign-in and password screens wait for a worker:
// while every worker is busy the event loop goes on (a timer queued before
// the call runs) and nothing is answered; then each answers as its
// synchronous form would, the refusals word for word.
TEST_F(AuthVmTest, PasswordChecksAndChangesWaitForAWorkerNotTheEventLoop) {
    const User ana = f.addUser("Ana", "ana", "cashier", "pass1");
    // Logs out first, so that a step does not inherit the user of the one before. It uses the
    // synchronous login and therefore has to run before the workers are held.
    const auto signedIn = [&](bool asAdmin) {
        vm->logout();
        return asAdmin ? vm->login("quorveladmin", AuthFixture::kAdminPassword) : vm->login("ana", "pass1");
    };
    // Each start turns its result into a text so that different futures fit one table; a refused
    // login reads "0". The order matters: Ana signs in with pass1 until the third step changes it
    // to pass2, so a further step signing in as her cannot follow it. The reset is done by the
    // admin and sets pass3.
    const struct {
        const char* step;
        bool asAdmin;
        std::function<QFuture<QString>()> start;
        QString answer;
    } cases[] = {
        {"wrong password", false,
         [&] { return vm->loginAsync("ana", "bad").then([](bool ok) { return QString::number(ok); }); }, "0"},
        {"wrong current password", false,
         [&] {
             return vm->changePasswordAsync("wrong", "newpass").then([](const std::optional<QString>& r) {
                 return r.value_or("ok");
             });
         },
         "Current password is incorrect"},
        {"password changed", false,
         [&] {
             return vm->changePasswordAsync("pass1", "pass2").then([](const std::optional<QString>& r) {
                 return r.value_or("ok");
             });
         },
         "ok"},
        {"password reset", true,
         [&] {
             return vm->resetUserPasswordAsync(ana.id, "pass3").then([](const std::optional<QString>& r) {
                 return r.value_or("ok");
             });
         },
         "ok"},
    };
    for (const auto& c : cases) {
        // The first step tests a sign-in itself, so it starts with nobody signed in.
        if (QString::fromLatin1(c.step) != "wrong password") ASSERT_TRUE(signedIn(c.asAdmin)) << c.step;
        AuthVmHeldWorkers workers;
        bool timerRan = false;
        QTimer::singleShot(0, [&] { timerRan = true; });
        QFuture<QString> answer = c.start();
        // The timer was due at once, so had the call spun the event loop before returning, it
        // would have fired by now.
        EXPECT_FALSE(timerRan) << c.step;
        ASSERT_TRUE(waitUntil([&] { return timerRan; })) << c.step;
        test::drainQueuedCalls();
        // The queue is empty and the answer still open, so what it waits for is a worker and not
        // the event loop.
        EXPECT_FALSE(answer.isFinished()) << c.step;
        workers.release();
        ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); })) << c.step;
        EXPECT_EQ(answer.result(), c.answer) << c.step;
    }
    // The message of the first step is gone, because a successful sign-in clears it.
    EXPECT_EQ(vm->errorMessage().value_or(""), "");
    vm->logout();
    // The reset replaced pass2, so pass3 alone is accepted now.
    EXPECT_FALSE(vm->login("ana", "pass2"));
    EXPECT_TRUE(vm->login("ana", "pass3"));
    vm->logout();
    QFuture<bool> wrong = vm->loginAsync("ana", "bad");
    ASSERT_TRUE(waitUntil([&] { return wrong.isFinished(); }));
    EXPECT_EQ(vm->errorMessage().value_or(""), "Incorrect user name or password.");
}

// A change whose view model is gone before its derivations are in writes nothing.
TEST_F(AuthVmTest, APasswordChangeWhoseViewModelIsGoneIsDropped) {
    f.addUser("Ana", "ana", "cashier", "pass1");
    ASSERT_TRUE(vm->login("ana", "pass1"));
    QFuture<std::optional<QString>> pending;
    {
        // With the workers held, the derivations cannot finish before the model is destroyed. They
        // are let go when the scope ends, after the reset, and the wait below depends on that.
        AuthVmHeldWorkers workers;
        pending = vm->changePasswordAsync("pass1", "pass2");
        vm.reset();
    }
    ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }));
    test::drainQueuedCalls();
    // The future ends as cancelled and carries no result, so it must not be asked for one.
    EXPECT_TRUE(pending.isCanceled());
    build(120000);
    // The old password still works, which shows that the change never reached the database.
    EXPECT_TRUE(vm->login("ana", "pass1"));
}
