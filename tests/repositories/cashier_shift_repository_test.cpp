/*
 * Runs CashierShiftRepository against a test database and checks both the shifts it returns and
 * the rows it leaves behind. A test opens a shift, moves the fixture's clock on with advance, adds
 * sales, payments and refunds, and reads the totals back from a refresh, a close or the table
 * itself. The steps in time matter, since a sale with no shift id is matched to a shift by time,
 * cashier and device. Expected cash is the opening cash plus cash sales and cash in, less cash
 * out. Refused calls are checked by their message and often by the rows they must not have
 * written.
 */
#include <gtest/gtest.h>

#include <limits>

#include "repositories/shift_fixture.h"
#include "repositories/shift_sync_hook.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"
#include "utils/money.h"

using namespace qpos;
using test::countRows;
using test::ShiftSale;

namespace {

struct ShiftRepositoryTest : ::testing::Test, test::ShiftFixture {
    // Gives the message of the AppError that fn throws, and fails the test if its kind is not
    // State. When fn throws nothing the result is empty, so a comparison with the expected message
    // fails; exceptions of other types pass through.
    QString stateErrorOf(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), AppError::Kind::State);
            return e.message();
        }
        return {};
    }
    // An id that is not stored gives an empty map, since value(0) on an empty list returns a
    // default, so the checks fail instead of crashing.
    QVariantMap shiftRow(const QString& id) { return db.query("cashier_shifts", {}, "id = ?", {id}).value(0); }
};

}  // namespace

TEST_F(ShiftRepositoryTest, ADayFromOpeningToCloseBalancesTheDrawer) {
    const CashierShift opened = repo.openShift("Ana", "u-ana", std::nullopt, "  morning  ", 1000);
    EXPECT_EQ(opened.expectedCash, 1000);
    EXPECT_EQ(opened.status, "open");
    EXPECT_EQ(opened.deviceId, "device-A");
    EXPECT_EQ(opened.deviceName, "Front Counter");
    // The blanks around the note are trimmed off; the reason " float " below is stored trimmed as
    // well.
    EXPECT_EQ(opened.openingNotes, std::optional<QString>("morning"));
    EXPECT_FALSE(opened.expectedHours.has_value());

    advance(5);
    addSale({.id = "s-cash", .total = 250});
    repo.attachTransactionToActiveShift("u-ana", "s-cash");
    advance(5);
    addSale({.id = "s-gcash", .total = 100, .method = "GCash"});
    repo.attachTransactionToActiveShift("u-ana", "s-gcash");
    ASSERT_TRUE(repo.addCashMovement("u-ana", " float ", "cash_in", 50));
    // The movement type is accepted in capitals too.
    const auto afterOut = repo.addCashMovement("u-ana", "change run", "CASH_OUT", 30);
    ASSERT_TRUE(afterOut);
    EXPECT_EQ(afterOut->cashSalesTotal, 250);
    EXPECT_EQ(afterOut->nonCashSalesTotal, 100);
    EXPECT_EQ(afterOut->cashInTotal, 50);
    EXPECT_EQ(afterOut->cashOutTotal, 30);
    // 1000 opening + 250 cash sale + 50 in - 30 out = 1270. The GCash sale of 100 counts as a
    // transaction but adds nothing to the drawer.
    EXPECT_EQ(afterOut->expectedCash, 1270);
    EXPECT_EQ(afterOut->transactionCount, 2);
    EXPECT_EQ(shiftRow(opened.id).value("expected_cash").toDouble(), 1270);
    EXPECT_EQ(countRows(db, "cash_in_records", "shift_id = ? AND reason = 'float'", {opened.id}), 1);
    EXPECT_EQ(countRows(db, "cash_out_records", "shift_id = ?", {opened.id}), 1);

    drawer.recordEvent("sale_trigger", "success", "", "", "u-ana");
    drawer.recordEvent("no_sale_open", "success", "Change", "", "u-ana");
    advance(60);
    const CashierShift closed = repo.closeShift("   ", *afterOut, 1265);
    EXPECT_EQ(closed.status, "closed");
    EXPECT_EQ(closed.closingCash, std::optional<double>(1265));
    // Counted less expected: 1265 - 1270 = -5, so a short drawer is negative.
    EXPECT_EQ(closed.differenceAmount, -5);
    EXPECT_EQ(closed.syncStatus, "pending");
    // Notes of blanks only are dropped from the shift, while the closing report below holds them
    // as empty text.
    EXPECT_FALSE(closed.closingNotes.has_value());
    EXPECT_EQ(CashierShift::fromMap(shiftRow(opened.id)), closed);

    const auto reports = db.query("shift_closing_reports");
    ASSERT_EQ(reports.size(), 1);
    const QVariantMap r = reports.first();
    EXPECT_EQ(r.value("actual_cash").toDouble(), 1265);
    EXPECT_EQ(r.value("short_over_amount").toDouble(), -5);
    EXPECT_EQ(r.value("expected_cash").toDouble(), 1270);
    EXPECT_EQ(r.value("transaction_count").toInt(), 2);
    EXPECT_EQ(r.value("notes").toString(), "");
    // Two events were recorded, one by a sale and one without. The one without a sale is counted
    // both as manual and as no-sale.
    EXPECT_EQ(r.value("drawer_open_count").toInt(), 2);
    EXPECT_EQ(r.value("manual_drawer_open_count").toInt(), 1);
    EXPECT_EQ(r.value("no_sale_drawer_open_count").toInt(), 1);
    EXPECT_EQ(r.value("sale_trigger_drawer_open_count").toInt(), 1);

    QStringList actions;
    // Sorting by rowid gives the order of writing. Attaching the two sales adds no entry of the
    // shift module.
    for (const auto& row : db.query("audit_logs", {"action"}, "module = 'shift'", {}, "rowid"))
        actions << row.value("action").toString();
    EXPECT_EQ(actions, QStringList({"SHIFT_OPEN", "CASH_IN", "CASH_OUT", "SHIFT_CLOSE"}));
}

