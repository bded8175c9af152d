/*
 * Checks the push of a store's master data to the loopback backend: what goes into the body, in
 * which order, and how the answer is judged. The rig joins the push with the module stock service,
 * whose waiting changes are sent before the main body. Tests fill or empty the tables, start a run
 * with an endpoint and await either the number of records or the failure text. The recorded
 * requests then show the order of the calls, the tokens used and the exact body.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "repositories/settings_repository.h"
#include "services/audit_trail_service.h"
#include "services/backend_push.h"
#include "services/module_branch_inventory_service.h"
#include "services/sync/master_data_push.h"
#include "support/catalog_fixture.h"
#include "support/sync_rig.h"
#include "support/table_rows.h"
#include "utils/credentials.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

using Reply = LoopbackBackend::Reply;

// The later members hold pointers to the earlier ones: moduleStock to backendPush, and push to
// moduleStock. The order of declaration must therefore stay as it is.
struct MasterRig : test::SyncRig {
    AuditTrailService audit{db()};
    SettingsRepository settings{db(), session, audit};
    // This push asks for its endpoint by itself and gets the fake's address, whatever endpoint a
    // test passes to the master data run. Module stock could thus still be sent when the run's own
    // endpoint is unusable.
    BackendPush backendPush{{api, access, [this] { return backend.endpoint(); }}};
    ModuleBranchInventoryService moduleStock{
        {.db = db(), .deviceId = [this] { return session.getOrCreateDeviceId(); }, .push = &backendPush}};
    MasterDataPush push{{.db = db(),
                         .api = api,
                         .access = access,
                         .session = session,
                         .settings = settings,
                         .moduleStock = &moduleStock}};
    std::function<Reply(const LoopbackBackend::Request&)> onPush = [](const LoopbackBackend::Request&) {
        return Reply::json(200, {{"success", true}});
    };

    MasterRig() {
        session.saveBackendAuthToken("T");
        session.saveBackendRefreshToken("R");
        test::ensureCatalogTables(db());
        // The schema repair brings the seeded settings back: point them at the fake again.
        setSettings(backend.endpoint(), true);
        db().ensureBranchTerminalSchema();
        db().ensureModuleBranchInventorySchema();
        backend.setHandler([this](const LoopbackBackend::Request& r) {
            // onPush is looked up for each request, so a test can replace it after the rig is
            // built and keep the refresh route.
            if (r.path == "/api/sync/push") return onPush(r);
            if (r.path == "/api/auth/refresh") return Reply::json(200, {{"access_token", "T2"}});
            return Reply::json(200, {});
        });
    }
    // A module stock assignment and adjustment whose pushes failed: both wait as "pending".
    void pendingModuleStock() {
        // The refusing handler stays in place afterwards and also replaces the routes of the
        // constructor. A test that wants later requests accepted has to set a handler again.
        backend.setHandler([](const LoopbackBackend::Request&) { return Reply::json(500, {}); });
        const QString coffee = ModuleBranchInventoryService::kCoffeeIngredient;
        // The assignment and the adjustment each try to push at once, which makes the two requests
        // the callers wait for.
        moduleStock.saveAssignments({{{"branch_id", "MAIN"}, {"quantity", 10}, {"low_stock_level", 2}}}, "beans",
                                    coffee);
        moduleStock.adjust("MAIN", "stock_in", "", "beans", coffee, 1);
    }
    // Every table the push reads emptied, as a new store has them.
    void emptyStore() {
        // Tables that do not exist are skipped. Settings and users are not in the list, so the
        // settings still count as one record.
        for (const char* table :
             {"products", "categories", "brands", "customers", "coffee_ingredients", "coffee_recipes",
              "coffee_usage_logs", "laundry_services", "laundry_supplies", "laundry_supply_logs"})
            if (db().instance().tableExists(table)) db().execute(QString("DELETE FROM ") + table);
    }
    // The password and the offline credential are built from the id with a fixed prefix, so a test
    // can search a request body for them whatever member they might stand under.
    void addUser(const QString& id, const QString& username, const QString& source, const QString& pinHash) {
        test::insertRow(db().instance(), "users",
                        {{"id", id},
                         {"name", username},
                         {"username", username},
                         {"password", "secret-" + id},
                         {"role", "cashier"},
                         {"pin_hash", pinHash},
                         {"source", source},
                         {"offline_credential_hash", "hidden-" + id}});
    }
    // Needs at least one push to have arrived, since last() must not be called on an empty list.
    QJsonObject sentBody() const { return requestsTo("/api/sync/push").last().json(); }
    QStringList calls() const {
        QStringList out;
        for (const auto& r : backend.requests()) out << QString::fromLatin1(r.method) + ' ' + r.path;
        return out;
    }
};

}  // namespace

TEST(MasterDataPush, AnEndpointThatIsNotUsableSendsNothingAtAll) {
    for (const char* endpoint : {"", "   ", "ftp://shop.example.com", "http://shop.example.com"}) {
        SCOPED_TRACE(endpoint);
        MasterRig rig;
        // A pending module stock change that a run would send first.
        rig.pendingModuleStock();
        // Both refused requests have to be in before the list is cleared; one that came later
        // would look like a request of the run.
        ASSERT_TRUE(test::waitUntil([&] { return rig.backend.requests().size() == 2; }));
        test::drainQueuedCalls();
        rig.backend.clearRequests();
        EXPECT_EQ(rig.await(rig.push.pushLocalMasterDataToBackend(endpoint)), 0);
        // Gives a module stock request that the run had only queued the chance to arrive, so the
        // empty list below means that none was started.
        test::drainQueuedCalls();
        EXPECT_TRUE(rig.backend.requests().isEmpty());
    }
}

TEST(MasterDataPush, PendingModuleStockGoesFirstThenTheWholeBodyInItsOrder) {
    MasterRig rig;
    rig.pendingModuleStock();
    ASSERT_TRUE(test::waitUntil([&] { return rig.backend.requests().size() == 2; }));
    test::drainQueuedCalls();
    rig.backend.clearRequests();
    // Accepts everything from here on, since the handler left by pendingModuleStock would refuse
    // the run as well.
    rig.backend.setHandler([](const LoopbackBackend::Request&) { return Reply::json(200, {}); });
    rig.session.saveBackendLoginContext({}, " ", "store-9", "owner", std::nullopt, {});

    const int records = rig.await(rig.push.pushLocalMasterDataToBackend(rig.backend.endpoint()));
    const QStringList calls = rig.calls();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last(), "POST /api/sync/push");
    // The assignment goes before the adjustment of the same item, and both go before the main
    // body.
    EXPECT_EQ(calls,
              (QStringList{"PUT /api/v1/module-inventory/coffee_ingredient/beans/branches",
                           "POST /api/v1/module-inventory/coffee_ingredient/beans/adjust", "POST /api/sync/push"}));
    const auto request = rig.requestsTo("/api/sync/push").last();
    EXPECT_EQ(request.authorization, "Bearer T");
    // A blank tenant id is left out.
    EXPECT_EQ(test::SyncRig::memberOrder(request.body),
              (QStringList{"store_id", "device_id", "settings", "store_settings", "categories", "brands", "customers",
                           "users", "products", "coffee_ingredients", "coffee_recipes", "coffee_usage_logs",
                           "laundry_services", "laundry_supplies", "laundry_supply_logs", "store_code"}));
    const QJsonObject body = request.json();
    EXPECT_EQ(body.value("store_code").toString(), "MAIN");
    EXPECT_EQ(body.value("settings"), body.value("store_settings"));
    // The count starts at 1 for the settings, and the length of each list is added. Three products
    // and two categories with nothing else would give 6. The second copy under "store_settings" is
    // an object and adds nothing.
    int listed = 1;
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.value().isArray()) listed += int(it.value().toArray().size());
    EXPECT_EQ(records, listed);
}

TEST(MasterDataPush, AnEmptyStoreSendsEmptyListsAndCountsTheSettings) {
    MasterRig rig;
    rig.emptyStore();
    EXPECT_EQ(rig.await(rig.push.pushLocalMasterDataToBackend(rig.backend.endpoint())), 1);
    const QJsonObject body = rig.sentBody();
    for (const char* list :
         {"products", "categories", "brands", "customers", "users", "coffee_ingredients", "laundry_supply_logs"}) {
        SCOPED_TRACE(list);
        // A missing member would also turn into an empty array, so the check that the list was
        // really sent comes first.
        ASSERT_TRUE(body.value(list).isArray());
        EXPECT_TRUE(body.value(list).toArray().isEmpty());
    }
}

TEST(MasterDataPush, OnlyLocallyMadeUsersGoAndAPinOnlyAsASlowCredential) {
    MasterRig rig;
    rig.emptyStore();
    const QString slow = CredentialHasher::formatCredential("1234", "salt", 2);
    rig.addUser("u-slow", "ana", "local", slow);
    // The same PIN is stored three ways: as a slow credential for ana, as a bare digest for ben
    // and as plain text for cy. All three users are sent, but only the first with a pin_hash.
    rig.addUser("u-digest", "ben", "local", "sha256:" + CredentialHasher::sha256Hex("1234"));
    rig.addUser("u-plain", "cy", "local", "1234");
    rig.addUser("u-remote", "dee", "synced", slow);
    // Differs from u-slow only in its id and name, yet it is not among the ids expected below, so
    // being local is not enough to be sent.
    rig.addUser("u-admin2", "QuorvelAdmin", "local", slow);
    // One for the settings and three for the users that may go.
    EXPECT_EQ(rig.await(rig.push.pushLocalMasterDataToBackend(rig.backend.endpoint())), 1 + 3);
    const QJsonArray users = rig.sentBody().value("users").toArray();
    QStringList ids;
    for (const auto& u : users) {
        const QJsonObject o = u.toObject();
        ids << o.value("id").toString();
        EXPECT_FALSE(o.contains("password"));
        EXPECT_FALSE(o.contains("offline_credential_hash"));
        EXPECT_EQ(o.contains("pin_hash"), o.value("id").toString() == "u-slow");
    }
    EXPECT_EQ(ids, (QStringList{"u-slow", "u-digest", "u-plain"}));
    EXPECT_EQ(users.first().toObject().value("pin_hash").toString(), slow);
    // Searches the raw bytes, so a password would be found under any member name, not just under
    // "password".
    EXPECT_FALSE(rig.requestsTo("/api/sync/push").last().body.contains("secret-"));
}

TEST(MasterDataPush, TheAnswerCheckNamesTheFirstRefusedRecord) {
    struct Case {
        const char* answer;
        const char* error;  // "" accepted
    };
    // All these answers come with status 200, so only the body can refuse. The text joins table,
    // id and message with dashes; the second row has no id and a blank message, which leaves
    // "products - Record rejected". Empty lists under "rejected" are accepted, but a value that is
    // not a list, such as 0, counts as a refusal. The lists are also found inside "data".
    const Case cases[] = {
        {R"({"failed_records":[],"rejected":{"products":[],"customers":[]}})", ""},
        {R"({"data":{"failed_records":[{"table":"products","message":" "}]}})",
         "Product/catalog sync failed. products - Record rejected"},
        {R"({"rejected":{"products":0}})", "Product/catalog sync failed. Backend rejected one or more records."},
        {R"({"failed_records":[{"table":"customers","id":"C1","message":"Bad TIN"}]})",
         "Product/catalog sync failed. customers - C1 - Bad TIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        MasterRig rig;
        const QByteArray answer = c.answer;
        rig.onPush = [answer](const LoopbackBackend::Request&) { return Reply{200, answer}; };
        // An accepted run is expected to give an empty failure text, so one comparison serves both
        // outcomes.
        const QString failure = rig.awaitFailure(rig.push.pushLocalMasterDataToBackend(rig.backend.endpoint()));
        EXPECT_EQ(failure, QString::fromUtf8(c.error));
    }
}

TEST(MasterDataPush, AnExpiredTokenIsRefreshedOnceAndTheRepeatDecides) {
    for (const bool repeatRefused : {false, true}) {
        SCOPED_TRACE(repeatRefused);
        MasterRig rig;
        rig.emptyStore();
        rig.onPush = [repeatRefused](const LoopbackBackend::Request& r) {
            // The whole header is compared, so "Bearer T2" does not match the old token. With
            // repeatRefused false, the first push gets 401, the refresh brings T2 and the second
            // push is accepted with a count of 1.
            if (r.authorization == "Bearer T" || repeatRefused) return Reply::json(401, {{"message", "expired"}});
            return Reply::json(200, {});
        };
        auto run = rig.push.pushLocalMasterDataToBackend(rig.backend.endpoint());
        if (repeatRefused)
            EXPECT_FALSE(rig.awaitFailure(run).isEmpty());
        else
            EXPECT_EQ(rig.await(run), 1);
        // One refresh and two pushes are expected in both rounds: a repeat that is refused again
        // ends the run as a failure and does not start another refresh.
        EXPECT_EQ(rig.requestsTo("/api/auth/refresh").size(), 1);
        ASSERT_EQ(rig.requestsTo("/api/sync/push").size(), 2);
        EXPECT_EQ(rig.requestsTo("/api/sync/push").last().authorization, "Bearer T2");
    }
}
