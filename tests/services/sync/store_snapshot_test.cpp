// The store snapshot request, its unwrapping and the lenient row readers.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "services/sync/store_snapshot.h"
#include "support/sync_rig.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

// Text that is not a JSON object yields an empty object here, not an error, so a typo in a test's
// JSON shows up as missing rows.
QJsonObject snapshotJson(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Runs the two steps the tests care about: unwrap finds the object that holds the tables, and
// fromTables reads the rows out of it.
StoreSnapshot tablesOf(const char* json) {
    return StoreSnapshot::fromTables(StoreSnapshot::unwrap(snapshotJson(json)));
}

// The row readers take a QVariantMap, so this also turns JSON null into a null variant, which they
// treat differently from 0.
QVariantMap mapOf(const char* json) { return snapshotJson(json).toVariantMap(); }

struct SnapshotRig : test::SyncRig {
    // Built from the base rig's api and session, which exist before any member of this struct.
    StoreSnapshotClient client{api, session};
    QString token = QStringLiteral("tok-123");
};

}  // namespace

TEST(StoreSnapshot, TablesAreFoundWhereTheAnswerPutsThem) {
    // In order: tables under data; changes winning over tables beside it; tables inside changes;
    // top-level tables winning over a nested set; entries that are not objects being dropped and a
    // table that is not a list counting as empty; and a data list being passed over for the top
    // level.
    const struct {
        const char* json;
        int products;
        int customers;
    } cases[] = {
        {R"({"data":{"tables":{"products":[{"id":"p1"}]}}})", 1, 0},
        {R"({"data":{"changes":{"customers":[{"id":"c"}]},"tables":{"products":[{"id":"p1"}]}}})", 0, 1},
        {R"({"data":{"changes":{"tables":{"products":[{"id":"p1"},{"id":"p2"}]}}}})", 2, 0},
        {R"({"products":[{"id":"top"}],"tables":{"products":[{"id":"a"},{"id":"b"}]}})", 1, 0},
        {R"({"products":[{"id":"a"},"text",7,null,[1]],"customers":{"id":"c"}})", 1, 0},
        {R"({"data":[{"id":"x"}],"products":[{"id":"a"}]})", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const StoreSnapshot s = tablesOf(c.json);
        EXPECT_EQ(s.products.size(), c.products);
        EXPECT_EQ(s.customers.size(), c.customers);
    }
    // The row count is 1 in either place, so only the id shows which set was read.
    EXPECT_EQ(
        tablesOf(R"({"products":[{"id":"top"}],"tables":{"products":[{"id":"a"}]}})").products.value(0).value("id"),
        "top");
}

TEST(StoreSnapshot, ASettingsObjectIsNoSettingsRowAndTheModulesMustBeAnObject) {
    // Only a list can supply a settings row; a bare object is ignored.
    EXPECT_FALSE(tablesOf(R"({"settings":{"store_name":"X"}})").hasSettingsRow());
    EXPECT_TRUE(tablesOf(R"({"settings":[{"store_name":"X"}]})").hasSettingsRow());
    // store_settings is present, so settings is not consulted even though it holds a usable list.
    // Only a null, as in the next check, lets the older key through.
    EXPECT_FALSE(tablesOf(R"({"store_settings":{"a":1},"settings":[{"store_name":"X"}]})").hasSettingsRow());
    EXPECT_TRUE(tablesOf(R"({"store_settings":null,"settings":[{"store_name":"X"}]})").hasSettingsRow());
    EXPECT_TRUE(tablesOf(R"({"modules":["coffee_shop"]})").modules.isEmpty());
    EXPECT_EQ(tablesOf(R"({"modules":{"coffee_shop":false}})").modules.size(), 1);
    // Users may also arrive under pos_users.
    EXPECT_EQ(tablesOf(R"({"pos_users":[{"id":"u"}]})").users.size(), 1);
}

TEST(StoreSnapshot, ValueRulesReadWhatBackendsSend) {
    using namespace snapshot;
    // Only true, in any case and with spaces around it, is shown to count as a yes word; "yes" and
    // "on" read as 0.
    EXPECT_EQ(flag(QVariant(QStringLiteral("yes"))), 0);
    EXPECT_EQ(flag(QVariant(QStringLiteral("on"))), 0);
    EXPECT_EQ(flag(QVariant(QStringLiteral(" TRUE "))), 1);
    EXPECT_EQ(flag(QVariant(2.5)), 1);
    EXPECT_EQ(flag(QVariant(0)), 0);
    // The second argument is used for a missing value.
    EXPECT_EQ(flag(QVariant(), 1), 1);
    EXPECT_EQ(flag(QVariant(QStringLiteral("")), 1), 0);
    EXPECT_EQ(number(QVariant(QStringLiteral("12.5"))), 12.5);
    // Text that doesn't parse reads as 0, and so does a boolean: true is not taken for 1.
    EXPECT_EQ(number(QVariant(QStringLiteral("twelve"))), 0);
    EXPECT_EQ(number(QVariant(true)), 0);
    // Fractions are cut towards zero, so 7.9 gives 7 and -7.9 gives -7, not -8.
    EXPECT_EQ(integer(QVariant(7.9), 1), 7);
    EXPECT_EQ(integer(QVariant(-7.9), 1), -7);
    // As text, a fraction is not cut but refused, so the fallback 30 is used; spaces around a
    // whole number do no harm.
    EXPECT_EQ(integer(QVariant(QStringLiteral("12.5")), 30), 30);
    EXPECT_EQ(integer(QVariant(QStringLiteral(" 12 ")), 30), 12);
    EXPECT_EQ(text(QVariant(qlonglong(7))), "7");
    EXPECT_EQ(text(QVariant(2.5)), "2.5");
    // The word null counts as no value whatever its case or surrounding spaces. Real text keeps
    // its spaces, as the next check shows.
    EXPECT_EQ(clean(QVariant(QStringLiteral(" NULL ")), QStringLiteral("pc")), "pc");
    EXPECT_EQ(clean(QVariant(QStringLiteral(" kg "))), " kg ");
    // Skips the id because it holds the word null, then returns the next key's value trimmed.
    EXPECT_EQ(firstOf(mapOf(R"({"id":"null","uuid":" u-1 ","global_id":"g"})"), {"id", "uuid", "global_id"}), "u-1");
    // A null is passed over, but 0 is a value and ends the search.
    EXPECT_EQ(either(mapOf(R"({"a":null,"b":0})"), {"a", "b"}).toInt(), 0);
}

TEST(StoreSnapshot, RowsWithoutAUsableIdAreLeftOut) {
    using namespace snapshot;
    // The text "null" is no id, so the reader goes on to uuid.
    EXPECT_EQ(namedRow(mapOf(R"({"id":"null","uuid":"cat-u","name":"Drinks"})"))->value("id"), "cat-u");
    EXPECT_FALSE(namedRow(mapOf(R"({"id":" ","name":"Drinks"})")));
    EXPECT_FALSE(productRow(mapOf(R"({"name":"No id"})"), {}, {}, {}));
    EXPECT_FALSE(customerRow(mapOf(R"({"id":"null","name":"Ana"})"), "now"));
    EXPECT_FALSE(branchRow(mapOf(R"({"name":"Main"})"), "now"));
    // An id alone is not enough for a terminal.
    EXPECT_FALSE(terminalRow(mapOf(R"({"id":"t1"})"), {}, "now"));
    EXPECT_FALSE(moduleBalanceRow(mapOf(R"({"branch_id":"b","resource_type":"coffee_ingredient"})"), "now"));
    // An assignment that names a product but no branch gives no row.
    EXPECT_FALSE(assignmentRow(mapOf(R"({"product_id":"p"})"), "now"));
}

TEST(StoreSnapshot, AProductRowTakesItsDefaultsAndAlternativeNames) {
    // The id c1 appears twice and the first name wins, which the category_name check below relies
    // on.
    const QHash<QString, QString> categories = snapshot::namesById(StoreSnapshot::tableRows(
        mapOf(R"({"t":[{"id":"c1","name":"Drinks"},{"id":"c1","name":"Later"}]})").value("t")));
    // The row uses alternative keys throughout: uuid for id, category_uuid for category_id, price
    // for selling_price and stock for stock_qty.
    const auto row = snapshot::productRow(
        mapOf(R"({"uuid":"p1","name":"Cola","category_uuid":"c1","price":"25","stock":3,"is_active":"yes",
                  "image_path":"a.png","default_warranty_days":"x"})"),
        {}, categories, {});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("id"), "p1");
    EXPECT_EQ(row->value("category_id"), "c1");
    EXPECT_EQ(row->value("category_name"), "Drinks");
    EXPECT_EQ(row->value("selling_price").toDouble(), 25);
    EXPECT_EQ(row->value("stock_qty").toDouble(), 3);
    // "yes" is not a true value for flags, so the product comes out inactive.
    EXPECT_EQ(row->value("is_active").toInt(), 0);
    // Not sent, so it takes its default of 1, as the unit takes "pc".
    EXPECT_EQ(row->value("track_stock_quantity").toInt(), 1);
    EXPECT_EQ(row->value("unit"), "pc");
    EXPECT_EQ(row->value("image_path"), "a.png");
    // Text that is no number falls back to 0.
    EXPECT_EQ(row->value("default_warranty_days").toLongLong(), 0);

    // The options change two defaults: a product that doesn't say whether it is active becomes
    // inactive, and image_path is no longer accepted as the image.
    const auto connection = snapshot::productRow(mapOf(R"({"id":"p2","image_path":"a.png"})"), {}, {}, {},
                                                 {.activeWhenAbsent = 0, .imageUrlOnly = true});
    EXPECT_EQ(connection->value("is_active").toInt(), 0);
    EXPECT_EQ(connection->value("image_path"), "");
}

