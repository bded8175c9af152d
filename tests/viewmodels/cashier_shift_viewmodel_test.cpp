/*
 * Runs the cashier shift view model on a test database: opening a shift, moving cash, closing, and
 * reloading when a revision arrives. Actions answer with nothing on success or a short message on
 * refusal, and the stored rows decide, not just what the view model holds. Revisions take effect
 * through queued calls, so the tests drain the event loop before they look. Once reads are moved
 * to a worker, the tests wait for the expected figures instead.
 */
#include <gtest/gtest.h>

#include <limits>

#include "models/user.h"
#include "repositories/shift_fixture.h"
#include "support/event_loop.h"
#include "support/qt_printers.h"
#include "viewmodels/cashier_shift_viewmodel.h"

using namespace qpos;

namespace {

// The fixture base is constructed before the members, so repo exists by the time vm is built from
// it. The counter goes up once for each changed signal sent after SetUp.
struct ShiftViewModelTest : ::testing::Test, test::ShiftFixture {
    CashierShiftViewModel vm{repo};
    int notified = 0;
    User ana;
    void SetUp() override {
        QObject::connect(&vm, &CashierShiftViewModel::changed, [this] { ++notified; });
        ana.id = "u-ana";
        ana.name = "Ana Cruz";
    }
    // Opens as Ana and passes on the view model's answer: a message when refused, no value when
    // the shift was opened.
    std::optional<QString> open(double cash, std::optional<double> hours = std::nullopt) {
        return vm.openShift("", ana, cash, hours);
    }
};

}  // namespace

TEST_F(ShiftViewModelTest, OpeningValidatesWhatTheCashierTyped) {
    struct Case {
        double cash;
        std::optional<double> hours;
        std::optional<QString> error;
    };
    // NaN is not less than zero, so a check for negatives alone would let it through. 1e20 is
    // finite and positive but gets the same message as NaN. Expected hours may be left out, but if
    // given they must be above zero.
    const QList<Case> refused = {
        {-0.01, std::nullopt, QString("Opening cash cannot be negative.")},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, QString("Opening cash must be a valid amount.")},
        {1e20, std::nullopt, QString("Opening cash must be a valid amount.")},
        {100, 0.0, QString("Expected shift hours must be greater than zero.")},
        {100, -2.0, QString("Expected shift hours must be greater than zero.")},
    };
    for (const Case& c : refused) EXPECT_EQ(open(c.cash, c.hours), c.error);
    // No refused attempt may leave a row behind. Zero opening cash, tried next, is valid.
    EXPECT_EQ(test::countRows(db, "cashier_shifts"), 0);
    EXPECT_EQ(open(0), std::nullopt);
    ASSERT_TRUE(vm.activeShift());
    EXPECT_EQ(vm.activeShift()->cashierName, "Ana Cruz");
    EXPECT_FALSE(vm.activeShift()->expectedHours);
    EXPECT_EQ(vm.shifts().size(), 1);
}

TEST_F(ShiftViewModelTest, TheStoredShiftsDecideWhetherAnotherMayOpen) {
    // Open elsewhere: refused whatever this view model holds.
    storeShift("elsewhere", "u-ana", "device-B", advance(0));
    EXPECT_EQ(open(100), QString("This cashier already has an active shift on another device."));
    // Reading again does not make the shift of device-B the active one here.
    vm.refresh();
    EXPECT_FALSE(vm.activeShift());
    // With the other device's shift closed, the next refusal can come only from a shift opened on
    // this device.
    db.execute("UPDATE cashier_shifts SET status = 'closed'");

    // Open here but not held (a fresh view model after a restart): no second shift.
    const CashierShift here = repo.openShift("Ana Cruz", "u-ana", std::nullopt, "", 300);
    EXPECT_EQ(open(100), QString("This cashier already has an open shift on this device."));
    // One open row proves that the refused attempt stored nothing.
    EXPECT_EQ(test::countRows(db, "cashier_shifts", "status = 'open'"), 1);
    // Setting the user picks up the stored shift, which is how a restarted terminal gets back to
    // it.
    vm.setCurrentUser("u-ana");
    ASSERT_TRUE(vm.activeShift());
    EXPECT_EQ(vm.activeShift()->id, here.id);
}

