// The backend envelope against a scripted loopback backend.
#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QUrl>
#include <stdexcept>

#include "services/sync/api_service.h"
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/loopback_backend.h"
#include "utils/app_error.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

// Holds one of three outcomes: not finished, with both optionals empty; finished with an object;
// or finished with an error. Tests that expect an error check the optional before reading it.
struct Answer {
    bool finished = false;
    std::optional<QJsonObject> object;
    std::optional<AppError> error;
};

// Turns an asynchronous call into a plain value, so a test can check success and failure the same
// way. The wait ends when the future finishes or the time runs out.
Answer awaitAnswer(QFuture<QJsonObject> future, int timeoutMs = 10000) {
    Answer a;
    a.finished = test::waitUntil([&] { return future.isFinished(); }, timeoutMs);
    // result() blocks until the future is done. Calling it on an unfinished one would hold up this
    // thread, and with it the event loop that the network reply depends on.
    if (!a.finished) return a;
    try {
        // result() rethrows the exception the call ended with. Only AppError is turned into an
        // answer; another type leaves this function and fails the test.
        a.object = future.result();
    } catch (const AppError& e) {
        a.error = e;
    }
    return a;
}

// The order of the members matters: api is built from network, so network has to be declared
// first. Destruction runs the other way, which keeps network alive until api is gone.
struct ApiRig {
    QNetworkAccessManager network;
    ApiService api{network};
    LoopbackBackend backend;
};

}  // namespace

// The loopback addresses the endpoint cleaning keeps: a backend listening
// there is where the client's requests go; one on 127.0.0.1 is not.
TEST(ApiServiceTest, ALoopbackBackendOnAKeptAddressIsWhereRequestsGo) {
    for (const char* address : {"127.0.0.2", "::1"}) {
        SCOPED_TRACE(address);
        QNetworkAccessManager network;
        ApiService api{network};
        LoopbackBackend backend{QHostAddress(QString::fromLatin1(address))};
        ASSERT_TRUE(backend.isListening());
        // A trailing /api/ does not make the endpoint foreign to its backend.
        EXPECT_NO_THROW(backend.requireOwnEndpoint(backend.endpoint() + QStringLiteral("/api/")));
        // The route has no /api prefix, so the first URL tried for "health" already matches and
        // one request is enough.
        backend.route("GET", QStringLiteral("/health"), LoopbackBackend::Reply::json(200, {{"ok", true}}));
        const Answer a = awaitAnswer(api.getJson(backend.endpoint(), QStringLiteral("health")));
        ASSERT_TRUE(a.object.has_value());
        EXPECT_EQ(backend.requests().size(), 1);
    }
    LoopbackBackend own;
    // Keeps the backend's real port and changes only the host, so the refusal below cannot come
    // from a wrong port.
    const QString replaced = QStringLiteral("http://127.0.0.1:%1").arg(QUrl(own.endpoint()).port());
    EXPECT_THROW(own.requireOwnEndpoint(replaced), std::logic_error);
    EXPECT_THROW(own.requireOwnEndpoint(QString()), std::logic_error);
}

