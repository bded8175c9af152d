// The import of the store snapshot into the local tables, against scripted snapshots.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "services/sync/store_snapshot.h"
#include "services/sync/store_snapshot_import.h"
#include "support/sync_rig.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

// Adds the snapshot client, the importer and a few database helpers to the shared rig, so a test
// seeds local rows, imports one scripted JSON answer and reads the tables back.
struct ImportRig : test::SyncRig {
    // Scripts the full-sync route to answer with status 200 and these exact bytes, so a test can
    // send any shape of JSON, including rows the import has to reject.
    void answer(const QByteArray& json) {
        backend.route("POST", "/api/sync/full", LoopbackBackend::Reply{200, json, {}, false});
    }
    // Scripts the answer before it starts the import, because the request goes out to the loopback
    // backend during the call. The result is the importer's own true or false.
    bool import(const QByteArray& json, const QString& since = {}) {
        answer(json);
        return await(importer.syncBootstrapFromBackend(backend.endpoint(), since));
    }
    // The table name is put into the SQL text because a placeholder can bind only values. When no
    // row matches, value(0) of the empty list gives an empty map, so isEmpty() on the result means
    // the row is absent.
    QVariantMap row(const QString& table, const QString& id) {
        return db().rawQuery(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id}).value(0);
    }
    int count(const QString& table) {
        return db().instance().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
    // Seeds a product named 'Old', so a test can tell an untouched row from an imported one by its
    // name. The bound values follow the column order, with stock before tax type, unlike the
    // parameters.
    void product(const QString& id, const QString& taxType, double stock) {
        db().execute(QStringLiteral("INSERT INTO products (id, name, unit, cost_price, selling_price, stock_qty, "
                                    "low_stock_level, tax_type) VALUES (?, 'Old', 'pc', 1, 2, ?, 0, ?)"),
                     {id, stock, taxType});
    }
    // Only the id, resource and status vary. The status decides whether the import may remove the
    // row.
    void balance(const QString& id, const QString& resource, const QString& status) {
        db().execute(QStringLiteral("INSERT INTO module_branch_inventory_balances (id, branch_id, resource_type, "
                                    "resource_id, quantity, sync_status, updated_at) VALUES (?, 'b1', 'coffee', ?, "
                                    "5, ?, 'x')"),
                     {id, resource, status});
    }

    // Must stay declared above the importer: members are built in declaration order, and the
    // importer's initializer uses this client.
    StoreSnapshotClient client{api, session};
    StoreSnapshotImport importer{{db(), client, session}};
};

}  // namespace

TEST(StoreSnapshotImport, AnUnusableEndpointAnswersFalseWithoutARequest) {
    ImportRig rig;
    // One blank address and one with a scheme that is not HTTP. Both end in a plain false, not in
    // a failed future as a refused pull does.
    for (const QString& endpoint : {QStringLiteral("   "), QStringLiteral("ftp://example.ph")}) {
        EXPECT_FALSE(rig.await(rig.importer.syncBootstrapFromBackend(endpoint)));
    }
    EXPECT_TRUE(rig.backend.requests().isEmpty());
}

