// The health check and where a backend token comes from, against a scripted
// loopback backend.
#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QNetworkAccessManager>

#include "platform/in_memory_secret_store.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "support/event_loop.h"
#include "support/loopback_backend.h"
#include "support/temp_app_data.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

// Waits up to 10 seconds, then returns the value. ASSERT can't be used in a function that returns
// something, so after a timeout the code still reaches result(), which blocks until the future has
// a value.
template <typename T>
T awaitResult(QFuture<T> future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 10000));
    return future.result();
}

// Members are built top to bottom and destroyed in reverse, and later ones are made from earlier
// ones: session from secrets, api from network, access from api and session. Moving access up
// would hand it objects that aren't constructed yet.
struct AccessRig {
    test::TempAppData appData;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    QNetworkAccessManager network;
    ApiService api{network};
    LoopbackBackend backend;
    BackendAccess access{{api, session, [] { return true; }}};
};

// Invalid JSON, or a top level that is not an object, gives an empty object and no error, so a
// typo in a literal shows only as a reply without its fields.
QJsonObject jsonObject(const char* json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace

// A boolean success of true is enough even beside a status of "down", while the text "true" is not
// accepted. A 401 counts as reachable and still has a message, so both calls are checked for each
// row.
TEST(BackendAccessTest, TheHealthCheckAndItsMessage) {
    const struct {
        const char* name;
        int status;
        QByteArray body;
        bool reachable;
        std::optional<QString> error;
    } cases[] = {
        {"status OK", 200, R"({"status":"OK"})", true, std::nullopt},
        {"success true", 200, R"({"success":true,"status":"down"})", true, std::nullopt},
        {"success as text", 200, R"({"success":"true"})", false, QStringLiteral("Health check failed")},
        {"empty object", 200, "{}", false, QStringLiteral("Health check failed")},
        {"401", 401, R"({"message":"Unauthenticated."})", true,
         QStringLiteral("Backend reachable. Login required before sync.")},
        {"500", 500, "", false, QStringLiteral("Backend sync is currently unavailable. Please try again later.")},
    };
    AccessRig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda holds c by reference, which works because both calls below are awaited in the
        // same round.
        rig.backend.setHandler([&](const LoopbackBackend::Request&) {
            return LoopbackBackend::Reply{c.status, c.body, {}};
        });
        EXPECT_EQ(awaitResult(rig.access.checkBackendConnection(rig.backend.endpoint())), c.reachable);
        EXPECT_EQ(awaitResult(rig.access.getBackendConnectionError(rig.backend.endpoint())), c.error);
    }
    // A null string and a host without a scheme are both answered as if no endpoint had been set.
    for (const QString& unset : {QString(), QStringLiteral("pos.shop-test.ph")}) {
        EXPECT_FALSE(awaitResult(rig.access.checkBackendConnection(unset)));
        EXPECT_EQ(awaitResult(rig.access.getBackendConnectionError(unset)), QStringLiteral("No API endpoint set"));
    }
    // With scheme, host and port in place, this one fails only at the connection and so gets a
    // different message.
    const QString closed = QStringLiteral("http://127.0.0.2:%1").arg(LoopbackBackend::closedPort());
    EXPECT_FALSE(awaitResult(rig.access.checkBackendConnection(closed)));
    EXPECT_EQ(awaitResult(rig.access.getBackendConnectionError(closed)),
              QStringLiteral("Unable to connect to backend. Check your internet connection and try again."));
}

