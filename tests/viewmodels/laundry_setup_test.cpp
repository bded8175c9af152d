/*
 * Runs the laundry set-up through the view model and the repository against a real test database,
 * and reads the tables back to see what was stored. SetupShop wires the repository to branch stock
 * and to an audit trail, and the view model acts for its owner user. The tests follow a supply
 * save into the balances of the branches, a service save into its recipe, and deletes, samples and
 * resets into the active flags. A refused or failed change must leave the rows as they were. A new
 * shop is built for each case, so no case sees the rows of another.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "repositories/laundry_fixture.h"
#include "services/app_refresh_controller.h"
#include "services/laundry_branch_stock_service.h"
#include "services/module_branch_inventory_service.h"
#include "support/recording_audit_trail.h"
#include "utils/app_error.h"
#include "viewmodels/laundry_viewmodel.h"

using namespace qpos;

namespace {

// A laundry shop whose set-up is managed by Olive (owner), with the branch
// stock of the module inventory and an audit trail that records its calls.
struct SetupShop : test::LaundryFixture {
    // Replaces the repository made by the fixture with one that knows the branch stock and the
    // audit trail. The members declared at the end of the struct are already constructed when this
    // body runs, so their addresses can be passed on. The view model is created last because it is
    // built on this repository; a test that swaps the repository afterwards has to call it
    // directly.
    SetupShop() {
        laundry =
            std::make_unique<LaundryRepository>(LaundryRepository::Dependencies{.db = db,
                                                                                .sales = laundrySales.get(),
                                                                                .deviceId = [this] { return device; },
                                                                                .clock = &sale.clock,
                                                                                .stock = &branchStock,
                                                                                .audit = &trail});
        vm = std::make_unique<LaundryViewModel>(*laundry, &owner);
        vm->revisions().follow(&refresh);
    }
    void addBranch(const QString& id, const QString& name) {
        row("branches", {{"id", id}, {"name", name}, {"code", id}, {"status", "active"}});
    }
    // The id joins resource type, supply and branch, which gives one balance row for a supply in a
    // branch.
    void addBalance(const QString& supply, const QString& branch, double quantity) {
        row("module_branch_inventory_balances", {{"id", "laundry_supply:" + supply + ":" + branch},
                                                 {"branch_id", branch},
                                                 {"resource_type", "laundry_supply"},
                                                 {"resource_id", supply},
                                                 {"quantity", quantity},
                                                 {"is_active", 1}});
    }
    // Reads active balances only, so a balance that was switched off does not count as stock.
    double balance(const QString& supply, const QString& branch) {
        return sql()
            .scalar(
                "SELECT quantity FROM module_branch_inventory_balances WHERE resource_id = ? AND branch_id = ? "
                "AND is_active = 1",
                {supply, branch})
            .toDouble();
    }
    // Joins id, name and unit into one text, sorted by id, so that a single comparison shows which
    // row is in use and under what spelling.
    QStringList activeSupplies() {
        QStringList out;
        for (const QVariantMap& r : sql().select(
                 "SELECT id || ':' || name || ':' || unit AS v FROM laundry_supplies WHERE is_active = 1 ORDER BY id"))
            out << r["v"].toString();
        return out;
    }
    // A table name cannot be bound as an SQL parameter, so it is put into the text; pass only
    // literal names here.
    int activeCount(const char* table) {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE is_active = 1").arg(table));
    }
    int rows(const char* table) { return count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)); }
    // The id stays empty, which makes a save add a supply; a test that edits one sets the id
    // afterwards.
    LaundrySupply supply(const QString& name, const QString& unit, double stock = 0, double low = 0) {
        LaundrySupply s;
        s.name = name;
        s.unit = unit;
        s.stockQty = stock;
        s.lowStockLevel = low;
        return s;
    }

    // The order of these members matters: the branch stock service takes the inventory by
    // reference, so the inventory must come first. The view model stands last and is therefore
    // destroyed before the owner and the refresh controller it was given.
    ModuleBranchInventoryService inventory{{.db = db, .deviceId = [this] { return device; }}};
    LaundryBranchStockService branchStock{inventory};
    test::RecordingAuditTrail trail{db};
    test::DrawerUser owner;
    AppRefreshController refresh;
    std::unique_ptr<LaundryViewModel> vm;
};

}  // namespace

// A save without an id looks for a stored twin by name and unit, ignoring case. An active twin
// refuses the save, an inactive one is brought back under the new spelling, and without a twin a
// row is added. A save with an id goes to that row alone.
TEST(LaundrySetup, ASupplySaveFindsItsRow) {
    struct Case {
        const char* what;
        QString editedId;  // "" adds a supply
        const char* name;
        const char* unit;
        bool active;
        const char* refusal;  // nullptr: saved
        QStringList wantActive;
    };
    // Stored: "a" Fabcon mL active, "b" Bleach ml inactive.
    const Case cases[] = {
        {"an inactive twin comes back in any case",
         "",
         " bleach ",
         "ML",
         true,
         nullptr,
         {"a:Fabcon:mL", "b:bleach:ML"}},
        {"an active twin is a duplicate",
         "",
         "FABCON",
         "ml",
         true,
         LaundryRepository::kDuplicateSupply,
         {"a:Fabcon:mL"}},
        {"another unit is another supply", "", "Fabcon", "pcs", true, nullptr, {"a:Fabcon:mL", "new-1:Fabcon:pcs"}},
        {"switching Active off takes it out of use", "a", "Fabcon", "mL", false, nullptr, {}},
        {"a rename never touches an inactive twin", "a", "Bleach", "ml", true, nullptr, {"a:Bleach:ml"}},
    };
    for (const Case& c : cases) {
        SetupShop s;
        int ids = 0;
        // The counting id source makes the id of an added supply predictable: the first one is
        // "new-1".
        s.laundry = std::make_unique<LaundryRepository>(LaundryRepository::Dependencies{
            .db = s.db, .uuid = [&ids] { return QStringLiteral("new-%1").arg(++ids); }, .stock = &s.branchStock});
        s.addSupply("a", "Fabcon", "mL", 0);
        s.addSupply("b", "Bleach", "ml", 0);
        // The twin is switched off directly in the table, so the case does not depend on how the
        // repository deletes a supply.
        s.sql().exec("UPDATE laundry_supplies SET is_active = 0 WHERE id = 'b'");
        LaundrySupply record = s.supply(c.name, c.unit, 3, 1);
        record.id = c.editedId;
        record.isActive = c.active;
        // The failure line is reached only when the save returns without throwing; the message is
        // compared in the handler.
        if (c.refusal) {
            try {
                s.laundry->saveSupply(record, {});
                ADD_FAILURE() << c.what;
            } catch (const AppError& e) {
                EXPECT_EQ(e.message(), c.refusal) << c.what;
            }
        } else {
            s.laundry->saveSupply(record, {});
        }
        EXPECT_EQ(s.activeSupplies(), c.wantActive) << c.what;
        // Bringing back or renaming a supply reuses its row, so the table stays at two. Only
        // "pcs", a unit not stored before, adds a third.
        EXPECT_EQ(s.rows("laundry_supplies"), c.wantActive.contains("new-1:Fabcon:pcs") ? 3 : 2) << c.what;
    }
}

TEST(LaundrySetup, TheSupplyStockFollowsTheBranches) {
    SetupShop s;
    // No branch: the typed stock is the supply's own.
    LaundrySupply soap = s.vm->saveSupply(s.supply("Soap", "mL", 7, 2), {});
    // The save returns the record with the id it was given, and the following steps use that id to
    // address the row.
    EXPECT_EQ(s.number("SELECT stock_qty FROM laundry_supplies WHERE id = '" + soap.id + "'"), 7);

    // One branch: the typed stock and alert level are that branch's, also
    // over a balance it already holds.
    s.addBranch("b1", "Main");
    // The balance of 5 differs from the 12 typed next, so the check can tell which of the two
    // wins.
    s.addBalance(soap.id, "b1", 5);
    soap.stockQty = 12;
    soap.lowStockLevel = 3;
    // With a single branch there is nothing to distribute: the assignment already carries the
    // typed 12 and not the stored 5.
    const QList<QVariantMap> one = s.vm->supplyBranchAssignments(soap);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.first().value("quantity").toDouble(), 12);
    s.vm->saveSupply(soap, one);
    EXPECT_EQ(s.balance(soap.id, "b1"), 12);
    EXPECT_EQ(s.vm->supplies().value(0).stockQty, 12);

    // Several branches: what the editor answers is stored, the row keeps the total.
    s.addBranch("b2", "Annex");
    QList<QVariantMap> two = s.vm->supplyBranchAssignments(soap);
    ASSERT_EQ(two.size(), 2);
    // The editor's answer is imitated by giving 4 to b1 and 6 to b2. The record still says 12, but
    // the row must end at 4 + 6 = 10, because the branches decide the total.
    for (QVariantMap& e : two) e.insert("quantity", e.value("branch_id") == "b1" ? 4 : 6);
    s.vm->saveSupply(soap, two);
    EXPECT_EQ(s.number("SELECT stock_qty FROM laundry_supplies WHERE id = '" + soap.id + "'"), 10);
    EXPECT_EQ(s.balance(soap.id, "b2"), 6);
}

// Samples need a balance in the branch from the start, or the first stock update would have no row
// with the right alert level to work on.
TEST(LaundrySetup, LoadedSampleSuppliesStandInThisTerminalsBranch) {
    SetupShop s;
    s.addBranch("b1", "Main");
    s.vm->loadSampleSetup();
    ASSERT_EQ(s.vm->supplies().size(), 5);
    EXPECT_EQ(s.count("SELECT COUNT(*) FROM module_branch_inventory_balances WHERE branch_id = 'b1' "
                      "AND resource_type = 'laundry_supply' AND is_active = 1"),
              5);
    LaundrySupply detergent;
    // Sample ids are generated, so the detergent is looked up by its name.
    for (const LaundrySupply& x : s.vm->supplies())
        if (x.name == "Liquid Detergent") detergent = x;
    // The call returns the new stock. The sample starts at 0, so 5000 in gives 5000, and the
    // branch balance and the supply row must agree with it.
    EXPECT_EQ(s.vm->recordSupplyStock(detergent, "stock_in", 5000), 5000);
    EXPECT_EQ(s.balance(detergent.id, "b1"), 5000);
    EXPECT_EQ(s.number("SELECT stock_qty FROM laundry_supplies WHERE id = '" + detergent.id + "'"), 5000);
    EXPECT_EQ(s.number("SELECT low_stock_level FROM module_branch_inventory_balances WHERE resource_id = '" +
                       detergent.id + "'"),
              1000);
}

TEST(LaundrySetup, StockUpdatesAreRefusedWithNothingWritten) {
    struct Case {
        const char* mode;
        double quantity;
        bool refused;
        double wantBalance;
    };
    // Stock starts at 4. Adding 3 gives 7 and taking 4 empties it to exactly 0, which is allowed;
    // taking 5 would go below zero and is refused. Zero, negative amounts and the unknown mode
    // "set" are refused too. NaN needs its own case because comparisons such as quantity <= 0 are
    // false for it.
    const Case cases[] = {
        {"stock_in", 3, false, 7}, {"stock_out", 4, false, 0},
        {"stock_out", 5, true, 4}, {"stock_in", 0, true, 4},
        {"stock_in", -2, true, 4}, {"stock_out", -1, true, 4},
        {"set", 9, true, 4},       {"stock_in", std::numeric_limits<double>::quiet_NaN(), true, 4},
    };
    for (const Case& c : cases) {
        SetupShop s;
        s.addBranch("b1", "Main");
        s.addSupply("soap", "Soap", "mL", 4);
        s.addBalance("soap", "b1", 4);
        s.vm->load();
        const LaundrySupply soap = s.vm->supplies().first();
        if (c.refused) {
            try {
                s.vm->recordSupplyStock(soap, c.mode, c.quantity);
                ADD_FAILURE() << c.mode << c.quantity;
            } catch (const AppError& e) {
                // The different causes of refusal all reach the user as this one message.
                EXPECT_EQ(e.message(), LaundryViewModel::kStockUpdateFailed);
            }
        } else {
            s.vm->recordSupplyStock(soap, c.mode, c.quantity);
        }
        EXPECT_EQ(s.balance("soap", "b1"), c.wantBalance) << c.mode << c.quantity;
        // An accepted update leaves exactly one supply log and one inventory movement. A refused
        // one leaves neither, so the history never shows a change that did not happen.
        EXPECT_EQ(s.rows("laundry_supply_logs"), c.refused ? 0 : 1) << c.mode << c.quantity;
        EXPECT_EQ(s.rows("module_branch_inventory_movements"), c.refused ? 0 : 1) << c.mode << c.quantity;
    }
}

TEST(LaundrySetup, AServiceAndItsRecipeAreOneWrite) {
    SetupShop s;
    s.addSupply("det", "Detergent", "mL", 100, 0.5);
    // Stored figures of an older service stay when it is edited.
    LaundryService washed = s.addService("s1", 12, 5, 2);
    LaundryRecipeItem line;
    line.supplyId = "det";
    line.quantityPerUnit = 20;
    line.usageBasis = "per_piece";
    line.stage = "ready";
    // Only the price changes in the copy; the other figures have to come back from the table as
    // they were.
    s.vm->saveService(washed.copyWith({.price = 65}), {line});
    const LaundryService stored = s.laundry->getServices().first();
    EXPECT_EQ(stored.price, 65);
    EXPECT_EQ(stored.detergentMlPerKg, 12);
    EXPECT_EQ(stored.fabconMlPerKg, 5);
    EXPECT_EQ(stored.plasticPcsPerOrder, 2);
    const auto recipe = s.vm->getRecipe("s1");
    ASSERT_EQ(recipe.size(), 1);
    EXPECT_EQ(recipe.first().usageBasis, "per_piece");
    EXPECT_EQ(recipe.first().stage, "ready");
    // The basis and the stage are also stored joined by a bar in the variant name.
    EXPECT_EQ(recipe.first().variantName, "per_piece|ready");

    // Saved without entries: the recipe is emptied.
    s.vm->saveService(stored, {});
    EXPECT_EQ(s.rows("laundry_recipes"), 0);

    // A new service without entries stores no recipe rows.
    LaundryService fresh;
    fresh.name = "  Iron  ";
    const LaundryService ironed = s.vm->saveService(fresh, {});
    EXPECT_EQ(ironed.name, "Iron");
    EXPECT_FALSE(ironed.id.isEmpty());
    EXPECT_EQ(s.rows("laundry_recipes"), 0);

    // A duplicate name, in any case and with blanks, is refused by the store too.
    LaundryService twin;
    twin.name = " iron";
    // The form check is not involved here, so the refusal must come from the save itself.
    EXPECT_THROW(s.vm->saveService(twin, {}), AppError);

    // A recipe that cannot be written leaves the service as it was.
    s.sql().exec("DROP TABLE laundry_recipes");
    // Without its table the recipe write fails, and the new price of 99 must be undone with it.
    // The kind of exception is left open, since the error comes from the database and not from a
    // rule.
    EXPECT_ANY_THROW(s.vm->saveService(stored.copyWith({.price = 99}), {line}));
    EXPECT_EQ(s.number("SELECT price FROM laundry_services WHERE id = 's1'"), 65);
}

// Deleting only takes a row out of use. Orders refer to services, and an old order must still show
// the name it was taken under.
TEST(LaundrySetup, DeletingKeepsRowsAndOrders) {
    SetupShop s;
    const LaundryService used = s.addService("s1");
    const LaundryService unused = s.addService("s2");
    s.order(used, 2);
    s.addSupply("det", "Detergent", "mL", 100);
    s.vm->load();
    // The answer is true for the service that has an order and false for the one without. Both
    // rows stay in the table either way, as the count of 2 below shows.
    EXPECT_TRUE(s.vm->deleteService(used));
    EXPECT_FALSE(s.vm->deleteService(unused));
    s.vm->deleteSupply(s.vm->supplies().first());
    EXPECT_TRUE(s.vm->services().isEmpty());
    EXPECT_TRUE(s.vm->supplies().isEmpty());
    EXPECT_EQ(s.rows("laundry_services"), 2);
    EXPECT_EQ(s.rows("laundry_supplies"), 1);
    EXPECT_EQ(s.vm->orders().value(0).serviceName, "Wash s1");
}

TEST(LaundrySetup, SamplesFillOnlyWhatIsEmpty) {
    struct Case {
        bool service, supply;
        int wantServices, wantSupplies;
    };
    // Services and supplies are judged separately: one stored service keeps all six sample
    // services out but still lets the five supplies in.
    const Case cases[] = {{true, true, 0, 0}, {true, false, 0, 5}, {false, true, 6, 0}, {false, false, 6, 5}};
    for (const Case& c : cases) {
        SetupShop s;
        if (c.service) s.addService("s1");
        if (c.supply) s.addSupply("det", "Detergent", "mL", 100);
        const auto added = s.vm->loadSampleSetup();
        EXPECT_EQ(added.services, c.wantServices) << c.service << c.supply;
        EXPECT_EQ(added.supplies, c.wantSupplies) << c.service << c.supply;
        EXPECT_EQ(s.vm->services().size(), c.wantServices + (c.service ? 1 : 0));
        EXPECT_EQ(s.vm->supplies().size(), c.wantSupplies + (c.supply ? 1 : 0));
    }
    SetupShop s;
    s.vm->loadSampleSetup();
    const auto comforter = s.sql().select("SELECT * FROM laundry_services WHERE name = 'Comforter'");
    ASSERT_EQ(comforter.size(), 1);
    EXPECT_EQ(comforter.first()["pricing_type"].toString(), "fixed");
    EXPECT_EQ(comforter.first()["price"].toDouble(), 250);
    EXPECT_EQ(comforter.first()["detergent_ml_per_kg"].toDouble(), 60);
    EXPECT_EQ(comforter.first()["turnaround_hours"].toDouble(), 24);
    EXPECT_EQ(s.number("SELECT low_stock_level FROM laundry_supplies WHERE name = 'Bleach'"), 500);

    // After a reset of both, all eleven come again as new rows and stay in
    // use, also once a later start merges duplicate supplies.
    s.vm->resetSetup(true, true);
    // A reset switches rows off and does not remove them, which is why loading the samples again
    // ends at 11 old rows plus 11 new ones, 22 in all.
    EXPECT_EQ(s.activeCount("laundry_services") + s.activeCount("laundry_supplies"), 0);
    const auto again = s.vm->loadSampleSetup();
    EXPECT_EQ(again.services + again.supplies, 11);
    EXPECT_EQ(s.rows("laundry_services") + s.rows("laundry_supplies"), 22);
    // A second repository on the same database plays the later start. Its merge of duplicates must
    // not mistake the new supplies for their inactive namesakes, so five have to remain.
    LaundryRepository restarted({.db = s.db});
    restarted.ensureSeeded();
    EXPECT_EQ(restarted.getSupplies().size(), 5);
}

TEST(LaundrySetup, AResetIsAuditedAndAllOrNothing) {
    struct Case {
        bool services, supplies;
        int wantServices, wantSupplies;
    };
    // The chosen list is emptied and the other keeps its one active row.
    const Case cases[] = {{true, false, 0, 1}, {false, true, 1, 0}, {true, true, 0, 0}};
    for (const Case& c : cases) {
        SetupShop s;
        s.addService("s1");
        s.addSupply("det", "Detergent", "mL", 100);
        s.vm->resetSetup(c.services, c.supplies);
        EXPECT_EQ(s.activeCount("laundry_services"), c.wantServices);
        EXPECT_EQ(s.activeCount("laundry_supplies"), c.wantSupplies);
        // One reset makes one audit entry, even when both lists are cleared, and the entry names
        // the user who did it.
        ASSERT_EQ(s.trail.calls.size(), 1);
        EXPECT_EQ(s.trail.calls.first().action, "LAUNDRY_SETUP_RESET");
        EXPECT_EQ(s.trail.calls.first().options.userId, "u-owner");
        EXPECT_EQ(s.trail.calls.first().options.userName, "Olive Owner");
    }
    SetupShop s;
    s.addService("s1");
    s.addSupply("det", "Detergent", "mL", 100);
    // The audit entry belongs to the same write as the reset: when it cannot be recorded, both
    // lists must still be in use afterwards.
    s.trail.fail = true;
    EXPECT_ANY_THROW(s.vm->resetSetup(true, true));
    EXPECT_EQ(s.activeCount("laundry_services"), 1);
    EXPECT_EQ(s.activeCount("laundry_supplies"), 1);
}

TEST(LaundrySetup, OnlyASignedInManagerChangesTheSetUp) {
    struct Case {
        const char* role;
        bool signedIn;
        bool allowed;
    };
    const Case cases[] = {{"owner", true, true},    {"admin", true, true},   {"manager", true, true},
                          {"cashier", true, false}, {"viewer", true, false}, {"laundry_cashier", true, false},
                          {"owner", false, false}};
    for (const Case& c : cases) {
        SetupShop s;
        // The view model was given a pointer to this user, so a role set after construction still
        // counts.
        s.owner.role = c.role;
        // An empty id stands for nobody being signed in; the role "owner" alone must not be
        // enough.
        if (!c.signedIn) s.owner.id.clear();
        const LaundryService service = s.addService("s1");
        s.addSupply("det", "Detergent", "mL", 100);
        // Read straight from the table, so the refused roles also have a complete record to try
        // the calls with.
        const LaundrySupply det = LaundrySupply::fromMap(s.sql().select("SELECT * FROM laundry_supplies").first());
        // The calls run in this order on one shop, so later ones meet what earlier ones left. For
        // an allowed role the stock update therefore works on a supply that was just deleted and
        // must still not throw. The reset comes last because it clears both lists.
        const std::vector<std::pair<const char*, std::function<void()>>> ops{
            {"save service", [&] { s.vm->saveService(service, {}); }},
            {"delete service", [&] { s.vm->deleteService(service); }},
            {"save supply", [&] { s.vm->saveSupply(det, {}); }},
            {"delete supply", [&] { s.vm->deleteSupply(det); }},
            {"stock", [&] { s.vm->recordSupplyStock(det, "stock_in", 1); }},
            {"samples", [&] { s.vm->loadSampleSetup(); }},
            {"reset", [&] { s.vm->resetSetup(true, true); }},
        };
        for (const auto& [name, op] : ops) {
            if (c.allowed) {
                EXPECT_NO_THROW(op()) << c.role << " " << name;
            } else {
                EXPECT_THROW(op(), AppError) << c.role << " " << name;
            }
        }
        // Throwing is not enough: the service must still be active, and no stock log or audit
        // entry may have been written before the refusal.
        if (!c.allowed) {
            EXPECT_EQ(s.activeCount("laundry_services"), 1) << c.role;
            EXPECT_EQ(s.rows("laundry_supply_logs"), 0) << c.role;
            EXPECT_TRUE(s.trail.calls.isEmpty()) << c.role;
        }
    }
}