TEST(StoreSnapshotImport, ProductsKeepWhatTheSnapshotDoesNotCarry) {
    // p1 exists locally with a tax type the snapshot leaves out, while p2 is new. Together they
    // show the difference between keeping a stored value and taking a default.
    ImportRig rig;
    rig.product("p1", "vat_exempt", 4);
    ASSERT_TRUE(rig.import(R"({"data":{"tables":{
        "categories":[{"id":"c1","name":"Drinks"},{"name":"no id"}],
        "cashier_shifts":[{"id":"sh-1","status":"closed"}],
        "products":[{"id":"p1","name":"Cola","category_id":"c1","selling_price":25,"stock_qty":9},
                    {"id":"p2","name":"Chips","has_variants":1},{"name":"no id"}],
        "product_variants":[{"product_id":"p2","name":"Small","price":10,"stock_qty":1},
                            {"product_id":"p2","name":"Medium","price":15,"stock_qty":2},
                            {"product_id":"p2","name":"","price":20,"stock_qty":3}]}}})"));
    // The snapshot row has no tax_type, so the stored vat_exempt survives the update.
    EXPECT_EQ(rig.row("products", "p1").value("tax_type"), "vat_exempt");
    // The product row carries only category_id c1; the name is looked up in the categories of the
    // same snapshot.
    EXPECT_EQ(rig.row("products", "p1").value("category_name"), "Drinks");
    // The stock moves from 4 to 9 because p1 has no pending stock movement here. With one, the
    // local figure would stay.
    EXPECT_EQ(rig.row("products", "p1").value("stock_qty").toDouble(), 9);
    const QVariantMap chips = rig.row("products", "p2");
    // There is no stored row to keep a tax type from, so the default applies.
    EXPECT_EQ(chips.value("tax_type"), "vatable");
    // The third variant has no name and is missing from the options, yet the prices and stocks
    // below still hold three entries. The lists therefore can't be matched by position alone.
    EXPECT_EQ(chips.value("variant_options"), "Small|Medium");
    EXPECT_EQ(chips.value("variant_prices").toString().split('|').size(), 3);
    EXPECT_EQ(chips.value("variant_stocks").toString().split('|').size(), 3);
    // A shift without names or a device is stored with empty texts.
    EXPECT_EQ(rig.row("cashier_shifts", "sh-1").value("device_name"), "");
    // The snapshot sends no sync_status; an imported shift is marked synced because it came from
    // the backend.
    EXPECT_EQ(rig.row("cashier_shifts", "sh-1").value("sync_status"), "synced");
    // A row without an id is left out, so a second import stores nothing more.
    EXPECT_EQ(rig.count("products"), 2);
    EXPECT_EQ(rig.count("categories"), 1);
}

