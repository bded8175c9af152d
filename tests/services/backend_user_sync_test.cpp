// The backend user pull and the rows it writes, against a loopback backend.
#include "services/backend_user_sync.h"

#include <gtest/gtest.h>

#include "support/backend_login_rig.h"

using namespace qpos;
using test::BackendLoginRig;
using test::LoopbackBackend;

namespace {

// Each test starts with a stored token and a route that accepts the ack, so a pull can run to its
// end once answerUsers has given it a user list. A test about a missing token or another backend
// changes this state itself.
struct BackendUserSyncTest : ::testing::Test {
    BackendLoginRig rig;
    void SetUp() override {
        rig.session.saveBackendAuthToken(QStringLiteral("tok-1"));
        rig.backend.route("POST", QStringLiteral("/api/pos-users/sync-ack"), BackendLoginRig::json(200, "{}"));
    }
    // The default path is the full list; the incremental route has to be named, and stays without
    // an answer otherwise.
    void answerUsers(const char* body, const char* path = "/api/pos-users") {
        rig.backend.route("GET", QString::fromLatin1(path), BackendLoginRig::json(200, body));
    }
    Result<int> pull(bool forceFull = false) { return rig.await(rig.userSync.syncBackendUsers(forceFull)); }
    // Gives the newest ack, so it can be read again after a second pull in the same test. With no
    // ack yet it is an empty object, whose missing members read as 0 and false.
    QJsonObject ack() {
        const auto acks = rig.requestsTo(QStringLiteral("/api/pos-users/sync-ack"));
        return acks.isEmpty() ? QJsonObject() : acks.last().json();
    }
};

// The second user has no username, and is then found under the email address, so the email stands
// in as the user name. The count of 2 must agree in the result and in the ack.
TEST_F(BackendUserSyncTest, AListUnderDataIsTheUserList) {
    answerUsers(
        R"({"data":[{"id":"u-1","username":"ana","role":"cashier"},{"id":"u-2","email":"bo@x.ph","role":"manager"}]})");
    const auto result = pull();
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_EQ(*result.data(), 2);
    EXPECT_TRUE(rig.userNamed(QStringLiteral("bo@x.ph")));
    EXPECT_EQ(ack().value("synced_count").toInt(), 2);
}

// Zero users is a success, not an error: the time of the pull is stored and the ack is sent with a
// count of 0. Here the list sits one level deeper, under data.rows, unlike the plain array under
// data above.
TEST_F(BackendUserSyncTest, AnEmptyAnswerWritesNothingButIsStillAPull) {
    answerUsers(R"({"data":{"rows":[]}})");
    const int before = rig.db().query(QStringLiteral("users")).size();
    const auto result = pull();
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(*result.data(), 0);
    EXPECT_EQ(rig.db().query(QStringLiteral("users")).size(), before);
    EXPECT_TRUE(rig.session.getBackendUserLastSyncAt());
    EXPECT_EQ(ack().value("synced_count").toInt(), 0);
    EXPECT_EQ(ack().value("full_sync").toBool(), false);
    // The members go in the contract's order, not sorted.
    const QByteArray body = rig.requestsTo(QStringLiteral("/api/pos-users/sync-ack")).last().body;
    // Compared as raw bytes because a parsed QJsonObject no longer shows the order in which the
    // members were sent. The synced_at value depends on the clock, so only the text before and
    // after it is fixed.
    EXPECT_TRUE(body.startsWith(R"({"synced_count":0,"full_sync":false,"synced_at":")")) << body.toStdString();
    EXPECT_TRUE(body.endsWith(QByteArray(R"(","device_id":")") + rig.session.getOrCreateDeviceId().toUtf8() + "\"}"))
        << body.toStdString();
}

TEST_F(BackendUserSyncTest, RowsFollowTheBackendsUsersWithoutTouchingLocalOnes) {
    User anna;
    anna.name = QStringLiteral("Anna Local");
    anna.username = QStringLiteral("anna");
    anna.role = QStringLiteral("cashier");
    rig.users->saveUserLocally(anna, QStringLiteral("anna-pass"));
    // Six users are sent and four are written. The first two meet names that local users already
    // hold, and "Anna" meets "anna" although the case differs. The other four each vary one thing:
    // the status, the role, or the form of the credential.
    answerUsers(R"({"users":[
        {"username":"QuorvelAdmin","role":"admin"},
        {"username":"Anna","name":"Anna Backend","role":"owner"},
        {"id":"u-3","username":"dee","role":"cashier","status":"disabled"},
        {"id":"u-4","username":"eve","role":"Chef"},
        {"id":"u-5","username":"fay","role":"cashier","credential_status":"PIN_READY","offline_password_hash":"plain"},
        {"id":"u-6","username":"gus","role":"cashier","offline_password_hash":"sha256:abc"}
    ]})");
    const auto result = pull();
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_EQ(*result.data(), 4);
    // The built-in administrator and the local anna are as they were.
    const auto admin = rig.users->findById(QStringLiteral("offline-quorvel-admin"));
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->source, QStringLiteral("local"));
    const auto local = rig.userNamed(QStringLiteral("anna"));
    EXPECT_EQ(local->name, QStringLiteral("Anna Local"));
    EXPECT_EQ(local->source, QStringLiteral("local"));

    // What each written user must become. A disabled status gives an inactive user who keeps the
    // role. The unknown role "Chef" gives an inactive user with an empty role, while backendRole
    // keeps the word as sent. For fay "PIN_READY" is stored in lower case; gus sends no credential
    // status, and the hashed password alone makes it password_ready. With neither, as for dee and
    // eve, it is online_only.
    struct Case {
        const char* username;
        bool active;
        const char* role;
        const char* backendRole;
        const char* credential;
    } cases[] = {
        {"dee", false, "cashier", "cashier", "online_only"},
        {"eve", false, "", "Chef", "online_only"},
        {"fay", true, "cashier", "cashier", "pin_ready"},
        {"gus", true, "cashier", "cashier", "password_ready"},
    };
    for (const auto& c : cases) {
        const auto u = rig.userNamed(QString::fromLatin1(c.username));
        ASSERT_TRUE(u) << c.username;
        EXPECT_EQ(u->isActive, c.active) << c.username;
        EXPECT_EQ(u->role, QString::fromLatin1(c.role)) << c.username;
        EXPECT_EQ(u->backendRole, QString::fromLatin1(c.backendRole)) << c.username;
        EXPECT_EQ(u->credentialStatus, QString::fromLatin1(c.credential)) << c.username;
        EXPECT_EQ(u->source, QStringLiteral("synced"));
    }
    // A password in no hashed form is never stored; a hashed one is stored as sent.
    EXPECT_EQ(rig.userNamed(QStringLiteral("fay"))->password, QString());
    EXPECT_EQ(rig.userNamed(QStringLiteral("gus"))->password, QStringLiteral("sha256:abc"));
}