TEST(ApiServiceTest, AnswersAndTheirMessages) {
    // The failure texts follow a few rules. A code and message from the body are joined after the
    // status, as in "HTTP 422: E1: Bad", and a numeric code is written as text. An array body is
    // reported as a bad format even with status 404. For 401, 409 and 500 a fixed sentence is
    // shown instead, so both 401 rows expect the same text although their bodies differ.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        std::optional<QString> failure;  // none: success
    } cases[] = {
        {"503 empty", 503, "", QStringLiteral("HTTP 503: Request failed with status 503")},
        {"500", 500, "", QStringLiteral("Backend sync is currently unavailable. Please try again later.")},
        {"200 array", 200, "[]", QStringLiteral("Invalid API response format")},
        {"404 array", 404, "[]", QStringLiteral("Invalid API response format")},
        {"422 with code", 422, R"({"code":"E1","message":"Bad"})", QStringLiteral("HTTP 422: E1: Bad")},
        {"422 numeric error_code", 422, R"({"error_code":7,"message":"Bad"})", QStringLiteral("HTTP 422: 7: Bad")},
        {"401", 401, R"({"message":"Unauthenticated."})",
         QStringLiteral("Login required before syncing backend users.")},
        {"401 revoked", 401, R"({"code":"device_revoked","message":"Device revoked"})",
         QStringLiteral("Login required before syncing backend users.")},
        {"409", 409, "",
         QStringLiteral("This account is already registered to another device. Reset or approve the device in the "
                        "backend, then sync again.")},
        {"204 empty", 204, "", std::nullopt},
        {"200 empty", 200, "", std::nullopt},
        {"200 object", 200, R"({"status":"OK"})", std::nullopt},
        {"302 not followed", 302, "", QStringLiteral("HTTP 302: Request failed with status 302")},
    };
    ApiRig rig;
    ASSERT_TRUE(rig.backend.isListening());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler refers to the current row, so it is set anew in each round, before the
        // request that needs it.
        rig.backend.setHandler([&](const LoopbackBackend::Request&) {
            return LoopbackBackend::Reply{c.status, c.body, {}};
        });
        // The path already starts with api/, so there is a single URL to try and the 404 row
        // cannot set off the route fallback.
        const Answer a = awaitAnswer(rig.api.postJson(rig.backend.endpoint(), QStringLiteral("api/sync/push"), {}));
        ASSERT_TRUE(a.finished);
        if (c.failure) {
            ASSERT_TRUE(a.error.has_value());
            EXPECT_EQ(a.error->message(), *c.failure);
            // The status stays with the error even where the message does not mention it, as for
            // 500 or the 404 array.
            EXPECT_EQ(a.error->httpStatus(), c.status);
            EXPECT_TRUE(a.error->displayText().startsWith(QLatin1String("HttpException: ")));
            // The answer's own words stay with the error, whatever is shown.
            if (c.status == 401)
                EXPECT_EQ(
                    a.error->answerReason(),
                    QStringLiteral("HTTP 401: ") +
                        (c.body.contains("device_revoked") ? "device_revoked: Device revoked" : "Unauthenticated."));
        } else {
            ASSERT_TRUE(a.object.has_value()) << qPrintable(a.error ? a.error->message() : QString());
            // Parsing an empty body gives a null document, whose object() is empty. The 204 and
            // empty 200 rows therefore expect an empty object, not an error.
            EXPECT_EQ(*a.object, QJsonDocument::fromJson(c.body).object());
        }
    }
}

TEST(ApiServiceTest, TheRouteFallbackTriesApiOnlyForAMissingRoute) {
    ApiRig rig;
    const QString e = rig.backend.endpoint();
    // A path without the api prefix gives two URLs, the plain one first. If the path or the
    // endpoint already has the prefix there is one, and a prefix on both is merged, so /api/ with
    // api/sync/push does not become /api/api/sync/push.
    EXPECT_EQ(ApiService::buildUrlCandidates(e, QStringLiteral("sales/sync")),
              (QStringList{e + QStringLiteral("/sales/sync"), e + QStringLiteral("/api/sales/sync")}));
    EXPECT_EQ(ApiService::buildUrlCandidates(e, QStringLiteral("/api/health")),
              QStringList{e + QStringLiteral("/api/health")});
    EXPECT_EQ(ApiService::buildUrlCandidates(e + QStringLiteral("/api/"), QStringLiteral("api/sync/push")),
              QStringList{e + QStringLiteral("/api/sync/push")});

    // The default handler answers "The route … could not be found." for anything not routed.
    rig.backend.route("POST", QStringLiteral("/api/sales/sync"), LoopbackBackend::Reply::json(200, {{"ok", true}}));
    // The plain URL is not routed, so the default handler reports a missing route and the call
    // goes on to the /api one.
    Answer a = awaitAnswer(rig.api.postJson(e, QStringLiteral("sales/sync"), {{"n", 1}}));
    ASSERT_TRUE(a.object.has_value());
    EXPECT_EQ(a.object->value("ok").toBool(), true);
    ASSERT_EQ(rig.backend.requests().size(), 2);
    EXPECT_EQ(rig.backend.requests().at(0).path, QStringLiteral("/sales/sync"));
    EXPECT_EQ(rig.backend.requests().at(1).path, QStringLiteral("/api/sales/sync"));
    // The second attempt has to carry the body again, not just the path.
    EXPECT_EQ(rig.backend.requests().at(1).json().value("n").toInt(), 1);

    rig.backend.clearRequests();
    // This 404 comes from a route that exists but lacks the record. It counts as the final answer,
    // so the sale is not posted a second time under /api.
    rig.backend.setHandler([](const LoopbackBackend::Request&) {
        return LoopbackBackend::Reply::json(404, {{"message", "Sale not found"}});
    });
    a = awaitAnswer(rig.api.postJson(e, QStringLiteral("sales/sync"), {}));
    ASSERT_TRUE(a.error.has_value());
    EXPECT_EQ(a.error->message(), QStringLiteral("Backend sync is currently unavailable."));
    EXPECT_EQ(rig.backend.requests().size(), 1);

    rig.backend.clearRequests();
    // Here the message does name a missing route, but the path has the prefix already and no other
    // URL is left to try.
    rig.backend.setHandler([](const LoopbackBackend::Request&) {
        return LoopbackBackend::Reply::json(404, {{"message", "The route api/health could not be found."}});
    });
    a = awaitAnswer(rig.api.getJson(e, QStringLiteral("/api/health")));
    ASSERT_TRUE(a.error.has_value());
    EXPECT_EQ(rig.backend.requests().size(), 1);
}