TEST(StoreSnapshotImport, LocalChangesNotYetPushedStay) {
    ImportRig rig;
    // Two balances that differ in resource and status. The snapshot below has no balances table at
    // all, so only the status can explain why one goes and the other stays.
    rig.balance("bal-synced", "r1", "synced");
    rig.balance("bal-pending", "r2", "pending");
    rig.product("p1", "vatable", 4);
    // A pending movement for p1 means the backend's stock figure doesn't yet include this sale, so
    // the local stock must win.
    rig.db().execute(
        QStringLiteral("INSERT INTO stock_movements (id, product_id, product_name, type, quantity, note, "
                       "created_at, sync_status) VALUES ('m1', 'p1', 'Old', 'stock_out', 1, 'Sold', "
                       "'2025-01-01T00:00:00.000', 'pending')"));
    // The pending assignment covers the same product and branch as the snapshot's row, which has
    // no id. The synced one covers b2, which the snapshot doesn't mention.
    rig.db().execute(
        QStringLiteral("INSERT INTO product_branch_assignments (id, product_id, branch_id, quantity, "
                       "sync_status, updated_at) VALUES ('a-pending', 'p1', 'b1', 3, 'pending', 'x'), "
                       "('a-synced', 'p1', 'b2', 3, 'synced', 'x')"));
    rig.db().execute(
        QStringLiteral("INSERT INTO branches (id, name, code, created_at, updated_at) VALUES "
                       "('b1', 'North', 'NORTH', 'x', 'x')"));
    rig.db().execute(
        QStringLiteral("INSERT INTO terminals (id, name, code, branch_id, created_at, updated_at) VALUES "
                       "('t1', 'Local Name', 'T1', 'b1', 'x', 'x')"));
    // The terminal's unsent change is recorded in this queue, by source table and source id,
    // rather than on the terminal row seeded above.
    rig.db().execute(
        QStringLiteral("INSERT INTO offline_transactions (id, local_transaction_id, source_table, "
                       "source_id, record_type, status, created_at, updated_at) VALUES ('q1', 'L1', "
                       "'terminals', 't1', 'terminal', 'pending', 'x', 'x')"));
    rig.db().execute(
        QStringLiteral("INSERT INTO customers (id, name, current_balance, created_at) VALUES "
                       "('cu1', 'Ana', 100, 'x'), ('cu2', 'Ben', 50, 'x')"));
    // Only cu1 has a ledger entry, a debit of 100 for a sale with no row in this database. It is
    // what sets cu1 apart from cu2 when both balances arrive as 0.
    rig.db().execute(
        QStringLiteral("INSERT INTO customer_ledger_entries (id, customer_id, sale_id, entry_type, "
                       "amount, created_at) VALUES ('e1', 'cu1', 'sale-unsynced', 'debit', 100, "
                       "'2025-01-01T00:00:00.000')"));
    const QString settingsBefore = rig.row("settings", "default").value("store_name").toString();

    ASSERT_TRUE(rig.import(R"({"products":[{"id":"p1","name":"Cola","stock_qty":50}],
        "product_branch_assignments":[{"product_id":"p1","branch_id":"b1","quantity":99}],
        "terminals":[{"id":"t1","branch_id":"b1","name":"Remote Name"}],
        "customers":[{"id":"cu1","name":"Ana","current_balance":0},{"id":"cu2","name":"Ben","current_balance":0}]})"));

    // Synced rows are cleared even though the snapshot carries no table for them.
    EXPECT_TRUE(rig.row("module_branch_inventory_balances", "bal-synced").isEmpty());
    EXPECT_FALSE(rig.row("module_branch_inventory_balances", "bal-pending").isEmpty());
    // Protection works by field: the stock stays 4 instead of 50, while the name of the same
    // product is updated.
    EXPECT_EQ(rig.row("products", "p1").value("stock_qty").toDouble(), 4);
    EXPECT_EQ(rig.row("products", "p1").value("name"), "Cola");
    // Still 3, not the 99 the snapshot sends for p1 in b1.
    EXPECT_EQ(rig.row("product_branch_assignments", "a-pending").value("quantity").toDouble(), 3);
    // A synced assignment the snapshot no longer lists is removed.
    EXPECT_TRUE(rig.row("product_branch_assignments", "a-synced").isEmpty());
    EXPECT_EQ(rig.row("terminals", "t1").value("name"), "Local Name");
    // Taking the remote 0 would lose the debit of 100. cu2 has no such entry, so its 50 gives way
    // to 0.
    EXPECT_EQ(rig.row("customers", "cu1").value("current_balance").toDouble(), 100);
    EXPECT_EQ(rig.row("customers", "cu2").value("current_balance").toDouble(), 0);
    // No settings row in the snapshot: the settings stay as they were.
    EXPECT_EQ(rig.count("settings"), 1);
    EXPECT_EQ(rig.row("settings", "default").value("store_name").toString(), settingsBefore);
}

TEST(StoreSnapshotImport, TheSettingsRowIsMergedAndTheDevicesOwnFieldsStay) {
    ImportRig rig;
    rig.db().execute(QStringLiteral("UPDATE settings SET kds_host_ip = '192.168.1.5', receipt_footer = 'Local'"));
    // The answer mixes three cases: a field only the backend should set, fields the device owns,
    // and values held outside the settings row, namely the modules object and the payment methods
    // table.
    ASSERT_TRUE(rig.import(R"({"store_settings":[{"store_name":"Remote Store","kds_host_ip":"10.9.9.9",
        "enable_restaurant_features":1,"enable_kitchen_display":1,"backend_mode":"demo"}],
        "modules":{"coffee_shop":false},
        "payment_methods":[{"name":"Cash","code":"cash","type":"Cash","enabled":true}]})"));
    // The remote row has no id, so this proves it was merged into the existing row and not added
    // beside it.
    ASSERT_EQ(rig.count("settings"), 1);
    const QVariantMap s = rig.db().rawQuery(QStringLiteral("SELECT * FROM settings")).value(0);
    EXPECT_EQ(s.value("store_name"), "Remote Store");
    // Absent from the snapshot, so the local text stays.
    EXPECT_EQ(s.value("receipt_footer"), "Local");
    // Present in the snapshot with another address, and still the local one wins.
    EXPECT_EQ(s.value("kds_host_ip"), "192.168.1.5");
    EXPECT_EQ(s.value("api_endpoint"), rig.backend.endpoint());
    EXPECT_NE(s.value("backend_mode"), "demo");
    // Comes from coffee_shop in the modules object, not from a column of the settings row.
    EXPECT_EQ(s.value("enable_coffee_shop").toInt(), 0);
    EXPECT_TRUE(s.value("payment_methods").toString().contains("Cash"));
}