TEST_F(ShiftViewModelTest, ClosingAndMovementsAnswerShortMessages) {
    vm.setCurrentUser("u-ana");
    // The amounts here are valid, so the missing shift is the sole reason for both refusals.
    EXPECT_EQ(vm.closeShift("", 10), QString("No open shift."));
    EXPECT_EQ(vm.addCashMovement("", "cash_in", ana, 10), QString("No open shift."));
    ASSERT_EQ(open(1000), std::nullopt);
    EXPECT_EQ(vm.addCashMovement("", "cash_in", ana, 0), QString("Amount must be greater than zero."));
    EXPECT_EQ(vm.addCashMovement("float", "cash_in", ana, 50), std::nullopt);
    // 1000 opening cash plus the 50 paid in; the refused movement of 0 left no trace.
    EXPECT_EQ(vm.activeShift()->expectedCash, 1050);
    EXPECT_EQ(vm.closeShift("", -1), QString("Closing cash cannot be negative."));

    requireZReading();
    // The sale belongs to the shift and has no reading yet, so closing is refused even with the
    // right cash, and the shift stays active.
    addSale({.id = "s1", .total = 20, .shiftId = vm.activeShift()->id});
    EXPECT_EQ(vm.closeShift("", 1070), QString("Z-Reading is required before closing this shift."));
    EXPECT_TRUE(vm.activeShift());

    // Giving the sale a reading id lifts the block. Expected cash is 1000 + 50 + 20 = 1070, so a
    // count of 1065 closes the shift with a difference of -5.
    db.execute("UPDATE transactions SET z_reading_id = 'z-1'");
    EXPECT_EQ(vm.closeShift("end", 1065), std::nullopt);
    EXPECT_FALSE(vm.activeShift());
    ASSERT_TRUE(vm.lastClosedShift());
    EXPECT_EQ(vm.lastClosedShift()->differenceAmount, -5);
    EXPECT_EQ(vm.shifts().first().status, "closed");
}

TEST_F(ShiftViewModelTest, LoadingFollowsTheUserAndTheRevision) {
    // Loading for no user still ends in the loaded state, with no shifts and one notification.
    vm.loadForUser(std::nullopt);
    EXPECT_TRUE(vm.isLoaded());
    EXPECT_FALSE(vm.activeShift());
    EXPECT_TRUE(vm.shifts().isEmpty());
    EXPECT_EQ(notified, 1);

    repo.openShift("Ana Cruz", "u-ana", std::nullopt, "", 10);
    vm.loadForUser(ana);
    EXPECT_TRUE(vm.isLoaded());
    EXPECT_FALSE(vm.isLoading());
    ASSERT_TRUE(vm.activeShift());
    const int afterLoad = notified;
    vm.loadForUser(ana);  // same user, finished load: nothing read, nothing notified
    EXPECT_EQ(notified, afterLoad);

    // The sale is stored behind the view model's back, so it shows up only after a reload.
    addSale({.id = "s1", .total = 5, .shiftId = vm.activeShift()->id});
    // Revision 0 brings no reload, while 3 does. A repeat of 3 is ignored, and so is 4 once the
    // view model is disposed.
    vm.revisions().revisionArrived(0);
    test::drainQueuedCalls();
    EXPECT_EQ(notified, afterLoad);
    vm.revisions().revisionArrived(3);
    test::drainQueuedCalls();
    EXPECT_EQ(vm.activeShift()->cashSalesTotal, 5);
    const int afterRefresh = notified;
    vm.revisions().revisionArrived(3);
    test::drainQueuedCalls();
    EXPECT_EQ(notified, afterRefresh);

    vm.dispose();
    vm.revisions().revisionArrived(4);
    test::drainQueuedCalls();
    EXPECT_EQ(notified, afterRefresh);
}