// Answers of megabytes are read in slices and decoded off the event loop:
// they must read exactly as small ones do, failures and the fallback included.
TEST(ApiServiceTest, LargeAnswersReadAsSmallOnesDo) {
    QJsonArray rows;
    // A row takes about 30 bytes, so 40000 of them come to roughly 1.2 million, above the 1048576
    // asserted below.
    for (int i = 0; i < 40000; ++i) rows.append(QJsonObject{{"id", QStringLiteral("p-%1").arg(i)}, {"price", i / 4.0}});
    const QByteArray large = QJsonDocument(QJsonObject{{"rows", rows}}).toJson(QJsonDocument::Compact);
    ASSERT_GT(large.size(), 1024 * 1024);
    QByteArray broken = large;
    // Cuts off the closing brace, so the text is faulty only at its very end. QByteArray detaches
    // on writing, which leaves large itself whole.
    broken.chop(1);
    QByteArray notUtf8 = large;
    // The byte 0xff cannot occur in valid UTF-8. Index 20 is the comma after the first id, so this
    // fault lies near the start of the text.
    notUtf8[20] = char(0xff);
    // The padding makes the 404 body about 600 KiB, so the missing route has to be recognised in a
    // large answer too.
    const QByteArray missingRoute =
        R"({"message":"The route x could not be found.","pad":")" + QByteArray(600 * 1024, 'x') + R"("})";

    ApiRig rig;
    // /moved is not listed and gets the missing-route answer, while /api/moved succeeds. The
    // bodies are captured by reference and declared before the rig, so they outlive its backend.
    rig.backend.setHandler([&](const LoopbackBackend::Request& request) {
        if (request.path == QLatin1String("/ok")) return LoopbackBackend::Reply{200, large, {}};
        if (request.path == QLatin1String("/broken")) return LoopbackBackend::Reply{200, broken, {}};
        if (request.path == QLatin1String("/bytes")) return LoopbackBackend::Reply{200, notUtf8, {}};
        if (request.path == QLatin1String("/api/moved")) return LoopbackBackend::Reply{200, large, {}};
        return LoopbackBackend::Reply{404, missingRoute, {}};
    });
    const QString e = rig.backend.endpoint();

    Answer a = awaitAnswer(rig.api.getJson(e, QStringLiteral("ok")));
    ASSERT_TRUE(a.object.has_value()) << qPrintable(a.error ? a.error->message() : QString());
    ASSERT_EQ(a.object->value("rows").toArray().size(), 40000);
    // Reading the last row as well as the count shows that the end of the answer arrived intact.
    EXPECT_EQ(a.object->value("rows").toArray().at(39999).toObject().value("id").toString(), QStringLiteral("p-39999"));

    a = awaitAnswer(rig.api.getJson(e, QStringLiteral("broken")));
    ASSERT_TRUE(a.error.has_value());
    // The HTTP exchange itself succeeded, so the error keeps status 200 and only its message tells
    // of the unreadable body.
    EXPECT_EQ(a.error->httpStatus(), 200);
    EXPECT_TRUE(a.error->message().startsWith(QLatin1String("FormatException: "))) << qPrintable(a.error->message());

    a = awaitAnswer(rig.api.getJson(e, QStringLiteral("bytes")));
    ASSERT_TRUE(a.error.has_value());
    // The exact text shows that the bytes were refused as UTF-8, and not later as faulty JSON.
    EXPECT_EQ(a.error->message(), QStringLiteral("FormatException: Unexpected extension byte"));

    rig.backend.clearRequests();
    a = awaitAnswer(rig.api.getJson(e, QStringLiteral("moved")));
    ASSERT_TRUE(a.object.has_value()) << qPrintable(a.error ? a.error->message() : QString());
    EXPECT_EQ(a.object->value("rows").toArray().size(), 40000);
    // One request for the plain path with its large 404, and one for the /api path that answered.
    EXPECT_EQ(rig.backend.requests().size(), 2);
}