TEST(StoreSnapshotImport, AFailedPullWritesNothing) {
    ImportRig rig;
    rig.product("p1", "vatable", 4);
    rig.backend.route("POST", "/api/sync/full", LoopbackBackend::Reply::json(401, QJsonObject{{"message", "no"}}));
    // A refused login fails the future with this text, whereas an unusable endpoint only answers
    // false.
    EXPECT_EQ(rig.awaitFailure(rig.importer.syncBootstrapFromBackend(rig.backend.endpoint())),
              "Login required before syncing backend users.");
    EXPECT_EQ(rig.row("products", "p1").value("name"), "Old");
}

// A delivery partner named by a number is no partner: nothing of that
// snapshot is stored and the failure names the partner.
TEST(StoreSnapshotImport, APartnerNamedByANumberFailsTheWholeImport) {
    // Each entry is raw JSON spliced in without quotes, so the four cases are a number, a boolean,
    // an object and an array.
    for (const char* name : {"42", "true", "{\"first\":\"Grab\"}", "[\"Grab\"]"}) {
        SCOPED_TRACE(name);
        // A fresh rig for each case keeps one case's rows from hiding what another one wrote.
        ImportRig rig;
        rig.product("p1", "vatable", 4);
        rig.db().execute(QStringLiteral("UPDATE settings SET store_name = 'Local Store'"));
        // The faulty partner comes second, after valid categories, products, settings and a valid
        // partner, so a row stored before the check would show up below.
        const QByteArray snapshot = QByteArray(R"({"data":{"tables":{
            "categories":[{"id":"c1","name":"Drinks"}],
            "products":[{"id":"p1","name":"New","unit":"pc","selling_price":3}],
            "store_settings":[{"store_name":"Remote Store"}],
            "delivery_partners":[{"name":"Lalamove","delivery_fee":50},{"name":)") +
                                    name + R"(,"delivery_fee":40}]}}})";
        rig.answer(snapshot);
        // The position in the message counts from 1, so the second entry is partner 2.
        EXPECT_EQ(rig.awaitFailure(rig.importer.syncBootstrapFromBackend(rig.backend.endpoint())),
                  "The store snapshot was not imported: delivery partner 2 has a name that is not a text.");
        EXPECT_EQ(rig.row("products", "p1").value("name"), "Old");
        EXPECT_TRUE(rig.row("categories", "c1").isEmpty());
        EXPECT_EQ(rig.db().rawQuery(QStringLiteral("SELECT store_name FROM settings")).value(0).value("store_name"),
                  "Local Store");
    }
    // A null name is no name: that partner is dropped and the rest is stored.
    ImportRig rig;
    ASSERT_TRUE(rig.import(R"({"store_settings":[{"store_name":"Remote Store"}],
        "delivery_partners":[{"name":null},{"name":"Lalamove","delivery_fee":50}]})"));
    const QString partners = rig.db()
                                 .rawQuery(QStringLiteral("SELECT rider_partners FROM settings"))
                                 .value(0)
                                 .value("rider_partners")
                                 .toString();
    EXPECT_TRUE(partners.contains("Lalamove"));
}
