/*
 * Runs the device heartbeat against a loopback backend and checks both ways of sending it: the
 * presence of the sync cycle, and the heartbeat of a sign-in, whose answer can withdraw the
 * device. The rig wires session, settings and heartbeat to the database and backend of its base
 * and answers requests by path. A test builds a rig, shapes the first answer or replaces the whole
 * handler, and awaits the result. It then compares the recorded request paths, the log lines or
 * the values cached in the session. The order of the paths shows whether a refusal led to a token
 * refresh, a registration or nothing more.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "repositories/settings_repository.h"
#include "services/audit_trail_service.h"
#include "services/sync/device_heartbeat.h"
#include "support/auth_fixture.h"
#include "support/log_capture.h"
#include "support/sync_rig.h"
#include "support/table_rows.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

using Reply = LoopbackBackend::Reply;

// The members are built in the order they are declared: settings takes the audit service, and the
// heartbeat takes settings. Moving one above what it uses would hand over an object that is not
// constructed yet.
struct HeartbeatRig : test::SyncRig {
    AuditTrailService audit{db()};
    SettingsRepository settings{db(), session, audit};
    DeviceHeartbeat heartbeat{{db(), api, access, session, settings}};
    // The answer of "api/devices/heartbeat" (the first one; later ones 200).
    std::function<Reply(const LoopbackBackend::Request&)> onHeartbeat = [](const LoopbackBackend::Request&) {
        return Reply::json(200, {});
    };
    // Counts heartbeats alone, so that a test can fail the first one and still see the repeat
    // accepted.
    int heartbeats = 0;

    HeartbeatRig() {
        session.saveBackendAuthToken("T");
        session.saveBackendRefreshToken("R");
        // The handler looks onHeartbeat up when a request arrives, so a test may assign a new
        // answer after the rig is built.
        backend.setHandler([this](const LoopbackBackend::Request& r) {
            // The path is compared first, and only a match reaches the increment. A registration
            // or a refresh in between therefore does not use up the special answer; the second
            // heartbeat finds the counter at 1 and falls through to the 200 at the end.
            if (r.path == "/api/devices/heartbeat" && heartbeats++ == 0) return onHeartbeat(r);
            if (r.path == "/api/auth/refresh") return Reply::json(200, {{"access_token", "T2"}});
            return Reply::json(200, {});
        });
    }
    // The text is turned into a QString and captured by value, so the stored answer does not
    // depend on the caller's pointer when the request comes in later.
    void firstHeartbeat(int status, const char* message) {
        const QString text = QString::fromUtf8(message);
        onHeartbeat = [status, text](const LoopbackBackend::Request&) {
            return Reply::json(status, {{"message", text}});
        };
    }
    // Lists the requests to any path in the order recorded. Comparing the whole list therefore
    // also fails on a request too many.
    QStringList paths() const {
        QStringList out;
        for (const auto& r : backend.requests()) out << r.path;
        return out;
    }
    QString pref(const char* key) { return session.value(QLatin1String(key)).value_or("<none>"); }

    // The local id and the remote id differ on purpose: "r-1" in a request body or cache key shows
    // that the backend's id was used and not "u-1".
    static User syncedUser() {
        User u;
        u.id = "u-1";
        u.name = "Ana";
        u.username = "ana";
        u.role = "Cashier";
        u.source = "synced";
        u.remoteUserId = "r-1";
        u.tenantId = "ten-1";
        return u;
    }
};

}  // namespace

TEST(DeviceHeartbeat, TheSyncCyclePresenceWithNobodySignedIn) {
    HeartbeatRig rig;
    test::LogCapture log;
    // An override of spaces falls back to the store's endpoint.
    EXPECT_TRUE(rig.await(rig.heartbeat.sendDeviceHeartbeat("   ")));
    // An assertion, not an expectation, because first() below must not be called on an empty list.
    ASSERT_EQ(rig.paths(), (QStringList{"/api/devices/heartbeat"}));
    const auto& r = rig.backend.requests().first();
    EXPECT_EQ(r.authorization, "Bearer T");
    // The order is read from the raw body, since a QJsonObject sorts its keys and would lose the
    // order sent.
    EXPECT_EQ(test::SyncRig::memberOrder(r.body), (QStringList{"device_id", "device_name", "device_type", "device_role",
                                                               "platform", "app_version", "local_timestamp"}));
    const QJsonObject body = r.json();
    EXPECT_EQ(body.value("device_type").toString(), "cashier");
    EXPECT_EQ(body.value("device_role").toString(), "cashier");
    EXPECT_EQ(body.value("platform").toString(), "windows");
    EXPECT_EQ(body.value("app_version").toString(), "Quorvel POS");
    // The id is asked for after the run and must equal the one in both log lines, so the heartbeat
    // and the session agree on a single device id.
    const QString id = rig.session.getOrCreateDeviceId();
    EXPECT_EQ(log.startingWith("[heartbeat] "), (QStringList{"[heartbeat] POST api/devices/heartbeat device_id=" + id,
                                                             "[heartbeat] success device_id=" + id}));
}

TEST(DeviceHeartbeat, TheSyncCyclePresenceNamesTheSignedInUser) {
    HeartbeatRig rig;
    test::insertRow(rig.db().instance(), "users",
                    {{"id", "u-7"}, {"name", "Ben"}, {"username", "ben"}, {"password", "x"}, {"role", "Manager"}});
    // Only the id is put into the session. The username and role expected below stand in the users
    // row, so the heartbeat has to look the user up.
    rig.session.saveUserId("u-7");
    rig.db().execute("UPDATE settings SET sync_group_key = ' grp '");
    EXPECT_TRUE(rig.await(rig.heartbeat.sendDeviceHeartbeat({})));
    const QJsonObject body = rig.backend.requests().first().json();
    EXPECT_EQ(body.value("device_type").toString(), "manager");
    // The stored ' grp ' goes out trimmed and in upper case. In the same way device_type is the
    // role in lower case, while the role itself keeps its spelling.
    EXPECT_EQ(body.value("sync_group_key").toString(), "GRP");
    EXPECT_EQ(body.value("current_user_id").toString(), "u-7");
    EXPECT_EQ(body.value("username").toString(), "ben");
    EXPECT_EQ(body.value("role").toString(), "Manager");
}

TEST(DeviceHeartbeat, TheSyncCycleSendsNothingWithoutSyncEndpointOrToken) {
    // Each reason gets a fresh rig and is the only thing changed in it, so each one has to stop
    // the heartbeat by itself.
    for (const char* why : {"sync off", "plain http elsewhere", "no token"}) {
        SCOPED_TRACE(why);
        HeartbeatRig rig;
        const QString w = why;
        if (w == "sync off") rig.setSettings(rig.backend.endpoint(), false);
        if (w == "plain http elsewhere") rig.setSettings("http://shop.example.com", true);
        if (w == "no token") {
            // Both tokens are emptied, which leaves neither a heartbeat nor a refresh with
            // anything to send.
            rig.session.saveBackendAuthToken("");
            rig.session.saveBackendRefreshToken("");
        }
        EXPECT_FALSE(rig.await(rig.heartbeat.sendDeviceHeartbeat({})));
        EXPECT_TRUE(rig.backend.requests().isEmpty());
    }
}

TEST(DeviceHeartbeat, TheSyncCycleRegistersAnUnknownDeviceAndRefreshesAnExpiredToken) {
    struct Case {
        int status;
        const char* message;
        QStringList paths;
        bool result;
        const char* lastLine;
    };
    const QString hb = "/api/devices/heartbeat", reg = "/api/devices/register", refresh = "/api/auth/refresh";
    // In the second row the first heartbeat gets 422, the device is registered, and the repeat
    // meets the default 200: three paths and a true result. A 401 goes through the refresh
    // instead, and a 500 is not repeated, so its list holds one path.
    const Case cases[] = {
        {404, "Not here", {hb, reg, hb}, true, "[heartbeat] success after register"},
        {422, "Device not registered", {hb, reg, hb}, true, "[heartbeat] success after register"},
        {401, "expired", {hb, refresh, hb}, true, "[heartbeat] success after token refresh"},
        {500, "boom", {hb}, false, "[heartbeat] failed Backend sync is currently unavailable. Please try again later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        HeartbeatRig rig;
        test::LogCapture log;
        // The schema is completed before the first count, so both counts read the same table and a
        // difference could come only from the heartbeat.
        rig.db().ensureBranchTerminalSchema();
        const int terminals = test::countRows(rig.db(), "terminals");
        rig.firstHeartbeat(c.status, c.message);
        EXPECT_EQ(rig.await(rig.heartbeat.sendDeviceHeartbeat({})), c.result);
        EXPECT_EQ(rig.paths(), c.paths);
        ASSERT_FALSE(log.startingWith("[heartbeat] ").isEmpty());
        EXPECT_EQ(log.startingWith("[heartbeat] ").last(), c.lastLine);
        // The local terminal row is not this one's business.
        EXPECT_EQ(test::countRows(rig.db(), "terminals"), terminals);
        EXPECT_EQ(test::countRows(rig.db(), "audit_logs", "action = 'TERMINAL_REACTIVATED'"), 0);
        // Here the registration repeats the heartbeat's body byte for byte. The sign-in heartbeat
        // differs in this: its registration sends a shorter body.
        if (c.paths.contains(reg)) EXPECT_EQ(rig.backend.requests().at(1).body, rig.backend.requests().at(0).body);
    }
}

TEST(DeviceHeartbeat, ASignedInUserWithoutEndpointOrTokenSendsNothingAndGoesOn) {
    for (const bool noEndpoint : {true, false}) {
        HeartbeatRig rig;
        if (noEndpoint)
            rig.setSettings("", true);
        else
            rig.session.saveBackendAuthToken("");
        // True means that the sign-in may go on, not that something was sent. In the second round
        // the refresh token "R" is still stored, and even so no refresh is tried.
        EXPECT_TRUE(rig.await(rig.heartbeat.sendSignInHeartbeat(HeartbeatRig::syncedUser())));
        EXPECT_TRUE(rig.backend.requests().isEmpty());
    }
}

TEST(DeviceHeartbeat, TheSignedInAnswerDecidesWhetherTheDeviceIsWithdrawn) {
    struct Case {
        QJsonObject answer;
        bool result;
        const char* status;  // the cached device status after a withdrawal
    };
    // A missing flag counts as authorized, while "no" and the number 0 refuse. The status can
    // refuse as well: in the third row the flag is true, but " Blocked " is trimmed and lowered to
    // "blocked" and withdraws the device. "suspended" in the status of a 200 does not withdraw it.
    // Both spellings of the member names are read.
    const Case cases[] = {
        {{}, true, ""},
        {{{"deviceAuthorized", "no"}}, false, ""},
        {{{"device_authorized", true}, {"device_status", " Blocked "}}, false, "blocked"},
        {{{"deviceStatus", "suspended"}}, true, ""},
        {{{"device_authorized", 0}}, false, ""},
        {{{"device_authorized", "YES"}, {"device_status", "revoked"}}, false, "revoked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.answer).toJson().toStdString());
        HeartbeatRig rig;
        test::LogCapture log;
        const QJsonObject answer = c.answer;
        rig.onHeartbeat = [answer](const LoopbackBackend::Request&) { return Reply::json(200, answer); };
        EXPECT_EQ(rig.await(rig.heartbeat.sendSignInHeartbeat(HeartbeatRig::syncedUser())), c.result);
        if (c.result) {
            EXPECT_EQ(log.startingWith("[heartbeat] "), QStringList{"[heartbeat] auth heartbeat success"});
            // An accepted answer leaves the key unwritten; it does not store "true".
            EXPECT_EQ(rig.pref("device_authorized"), "<none>");
            continue;
        }
        EXPECT_EQ(rig.pref("device_authorized"), "false");
        EXPECT_EQ(rig.pref("device_status"), c.status);
        // The cache key joins the tenant id and the remote user id with a bar; the local id "u-1"
        // has no part in it.
        EXPECT_EQ(rig.pref("account_access_cache_key"), "ten-1|r-1");
        EXPECT_EQ(rig.pref("backend_user_role"), "Cashier");
        // A withdrawal stores a permission map with the modules switched off. The loop alone would
        // pass on an empty map, so the size is first compared with the full list of keys.
        const ModuleMap modules = ModulePermissions::normalize(rig.session.getModulePermissionsJson().value_or(""));
        EXPECT_EQ(modules.size(), ModulePermissions::keys().size());
        for (auto it = modules.cbegin(); it != modules.cend(); ++it) EXPECT_FALSE(it.value()) << it.key().toStdString();
    }
}

TEST(DeviceHeartbeat, TheSignedInBodyAndTheSessionExpiry) {
    HeartbeatRig rig;
    // An expiry is stored beforehand, so the empty value read at the end can only have been
    // written by the run.
    rig.session.saveBackendSession("sess-1", "2030-01-01T00:00:00.000");
    EXPECT_TRUE(rig.await(rig.heartbeat.sendSignInHeartbeat(HeartbeatRig::syncedUser())));
    const auto& r = rig.backend.requests().first();
    EXPECT_EQ(test::SyncRig::memberOrder(r.body),
              (QStringList{"username", "device_id", "device_name", "device_type", "device_role", "platform",
                           "app_version", "local_timestamp", "current_user_id", "role", "session_token", "tenant_id"}));
    EXPECT_EQ(r.json().value("device_type").toString(), "cashier");
    EXPECT_EQ(r.json().value("current_user_id").toString(), "r-1");
    // No "expires_at" in the answer: the stored expiry becomes "".
    EXPECT_EQ(rig.pref("backend_session_expires_at"), "");
}

TEST(DeviceHeartbeat, TheSignedInFailuresWithdrawRegisterOrLeaveTheSessionAlone) {
    struct Case {
        int status;
        const char* message;
        bool result;
        QStringList paths;
        const char* cachedStatus;  // "<none>": not withdrawn
    };
    const QString hb = "/api/devices/heartbeat", reg = "/api/devices/register", refresh = "/api/auth/refresh";
    // A 403 withdraws whatever its text says, but for a 422 the message decides: "Account
    // suspended" withdraws, "Device not known" registers. The cached status is "revoked" in both
    // withdrawals, not the word of the message. The 401 says revoked too, yet its repeat after the
    // refresh is accepted, so the session stays as it was.
    const Case cases[] = {
        {403, "Forbidden", false, {hb}, "revoked"},
        {422, "Account suspended", false, {hb}, "revoked"},
        {401, "Device revoked", true, {hb, refresh, hb}, "<none>"},
        {404, "Missing", true, {hb, reg, hb}, "<none>"},
        {422, "Device not known", true, {hb, reg, hb}, "<none>"},
        {500, "boom", true, {hb}, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        HeartbeatRig rig;
        rig.firstHeartbeat(c.status, c.message);
        EXPECT_EQ(rig.await(rig.heartbeat.sendSignInHeartbeat(HeartbeatRig::syncedUser())), c.result);
        // The best-effort registration is not awaited.
        ASSERT_TRUE(test::waitUntil([&] { return rig.backend.requests().size() >= c.paths.size(); }));
        // Work that is still queued gets its turn before the lists are compared, so a request
        // beyond the expected ones would be noticed.
        test::drainQueuedCalls();
        EXPECT_EQ(rig.paths(), c.paths);
        EXPECT_EQ(rig.pref("device_status"), c.cachedStatus);
        if (c.paths.contains(reg)) {
            // The registration after a sign-in leaves out the timestamp, the user's id and role,
            // the session token and the tenant, which the heartbeat before it carries.
            EXPECT_EQ(test::SyncRig::memberOrder(rig.backend.requests().at(1).body),
                      (QStringList{"username", "device_id", "device_name", "device_type", "device_role", "platform",
                                   "app_version"}));
            // The heartbeat repeated after the registration is not a plain copy of the first: it
            // goes without the tenant id.
            EXPECT_FALSE(rig.backend.requests().at(2).json().contains("tenant_id"));
        }
    }
}

TEST(DeviceHeartbeat, ASecondAuthenticationFailureAfterTheRefreshEndsTheRun) {
    HeartbeatRig rig;
    // Replaces the rig's handler and its counter, so the repeated heartbeat is refused as well.
    // The three paths expected then show that one refresh is the limit, and the true result that
    // an ordinary 401 does not stop the sign-in.
    rig.backend.setHandler([](const LoopbackBackend::Request& r) {
        if (r.path == "/api/auth/refresh") return Reply::json(200, {{"access_token", "T2"}});
        return Reply::json(401, {{"message", "no"}});
    });
    EXPECT_TRUE(rig.await(rig.heartbeat.sendSignInHeartbeat(HeartbeatRig::syncedUser())));
    EXPECT_EQ(rig.paths(), (QStringList{"/api/devices/heartbeat", "/api/auth/refresh", "/api/devices/heartbeat"}));
}

// A 401 is shown as the login-required message; what its answer said decides
// whether the device was revoked, once the refresh is spent or refused.
TEST(DeviceHeartbeat, ARevokedAnswerUnderA401WithdrawsTheDevice) {
    struct Case {
        const char* name;
        bool refreshes;
        const char* message;
        bool result;
        QStringList paths;
        const char* cachedStatus;
    };
    const QString hb = "/api/devices/heartbeat", refresh = "/api/auth/refresh";
    // In the second row the refresh is refused, so no repeat follows and the message of the first
    // 401 has to decide: two paths, and the device is withdrawn. In the first row the repeat
    // brings the same message again after the one refresh. The third row takes the same path with
    // an ordinary text and caches nothing.
    const Case cases[] = {
        {"revoked again after a refresh", true, "Device revoked", false, {hb, refresh, hb}, "revoked"},
        {"revoked and the refresh refused", false, "Device revoked", false, {hb, refresh}, "revoked"},
        {"an ordinary 401 leaves the session alone", true, "Unauthenticated.", true, {hb, refresh, hb}, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeartbeatRig rig;
        const QString message = QString::fromUtf8(c.message);
        const bool refreshes = c.refreshes;
        // One message answers all heartbeats, unlike firstHeartbeat, after which a repeat would be
        // accepted.
        rig.backend.setHandler([message, refreshes](const LoopbackBackend::Request& r) {
            if (r.path == "/api/auth/refresh")
                return refreshes ? Reply::json(200, {{"access_token", "T2"}}) : Reply::json(401, {{"message", "no"}});
            return Reply::json(401, {{"message", message}});
        });
        EXPECT_EQ(rig.await(rig.heartbeat.sendSignInHeartbeat(HeartbeatRig::syncedUser())), c.result);
        EXPECT_EQ(rig.paths(), c.paths);
        EXPECT_EQ(rig.pref("device_status"), c.cachedStatus);
    }
}