TEST(StoreSnapshot, VariantRowsBecomeTheProductsVariantColumns) {
    // Small and Medium share the group Size but use different keys for price and group. The third
    // has a blank name and no group, to show which columns keep it.
    const QList<QVariantMap> variants = StoreSnapshot::tableRows(mapOf(R"({"v":[
        {"product_id":"p1","name":"Small","price":10,"stock_qty":5,"group":"Size","is_required":true,
         "image_url":"s.png"},
        {"product_id":"p1","name":"Medium","add_on_price":"20.5","stock_qty":2,"group_name":"Size",
         "selection_mode":"multiple"},
        {"product_id":"p1","name":" ","price":30}]})")
                                                                     .value("v"));
    // The product row claims no variants and carries an old option list; the variant rows override
    // both.
    const auto row =
        snapshot::productRow(mapOf(R"({"id":"p1","has_variants":0,"variant_options":"Old"})"), variants, {}, {});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("variant_options"), "Small|Medium");
    // Each entry is name::value, joined by a bar. Medium's price comes from add_on_price, and the
    // blank variant keeps its entry under its own name, a single space.
    EXPECT_EQ(row->value("variant_prices"), "Small::10.0|Medium::20.5| ::30.0");
    EXPECT_EQ(row->value("variant_stocks"), "Small::5.0|Medium::2.0| ::0.0");
    EXPECT_EQ(row->value("variant_groups"), "Small::Size|Medium::Size");
    // Medium's "multiple" stands for the whole Size group. The variant without a group falls under
    // Options, with the default "single".
    EXPECT_EQ(row->value("variant_selection_modes"), "Size::multiple|Options::single");
    // Small is marked required but Medium is not, and the group comes out as not required: one
    // required variant is not enough.
    EXPECT_EQ(row->value("variant_required_groups"), "Size::false|Options::false");
    // Variants without an image get no entry.
    EXPECT_EQ(row->value("variant_images"), "Small::s.png");
    EXPECT_EQ(row->value("has_variants").toInt(), 1);
    EXPECT_EQ(row->value("track_variant_quantity").toInt(), 1);

    // Without variant rows the product's own columns are kept as sent.
    const auto own =
        snapshot::productRow(mapOf(R"({"id":"p2","variant_options":"A|B","variant_prices":"A::1.0"})"), {}, {}, {});
    EXPECT_EQ(own->value("variant_options"), "A|B");
    EXPECT_EQ(own->value("variant_prices"), "A::1.0");
}