// The rows fix the search order: a token at the top wins over one under data, data.auth comes
// before session, and null or empty values are passed over. Text is trimmed, so " x2 " gives x2. A
// refresh token under "authorisation" is ignored, under "authorization" it is read.
TEST(BackendAccessTest, TokensAreFoundWhereBackendsPutThem) {
    const struct {
        const char* json;
        QString access;
        QString refresh;
    } cases[] = {
        {R"({"data":{"token":"d1"}})", "d1", ""},
        {R"({"authorisation":{"token":"a1","refresh_token":"r1"}})", "a1", ""},
        {R"({"authorization":{"access_token":"z1","refresh_token":"r2"}})", "z1", "r2"},
        {R"({"token":"","access_token":" x2 "})", "x2", ""},
        {R"({"token":null,"session":{"token":"s1"},"data":{"auth":{"token":"deep"}}})", "deep", ""},
        {R"({"token":"top","data":{"token":"nested"}})", "top", ""},
        {R"([{"token":"in a list"}])", "", ""},
        {R"({"refreshToken":"rt"})", "", "rt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonDocument d = QJsonDocument::fromJson(c.json);
        // object() on a document holding a list would give an empty object, so the list goes in as
        // an array to show that its entries aren't searched.
        const QJsonValue v = d.isObject() ? QJsonValue(d.object()) : QJsonValue(d.array());
        EXPECT_EQ(BackendAccess::findToken(v), c.access);
        EXPECT_EQ(BackendAccess::findNamedToken(v), c.refresh);
    }
}

// A token comes from a sign-in or from the refresh token, never from the
// user's stored password sent on the user's behalf.
TEST(BackendAccessTest, ATokenComesFromTheStoreOrTheRefreshTokenOnly) {
    AccessRig rig;
    rig.session.saveUserId(QStringLiteral("u-1"));
    rig.backend.route("POST", QStringLiteral("/api/auth/refresh"),
                      LoopbackBackend::Reply::json(200, jsonObject(R"({"data":{"token":"fresh"}})")));
    const QString e = rig.backend.endpoint();

    // Nothing stored: none, and no request at all.
    rig.session.saveBackendAuthToken(QStringLiteral("   "));
    EXPECT_FALSE(rig.access.hasBackendAuthToken());
    EXPECT_EQ(awaitResult(rig.access.ensureBackendAuthToken(e)), std::nullopt);
    EXPECT_TRUE(rig.backend.requests().isEmpty());

    // A refresh token: traded once for an access token; the old refresh token
    // stays when the answer has no new one.
    rig.session.saveBackendRefreshToken(QStringLiteral("r-old"));
    // With no access token stored, the call posts r-old, reads "fresh" from data.token and stores
    // it; the checks below depend on that stored value.
    EXPECT_EQ(awaitResult(rig.access.ensureBackendAuthToken(e)), QStringLiteral("fresh"));
    ASSERT_EQ(rig.backend.requests().size(), 1);
    EXPECT_EQ(rig.backend.requests().front().json().value("refresh_token").toString(), QStringLiteral("r-old"));
    EXPECT_EQ(rig.session.getBackendRefreshToken(), QStringLiteral("r-old"));
    EXPECT_TRUE(rig.access.hasBackendAuthToken());

    // A stored token is given without a request.
    rig.backend.clearRequests();
    EXPECT_EQ(awaitResult(rig.access.ensureBackendAuthToken(e)), QStringLiteral("fresh"));
    EXPECT_TRUE(rig.backend.requests().isEmpty());

    // A refresh that is refused stores nothing; one with a new refresh token stores both.
    rig.backend.setHandler([](const LoopbackBackend::Request&) { return LoopbackBackend::Reply{401, {}, {}}; });
    // Refresh is called directly, since ensureBackendAuthToken would return the stored token
    // without asking the backend.
    EXPECT_FALSE(awaitResult(rig.access.refreshBackendAccessToken(e)));
    EXPECT_EQ(rig.session.getBackendAuthToken(), QStringLiteral("fresh"));
    EXPECT_EQ(rig.session.getBackendRefreshToken(), QStringLiteral("r-old"));
    rig.backend.setHandler([](const LoopbackBackend::Request&) {
        return LoopbackBackend::Reply::json(200, jsonObject(R"({"access_token":"a2","refresh_token":"r2"})"));
    });
    EXPECT_TRUE(awaitResult(rig.access.refreshBackendAccessToken(e)));
    EXPECT_EQ(rig.session.getBackendAuthToken(), QStringLiteral("a2"));
    EXPECT_EQ(rig.session.getBackendRefreshToken(), QStringLiteral("r2"));
}