TEST_F(ShiftRepositoryTest, ClosingAShiftNoLongerOpenWritesNothing) {
    const CashierShift first = repo.openShift("Ana", "u-ana", 8.0, "", 500);
    const CashierShift closed = repo.closeShift("done", first, 500);
    const int audits = countRows(db, "audit_logs");
    advance(10);
    // A second close from a stale copy, and a close of a shift a Z reading closed.
    EXPECT_EQ(stateErrorOf([&] { repo.closeShift("again", first, 400); }), "No open shift.");
    const CashierShift other = repo.openShift("Ana", "u-ana", std::nullopt, "", 100);
    db.execute("UPDATE cashier_shifts SET status = 'closed', closed_at = 'z-time', closing_notes = 'Z' WHERE id = ?",
               {other.id});
    EXPECT_EQ(stateErrorOf([&] { repo.closeShift("", other, 100); }), "No open shift.");
    // A default shift has an id that no stored row carries, and it gets the same refusal.
    EXPECT_EQ(stateErrorOf([&] { repo.closeShift("", CashierShift{}, 100); }), "No open shift.");

    EXPECT_EQ(CashierShift::fromMap(shiftRow(first.id)), closed);
    // The marks set by the update above survive, so the refused close did not write over them.
    EXPECT_EQ(shiftRow(other.id).value("closing_notes").toString(), "Z");
    EXPECT_EQ(shiftRow(other.id).value("closed_at").toString(), "z-time");
    EXPECT_EQ(countRows(db, "shift_closing_reports"), 1);
    EXPECT_EQ(countRows(db, "audit_logs", "action = 'SHIFT_CLOSE'"), 1);
    EXPECT_EQ(countRows(db, "audit_logs"), audits + 1);  // only the second SHIFT_OPEN
}