TEST(StoreSnapshot, ATerminalKeepsWhatOnlyThisDeviceKnows) {
    const QVariantMap stored{{"id", "t1"},
                             {"device_id", "dev-local"},
                             {"machine_id", "m-1"},
                             {"assigned_invoice_series_id", "s-1"},
                             {"created_at", "2025-01-01T00:00:00.000"}};
    const auto row = snapshot::terminalRow(
        mapOf(R"({"id":"t1","branch_id":"b1","name":"Front","machine_id":"remote","status":"active"})"), stored,
        "2025-02-02T00:00:00.000");
    ASSERT_TRUE(row);
    // The stored machine id wins over the "remote" one in the answer.
    EXPECT_EQ(row->value("machine_id"), "m-1");
    EXPECT_EQ(row->value("assigned_invoice_series_id"), "s-1");
    EXPECT_EQ(row->value("device_id"), "dev-local");
    // No code was sent, so the terminal's id serves as one.
    EXPECT_EQ(row->value("code"), "t1");
    EXPECT_EQ(row->value("created_at"), "2025-01-01T00:00:00.000");
    EXPECT_EQ(row->value("assigned_modules_json"), "[]");
    EXPECT_EQ(row->value("update_status"), "unknown");
    EXPECT_EQ(row->value("device_type"), "cashier_pos");
}

