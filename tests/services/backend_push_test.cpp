/*
 * Runs BackendPush against a loopback HTTP server and checks both ends: the request the server
 * received and the yes or no that the returned future ends with. The session supplies the token,
 * BackendAccess joins it to the api with a switch that answers true, and the endpoint is asked for
 * through a callback. Both tests poll with waitUntil before they read a future, because result()
 * blocks on one that has not finished.
 */
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <memory>

#include "platform/in_memory_secret_store.h"
#include "services/backend_push.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "support/event_loop.h"
#include "support/loopback_backend.h"
#include "support/temp_app_data.h"

using namespace qpos;

TEST(BackendPushTest, EveryMethodGoesToItsPathWithTheToken) {
    test::TempAppData appData;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    session.saveBackendAuthToken("tok-9");
    QNetworkAccessManager network;
    ApiService api{network};
    test::LoopbackBackend backend;
    backend.setHandler([](const test::LoopbackBackend::Request&) {
        return test::LoopbackBackend::Reply::json(200, {{"success", true}});
    });
    BackendAccess access{{api, session, [] { return true; }}};
    BackendPush push{{api, access, [&] { return backend.endpoint(); }}};
    const QJsonObject body{{"a", 1}};
    // All four pushes start before any is waited for, so they may reach the server in any order;
    // the sort below makes the list comparable.
    QList<QFuture<bool>> answers{push.post("api/x", body, "x"), push.put("api/x/1", body, "x"),
                                 push.patch("api/x/2", body, "x"), push.remove("api/x/3", "x")};
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& a : answers)
            if (!a.isFinished()) return false;
        return true;
    }));
    for (const auto& a : answers) EXPECT_TRUE(a.result());
    QStringList calls;
    for (const auto& r : backend.requests()) {
        calls << QString::fromLatin1(r.method) + " " + r.path;
        EXPECT_EQ(r.authorization, "Bearer tok-9");
        // A DELETE carries no body to compare, so both sides become an empty object and r.json()
        // is not evaluated for it.
        EXPECT_EQ(r.method == "DELETE" ? QJsonObject() : r.json(), r.method == "DELETE" ? QJsonObject() : body);
    }
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"DELETE /api/x/3", "PATCH /api/x/2", "POST /api/x", "PUT /api/x/1"}));
}

TEST(BackendPushTest, APushStillUnderWayWhenTheNetworkGoesAnswersNo) {
    // As at shutdown: the network manager ends before the backend answered.
    test::TempAppData appData;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    session.saveBackendAuthToken("tok-9");
    auto network = std::make_unique<QNetworkAccessManager>();
    ApiService api{*network};
    test::LoopbackBackend backend;
    backend.setHandler([](const test::LoopbackBackend::Request&) {
        test::LoopbackBackend::Reply silent;
        silent.silent = true;
        return silent;
    });
    BackendAccess access{{api, session, [] { return true; }}};
    BackendPush push{{api, access, [&] { return backend.endpoint(); }}};
    QFuture<bool> answer = push.post("api/x", {{"a", 1}}, "x");
    // The request has to be at the server before the manager ends, or the test would cover a push
    // that was never sent.
    ASSERT_TRUE(test::waitUntil([&] { return backend.requests().size() == 1; }));
    network.reset();
    ASSERT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
    EXPECT_FALSE(answer.result());
}
