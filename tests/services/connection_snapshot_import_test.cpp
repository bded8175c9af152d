// The store snapshot imported when a terminal connects to its account.
#include "services/connection_snapshot_import.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "repositories/transaction_repository.h"
#include "services/sync/store_snapshot.h"
#include "support/backend_login_rig.h"

using namespace qpos;
using test::BackendLoginRig;
using test::LoopbackBackend;

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty map rather than an
// error, so a typo in a fixture string behaves like a row with no fields.
QVariantMap map(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object().toVariantMap(); }

struct ConnectionImportTest : ::testing::Test {
    // Members are built in declaration order, so the rig must stay first: the repository and the
    // importer below take its database, API, session and user sync in their initializers.
    // GoogleTest builds a new fixture for each test, so no rows or recorded requests carry over in
    // these members.
    BackendLoginRig rig;
    TransactionRepository sales{{.db = rig.db()}};
    ConnectionSnapshotImport import{{rig.db(), rig.api, rig.session, sales, rig.userSync}};

    // Call this before importAtConnection, so that the route is there when the request arrives.
    // The body goes out with status 200.
    void answerSnapshot(const char* body) {
        rig.backend.route("POST", QStringLiteral("/api/sync/full"), BackendLoginRig::json(200, body));
    }
    // QList::value(0) gives an empty map when no row matches, which lets a test check that a
    // product is not stored yet. A column missing from such a map converts to 0 or to empty text.
    QVariantMap product(const QString& id) {
        return rig.db().query(QStringLiteral("products"), {}, QStringLiteral("id = ?"), {id}).value(0);
    }
};

TEST_F(ConnectionImportTest, ASignInImportsTheCatalogueUsersAndSales) {
    // The tables sit under a "data" key here, while other tests put them at the top level; the
    // importer has to read both shapes.
    answerSnapshot(R"({"data":{
        "categories":[{"id":"c1","name":"Drinks"}],
        "products":[{"id":"p1","name":"Tea","category_id":"c1","category_name":"Old","selling_price":25},
                    {"id":"p2","name":"Off","is_active":0,"track_stock_quantity":0}],
        "users":[{"id":"u-1","username":"ana","role":"cashier"}],
        "transactions":[{"transaction":{"id":"s1","invoice_number":"T2-1","terminal_id":"T2","subtotal":25,
                         "grand_total":25,"status":"completed","created_at":"2025-03-01T09:00:00.000"},
                         "items":[{"id":"s1-1","product_name":"Tea","quantity":1,"price":25,"total":25}],
                         "payments":[{"id":"s1-p","method":"Cash","amount":25}]}]}})");
    // The pull is waited for by a continuation, never inside the call.
    QFuture<void> pending = import.importAtConnection(rig.backend.endpoint(), QStringLiteral("tok"), std::nullopt);
    // This check and the next must stay ahead of the await, because they look at the state right
    // after the call returns: work still pending and nothing written.
    EXPECT_FALSE(pending.isFinished());
    EXPECT_TRUE(product("p1").isEmpty());
    rig.await(pending);
    // A product without the flags is active and tracked, as the sync cycle reads it.
    EXPECT_EQ(product("p1").value("is_active").toInt(), 1);
    EXPECT_EQ(product("p1").value("track_stock_quantity").toInt(), 1);
    // The product arrives with category_name "Old" and category_id "c1". The snapshot names
    // category c1 "Drinks", and that name wins over the product's own text.
    EXPECT_EQ(product("p1").value("category_name").toString(), QStringLiteral("Drinks"));
    // A flag sent as 0 is kept; the default of 1 is only for a flag that is left out.
    EXPECT_EQ(product("p2").value("is_active").toInt(), 0);
    EXPECT_TRUE(rig.userNamed(QStringLiteral("ana")));
    EXPECT_TRUE(rig.session.getBackendUserLastSyncAt());
    EXPECT_EQ(rig.db().query(QStringLiteral("transactions"), {}, QStringLiteral("id = 's1'")).size(), 1);
    // Lines and payment sent without a transaction_id are the sale's.
    const auto stored = sales.getTransactionBundle(QStringLiteral("s1"));
    // The ASSERT forms end the test here when the bundle is missing, as the lines below
    // dereference it. The size check does the same for first(), which is undefined on an empty
    // QList.
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->items.size(), 1);
    EXPECT_EQ(stored->items.first().id, QStringLiteral("s1-1"));
    ASSERT_TRUE(stored->payment);
    EXPECT_EQ(stored->payment->id, QStringLiteral("s1-p"));
    const auto request = rig.requestsTo(QStringLiteral("/api/sync/full"));
    // One connection makes exactly one full sync request, and the token given as "tok" travels in
    // its Authorization header.
    ASSERT_EQ(request.size(), 1);
    EXPECT_EQ(request.first().authorization, QByteArray("Bearer tok"));
}