TEST(StoreSnapshot, TheRequestCarriesTheStoredIdentityInOrder) {
    SnapshotRig rig;
    // The second argument is only spaces, to show that a blank value leaves no member in the body.
    // The store id has spaces around it, to show that a usable value is sent unchanged.
    rig.session.saveBackendLoginContext({}, QStringLiteral("   "), QStringLiteral(" st-1 "), {}, std::nullopt, {});
    // Read from the raw bytes, because QJsonObject sorts its keys and would hide the order in
    // which they were sent.
    EXPECT_EQ(test::SyncRig::memberOrder(rig.client.requestBody()),
              (QStringList{"store_id", "device_id", "app_version"}));
    const QJsonObject body = QJsonDocument::fromJson(rig.client.requestBody()).object();
    EXPECT_EQ(body.value("store_id").toString(), " st-1 ");
    EXPECT_EQ(body.value("device_id").toString(), rig.session.getOrCreateDeviceId());
}

TEST(StoreSnapshot, TheBootstrapRouteIsTriedOnlyWhenTheFullRouteIsMissing) {
    // A 503 falls back just as a missing route does. A refused login or a rejected request must
    // not, since the other route would only mask the refusal.
    const struct {
        int status;
        bool fallsBack;
    } cases[] = {{405, true}, {404, true}, {503, true}, {401, false}, {422, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        SnapshotRig rig;
        // The handler captures this iteration's case by reference, which holds because the rig
        // lives no longer than the iteration.
        rig.backend.setHandler([&](const LoopbackBackend::Request& r) {
            if (r.path == "/api/sync/full")
                return LoopbackBackend::Reply::json(c.status, QJsonObject{{"message", "refused"}});
            // The method is checked too, so a fallback sent as anything but GET ends in the 404
            // below.
            if (r.method == "GET" && r.path == "/api/sync/bootstrap")
                return LoopbackBackend::Reply::json(200, snapshotJson(R"({"data":{"products":[{"id":"g"}]}})"));
            return LoopbackBackend::Reply::json(404, QJsonObject{{"message", "The route could not be found."}});
        });
        auto future = rig.client.pullSnapshot(rig.backend.endpoint(), rig.token);
        if (c.fallsBack) {
            EXPECT_EQ(rig.await(future).products.value(0).value("id"), "g");
        } else {
            // awaitFailure expects the future to fail, so a wrong fallback would show here as well
            // as in the request count.
            const QString failure = rig.awaitFailure(future);
            if (c.status == 401) {
                EXPECT_EQ(failure, "Login required before syncing backend users.");
            }
            EXPECT_FALSE(failure.isEmpty());
        }
        // Counts requests on the fallback route: exactly one when it is allowed, none otherwise.
        EXPECT_EQ(rig.requestsTo("/api/sync/bootstrap").size(), c.fallsBack ? 1 : 0);
        // Asks only for at least one request, leaving room for repeated tries, and stops the test
        // before first() is called on an empty list.
        ASSERT_FALSE(rig.requestsTo("/api/sync/full").isEmpty());
        EXPECT_EQ(rig.requestsTo("/api/sync/full").first().authorization, "Bearer tok-123");
    }
}
