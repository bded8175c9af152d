/*
 * Checks the client's kitchen calls, reading the feed and moving an order, over loopback TLS
 * against a scripted host. A test sets the reply with answer(), makes a call through
 * client->client(), and turns the returned future into a value or an AppError with outcomeOf or
 * failureOf. The fixture's session holds the pinned fingerprint and the token that SetUp stores
 * before the first call, so a test that replaces the pin changes what its next call accepts. For
 * malformed feeds the expected ids are not written down but worked out by a second reading with
 * QJsonDocument.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/in_memory_secret_store.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/session_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/tls_local_host.h"
#include "utils/app_error.h"
#include "utils/clock.h"

namespace qpos {
namespace {

// The outcome of a data call: its value, or the failure it raised.
template <typename T>
struct Outcome {
    // Two optionals keep an empty list that was read properly apart from a call that failed: the
    // first has a value and no error, the second an error and no value.
    std::optional<T> value;
    std::optional<AppError> error;
};

// The exception stored in a future is thrown again by result(), so the catch turns a failed call
// into data that a table of cases can compare. An exception of another type than AppError is not
// caught and fails the test.
template <typename T>
Outcome<T> outcomeOf(QFuture<T> future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 10000));
    Outcome<T> out;
    try {
        out.value = future.result();
    } catch (const AppError& e) {
        out.error = e;
    }
    return out;
}

// A QFuture<void> has no result to ask for, so waitForFinished() is the call that throws the
// stored AppError again. An empty return means that the call succeeded.
std::optional<AppError> failureOf(QFuture<void> future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 10000));
    try {
        future.waitForFinished();
    } catch (const AppError& e) {
        return e;
    }
    return std::nullopt;
}

class LocalHostClientCallsTest : public ::testing::Test {
protected:
    test::AuthFixture auth;
    FakeClock clock;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    LocalHostHttp http;
    test::TlsLocalHost fake;
    // Declared last so that it is destroyed first, while the session and the HTTP object whose
    // addresses SetUp gives it still exist.
    std::unique_ptr<LocalHostNetwork> client;

    void SetUp() override {
        ASSERT_TRUE(fake.isListening());
        // No identity folder and no audit trail are given: this network is used for its client
        // alone, and its server is not started here.
        LocalHostNetwork::Dependencies deps{*auth.users, clock, QString(), nullptr, &http};
        deps.session = &session;
        client = std::make_unique<LocalHostNetwork>(std::move(deps));
        // The pin has to be the fake's own fingerprint, or the calls end before a request is made,
        // as the last test of this fixture shows.
        LocalHostSignIn::pinFingerprint(session, fake.fingerprint());
        session.saveBackendSession(QStringLiteral("tok-1"), QStringLiteral("2025-01-06T16:00:00.000"));
    }

    // The reply stays in force for every later request until the next answer(). The lambda copies
    // status and body because it outlives the call that set it.
    void answer(int status, const QByteArray& body) {
        fake.setHandler([=](const test::TlsLocalHost::Request&) { return test::TlsLocalHost::Reply{status, body}; });
    }
};

// In the first reply t1 is nested under "transaction", t2 is a bare object and 7 is no object: the
// ids t1 and t2 are expected, so a stray element is skipped without failing the feed. A reply with
// no orders member is an empty feed, while orders holding an object, a top-level array or HTML is
// a failure.
TEST_F(LocalHostClientCallsTest, KitchenOrdersAreReadFromTheReplyUnlessTheSessionIsRefused) {
    const struct {
        int status;
        QByteArray body;
        QStringList ids;  // empty with failed: the call fails
        bool failed;
    } cases[] = {
        {200,
         R"({"success":true,"orders":[{"transaction":{"id":"t1"},"items":[]},7,{"id":"t2"}]})",
         {"t1", "t2"},
         false},
        {401, R"({"success":false,"message":"This display needs to be re-paired."})", {}, true},
        {403, R"({"success":false,"message":"Forbidden"})", {}, true},
        {200, R"({"success":true})", {}, false},
        {200, R"({"success":true,"orders":{"id":"t1"}})", {}, true},
        {200, R"([])", {}, true},
        {502, R"(<html>)", {}, true},
    };
    for (const auto& c : cases) {
        answer(c.status, c.body);
        const auto got = outcomeOf(client->client().fetchRemoteOrders(QStringLiteral("127.0.0.1"), fake.port()));
        EXPECT_EQ(got.error.has_value(), c.failed) << c.body.toStdString();
        QStringList ids;
        // A failed call has no value, so the empty default gives no ids, which is what the failing
        // rows list.
        for (const auto& b : got.value.value_or(QList<TransactionBundle>{})) ids << b.transaction.id;
        EXPECT_EQ(ids, c.ids) << c.body.toStdString();
    }
    const auto& sent = fake.requests().constLast();
    EXPECT_EQ(sent.path, QStringLiteral("/kds/orders"));
    EXPECT_EQ(sent.sessionHeader, QByteArray("tok-1"));
    EXPECT_EQ(sent.deviceHeader, session.getOrCreateDeviceId().toUtf8());
}

// The kitchen feed as a whole document reads it: the ids of the `orders`
// that are objects, or none with failed set.
QStringList kitchenIdsByDocument(const QByteArray& body, bool& failed) {
    failed = false;
    // A blank body counts as an empty feed. It has to be caught before the parser, which reports
    // an error for empty input.
    if (body.trimmed().isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        failed = true;
        return {};
    }
    // A missing member and a null one differ: without orders the feed is empty, but "orders":null
    // is present, is not an array, and fails below.
    if (!doc.object().contains(QLatin1String("orders"))) return {};
    const QJsonValue orders = doc.object().value(QLatin1String("orders"));
    if (!orders.isArray()) {
        failed = true;
        return {};
    }
    QStringList ids;
    for (const QJsonValue& v : orders.toArray())
        if (v.isObject()) ids << TransactionBundle::fromMap(v.toObject().toVariantMap()).transaction.id;
    return ids;
}

// Both readings must agree on ids and on failure for every body, among them repeated keys, text
// after the end, a cut-off reply, a byte that is not UTF-8, an escaped key and a byte order mark.
// For {"orders":[...],"orders":7} the right answer is whatever QJsonDocument makes of it.
TEST_F(LocalHostClientCallsTest, TheKitchenFeedReadsAsTheWholeDocumentWould) {
    const QByteArray cases[] = {
        "",
        "  \n ",
        R"({"orders":[]})",
        R"({"orders":[{"transaction":{"id":"t\u00e9\n1"}},null,[{"id":"x"}],"t",{"id":"t2","extra":{"deep":[1,2.5,1e400]}}]})",
        R"({"orders":[{"id":"first"}],"orders":[{"id":"second"}]})",
        R"({"orders":[{"id":"first"}],"orders":7})",
        R"({"orders":7,"orders":[{"id":"last"}]})",
        R"({"orders":[{"id":"t1"}]} trailing)",
        R"({"orders":[{"id":"t1"}],"other":[1,,2]})",
        R"({"orders":[{"id":"t1"},]})",
        R"({"orders":[{"id":"t1"}])",
        "{\"orders\":[{\"id\":\"\xFF\"}]}",
        R"({"ord\u0065rs":[{"id":"escaped-key"}]})",
        R"({"success":true,"orders":null})",
        R"("orders")",
        R"([{"orders":[]}])",
        "\xEF\xBB\xBF{\"orders\":[{\"id\":\"bom\"}]}",
    };
    for (const QByteArray& body : cases) {
        bool wantFailed = false;
        const QStringList want = kitchenIdsByDocument(body, wantFailed);
        answer(200, body);
        const auto got = outcomeOf(client->client().fetchRemoteOrders(QStringLiteral("127.0.0.1"), fake.port()));
        EXPECT_EQ(got.error.has_value(), wantFailed) << body.toStdString();
        // The reply did arrive, so a body that cannot be read must not be reported as a connection
        // problem.
        if (got.error) {
            EXPECT_FALSE(got.error->isTransportFailure()) << body.toStdString();
        }
        QStringList ids;
        for (const auto& b : got.value.value_or(QList<TransactionBundle>{})) ids << b.transaction.id;
        EXPECT_EQ(ids, want) << body.toStdString();
    }
}

// A refused session has to stay distinguishable from a host out of reach: the error is no
// transport failure and still carries 401 or 403.
TEST_F(LocalHostClientCallsTest, ARefusedKitchenFeedCarriesItsStatus) {
    for (const int status : {401, 403}) {
        answer(status, R"({"success":false,"message":"This display needs to be re-paired."})");
        const auto got = outcomeOf(client->client().fetchRemoteOrders(QStringLiteral("127.0.0.1"), fake.port()));
        ASSERT_TRUE(got.error) << status;
        EXPECT_FALSE(got.error->isTransportFailure());
        EXPECT_EQ(got.error->httpStatus(), status);
    }
}

TEST_F(LocalHostClientCallsTest, AKitchenMoveTheHostRefusesFailsWithItsText) {
    answer(200, R"({"success":true})");
    EXPECT_FALSE(failureOf(client->client().updateRemoteKitchenStatus(QStringLiteral("127.0.0.1"), fake.port(),
                                                                      QStringLiteral("ready"), QStringLiteral("t1"))));
    // The body is compared byte for byte, so the order of its members counts too: transaction_id
    // comes first, although the call takes the status before the id.
    EXPECT_EQ(fake.requests().constLast().body, QByteArray(R"({"transaction_id":"t1","status":"ready"})"));
    answer(403, R"({"success":false})");
    const auto refused = failureOf(client->client().updateRemoteKitchenStatus(
        QStringLiteral("127.0.0.1"), fake.port(), QStringLiteral("ready"), QStringLiteral("t1")));
    ASSERT_TRUE(refused);
    // The 403 reply has no message member, so this text is the client's own fallback.
    EXPECT_EQ(refused->message(), QStringLiteral("Unable to update remote kitchen status"));
    EXPECT_EQ(refused->httpStatus(), 403);
}

// The fake is listening and would answer, but its certificate does not match the new pin. The call
// ends as a transport failure and the fake records no request, so neither the path nor the token
// reached it.
TEST_F(LocalHostClientCallsTest, AnotherCertificateThanThePinnedOneGetsNothing) {
    LocalHostSignIn::pinFingerprint(session, QString(64, QLatin1Char('a')));
    const auto got = outcomeOf(client->client().fetchRemoteOrders(QStringLiteral("127.0.0.1"), fake.port()));
    ASSERT_TRUE(got.error);
    EXPECT_TRUE(got.error->isTransportFailure());
    EXPECT_TRUE(fake.requests().isEmpty());
}

}  // namespace
}  // namespace qpos