TEST_F(ConnectionImportTest, ABlankTokenImportsNothing) {
    // The token is two spaces rather than an empty string, so whitespace alone has to count as
    // blank. No route is needed, since the backend must not receive a single request.
    rig.await(import.importAtConnection(rig.backend.endpoint(), QStringLiteral("  "), std::nullopt));
    EXPECT_TRUE(rig.backend.requests().isEmpty());
}

TEST_F(ConnectionImportTest, WithoutASettingsRowTheSettingsStayButUsersAndSalesCome) {
    // Taken before the import so that the whole row can be compared afterwards, not just the store
    // name.
    const QVariantMap before = rig.settingsRow();
    answerSnapshot(R"({"users":[{"id":"u-2","username":"bo","role":"cashier"}]})");
    // A store name is passed on purpose: without a received settings row, even this argument must
    // not change the stored settings.
    rig.await(import.importAtConnection(rig.backend.endpoint(), QStringLiteral("tok"), QStringLiteral("Named")));
    EXPECT_EQ(rig.settingsRow(), before);
    EXPECT_TRUE(rig.userNamed(QStringLiteral("bo")));
}

// The received name beats both the stored one and the argument. Without it, the stored name or the
// argument is used, and "Quorvel POS" when there is neither. The mode follows the endpoint:
// default is "live", with or without "/api", the local development one is "local" and another host
// is "custom". The last case shows a stored mode of "local" staying in place of "custom" for that
// same host.
TEST_F(ConnectionImportTest, TheStoreNameAndBackendModeOfTheSettingsRow) {
    struct Case {
        const char* R;
        const char* L;
        std::optional<QString> argument;
        QString endpoint;
        const char* storeName;
        const char* mode;
    } cases[] = {
        {R"({})", R"({"id":"default"})", std::nullopt, AppConstants::kDefaultApiEndpoint, "Quorvel POS", "live"},
        {R"({})", R"({"id":"default"})", QStringLiteral("Sari Store"), AppConstants::kDefaultApiEndpoint + "/api",
         "Sari Store", "live"},
        {R"({"store_name":"From Backend"})", R"({"store_name":"Stored"})", QStringLiteral("Arg"),
         AppConstants::kLocalDevelopmentApiEndpoint, "From Backend", "local"},
        {R"({})", R"({"store_name":"Stored"})", std::nullopt, QStringLiteral("https://pos.example.ph"), "Stored",
         "custom"},
        {R"({})", R"({"backend_mode":"local"})", std::nullopt, QStringLiteral("https://pos.example.ph"), "Quorvel POS",
         "local"},
    };
    // The streamed JSON texts tell which case failed, since the loop runs them all through the
    // same lines.
    for (const auto& c : cases) {
        const QVariantMap row = ConnectionSnapshotImport::settingsRow(map(c.R), map(c.L), {}, c.endpoint, c.argument);
        EXPECT_EQ(row.value("store_name").toString(), QString::fromLatin1(c.storeName)) << c.R << c.L;
        EXPECT_EQ(row.value("backend_mode").toString(), QString::fromLatin1(c.mode)) << c.R << c.L;
        // The endpoint is kept exactly as passed, so the "/api" of the second case is still there.
        EXPECT_EQ(row.value("api_endpoint").toString(), c.endpoint);
    }
}