TEST(ApiServiceTest, HeadersAndTheBearerToken) {
    ApiRig rig;
    rig.backend.setHandler([](const LoopbackBackend::Request&) { return LoopbackBackend::Reply::json(200, {}); });
    // Spaces around a token are trimmed before it is sent. A token of spaces only counts as no
    // token, just like a null one, and no bearer value may arrive.
    for (const auto& [token, header] : std::initializer_list<std::pair<QString, QByteArray>>{
             {QStringLiteral("  abc123  "), "Bearer abc123"}, {QStringLiteral("   "), ""}, {QString(), ""}}) {
        // Without this, front() below would still be the request of the first round.
        rig.backend.clearRequests();
        ASSERT_TRUE(awaitAnswer(rig.api.getJson(rig.backend.endpoint(), QStringLiteral("api/health"), token)).object);
        ASSERT_EQ(rig.backend.requests().size(), 1);
        const LoopbackBackend::Request& r = rig.backend.requests().front();
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.authorization, header);
        // Only the start is compared, which leaves room for a parameter such as a charset.
        EXPECT_TRUE(r.contentType.startsWith("application/json"));
        EXPECT_EQ(r.accept, "application/json");
        EXPECT_TRUE(r.body.isEmpty());
    }
}

TEST(ApiServiceTest, ConnectionFailuresAndTheConnectionLimit) {
    ApiRig rig;
    // Uses a loopback address that endpoint cleaning keeps, with a port where nothing listens, so
    // the connection fails at once and no backend is involved.
    const QString closed = QStringLiteral("http://127.0.0.2:%1").arg(LoopbackBackend::closedPort());
    Answer a = awaitAnswer(rig.api.getJson(closed, QStringLiteral("api/health")));
    ASSERT_TRUE(a.error.has_value());
    EXPECT_EQ(a.error->message(),
              QStringLiteral("Unable to connect to backend. Check your internet connection and try again."));
    EXPECT_TRUE(a.error->isTransportFailure());

    rig.backend.setHandler([](const LoopbackBackend::Request&) { return LoopbackBackend::Reply{200, {}, {}, true}; });
    // Far below the 10000 ms that awaitAnswer allows, so the call ends by its own limit and not by
    // the test's.
    rig.api.setConnectTimeoutMs(300);
    a = awaitAnswer(rig.api.getJson(rig.backend.endpoint(), QStringLiteral("api/health")));
    ASSERT_TRUE(a.error.has_value());
    // The user sees the same sentence as for the closed port; the transport kind is what tells a
    // time-out apart.
    EXPECT_EQ(a.error->transportFailure(), AppError::Transport::Timeout);
    EXPECT_EQ(a.error->message(),
              QStringLiteral("Unable to connect to backend. Check your internet connection and try again."));
}