TEST_F(ShiftRepositoryTest, CashThatIsNoMoneyAmountIsRefusedBeforeAnyWrite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int audits = countRows(db, "audit_logs");
    // Each value fails in its own way: NaN compares false with everything, so a bare test for less
    // than zero would let it through, and 1e20 is finite and positive but too large to be taken as
    // money.
    for (double cash : {-1.0, nan, std::numeric_limits<double>::infinity(), 1e20}) {
        SCOPED_TRACE(cash);
        EXPECT_EQ(stateErrorOf([&] { repo.openShift("Ana", "u-ana", std::nullopt, "", cash); }),
                  "Opening cash must be a valid amount that is not negative.");
    }
    EXPECT_EQ(countRows(db, "cashier_shifts"), 0);
    EXPECT_EQ(countRows(db, "audit_logs"), audits);

    const CashierShift open = repo.openShift("Ana", "u-ana", std::nullopt, "", 100);
    for (double cash : {-1.0, nan, 12345678901234567890.0}) {
        SCOPED_TRACE(cash);
        EXPECT_EQ(stateErrorOf([&] { repo.closeShift("", open, cash); }),
                  "Counted cash must be a valid amount that is not negative.");
    }
    // The refused close must leave the shift open and write no report, so that it can still be
    // closed with a proper count.
    EXPECT_EQ(shiftRow(open.id).value("status").toString(), "open");
    EXPECT_EQ(countRows(db, "shift_closing_reports"), 0);
}

TEST_F(ShiftRepositoryTest, ASaleNeedsAnOpenShiftAndBelongsToExactlyOne) {
    addSale({.id = "s1"});
    EXPECT_EQ(stateErrorOf([&] { repo.requireActiveShiftForCashier("u-ana"); }),
              "Open cashier shift before completing a sale.");
    EXPECT_EQ(stateErrorOf([&] { repo.attachTransactionToActiveShift("u-ana", "s1"); }),
              "Open cashier shift before completing a sale.");
    // A shift on another terminal does not count here.
    storeShift("remote", "u-ana", "device-B", advance(1));
    EXPECT_FALSE(repo.getActiveShiftForCashier("u-ana"));
    // The active shift is looked up on this terminal only, while the "any" lookup also finds the
    // one open on device-B.
    EXPECT_EQ(repo.getAnyActiveShiftForCashier("u-ana")->id, "remote");

    const CashierShift a = repo.openShift("Ana", "u-ana", std::nullopt, "", 0);
    repo.attachTransactionToActiveShift("u-ana", "s1");
    // Attaching stamps the sale with the shift and also with the terminal's id and name.
    const QVariantMap sale = db.query("transactions", {}, "id = 's1'").first();
    EXPECT_EQ(sale.value("shift_id").toString(), a.id);
    EXPECT_EQ(sale.value("device_id").toString(), "device-A");
    EXPECT_EQ(sale.value("device_name").toString(), "Front Counter");

    repo.closeShift("", repo.requireActiveShiftForCashier("u-ana"), 100);
    advance(1);
    const CashierShift b = repo.openShift("Ana", "u-ana", std::nullopt, "", 0);
    repo.attachTransactionToActiveShift("u-ana", "s1");  // already counted in a
    // A second attach leaves the first link alone. The sale stays in shift a, whose stored count
    // remains 1, and b stays at 0, so no sale is counted twice.
    EXPECT_EQ(db.query("transactions", {}, "id = 's1'").first().value("shift_id").toString(), a.id);
    EXPECT_EQ(repo.requireActiveShiftForCashier("u-ana").transactionCount, 0);
    EXPECT_EQ(CashierShift::fromMap(shiftRow(a.id)).transactionCount, 1);
    EXPECT_EQ(b.transactionCount, 0);
}

