/*
 * Exercises the inventory view model, its paged movement list and the stock adjustment text rules
 * on top of a fixture that supplies the database, user rights, settings and clock. A test seeds
 * products and movements first, then calls load() or applyStockChange(), and compares the view
 * model's state with what the database holds. Outcomes come back in three ways: a bool result, a
 * thrown error whose text errorOf() captures, and the changed() signal that FlagLog records.
 * Revision notices travel through the event loop, so a test drains the queued calls before it
 * checks their effect.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "local_db/app_database.h"
#include "support/event_loop.h"
#include "support/inventory_fixture.h"
#include "utils/app_error.h"

using namespace qpos;
using test::InventoryFixture;

namespace {

// The busy flags each changed() carried, as "L" (loading), "R"
// (refreshing) or "-" (idle).
struct FlagLog {
    // The lambda captures this while the connection's context is vm, so the log must stay at its
    // address for as long as vm can emit changed(). Declaring it after the fixture, as the tests
    // do, keeps it in place for the whole test body.
    explicit FlagLog(InventoryViewModel& vm) {
        QObject::connect(&vm, &InventoryViewModel::changed, &vm, [this, &vm] {
            log += vm.isLoading() ? QLatin1Char('L') : vm.isRefreshing() ? QLatin1Char('R') : QLatin1Char('-');
        });
    }
    // Counts the busy letters and leaves out the dashes, so idle signals and those of a save do
    // not add to the number: "L-R-" is 2 loads.
    int loads() const { return static_cast<int>(log.count(QLatin1Char('L')) + log.count(QLatin1Char('R'))); }
    QString log;
};

}  // namespace

TEST(InventoryViewModel, FirstLoadIsLoadingLaterLoadsAreRefreshing) {
    InventoryFixture f;
    f.addProduct("p", "Rice", 2, 5);
    FlagLog flags(f.inventory);
    ASSERT_TRUE(f.inventory.load());
    ASSERT_TRUE(f.inventory.load());
    // A load signals twice, once with its busy flag up and once when it is down again. The second
    // load finds data already there and so raises the refreshing flag instead of the loading one.
    EXPECT_EQ(flags.log, "L-R-");
    EXPECT_EQ(f.inventory.lowStockProducts().size(), 1);
}

TEST(InventoryViewModel, OwnWriteEchoDoesNotReloadButTheNextRevisionDoes) {
    InventoryFixture f;
    const Product rice = f.addProduct("p", "Rice", 3, 1);
    f.inventory.load();
    FlagLog flags(f.inventory);
    // Taking 5 from 3 on hand is accepted: a stock-out larger than the stock does not make the
    // call fail.
    ASSERT_TRUE(f.inventory.applyStockChange(rice, movement_types::kStockOut, 5, "count"));
    // One reload of the change itself; the bump that follows is its echo.
    EXPECT_EQ(flags.loads(), 1);
    // The view model has already taken over the revision its own write produced. That is how the
    // queued notice of that write can be told from a change made elsewhere, which the next bump
    // stands for.
    EXPECT_EQ(f.inventory.lastRevision(), f.refresh.revision());
    f.refresh.bump();
    test::drainQueuedCalls();
    EXPECT_EQ(flags.loads(), 2);

    // Revision 0 and a revision already handled do nothing.
    f.inventory.revisions().revisionArrived(0);
    // Draining after each arrival gives a reload that was queued by mistake the chance to run and
    // be counted; without it the check below would pass too early.
    test::drainQueuedCalls();
    f.inventory.revisions().revisionArrived(f.refresh.revision());
    test::drainQueuedCalls();
    EXPECT_EQ(flags.loads(), 2);
}

TEST(InventoryViewModel, FailedLoadClearsBothFlagsAndKeepsTheMessageUntilALoadSucceeds) {
    InventoryFixture f;
    f.addProduct("p", "Rice", 2, 5);
    ASSERT_TRUE(f.inventory.load());
    // Moving the table away makes the queries of load() fail with a real database error. Renaming
    // it back further down lets the same view model recover with no other change.
    f.db().execute("ALTER TABLE stock_movements RENAME TO stock_movements_away");
    EXPECT_FALSE(f.inventory.load());
    EXPECT_FALSE(f.inventory.isLoading());
    EXPECT_FALSE(f.inventory.isRefreshing());
    EXPECT_FALSE(f.inventory.errorMessage().isEmpty());
    f.db().execute("ALTER TABLE stock_movements_away RENAME TO stock_movements");
    EXPECT_TRUE(f.inventory.load());
    EXPECT_TRUE(f.inventory.errorMessage().isEmpty());
}

TEST(InventoryViewModel, StockChangeNeedsTheRightAndTheApprovalTheSettingsAskFor) {
    struct Case {
        const char* what;
        bool right;
        bool approval;
        const char* pin;
        const char* error;  // "" when applied
    };
    // An empty PIN stands for none given. The rows cover a refusal by missing right, two refusals
    // by approval, and the two ways a change goes through.
    const std::vector<Case> cases = {
        {"no right", false, false, "", "You do not have permission to adjust stock."},
        {"approval without a PIN", true, true, "", "Manager PIN is required."},
        {"approval, wrong PIN", true, true, "1111", "Manager approval failed. Check the PIN."},
        {"approval, manager's PIN", true, true, "4321", ""},
        {"no approval asked", true, false, "", ""},
    };
    for (const Case& c : cases) {
        // A new fixture for each row keeps the starting point at stock 3 and no movements, so the
        // totals below do not depend on the order of the rows.
        InventoryFixture f;
        if (!c.right) f.user.rights.remove(permission_keys::kAdjustInventory);
        f.approvalNeeded = c.approval;
        const Product rice = f.addProduct("p", "Rice", 3, 1);
        // A refusal is thrown, not returned, and errorOf() turns it into its text; an empty text
        // means nothing was thrown.
        const QString error = test::errorOf([&] {
            f.inventory.applyStockChange(rice, movement_types::kStockIn, 4, "delivery", {}, QString::fromLatin1(c.pin));
        });
        EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.what;
        const bool applied = QString::fromLatin1(c.error).isEmpty();
        // An applied stock-in gives 3 + 4 = 7 and one movement. A refused one must leave both the
        // stock and the log untouched, not just one of them.
        EXPECT_DOUBLE_EQ(f.stockOf("p"), applied ? 7 : 3) << c.what;
        EXPECT_EQ(f.count("stock_movements"), applied ? 1 : 0) << c.what;
        // The saving flag has to drop after a throw too, or later changes would be refused as
        // already being saved.
        EXPECT_FALSE(f.inventory.isSaving()) << c.what;
        // The approval check is recorded as PIN and note, such as "1111:delivery", and a wrong PIN
        // is recorded as well. Rows without a PIN are skipped here.
        if (c.approval && *c.pin)
            EXPECT_EQ(f.approvals, QStringList{QString::fromLatin1(c.pin) + ":delivery"}) << c.what;
    }
}

TEST(InventoryViewModel, ARepeatedSaveWithTheSameKeyAppliesOnceAndASaveInsideASaveIsRefused) {
    InventoryFixture f;
    const Product rice = f.addProduct("p", "Rice", 3, 1);
    EXPECT_TRUE(f.inventory.applyStockChange(rice, movement_types::kStockIn, 2, "n", "key-1"));
    // A repeated key is answered with false and no error, and the stock stays at 3 + 2 = 5.
    EXPECT_FALSE(f.inventory.applyStockChange(rice, movement_types::kStockIn, 2, "n", "key-1"));
    EXPECT_DOUBLE_EQ(f.stockOf("p"), 5);

    QString inner;
    // Starts a second save from within the first one's changed() signal. Once inner holds the
    // refusal the handler stops trying, so later signals of the same save do not overwrite it.
    QObject::connect(&f.inventory, &InventoryViewModel::changed, &f.inventory, [&] {
        if (f.inventory.isSaving() && inner.isEmpty())
            inner = test::errorOf([&] { f.inventory.applyStockChange(rice, movement_types::kStockIn, 1, "n"); });
    });
    EXPECT_TRUE(f.inventory.applyStockChange(rice, movement_types::kStockIn, 2, "n", "key-2"));
    EXPECT_EQ(inner, "A stock change is already being saved.");
    // 5 + 2 = 7 with two movements; had the inner save gone through, it would be 8 with three.
    EXPECT_DOUBLE_EQ(f.stockOf("p"), 7);
    EXPECT_EQ(f.count("stock_movements"), 2);
}

// The fixture's clock stands on a Monday, and isoAt() takes a day offset and an hour. Day and week
// borders in the checks below rest on that weekday.
TEST(InventoryViewModel, TodaysAdjustmentsAndThePeriodTotalsAreSummedOverTheWholeLog) {
    InventoryFixture f;
    f.addProduct("a", "Rice", 10, 1);
    f.addProduct("b", "Sugar", 10, 1);
    f.addMovement("a", "stock_adjustment", 3, f.isoAt(0, 0));  // midnight today
    f.addMovement("a", "adjustment", 10, f.isoAt(0, 23));
    f.addMovement("a", "adjustment", 1, f.isoAt(-1, 23));  // yesterday
    f.addMovement("a", "adjustment", 1, "not a date");
    f.addMovement("a", "stock_out", 3, f.isoAt(0, 9));
    f.addMovement("a", "stock_in", 5, f.isoAt(-1, 9));
    f.addMovement("b", "stock_in", 4, f.isoAt(-3, 9));  // Friday of last week
    ASSERT_TRUE(f.inventory.load());
    // Both adjustment type names count, at midnight as well as at 23:00. Yesterday's entry and the
    // one with an unreadable date do not, though both are still part of the 7 logged movements.
    EXPECT_EQ(f.inventory.adjustmentsToday(), 2);
    EXPECT_EQ(f.inventory.movementCount(), 7);

    using stock_report::Range;
    const auto today = f.inventory.productTotals(Range::today);
    // The adjustments of 3 and 10 made today enter neither sum: stock in stays 0 and stock out is
    // the single 3.
    EXPECT_DOUBLE_EQ(today.value("a").stockIn, 0);
    EXPECT_DOUBLE_EQ(today.value("a").stockOut, 3);
    const auto yesterday = f.inventory.productTotals(Range::yesterday);
    EXPECT_DOUBLE_EQ(yesterday.value("a").stockIn, 5);
    // Monday: the week is today alone; the month holds the Friday before.
    EXPECT_FALSE(f.inventory.productTotals(Range::weekly).contains("b"));
    EXPECT_DOUBLE_EQ(f.inventory.productTotals(Range::monthly).value("a").stockIn, 5);
}

TEST(StockMovementListModel, ReadsTheLogAPageAtATimeNewestFirst) {
    InventoryFixture f;
    f.addProduct("a", "Rice", 10, 1);
    // Movement i is i seconds old and has quantity i, so in newest-first order the quantity equals
    // the row number.
    for (int i = 0; i < 450; ++i)
        f.addMovement("a", "stock_in", i, LocalTimestamp(f.clock.nowDateTime().addSecs(-i)).toIso());
    ASSERT_TRUE(f.inventory.load());
    StockMovementListModel* model = f.inventory.movements();
    // The total covers the whole log, while the row count covers just the rows fetched so far and
    // grows with fetchMore().
    EXPECT_EQ(model->totalCount(), 450);
    EXPECT_EQ(model->rowCount(), StockMovementListModel::kPageSize);
    EXPECT_DOUBLE_EQ(model->movementAt(0).quantity, 0);
    while (model->canFetchMore({})) model->fetchMore({});
    EXPECT_EQ(model->rowCount(), 450);
    EXPECT_DOUBLE_EQ(model->movementAt(449).quantity, 449);
    EXPECT_EQ(model->data(model->index(1), StockMovementListModel::TypeRole).toString(), "stock_in");
}

TEST(StockAdjustmentRules, QuantityNoteAndLabel) {
    using namespace stock_adjustment;
    EXPECT_DOUBLE_EQ(stock_adjustment::quantityFromText("  2.5  "), 2.5);
    // A comma is accepted as a thousands separator, as in "1,250.5", but not as a decimal sign:
    // "1,5" is among the unreadable texts below.
    EXPECT_DOUBLE_EQ(stock_adjustment::quantityFromText("1,250.5"), 1250.5);
    // What does not read is NaN, which the stock change refuses: a typo never sets the stock to 0.
    EXPECT_DOUBLE_EQ(stock_adjustment::quantityFromText("  "), 0);  // an empty count sets the final stock to 0
    for (const char* bad : {"abc", "-2", "1,5"}) EXPECT_TRUE(std::isnan(stock_adjustment::quantityFromText(bad))) << bad;
    EXPECT_EQ(noteOrDefault("   "), "Manual inventory update");
    EXPECT_EQ(noteOrDefault("  recount "), "recount");
    // An adjustment states the final stock, the other types an amount to move, hence the different
    // label.
    EXPECT_EQ(quantityLabel("adjustment"), "Set Final Stock");
    EXPECT_EQ(quantityLabel("stock_in"), "Quantity");
    ASSERT_EQ(actions().size(), 3);
    EXPECT_EQ(actions().at(1).label, "Stock Out");
    EXPECT_EQ(actions().at(1).type, "stock_out");
}