// An answer that began is still bounded: by the wait between its bytes and
// by its whole time, each ending the call as a time-out the sync log names.
TEST(ApiServiceTest, AnAnswerThatStallsOrNeverEndsIsEndedByItsLimits) {
    // Each row lets a different limit strike first. With no bytes at all, 300 ms of silence ends
    // the call long before 20000 ms in total. With a byte every 50 ms the silence never reaches
    // 1500 ms, so the total of 2500 ms ends it.
    const struct {
        ApiService::Limits limits;
        int trickleMs;
        const char* logged;
    } cases[] = {
        {{5000, 300, 20000}, 0, "ms without data"},
        // A byte every 50 ms, with room for a busy machine's scheduling
        // before the silence limit could end it first.
        {{5000, 1500, 2500}, 50, "2500 ms in all"},
    };
    for (const auto& c : cases) {
        ApiRig rig;
        rig.api.setLimits(c.limits);
        rig.backend.setHandler([&](const LoopbackBackend::Request&) {
            LoopbackBackend::Reply r = LoopbackBackend::Reply::json(200, {{"success", true}, {"pad", "xxxxxxxx"}});
            // The client already has a 200 status when the body stalls, and the call must still
            // end as a time-out.
            r.stallAfterHeaders = true;
            r.trickleMs = c.trickleMs;
            return r;
        });
        // The capture has to exist before the call to catch its warning. A new one in each round
        // keeps the lines of the two rows apart.
        test::LogCapture log(QStringLiteral("qpos.sync.warning=true"));
        // 8000 ms is longer than the limit expected to strike in either row but shorter than the
        // 20000 ms total of the first, so a silence limit that fails to act shows up as
        // unfinished.
        const Answer a = awaitAnswer(rig.api.getJson(rig.backend.endpoint(), QStringLiteral("api/sync/pull")), 8000);
        ASSERT_TRUE(a.finished) << c.logged;
        ASSERT_TRUE(a.error.has_value()) << c.logged;
        EXPECT_EQ(a.error->transportFailure(), AppError::Transport::Timeout);
        EXPECT_EQ(a.error->message(),
                  QStringLiteral("Connection timeout. Please check your internet or backend status."));
        const QStringList lines = log.lines.filter(QStringLiteral("the reply was ended after"));
        // Exactly one line is expected, so a call ended by one limit must not be logged again for
        // the other.
        ASSERT_EQ(lines.size(), 1) << c.logged;
        EXPECT_TRUE(lines.first().contains(QLatin1String(c.logged))) << lines.first().toStdString();
    }
}

// The standard safe form: the store's data and tokens never travel in the
// clear to another machine, and a token never follows a redirect elsewhere.
TEST(ApiServiceTest, PlainHttpAndRedirectsNeverCarryDataAway) {
    ApiRig rig;
    LoopbackBackend other(QHostAddress(QStringLiteral("127.0.0.3")));
    ASSERT_TRUE(other.isListening());
    // It would answer 200, so a client that followed the redirect would return an object, and the
    // error check at the end would fail as well.
    other.setHandler([](const LoopbackBackend::Request&) { return LoopbackBackend::Reply::json(200, {}); });

    // A plain-http endpoint on the network is refused before any request.
    const Answer refused =
        awaitAnswer(rig.api.postJson(QStringLiteral("http://172.32.0.1"), QStringLiteral("api/sync/push"), {}, "t"));
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_TRUE(refused.error->message().contains(QLatin1String("https://")));

    rig.backend.setHandler([&](const LoopbackBackend::Request&) {
        return LoopbackBackend::Reply{
            302, {}, {{"Location", (other.endpoint() + QStringLiteral("/steal")).toLatin1()}}};
    });
    const Answer redirected =
        awaitAnswer(rig.api.getJson(rig.backend.endpoint(), QStringLiteral("api/health"), "secret"));
    ASSERT_TRUE(redirected.error.has_value());
    // An error alone could also come after a followed redirect, so the second backend must have
    // seen no request at all, and with it no token.
    EXPECT_TRUE(other.requests().isEmpty());
}
