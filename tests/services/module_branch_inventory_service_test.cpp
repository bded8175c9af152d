/*
 * Exercises per-branch stock of module items: which branch counts as current, how an adjustment
 * changes a balance and logs a movement, how assignments are defaulted and saved, and how both
 * kinds of row reach the backend. A write lands in the local tables as 'pending'; an answered push
 * marks its row 'synced', and syncPending() sends what a failed or withheld push left over. The
 * stock tests build rigs with their own database, fixed clock and counted ids, so exact values can
 * be asserted. The last two tests cover the push layer by itself: path encoding, and requests cut
 * off at shutdown.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>

#include <cmath>
#include <limits>

#include "local_db/app_database.h"
#include "services/module_branch_inventory_service.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/push_rig.h"
#include "support/table_rows.h"
#include "utils/clock.h"

using namespace qpos;

namespace {

const QString kCoffee = QStringLiteral("coffee_ingredient");

// Members are destroyed in reverse order, so the service goes before the database, clock and
// backend it refers to. Its callbacks capture this, so a rig must stay where it was constructed.
struct ModuleStockRig {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 5))};
    QString device = QStringLiteral("device-1");
    // Counts the ids handed out. The first is "m-1", so an id seen in a row also tells how many
    // were drawn before it.
    int ids = 0;
    std::unique_ptr<test::PushRig> backend;
    std::unique_ptr<ModuleBranchInventoryService> service;

    explicit ModuleStockRig(bool withBackend = false) {
        // The backend has to exist before the service is given the address of its push. Without
        // one the service gets a null push and works on the local tables alone.
        if (withBackend) backend = std::make_unique<test::PushRig>();
        service = std::make_unique<ModuleBranchInventoryService>(
            ModuleBranchInventoryService::Dependencies{.db = db,
                                                       .deviceId = [this] { return device; },
                                                       .push = backend ? &backend->push : nullptr,
                                                       .uuid = [this] { return QStringLiteral("m-%1").arg(++ids); },
                                                       .clock = &clock});
        db.ensureBranchTerminalSchema();
        db.ensureModuleBranchInventorySchema();
    }
    // Branches A, B, C only (the seeded main branch taken out of service).
    void branchesABC(bool withC = true) {
        db.execute("UPDATE branches SET status = 'inactive'");
        for (const char* id : {"A", "B", "C"}) {
            if (!withC && QLatin1String(id) == QLatin1String("C")) continue;
            db.execute(
                "INSERT INTO branches (id, name, code, status, created_at, updated_at) VALUES (?, ?, ?, 'active', "
                "?, 'x')",
                // C is the oldest: the first branch by name is A, never the oldest.
                {id, id, QString("CODE-") + id, QString(id) == "C" ? "2020-01-01" : "2024-01-01"});
        }
    }
    // Ties the terminal to this rig's device id, the same one the service is given. The fixed id
    // 't1' allows one call per rig.
    void terminalIn(const QString& branch, const QString& status) {
        db.execute(
            "INSERT INTO terminals (id, name, code, branch_id, device_id, status, created_at, updated_at) "
            "VALUES ('t1', 'T1', 'T1', ?, ?, ?, 'x', 'x')",
            {branch, device, status});
    }
    // Starts at version 4, synced and with an old timestamp, so a later write shows in all three.
    // The id takes the form "MAIN:beans", unlike the "coffee_ingredient:beans:MAIN" that
    // saveAssignments() writes, so the service has to find rows by branch and resource, not by id.
    void balance(const QString& branch, const QString& resource, double qty, int active = 1) {
        test::insertRow(db.instance(), "module_branch_inventory_balances",
                        {{"id", branch + ":" + resource},
                         {"branch_id", branch},
                         {"resource_type", kCoffee},
                         {"resource_id", resource},
                         {"quantity", qty},
                         {"low_stock_level", 2},
                         {"is_active", active},
                         {"version", 4},
                         {"sync_status", "synced"},
                         {"updated_at", "2026-01-01T00:00:00.000"}});
    }
    // An unknown id gives an empty map, whose values read as null, 0 or "".
    QVariantMap row(const QString& id) {
        return db.query("module_branch_inventory_balances", {}, "id = ?", {id}).value(0);
    }
    // Dumps every column of both tables as key=value. Rows are ordered by id and QVariantMap sorts
    // its keys, so equal text before and after means that nothing was written.
    QString snapshot() {
        QStringList out;
        for (const char* q : {"SELECT * FROM module_branch_inventory_balances ORDER BY id",
                              "SELECT * FROM module_branch_inventory_movements ORDER BY id"})
            for (const QVariantMap& r : db.rawQuery(q)) {
                QStringList values;
                for (auto it = r.cbegin(); it != r.cend(); ++it) values << it.key() + "=" + it.value().toString();
                out << values.join(",");
            }
        return out.join("\n");
    }
};

}  // namespace

TEST(ModuleBranchStock, TheCurrentBranchIsAUsableTerminalsElseTheFirstActiveByName) {
    // An offline terminal still decides the branch, while a disabled or inactive one is passed
    // over. With 5 in A and 9 in B, "offline" therefore reads 9 and "disabled" reads 5.
    const struct {
        const char* terminal;  // null: this device has no terminal row
        const char* expected;
    } cases[] = {{"online", "B"},   {"active", "B"},   {"offline", "B"},
                 {"disabled", "A"}, {"inactive", "A"}, {nullptr, "A"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terminal ? c.terminal : "none");
        ModuleStockRig rig;
        rig.branchesABC();
        if (c.terminal) rig.terminalIn("B", c.terminal);
        rig.balance("A", "beans", 5);
        rig.balance("B", "beans", 9);
        EXPECT_EQ(rig.service->currentBranchId(), c.expected);
        EXPECT_DOUBLE_EQ(rig.service->currentQuantity(kCoffee, "beans"), QString(c.expected) == "B" ? 9 : 5);
    }
    // With no active branch at all the id is empty and the quantity 0; neither call throws.
    ModuleStockRig none;
    none.db.execute("UPDATE branches SET status = 'inactive'");
    EXPECT_EQ(none.service->currentBranchId(), "");
    EXPECT_DOUBLE_EQ(none.service->currentQuantity(kCoffee, "beans"), 0);
}

TEST(ModuleBranchStock, AdjustFollowsTheMovementTypeAndKeepsTheQuantityAsGiven) {
    // Each case starts from 10. For stock_in and stock_out only the size of the quantity matters,
    // not its sign: -3 gives 13 and 7, the same as 3. A return of -2 adds as well, giving 12. Set
    // and adjustment replace the balance, so an adjustment of 0 ends at 0, not 10. Taking out
    // exactly 10 is allowed and leaves 0.
    const struct {
        const char* type;
        double quantity;
        double after;
    } cases[] = {{"stock_in", -3, 13}, {"stock_in", 3, 13},  {"return", -2, 12},
                 {"stock_out", -3, 7}, {"stock_out", 3, 7},  {"waste", 4, 6},
                 {"set", 7, 7},        {"adjustment", 0, 0}, {"stock_out", 10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.quantity));
        ModuleStockRig rig;
        rig.balance("MAIN", "beans", 10);
        EXPECT_DOUBLE_EQ(rig.service->adjust("MAIN", c.type, "Counted", "beans", kCoffee, c.quantity), c.after);
        const QVariantMap b = rig.row("MAIN:beans");
        EXPECT_DOUBLE_EQ(b["quantity"].toDouble(), c.after);
        // One above the 4 that balance() stored.
        EXPECT_EQ(b["version"].toInt(), 5);
        EXPECT_EQ(b["sync_status"], "pending");
        EXPECT_EQ(b["updated_at"], "2026-03-04T09:05:00.000");
        const auto moves = rig.db.query("module_branch_inventory_movements");
        ASSERT_EQ(moves.size(), 1);
        // One drawn id serves as both the row id and the movement_uuid.
        EXPECT_EQ(moves[0]["id"], "m-1");
        EXPECT_EQ(moves[0]["movement_uuid"], "m-1");
        EXPECT_EQ(moves[0]["movement_type"], c.type);
        // The movement keeps the number as it was passed, sign included: stock_in -3 is logged as
        // -3, with 13 in balance_after.
        EXPECT_DOUBLE_EQ(moves[0]["quantity"].toDouble(), c.quantity);
        EXPECT_DOUBLE_EQ(moves[0]["balance_after"].toDouble(), c.after);
        EXPECT_EQ(moves[0]["reference_type"], "");
        EXPECT_EQ(moves[0]["note"], "Counted");
        EXPECT_EQ(moves[0]["sync_status"], "pending");
    }
}

TEST(ModuleBranchStock, AdjustRefusalsComeInOrderAndWriteNothing) {
    const QString noBranch = "Set up a branch before updating stock.";
    const QString notAssigned = "This item is not assigned to the active branch.";
    const QString insufficient = "Insufficient stock in the active branch.";
    // The shortage check looks at the resulting balance: 10.5 out of 10 would leave -0.5, and set
    // -1 or adjustment -0.01 would be negative themselves. NaN needs a refusal of its own, because
    // every ordered comparison with it is false and a test for "below zero" would let it through.
    const struct {
        const char* branch;
        const char* resource;
        const char* type;
        double quantity;
        QString message;
    } cases[] = {
        {"", "none", "stock_out", 99, noBranch},  // before the missing row and the short stock
        {"  ", "beans", "stock_in", 1, noBranch},
        {"MAIN", "none", "stock_out", 99, notAssigned},  // before the short stock
        {"MAIN", "old", "stock_in", 1, notAssigned},     // an inactive assignment
        {"OTHER", "beans", "stock_in", 1, notAssigned},
        {"MAIN", "beans", "stock_out", 10.5, insufficient},
        {"MAIN", "beans", "set", -1, insufficient},
        {"MAIN", "beans", "adjustment", -0.01, insufficient},
        {"MAIN", "beans", "stock_in", std::numeric_limits<double>::quiet_NaN(), "Enter a valid quantity."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        ModuleStockRig rig;
        rig.balance("MAIN", "beans", 10);
        // Holds as much stock as "beans", so its refusal can only come from the inactive flag.
        rig.balance("MAIN", "old", 10, 0);
        const QString before = rig.snapshot();
        EXPECT_EQ(test::errorOf([&] { rig.service->adjust(c.branch, c.type, "", c.resource, kCoffee, c.quantity); }),
                  c.message);
        // Neither a changed balance nor a stray movement may remain. A transaction left open would
        // also swallow later writes on this connection, hence the check after it.
        EXPECT_EQ(rig.snapshot(), before);
        EXPECT_FALSE(rig.db.inTransaction());
    }
}

TEST(ModuleBranchStock, AssignmentsDefaultToAllStockAtTheFirstBranch) {
    ModuleStockRig rig;
    rig.branchesABC();
    // Nothing is stored yet, so the list is made up from the two defaults, a low stock level of 5
    // and a total of 40. The inactive main branch is not in it.
    const auto list = rig.service->assignments("beans", kCoffee, 5, 40);
    ASSERT_EQ(list.size(), 3);
    const char* names[] = {"A", "B", "C"};
    const double quantities[] = {40, 0, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i]["branch_id"], names[i]);
        EXPECT_EQ(list[i]["branch_name"], names[i]);
        EXPECT_EQ(list[i]["branch_code"], QString("CODE-") + names[i]);
        EXPECT_DOUBLE_EQ(list[i]["quantity"].toDouble(), quantities[i]);
        EXPECT_DOUBLE_EQ(list[i]["low_stock_level"].toDouble(), 5);
        EXPECT_EQ(list[i]["is_active"].toInt(), 1);
    }
    // A stored row speaks for its branch, active or not.
    rig.balance("B", "beans", 12, 0);
    // B's own 12 and level 2 replace the defaults, but A still shows the full 40: the default
    // isn't reduced by what another branch holds.
    const auto stored = rig.service->assignments("beans", kCoffee, 5, 40);
    EXPECT_DOUBLE_EQ(stored[0]["quantity"].toDouble(), 40);
    EXPECT_DOUBLE_EQ(stored[1]["quantity"].toDouble(), 12);
    EXPECT_DOUBLE_EQ(stored[1]["low_stock_level"].toDouble(), 2);
    EXPECT_EQ(stored[1]["is_active"].toInt(), 0);
}

TEST(ModuleBranchStock, SavingOnlyOneBranchDeactivatesTheOthers) {
    ModuleStockRig rig;
    rig.branchesABC();
    // Stores the default split, 40 in A and 0 in B and C, so that the next save finds active rows
    // to retire.
    rig.service->saveAssignments(rig.service->assignments("beans", kCoffee, 5, 40), "beans", kCoffee);
    EXPECT_DOUBLE_EQ(rig.service->total(kCoffee, "beans"), 40);
    // Leaves 36 in A, a number that can't be mistaken for the default 40 when the row is read back
    // below.
    rig.service->adjust("A", "stock_out", "", "beans", kCoffee, 4);
    // The list is taken as the complete set of branches: A and C aren't named in it and go
    // inactive. The entry with an empty branch_id is passed over, and its 99 doesn't reach the
    // total.
    rig.service->saveAssignments(
        {{{"branch_id", "B"}, {"quantity", 7.5}, {"low_stock_level", 2}}, {{"branch_id", ""}, {"quantity", 99}}},
        "beans", kCoffee);
    const QVariantMap a = rig.row("coffee_ingredient:beans:A");
    const QVariantMap b = rig.row("coffee_ingredient:beans:B");
    EXPECT_EQ(a["is_active"].toInt(), 0);
    EXPECT_DOUBLE_EQ(a["quantity"].toDouble(), 36);  // kept, but no longer counted
    EXPECT_EQ(rig.row("coffee_ingredient:beans:C")["is_active"].toInt(), 0);
    EXPECT_EQ(b["is_active"].toInt(), 1);
    // This is the second save of B and the version is still 1: a save writes the row afresh,
    // whereas adjust() counts the version up.
    EXPECT_EQ(b["version"].toInt(), 1);
    EXPECT_EQ(b["sync_status"], "pending");
    EXPECT_DOUBLE_EQ(b["low_stock_level"].toDouble(), 2);
    EXPECT_DOUBLE_EQ(rig.service->total(kCoffee, "beans"), 7.5);
    // An inactive assignment refuses stock coming in too, although the row and its 36 are still
    // there.
    EXPECT_EQ(test::errorOf([&] { rig.service->adjust("A", "stock_in", "", "beans", kCoffee, 1); }),
              "This item is not assigned to the active branch.");
    EXPECT_DOUBLE_EQ(rig.service->total(kCoffee, "nothing"), 0);
    EXPECT_EQ(test::countRows(rig.db, "module_branch_inventory_balances", "branch_id = 'B'"), 1);
}

TEST(ModuleBranchStock, ABackendRowOfTheSameBranchIsReplacedByTheAssignment) {
    ModuleStockRig rig;
    rig.balance("MAIN", "beans", 10);  // id "MAIN:beans", as an import writes it
    // The stored row is matched by branch and resource, so the 10 goes together with its old id
    // and a single row of 3 is left. Otherwise one branch would have two balances for the same
    // item.
    rig.service->saveAssignments({{{"branch_id", "MAIN"}, {"quantity", 3}, {"low_stock_level", 1}}}, "beans", kCoffee);
    const auto rows = rig.db.query("module_branch_inventory_balances");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["id"], "coffee_ingredient:beans:MAIN");
    EXPECT_DOUBLE_EQ(rows[0]["quantity"].toDouble(), 3);
}

TEST(ModuleBranchStock, PushesTheAdjustmentAndTheBranchesAndMarksThemSynced) {
    ModuleStockRig rig(true);
    auto& fake = *rig.backend;
    // The slash and the blank in the resource id put the path encoding to the test: sent as it is,
    // the slash would split the id into two segments.
    rig.service->saveAssignments({{{"branch_id", "MAIN"}, {"quantity", 10}, {"low_stock_level", 2}}}, "beans/1 x",
                                 kCoffee);
    ASSERT_TRUE(test::waitUntil([&] { return fake.backend.requests().size() == 1; }));
    const auto put = fake.backend.requests().first();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.path.toStdString(),
              "/api/v1/module-inventory/coffee_ingredient/beans/1 x/branches");  // as decoded by the server
    EXPECT_EQ(put.authorization, "Bearer tok-1");
    const QJsonObject branches = put.json();
    ASSERT_EQ(branches["branches"].toArray().size(), 1);
    EXPECT_EQ(branches["branches"].toArray()[0].toObject()["branch_id"], "MAIN");
    // Waiting here settles the first push, so the 'pending' found at the end must come from the
    // adjustment.
    ASSERT_TRUE(test::waitUntil(
        [&] { return rig.row("coffee_ingredient:beans/1 x:MAIN")["sync_status"].toString() == "synced"; }));

    rig.service->adjust("MAIN", "stock_out", "Spilled", "beans/1 x", kCoffee, 2);
    ASSERT_TRUE(test::waitUntil([&] { return fake.backend.requests().size() == 2; }));
    const auto post = fake.backend.requests().at(1);
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path.toStdString(), "/api/v1/module-inventory/coffee_ingredient/beans/1 x/adjust");
    const QJsonObject body = post.json();
    EXPECT_EQ(body["branch_id"], "MAIN");
    // Still "m-1", so the save before it drew no id.
    EXPECT_EQ(body["movement_uuid"], "m-1");
    EXPECT_EQ(body["type"], "stock_out");
    EXPECT_DOUBLE_EQ(body["quantity"].toDouble(), 2);
    EXPECT_EQ(body["note"], "Spilled");
    ASSERT_TRUE(test::waitUntil([&] {
        return rig.db.query("module_branch_inventory_movements").value(0)["sync_status"].toString() == "synced";
    }));
    // The adjusted balance waits for the next syncPending.
    EXPECT_EQ(rig.row("coffee_ingredient:beans/1 x:MAIN")["sync_status"], "pending");
}

TEST(ModuleBranchStock, NothingGoesWithSyncOffOrWithoutATokenAndSyncPendingRetries) {
    for (const char* why : {"sync off", "no token", "backend fails"}) {
        SCOPED_TRACE(why);
        ModuleStockRig rig(true);
        auto& fake = *rig.backend;
        if (QLatin1String(why) == QLatin1String("sync off")) fake.syncOn = false;
        if (QLatin1String(why) == QLatin1String("no token")) fake.session.saveBackendAuthToken("");
        if (QLatin1String(why) == QLatin1String("backend fails")) fake.answer(500);
        rig.service->saveAssignments({{{"branch_id", "MAIN"}, {"quantity", 10}, {"low_stock_level", 2}}}, "beans",
                                     kCoffee);
        rig.service->adjust("MAIN", "stock_in", "", "beans", kCoffee, 1);
        // A 500 is an answer, so both requests, the PUT and the POST, did go out. The other two
        // cases stop before the network.
        const int expected = QLatin1String(why) == QLatin1String("backend fails") ? 2 : 0;
        // With 0 expected this holds at once, before a push could have run, which is why the count
        // is checked again after the loop.
        ASSERT_TRUE(test::waitUntil([&] { return fake.backend.requests().size() == expected; }));
        // The detached pushes were posted to the event loop: let them run.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(fake.backend.requests().size(), expected);
        // The save and the adjustment touched the same balance row, so one balance and one
        // movement are waiting.
        EXPECT_EQ(test::countRows(rig.db, "module_branch_inventory_balances", "sync_status = 'pending'"), 1);
        EXPECT_EQ(test::countRows(rig.db, "module_branch_inventory_movements", "sync_status = 'pending'"), 1);

        // Back on, syncPending sends both and counts the attempts.
        fake.syncOn = true;
        fake.session.saveBackendAuthToken("tok-2");
        // Empties the record so that calls() lists the retry alone.
        fake.backend.clearRequests();
        fake.backend.setHandler(
            [](const test::LoopbackBackend::Request&) { return test::LoopbackBackend::Reply::json(200, {}); });
        auto count = rig.service->syncPending();
        ASSERT_TRUE(test::waitUntil([&] { return count.isFinished(); }));
        // One PUT for the item's branches and one POST for its movement. The calls below also fix
        // their order, branches first.
        EXPECT_EQ(count.result(), 2);
        EXPECT_EQ(fake.calls(), (QStringList{"PUT /api/v1/module-inventory/coffee_ingredient/beans/branches",
                                             "POST /api/v1/module-inventory/coffee_ingredient/beans/adjust"}));
        // The token was replaced after the service was built, so it has to be read when a request
        // is sent.
        EXPECT_EQ(fake.backend.requests().last().authorization, "Bearer tok-2");
        EXPECT_EQ(test::countRows(rig.db, "module_branch_inventory_balances", "sync_status = 'pending'"), 0);
        EXPECT_EQ(test::countRows(rig.db, "module_branch_inventory_movements", "sync_status = 'pending'"), 0);
    }
}

// Escaping keeps an id inside one path segment: a raw "/" would start a new one, and "?" or "#"
// would end the path. "%" itself becomes "%25", so an id that looks escaped survives decoding
// unchanged. Letters beyond ASCII go out as their UTF-8 bytes, two of them for the accented e, and
// "-", "_", "." and "~" stay as they are.
TEST(BackendPushPath, IdsArePercentEncodedSegments) {
    EXPECT_EQ(BackendPush::segment("beans/1 x"), "beans%2F1%20x");
    EXPECT_EQ(BackendPush::segment("a?b#c%d"), "a%3Fb%23c%25d");
    EXPECT_EQ(BackendPush::segment("plain-id_1.2~"), "plain-id_1.2~");
    EXPECT_EQ(BackendPush::segment("caf\u00e9"), "caf%C3%A9");
}

TEST(BackendPushPath, APushStillUnderWayWhenTheNetworkClosesEndsQuietly) {
    test::PushRig rig;
    // A silent reply leaves the request without an answer, so all three are still waiting when the
    // network goes.
    rig.backend.setHandler([](const test::LoopbackBackend::Request&) {
        test::LoopbackBackend::Reply reply;
        reply.silent = true;
        return reply;
    });
    // The application's network goes away (shutdown) while requests wait.
    auto network = std::make_unique<QNetworkAccessManager>();
    auto api = std::make_unique<ApiService>(*network);
    BackendAccess access({*api, rig.session, [] { return true; }});
    BackendPush push({*api, access, [&] { return rig.backend.endpoint(); }});
    QObject context;
    // Three routes into the network: a single push, a push inside an ordered chain, and the
    // connection check. The wait below counts one request for each.
    QFuture<bool> single = push.post("api/v1/x", {}, "Test");
    QFuture<void> chain = BackendPush::inOrder(&context, {[&] { return push.put("api/v1/y", {}, "Test"); }});
    QFuture<bool> health = access.checkBackendConnection(rig.backend.endpoint());
    ASSERT_TRUE(test::waitUntil([&] { return rig.backend.requests().size() == 3; }));
    // The ApiService was built on the manager, so it goes first. Deleting the manager then takes
    // the open replies with it.
    api.reset();
    network.reset();
    // Lets follow-ups queued during the teardown run before the futures are looked at.
    test::drainQueuedCalls();
    EXPECT_TRUE(single.isFinished());
    EXPECT_TRUE(health.isFinished());
    EXPECT_TRUE(chain.isFinished());
    // Dropped unanswered, the push answers no, like a failure.
    ASSERT_EQ(single.resultCount(), 1);
    EXPECT_FALSE(single.result());
}