TEST_F(BackendUserSyncTest, AUserNameClashWithAnotherLocalUserSkipsThatUser) {
    answerUsers(R"({"users":[{"id":"u-8","username":"hal","role":"cashier"}]})");
    // The first pull makes hal a synced user under the id u-8, so that the second pull meets an
    // existing row and not a new one.
    ASSERT_EQ(*pull().data(), 1);
    User other;
    other.name = QStringLiteral("Ivy");
    other.username = QStringLiteral("ivy");
    other.role = QStringLiteral("cashier");
    rig.users->saveUserLocally(other, QStringLiteral("ivy-pass"));
    // The backend renames hal to a name this terminal already gives ivy.
    LoopbackBackend b;
    // Points the rig at a second backend with its own answer for the same path. The pull below is
    // forced, as the first one already stored a sync time and an unforced pull would try the
    // incremental route first.
    rig.setSettings(b.endpoint(), true, {});
    b.route("GET", QStringLiteral("/api/pos-users"),
            BackendLoginRig::json(200, R"({"users":[{"id":"u-8","username":"IVY","role":"cashier"},
                                                    {"id":"u-9","username":"jo","role":"cashier"}]})"));
    const auto result = rig.await(rig.userSync.syncBackendUsers(true));
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    // Only jo counts. The clash skips u-8 as a whole, so that row keeps the name hal and ivy is
    // untouched, and the pull still goes on to the next user. "IVY" against "ivy" shows again that
    // case does not tell names apart.
    EXPECT_EQ(*result.data(), 1);
    EXPECT_EQ(rig.users->findById(QStringLiteral("u-8"))->username, QStringLiteral("hal"));
    EXPECT_EQ(rig.userNamed(QStringLiteral("ivy"))->name, QStringLiteral("Ivy"));
    EXPECT_TRUE(rig.userNamed(QStringLiteral("jo")));
}