namespace {

// Marks the stored totals of a shift as kept current, counted to `countedTo`,
// as a sale that adds its share does.
void markShiftTotalsKept(AppDatabase& db, const QString& shiftId, const QString& countedTo) {
    // The epoch is copied from the single row with id 1, so the totals count as kept in the
    // current epoch. On conflict the row is overwritten, which lets a test mark the same shift
    // again.
    db.execute(
        "INSERT INTO cashier_shift_kept_totals (shift_id, epoch, counted_to) SELECT ?, n, ? FROM "
        "cashier_shift_totals_epoch WHERE id = 1 ON CONFLICT(shift_id) DO UPDATE SET epoch = excluded.epoch, "
        "counted_to = excluded.counted_to",
        {shiftId, countedTo});
}

}  // namespace

TEST_F(ShiftViewModelTest, ARevisionReadsTheShiftsOnAWorkerAndRecountsOnlyWhenTheKeptTotalsAreNotCurrent) {
    repo.openShift("Ana Cruz", "u-ana", std::nullopt, "", 10);
    vm.loadForUser(ana);
    ASSERT_TRUE(vm.activeShift());
    const QString shiftId = vm.activeShift()->id;
    // From here on a revision is read on another thread from the database file, with the fixture's
    // clock passed along.
    vm.readRevisionsOnWorker(db.databasePath(), now);

    // A sale stored without its share kept: the reload counts it.
    addSale({.id = "s1", .total = 5, .shiftId = shiftId});
    vm.revisions().revisionArrived(3);
    // The result comes from the worker, so the test polls for it; draining the queue once could
    // finish before the read does.
    ASSERT_TRUE(test::waitUntil([&] { return vm.activeShift()->cashSalesTotal == 5; }));
    EXPECT_EQ(vm.activeShift()->transactionCount, 1);

    // Kept totals current: the stored figures are shown as they are, nothing
    // is counted again (the row says 40 where a recount would say 5).
    db.execute("UPDATE cashier_shifts SET cash_sales_total = 40 WHERE id = ?", {shiftId});
    markShiftTotalsKept(db, shiftId, nowText());
    vm.revisions().revisionArrived(4);
    ASSERT_TRUE(test::waitUntil([&] { return vm.activeShift()->cashSalesTotal == 40; }));
    ASSERT_EQ(vm.shifts().size(), 1);
    EXPECT_EQ(vm.shifts().first().cashSalesTotal, 40);

    // The same figures again: nothing to redraw.
    const int before = notified;
    vm.revisions().revisionArrived(5);
    // The first drain lets the arrival start its read. Without it, isReading could still be false
    // and the wait would end before anything was read. The drain after the wait delivers what the
    // worker queued.
    test::drainQueuedCalls();
    ASSERT_TRUE(test::waitUntil([&] { return !vm.revisions().isReading(); }));
    test::drainQueuedCalls();
    EXPECT_EQ(notified, before);
}

TEST_F(ShiftViewModelTest, AnUnlinkedSaleDatedAheadMakesTheWorkerReadRecountOnceItsTimeHasCome) {
    repo.openShift("Ana Cruz", "u-ana", std::nullopt, "", 10);
    vm.loadForUser(ana);
    ASSERT_TRUE(vm.activeShift());
    const QString shiftId = vm.activeShift()->id;
    vm.readRevisionsOnWorker(db.databasePath(), now);

    // Kept totals counted to now, the row saying 40 where a recount says
    // otherwise; a sale of the cashier not linked to a shift is dated ahead.
    advance(5);
    addSale({.id = "ahead", .total = 7, .createdAt = isoLocal(clock.addSecs(600))});
    db.execute("UPDATE cashier_shifts SET cash_sales_total = 40 WHERE id = ?", {shiftId});
    markShiftTotalsKept(db, shiftId, nowText());
    vm.revisions().revisionArrived(3);
    // The sale lies 600 seconds ahead and has no shift id. Until then it does not count, so the
    // stored 40 stands.
    ASSERT_TRUE(test::waitUntil([&] { return vm.activeShift()->cashSalesTotal == 40; }));

    // Its time has come: the stored figures leave it out, so they are counted again.
    advance(15);
    vm.revisions().revisionArrived(4);
    // 7 is the total of that one sale: the recount replaces the stored 40 instead of adding to it.
    ASSERT_TRUE(test::waitUntil([&] { return vm.activeShift()->cashSalesTotal == 7; }));
    EXPECT_EQ(vm.activeShift()->transactionCount, 1);
}