TEST_F(ConnectionImportTest, RestaurantFeaturesOffTurnsTheirSwitchesOff) {
    const QVariantMap L = map(R"({"enable_restaurant_features":1,"enable_pay_later":1,"kds_local_host_enabled":1,
        "kds_connection_mode":"local_network","kds_host_ip":"10.0.0.5","order_display_promotions_enabled":1,
        "enable_kitchen_display":1,"enable_order_display":1})");
    const QVariantMap R = map(R"({"enable_kitchen_display":1,"enable_order_display":1,"enable_coffee_shop":1})");
    const QVariantMap modules = map(R"({"restaurant_features":false})");
    const QVariantMap row = ConnectionSnapshotImport::settingsRow(R, L, modules, AppConstants::kDefaultApiEndpoint, {});
    // The module flag overrides both inputs: the two displays are 1 in the received and the stored
    // row, and the other four are 1 in the stored row, yet all six come out 0.
    for (const char* key : {"enable_restaurant_features", "enable_kitchen_display", "enable_order_display",
                            "enable_pay_later", "kds_local_host_enabled", "order_display_promotions_enabled"})
        EXPECT_EQ(row.value(QLatin1String(key)).toInt(), 0) << key;
    // The stored "local_network" mode falls back too, as the local host it relies on is now off.
    EXPECT_EQ(row.value("kds_connection_mode").toString(), QStringLiteral("backend"));
    // The coffee shop switch is not tied to the restaurant module, so its received 1 stays.
    EXPECT_EQ(row.value("enable_coffee_shop").toInt(), 1);
    // Restaurant features on: the displays follow the snapshot.
    const QVariantMap on = ConnectionSnapshotImport::settingsRow(R, L, map(R"({"restaurant_features":true})"),
                                                                 AppConstants::kDefaultApiEndpoint, {});
    EXPECT_EQ(on.value("enable_kitchen_display").toInt(), 1);
    // The received row does not mention this switch, so the 1 comes from the stored row.
    EXPECT_EQ(on.value("kds_local_host_enabled").toInt(), 1);
}

TEST_F(ConnectionImportTest, ASettingsRowIsWrittenWithTheConnectionsEndpoint) {
    answerSnapshot(R"({"store_settings":[{"store_name":"Backend Shop","tax_rate":0.12}]})");
    rig.await(import.importAtConnection(rig.backend.endpoint(), QStringLiteral("tok"), std::nullopt));
    const QVariantMap s = rig.settingsRow();
    EXPECT_EQ(s.value("store_name").toString(), QStringLiteral("Backend Shop"));
    // The received row has no api_endpoint; the value comes from the endpoint the import was
    // called with.
    EXPECT_EQ(s.value("api_endpoint").toString(), rig.backend.endpoint());
    EXPECT_DOUBLE_EQ(s.value("tax_rate").toDouble(), 0.12);
    // A write that added a second row beside an existing one would fail here.
    EXPECT_EQ(rig.db().query(QStringLiteral("settings")).size(), 1);
}