TEST_F(BackendUserSyncTest, ForceFullIgnoresTheLastPullAndSaysSo) {
    rig.session.saveBackendUserLastSyncAt(QStringLiteral("2025-02-03T09:05:00.000"));
    answerUsers(R"({"users":[]})");
    ASSERT_TRUE(pull(true).isSuccess());
    // Only the full list has an answer at this point, and no request to the incremental route may
    // have been tried before it.
    EXPECT_TRUE(rig.requestsTo(QStringLiteral("/api/pos-users/sync")).isEmpty());
    EXPECT_EQ(ack().value("full_sync").toBool(), true);
    // Not forced: the incremental route, with the time as a query component.
    rig.session.saveBackendUserLastSyncAt(QStringLiteral("2025-02-03T09:05:00.000"));
    answerUsers(R"({"users":[]})", "/api/pos-users/sync");
    ASSERT_TRUE(pull(false).isSuccess());
    const auto incremental = rig.requestsTo(QStringLiteral("/api/pos-users/sync"));
    ASSERT_EQ(incremental.size(), 1);
    // The colons must arrive as %3A: 09:05:00.000 becomes 09%3A05%3A00.000.
    EXPECT_EQ(incremental.first().query, QStringLiteral("since=2025-02-03T09%3A05%3A00.000"));
}

// A stored sync time makes the pull try the incremental route, which has no answer here. The one
// user can then only come from the full list, and the caller sees a plain success.
TEST_F(BackendUserSyncTest, AMissingIncrementalRouteFallsBackToTheFullList) {
    rig.session.saveBackendUserLastSyncAt(QStringLiteral("2025-02-03T09:05:00.000"));
    answerUsers(R"({"users":[{"id":"u-1","username":"kai","role":"cashier"}]})");
    const auto result = pull();
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_EQ(*result.data(), 1);
}

// The order of the checks shows in the messages. The first pull lacks only the token. The second
// lacks the token and has sync switched off, and the message is the one about sync, so that check
// comes first.
TEST_F(BackendUserSyncTest, RefusalsBeforeAnyRequest) {
    rig.session.saveBackendAuthToken(QString());
    EXPECT_EQ(pull().message(), QStringLiteral("Login required before syncing users."));
    rig.setSettings(rig.backend.endpoint(), false, {});
    EXPECT_EQ(pull().message(), QStringLiteral("Backend sync is disabled. Enable SaaS Sync in Settings first."));
    EXPECT_TRUE(rig.backend.requests().isEmpty());
    // With sync on and a token present the pull gets past both refusals, and fails only at a port
    // where nothing listens.
    rig.setSettings(QStringLiteral("http://127.0.0.2:%1").arg(LoopbackBackend::closedPort()), true, {});
    rig.session.saveBackendAuthToken(QStringLiteral("t"));
    EXPECT_TRUE(pull().message().startsWith(QStringLiteral("User sync failed: Unable to connect to backend.")));
}

}  // namespace