TEST_F(ShiftRepositoryTest, WhichSalesCountAndHow) {
    struct Case {
        const char* name;
        ShiftSale sale;
        QList<std::pair<QString, double>> payments;
        int count;
        double cash, nonCash;
    };
    // A time before every shift opened below, as the clock only moves forward from here.
    const QString before = advance(0);
    advance(1);
    // Payment rows decide the split when they hold an amount: a sale of 100 paid Cash 50 and Card
    // 50 gives 50 and 50. With only a zero payment the sale's own method takes the whole total, so
    // 70 by GCash is all non-cash. An unlinked sale counts for its own cashier or for this device,
    // not when both differ.
    const QList<Case> cases = {
        {"cash sale linked", {.total = 80}, {}, 1, 80, 0},
        {"voided in capitals with blanks", {.status = "  VOIDED "}, {}, 0, 0, 0},
        {"held", {.status = "held"}, {}, 0, 0, 0},
        {"open bill", {.status = "open"}, {}, 0, 0, 0},
        {"partly refunded still counts", {.total = 40, .status = "partially_refunded"}, {}, 1, 40, 0},
        {"split by its payments", {.total = 100}, {{"Cash", 50}, {"Card", 50}}, 1, 50, 50},
        {"zero payment ignored, counted whole", {.total = 70, .method = "GCash"}, {{"Cash", 0}}, 1, 0, 70},
        {"no method at all is cash", {.total = 20, .method = ""}, {}, 1, 20, 0},
        {"GCash paid as type Cash is cash", {.total = 30, .method = "GCash", .paymentType = "Cash"}, {}, 1, 30, 0},
        {"Exact Cash is cash", {.total = 15, .method = "Exact Cash"}, {}, 1, 15, 0},
        {"Utang is not cash", {.total = 60, .method = "Utang / Credit"}, {}, 1, 0, 60},
        {"unlinked, before the shift opened", {.createdAt = before}, {}, 0, 0, 0},
        {"unlinked, same cashier on another device", {.total = 45, .deviceId = QString("device-Z")}, {}, 1, 45, 0},
        {"unlinked, other cashier on this device",
         {.cashierId = "u-ben", .total = 35, .deviceId = QString("device-A")},
         {},
         1,
         35,
         0},
        {"unlinked, other cashier elsewhere", {.cashierId = "u-ben", .total = 35}, {}, 0, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        db.execute("DELETE FROM cashier_shifts");
        db.execute("DELETE FROM transactions");
        clock = clock.addSecs(60);
        const CashierShift shift = repo.openShift("Ana", "u-ana", std::nullopt, "", 0);
        advance(1);
        ShiftSale sale = c.sale;
        // Payments are not deleted between cases, so each sale gets a fresh id that no earlier
        // payment row can match.
        sale.id = QStringLiteral("case-%1").arg(++n);
        // The case name steers the test: one that starts with "unlinked" leaves the sale without a
        // shift id, so renaming a case can change what it checks.
        if (!QString(c.name).startsWith("unlinked")) sale.shiftId = shift.id;
        addSale(sale);
        for (const auto& [method, amount] : c.payments) addPayment(sale.id, method, amount);
        const CashierShift t = repo.refreshShiftTotals(shift);
        EXPECT_EQ(t.transactionCount, c.count) << c.name;
        EXPECT_DOUBLE_EQ(t.cashSalesTotal, c.cash) << c.name;
        EXPECT_DOUBLE_EQ(t.nonCashSalesTotal, c.nonCash) << c.name;
        // The shift opens with 0 and has no cash movements, so expected cash equals the cash
        // sales.
        EXPECT_DOUBLE_EQ(t.expectedCash, c.cash) << c.name;
    }
}

TEST_F(ShiftRepositoryTest, AnUnlinkedSaleCountsInOneShiftOnly) {
    const CashierShift ana = repo.openShift("Ana", "u-ana", std::nullopt, "", 0);
    advance(1);
    const CashierShift ben = repo.openShift("Ben", "u-ben", std::nullopt, "", 0);  // same device
    storeShift("ana-remote", "u-ana", "device-B", advance(1));
    advance(1);
    // Ana's own sale on this device: Ana's shift here is the best match.
    addSale({.id = "ana-here", .total = 10, .deviceId = QString("device-A")});
    // A sale by a cashier without a shift on this device: the newest shift here takes it.
    addSale({.id = "carl-here", .cashierId = "u-carl", .total = 20, .deviceId = QString("device-A")});
    // Ana's sale with no device: her two shifts tie; the newest (the remote one) takes it.
    addSale({.id = "ana-nowhere", .total = 40});

    const CashierShift a = repo.refreshShiftTotals(ana);
    const CashierShift b = repo.refreshShiftTotals(ben);
    EXPECT_EQ(a.transactionCount, 1);
    EXPECT_EQ(a.cashSalesTotal, 10);
    EXPECT_EQ(b.transactionCount, 1);
    EXPECT_EQ(b.cashSalesTotal, 20);
    // The same cashier's sale on the device is not Ben's.
    int counted = 0;
    for (const auto& s : repo.getShifts()) counted += s.transactionCount;
    // Three sales were added but only two are counted here. The third, of 40, belongs to the
    // remote shift, which is not recounted on this terminal.
    EXPECT_EQ(counted, 2);  // the remote shift keeps the totals it was received with
}

TEST_F(ShiftRepositoryTest, ClosedAndReceivedShiftsKeepTheirTotals) {
    const CashierShift open = repo.openShift("Ana", "u-ana", std::nullopt, "", 100);
    addSale({.id = "s1", .total = 50, .shiftId = open.id});
    const CashierShift closed = repo.closeShift("", repo.requireActiveShiftForCashier("u-ana"), 150);
    EXPECT_EQ(closed.cashSalesTotal, 50);
    // Sales that arrive later, linked or in the window, change nothing at all.
    addSale({.id = "s2", .total = 999, .shiftId = open.id});
    addSale({.id = "s3", .total = 999, .createdAt = open.openedAt});
    advance(30);
    const auto listed = repo.getShifts();
    ASSERT_EQ(listed.size(), 1);
    // The whole shift is compared, so a change in any compared field, not only in the totals,
    // would show.
    EXPECT_EQ(listed.first(), closed);
    EXPECT_EQ(CashierShift::fromMap(shiftRow(open.id)), closed);
    EXPECT_EQ(repo.refreshShiftTotals(closed), closed);

    CashierShift received;
    received.id = "from-b";
    received.cashierUserId = "u-ana";
    received.deviceId = "device-B";
    received.openedAt = open.openedAt;
    received.cashSalesTotal = 75;
    received.expectedCash = 175;
    received.transactionCount = 3;
    repo.saveRemoteShift(received);
    // The totals are kept as they arrived, without a recount from local sales; only the sync
    // status changes, to synced, which keeps the shift out of the pending list.
    auto stored = received;
    stored.syncStatus = "synced";
    EXPECT_EQ(CashierShift::fromMap(shiftRow("from-b")), stored);
    EXPECT_EQ(repo.getShifts(QString("open")).value(0), stored);
    EXPECT_TRUE(repo.getPendingShifts().size() == 1 && repo.getPendingShifts().first().id == open.id);
    // The status filter is matched by exact case.
    EXPECT_TRUE(repo.getShifts(QString("Open")).isEmpty());

    // A received copy never overwrites this terminal's shift nor reopens a closed one.
    CashierShift forged = closed;
    forged.status = "open";
    forged.closedAt.reset();
    forged.cashSalesTotal = 1;
    repo.saveRemoteShift(forged);
    EXPECT_EQ(CashierShift::fromMap(shiftRow(open.id)), closed);
    received.status = "closed";
    repo.saveRemoteShift(received);
    // The order counts: the shift is stored closed first, so the open copy that follows is a late
    // one and must not reopen it.
    received.status = "open";
    repo.saveRemoteShift(received);
    EXPECT_EQ(shiftRow("from-b").value("status").toString(), "closed");

    repo.markShiftSynced(open.id);
    EXPECT_TRUE(repo.getPendingShifts().isEmpty());
}

TEST_F(ShiftRepositoryTest, ZReadingRequiredBlocksOnlyShiftsWithUncoveredSales) {
    requireZReading();
    const CashierShift empty = repo.openShift("Ana", "u-ana", std::nullopt, "", 0);
    EXPECT_EQ(repo.closeShift("", empty, 0).status, "closed");  // nothing to lock

    advance(1);
    const CashierShift busy = repo.openShift("Ana", "u-ana", std::nullopt, "", 0);
    addSale({.id = "s1", .total = 40, .shiftId = busy.id});
    addSale({.id = "s-void", .status = "voided", .shiftId = busy.id});
    const int audits = countRows(db, "audit_logs");
    EXPECT_EQ(stateErrorOf([&] { repo.closeShift("", busy, 40); }), "Z-Reading is required before closing this shift.");
    EXPECT_EQ(shiftRow(busy.id).value("status").toString(), "open");
    // The one report is from the empty shift closed above; the refused close added none.
    EXPECT_EQ(countRows(db, "shift_closing_reports"), 1);
    EXPECT_EQ(countRows(db, "audit_logs"), audits);

    // Only s1 gets a reading. The close then goes through although s-void has none, so a voided
    // sale does not hold a shift back.
    db.execute("UPDATE transactions SET z_reading_id = 'z-1', is_locked = 1 WHERE id = 's1'");
    EXPECT_EQ(repo.closeShift("", busy, 40).differenceAmount, 0);
}

TEST_F(ShiftRepositoryTest, CashMovementsThatRecordNothing) {
    EXPECT_FALSE(repo.addCashMovement("u-ana", "", "cash_in", 10));  // no shift
    repo.openShift("Ana", "u-ana", std::nullopt, "", 0);
    // Zero, negative and unknown types give an empty result rather than an exception, even with a
    // shift open, and leave no row in the movement table or in the two record tables.
    EXPECT_FALSE(repo.addCashMovement("u-ana", "", "cash_in", 0));
    EXPECT_FALSE(repo.addCashMovement("u-ana", "", "cash_out", -10));
    EXPECT_FALSE(repo.addCashMovement("u-ana", "", "tip", 10));
    EXPECT_EQ(countRows(db, "cashier_shift_cash_movements"), 0);
    EXPECT_EQ(countRows(db, "cash_in_records") + countRows(db, "cash_out_records"), 0);
}

TEST_F(ShiftRepositoryTest, AFailedCloseAuditRollsEverythingBack) {
    const CashierShift open = repo.openShift("Ana", "u-ana", std::nullopt, "", 100);
    // The trigger refuses only the SHIFT_CLOSE entry, which makes the close fail at its audit
    // write. The status change and the report must sit in the same transaction as that entry, or
    // they would outlive the failure.
    db.execute(
        "CREATE TRIGGER refuse_close BEFORE INSERT ON audit_logs WHEN NEW.action = 'SHIFT_CLOSE' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(repo.closeShift("", open, 100), AppError);
    EXPECT_EQ(shiftRow(open.id).value("status").toString(), "open");
    EXPECT_EQ(countRows(db, "shift_closing_reports"), 0);
}

TEST_F(ShiftRepositoryTest, EveryChangedShiftIsHandedToTheSyncHook) {
    struct Recording : ShiftSyncHook {
        QStringList pushed;
        void syncShiftInBackground(const QString& id) override { pushed << id; }
    } hook;
    // The hook is declared before the repository that holds its address, so it outlives it. The
    // provider left empty after the device id is why the name below falls back to "POS Device".
    CashierShiftRepository withHook(
        {db, audit, [this] { return device; }, {}, configuration, drawerSummary, &hook, newUuidV4, now});
    const CashierShift s = withHook.openShift("Ana", "u-ana", std::nullopt, "", 0);
    EXPECT_EQ(s.deviceName, "POS Device");
    addSale({.id = "s1"});
    withHook.attachTransactionToActiveShift("u-ana", "s1");
    withHook.addCashMovement("u-ana", "", "cash_in", 5);
    withHook.getShifts();  // reading pushes nothing
    withHook.closeShift("", s, 105);
    // Four pushes: the opening, the attached sale, the cash movement and the close, each with the
    // same shift id. Adding the sale row on its own pushes nothing.
    EXPECT_EQ(hook.pushed, QStringList({s.id, s.id, s.id, s.id}));
}

// Tried: a partly refunded cash sale counted at its full amount.
TEST_F(ShiftRepositoryTest, CashRefundedDuringTheShiftLeavesTheExpectedCash) {
    // advance(0) gives the present time without moving the clock. The sale belongs to another
    // shift, so only refunds of it can touch the drawer tested here.
    addSale({.id = "old", .total = 200, .createdAt = advance(0), .shiftId = QString("s-old")});
    const QString beforeOpening = advance(1);
    addRefund("old", 10, "Cash", device, beforeOpening);  // before the shift: not this drawer's day
    advance(1);
    const CashierShift shift = repo.openShift("Ana", "u-ana", std::nullopt, "", 1000);
    advance(1);
    addSale({.id = "p", .total = 100, .status = "partially_refunded", .shiftId = shift.id});
    addRefund("p", 30, "Cash", device);  // shows in what remains of the sale
    addSale({.id = "f", .total = 60, .status = "refunded", .shiftId = shift.id});
    addRefund("f", 60, "Cash", device);  // a fully refunded sale holds no money of the shift
    addRefund("old", 50, "Cash", device);
    addRefund("old", 20, "Card", device);      // no cash left the drawer
    addRefund("old", 40, "Cash", "device-Z");  // another terminal's drawer
    addSale({.id = "card", .total = 80, .method = "Card", .status = "partially_refunded", .shiftId = shift.id});
    addRefund("card", 20, "Card", device);
    advance(1);
    const CashierShift t = repo.refreshShiftTotals(shift);
    EXPECT_EQ(t.transactionCount, 2);
    // Sale p leaves 100 - 30 = 70, and the 50 paid back in cash for the old sale comes off that.
    // The refunds of p and f are not taken off again, as p already counts at what remains and f
    // does not count at all.
    EXPECT_DOUBLE_EQ(t.cashSalesTotal, 70 - 50);
    EXPECT_DOUBLE_EQ(t.nonCashSalesTotal, 60);
    // 1000 opening + 20 net cash sales = 1020. The card sale's 80 - 20 = 60 stays out of the
    // drawer.
    EXPECT_DOUBLE_EQ(t.expectedCash, 1020);
    EXPECT_DOUBLE_EQ(shiftRow(shift.id).value("expected_cash").toDouble(), 1020);
}

// The totals summed by SQL are the totals counted row by row, to the
// centavo, over a day of every kind of sale: linked and unlinked, claimed by
// rival shifts, partly refunded at odd shares, split payments, refunds from
// this drawer, and rows the sums leave to the row count (an amount stored as
// text, a padded id).
TEST_F(ShiftRepositoryTest, SummedTotalsAreTheTotalsCountedRowByRow) {
    const CashierShift ana = repo.openShift("Ana", "u-ana", std::nullopt, "", 1000);
    advance(1);
    const CashierShift ben = repo.openShift("Ben", "u-ben", std::nullopt, "", 500);
    storeShift("ana-remote", "u-ana", "device-B", advance(1));
    storeShift("ana-closed", "u-ana", "device-A", advance(1), "closed");
    advance(1);
    // Linked to a shift that is neither Ana's nor Ben's, so the sale itself counts for neither
    // while its cash refund still leaves this drawer.
    addSale({.id = "s-old", .total = 90, .createdAt = advance(0), .shiftId = QString("elsewhere")});
    const QList<ShiftSale> sales = {
        {.id = "l-cash", .total = 80.15, .shiftId = ana.id},
        {.id = "l-split", .total = 100, .shiftId = ana.id},
        {.id = "l-third", .total = 100, .status = "partially_refunded", .shiftId = ana.id},
        {.id = "l-void", .total = 20, .status = " Voided ", .shiftId = ana.id},
        {.id = "l-gcash-type-cash", .total = 30, .method = "GCash", .shiftId = ana.id, .paymentType = "Cash"},
        {.id = "l-utang", .total = 60.4, .method = "Utang / Credit", .shiftId = ana.id},
        {.id = "l-none", .total = 12.34, .method = "", .shiftId = ana.id},
        {.id = "b-card", .cashierId = "u-ben", .total = 44.44, .method = "Card", .shiftId = ben.id},
        {.id = "u-ana-here", .total = 10, .deviceId = QString("device-A")},
        {.id = "u-carl-here", .cashierId = "u-carl", .total = 20, .deviceId = QString("device-A")},
        {.id = "u-ana-nowhere", .total = 40},
        {.id = "u-ben-elsewhere", .cashierId = "u-ben", .total = 33.33, .deviceId = QString("device-Z")},
    };
    for (const ShiftSale& s : sales) {
        advance(1);
        addSale(s);
    }
    addPayment("l-third", "Cash", 100);
    addPayment("l-none", "Cash", 0);
    addRefund("l-third", 33.33, "Cash", device);
    addRefund("s-old", 15.5, "Cash", device);
    addRefund("s-old", 7, "GCash", device);
    ASSERT_TRUE(repo.addCashMovement("u-ana", "float", "cash_in", 100.1));
    ASSERT_TRUE(repo.addCashMovement("u-ben", "bank", "cash_out", 9.99));
    advance(1);

    // Counts the same stored shift twice, once row by row and once through the refresh, for both
    // cashiers. The amounts are compared as whole centavos, since floating-point sums taken in
    // another order may differ in their last digits.
    const auto expectSumsAsCounted = [&](const char* what) {
        SCOPED_TRACE(what);
        for (const CashierShift& s : {ana, ben}) {
            const CashierShift stored = *repo.getStoredShift(s.id);
            const CashierShift byRow = repo.countedByRow(stored);
            const CashierShift summed = repo.refreshShiftTotals(stored);
            EXPECT_EQ(summed.transactionCount, byRow.transactionCount) << qPrintable(s.cashierName);
            EXPECT_EQ(toCentavos(summed.cashSalesTotal), toCentavos(byRow.cashSalesTotal)) << qPrintable(s.cashierName);
            EXPECT_EQ(toCentavos(summed.nonCashSalesTotal), toCentavos(byRow.nonCashSalesTotal)) << qPrintable(s.cashierName);
            EXPECT_EQ(toCentavos(summed.cashInTotal), toCentavos(byRow.cashInTotal)) << qPrintable(s.cashierName);
            EXPECT_EQ(toCentavos(summed.cashOutTotal), toCentavos(byRow.cashOutTotal)) << qPrintable(s.cashierName);
            EXPECT_EQ(toCentavos(summed.expectedCash), toCentavos(byRow.expectedCash)) << qPrintable(s.cashierName);
        }
    };
    // The data grows from one check to the next, so each call covers all the rows so far plus the
    // new kind it names.
    expectSumsAsCounted("at most one payment a sale");
    addPayment("l-split", "Cash", 50);
    addPayment("l-split", "Card", 50);
    expectSumsAsCounted("a sale split over two payments");
    const CashierShift a = *repo.getActiveShiftForCashier("u-ana");
    // Seven of the sales count for Ana: the six linked ones that are not voided, and u-ana-here.
    // Carl's sale goes to Ben's newer shift on this device, and the one with no device to Ana's
    // newer remote shift.
    EXPECT_EQ(a.transactionCount, 7);
    // 80.15 + 50 + 66.67 (what remains of a third refunded) + 30 + 12.34 + 10,
    // less 15.50 paid back from this drawer for another shift's sale.
    EXPECT_EQ(toCentavos(a.cashSalesTotal), 8015 + 5000 + 6667 + 3000 + 1234 + 1000 - 1550);
    // The card half of the split, 50.00, plus the Utang sale of 60.40. The GCash refund of the old
    // sale takes nothing off.
    EXPECT_EQ(toCentavos(a.nonCashSalesTotal), 5000 + 6040);

    // SQLite reads this text as 1 in arithmetic, because it stops at the comma, so a plain SQL sum
    // would be wrong without any error. The refresh has to agree with the row count here too.
    db.execute("UPDATE payments SET amount = '1,050.50' WHERE transaction_id = 'l-split' AND method = 'Card'");
    expectSumsAsCounted("an amount stored as text");
    // The blanks are part of the stored id, and its payment carries the same padded text. Both
    // ways of counting must still treat the pair alike.
    addSale({.id = " padded ", .total = 5, .shiftId = ana.id});
    addPayment(" padded ", "Cash", 5);
    expectSumsAsCounted("a padded id");
}