TEST_F(ConnectionImportTest, PaymentMethodsAndPartnersFollowTheSyncCyclesListRules) {
    // Reads names from the JSON text in the column, from objects and plain strings alike. Text
    // that is not a JSON array gives no names, so a stored "Cash | Maya" passes only if
    // settingsRow turned it into an array.
    auto methodNames = [](const QVariantMap& row) {
        QStringList names;
        for (const QJsonValue& v : QJsonDocument::fromJson(row.value("payment_methods").toString().toUtf8()).array())
            names << (v.isObject() ? v.toObject().value("name").toString() : v.toString());
        return names;
    };
    // Partners are read as objects only. A plain string left in the array would show up as an
    // empty name and fail the comparison.
    auto partnerNames = [](const QVariantMap& row) {
        QStringList names;
        for (const QJsonValue& v : QJsonDocument::fromJson(row.value("rider_partners").toString().toUtf8()).array())
            names << v.toObject().value("name").toString();
        return names;
    };
    const QString endpoint = AppConstants::kDefaultApiEndpoint;
    // In the first case the plain text "Cash" counts as a named payment method, but the plain "x"
    // is dropped from the partners. The last case shows that no list on either side gives empty
    // lists, not built-in defaults.
    struct Case {
        const char* R;
        const char* L;
        QStringList methods;
        QStringList partners;
    } cases[] = {
        // A received list leaves out its entries without a name.
        {R"({"payment_methods":[{"name":"GCash"},{"name":"  "},"Cash",""],"rider_partners":[{"name":"Grab"},"x"]})",
         R"({})", {"GCash", "Cash"}, {"Grab"}},
        // A received text is no list: the stored one stays, "|"-separated names included.
        {R"({"payment_methods":"[{\"name\":\"Card\"}]"})", R"({"payment_methods":"Cash | Maya","rider_partners":"Lalamove"})",
         {"Cash", "Maya"}, {"Lalamove"}},
        {R"({})", R"({})", {}, {}},
    };
    for (const auto& c : cases) {
        const QVariantMap row = ConnectionSnapshotImport::settingsRow(map(c.R), map(c.L), {}, endpoint, {});
        EXPECT_EQ(methodNames(row), c.methods) << c.R << c.L;
        EXPECT_EQ(partnerNames(row), c.partners) << c.R << c.L;
    }
    // The snapshot's own tables come first, as payment method and partner records.
    const QVariantMap row = ConnectionSnapshotImport::settingsRow(
        map(R"({"payment_methods":[{"name":"Cash"}]})"), {}, {}, endpoint, {},
        {map(R"({"name":"GCash"})"), map(R"({"name":" "})")}, {map(R"({"name":"Grab","delivery_fee":49})")});
    // The table records replace the received row's "Cash" instead of joining it, and the record
    // with a blank name is left out.
    EXPECT_EQ(methodNames(row), QStringList{"GCash"});
    const QJsonObject gcash =
        QJsonDocument::fromJson(row.value("payment_methods").toString().toUtf8()).array().first().toObject();
    // The record held only the name "GCash"; the type and the reference number flag are filled in
    // from it.
    EXPECT_EQ(gcash.value("type").toString(), QStringLiteral("E-Wallet"));
    EXPECT_TRUE(gcash.value("requires_reference_number").toBool());
    EXPECT_EQ(partnerNames(row), QStringList{"Grab"});
}

TEST_F(ConnectionImportTest, ASignInStoresTheSnapshotsPaymentMethods) {
    // The settings row carries its own payment_methods text, so this checks through a whole import
    // that the separate tables win over it.
    answerSnapshot(R"({"store_settings":[{"store_name":"Backend Shop","payment_methods":"Cash"}],
        "payment_methods":[{"name":"Cash"},{"name":"Maya"}],"delivery_partners":[{"name":"Grab"}]})");
    rig.await(import.importAtConnection(rig.backend.endpoint(), QStringLiteral("tok"), std::nullopt));
    const QVariantMap s = rig.settingsRow();
    const QJsonArray methods = QJsonDocument::fromJson(s.value("payment_methods").toString().toUtf8()).array();
    ASSERT_EQ(methods.size(), 2);
    // The stored list keeps the order of the snapshot, with Cash at 0 and Maya at 1.
    EXPECT_EQ(methods.at(1).toObject().value("name").toString(), QStringLiteral("Maya"));
    // On an empty JSON array first() gives an undefined value that reads as empty text, so a
    // missing partner fails the comparison without a crash.
    EXPECT_EQ(QJsonDocument::fromJson(s.value("rider_partners").toString().toUtf8())
                  .array()
                  .first()
                  .toObject()
                  .value("name")
                  .toString(),
              QStringLiteral("Grab"));
}

}  // namespace
