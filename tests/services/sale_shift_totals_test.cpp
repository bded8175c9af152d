#include <gtest/gtest.h>

#include "services/correction_service.h"
#include "support/qt_printers.h"
#include "support/event_loop.h"
#include "utils/app_error.h"
#include "utils/money.h"
#include "viewmodels/checkout_fixture.h"

using namespace qpos;
using qpos::test::CheckoutFixture;
using qpos::test::errorOf;

namespace {

// A shift's figures in centavos, so equal means equal to the centavo.
struct Figures {
    int count = 0;
    qint64 cash = 0, nonCash = 0, cashIn = 0, cashOut = 0, expected = 0;
    bool operator==(const Figures&) const = default;
};

Figures figuresOf(const CashierShift& s) {
    return {s.transactionCount,       toCentavos(s.cashSalesTotal), toCentavos(s.nonCashSalesTotal),
            toCentavos(s.cashInTotal), toCentavos(s.cashOutTotal),  toCentavos(s.expectedCash)};
}

void PrintTo(const Figures& f, std::ostream* os) {
    *os << "{count " << f.count << ", cash " << f.cash << ", non-cash " << f.nonCash << ", in " << f.cashIn
        << ", out " << f.cashOut << ", expected " << f.expected << "}";
}

// The counter with the shift's kept totals wired into the sale recorder, and
// corrections the cashier may make.
struct KeptTotalsFixture : CheckoutFixture {
    KeptTotalsFixture() {
        openShift();
        addCustomer("c1", 500);
        stocked("p-can", 50, 100);
        stocked("p-cup", 33.35, 100);
        CorrectionService::Dependencies deps{db(), trail, compliance};
        deps.userCan = [](const QString&, const QString&) { return true; };
        deps.clock = &clock;
        corrections = std::make_unique<CorrectionService>(deps);
    }

    CashierShift stored() { return shifts.requireStoredActiveShift(kCashier); }

    // What the shift stores equals the figures counted again from every
    // sale whenever its kept totals are marked current, and every read
    // recounts to the same figures.
    void expectKeptAsCounted(const char* step) {
        SCOPED_TRACE(step);
        const CashierShift now = stored();
        const Figures counted = figuresOf(shifts.countedByRow(now));
        if (shifts.keptTotalsCurrent(now.id)) EXPECT_EQ(figuresOf(now), counted);
        EXPECT_EQ(figuresOf(*shifts.getActiveShiftForCashier(kCashier)), counted);
        EXPECT_TRUE(shifts.keptTotalsCurrent(now.id));
        EXPECT_EQ(figuresOf(stored()), counted);
    }

    QString sell(const char* product, double qty, const QString& method, const PaymentMethodConfig& config,
                 double received) {
        clock.advance(std::chrono::minutes(3));
        pos->addToCartWithQuantity(repo->getProductById(product).value(), qty);
        const QString id = pos->checkout(kCashier, QStringLiteral("Carla"), {}, method, config, received, {});
        test::drainQueuedCalls();
        return id;
    }
    QString sellCash(const char* product, double qty) {
        return sell(product, qty, QStringLiteral("Cash"), cash(), 1000);
    }
};

const PaymentMethodConfig kGcash{.name = "GCash", .code = "gcash", .type = "E-Wallet"};

}  // namespace

// Each sale adds its share in the transaction that stores it; every other
// change (corrections, collections, movements, a sale received from
// elsewhere) leaves the kept totals marked out of date until the next count,
// so what the shift stores and reads is always the full count.
TEST(SaleShiftTotals, KeptTotalsMatchTheFullCountThroughAMixedDay) {
    KeptTotalsFixture f;
    const QString first = f.sellCash("p-can", 2);
    // Counted by the sale's own transaction: the link after it recounts nothing.
    EXPECT_TRUE(f.shifts.keptTotalsCurrent(f.stored().id));
    EXPECT_EQ(f.stored().transactionCount, 1);
    EXPECT_DOUBLE_EQ(f.stored().cashSalesTotal, 100);
    f.expectKeptAsCounted("cash sale");

    const QString gcash = f.sell("p-cup", 3, QStringLiteral("GCash"), kGcash, 0);
    f.expectKeptAsCounted("gcash sale");
    f.pos->addToCartWithQuantity(f.repo->getProductById("p-cup").value(), 1);
    f.pos->selectCustomer(f.customer("c1"));
    f.checkoutCredit();
    test::drainQueuedCalls();
    f.expectKeptAsCounted("credit sale");

    const QString toVoid = f.sellCash("p-cup", 1);
    f.corrections->voidSale(f.bundle(toVoid), {}, "Wrong item", CheckoutFixture::kCashier, "Carla");
    f.expectKeptAsCounted("void");
    const QString toRefund = f.sellCash("p-can", 1);
    f.corrections->refundSale(f.bundle(toRefund), {}, "Damaged", {}, 50, CheckoutFixture::kCashier, "Carla");
    f.expectKeptAsCounted("full refund");
    f.corrections->refundSale(f.bundle(gcash), {}, "Spilled", {}, 33.35, CheckoutFixture::kCashier, "Carla");
    f.expectKeptAsCounted("partial refund");
    f.ledger.recordCollection(CheckoutFixture::kCashier, "c1", {}, "Cash", {}, 20, "Carla");
    f.expectKeptAsCounted("collection");
    ASSERT_TRUE(f.shifts.addCashMovement(CheckoutFixture::kCashier, "float", "cash_in", 200));
    ASSERT_TRUE(f.shifts.addCashMovement(CheckoutFixture::kCashier, "bank", "cash_out", 75.5));
    f.expectKeptAsCounted("cash in and out");

    // A sale of this cashier received from elsewhere, not linked to any shift.
    f.db().execute(
        "INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, discount_total, "
        "tax_total, grand_total, payment_method, cash_received, change_amount, status, created_at, sync_status) "
        "VALUES ('pulled-1', 'SI-P1', ?, 'Carla', 80, 0, 0, 80, 'Cash', 80, 0, 'completed', ?, 'synced')",
        {CheckoutFixture::kCashier, f.clock.now().toIso()});
    EXPECT_FALSE(f.shifts.keptTotalsCurrent(f.stored().id));
    f.expectKeptAsCounted("pulled sale");

    // After all of it the sales go on adding their share.
    f.sellCash("p-can", 3);
    f.sell("p-cup", 2, QStringLiteral("GCash"), kGcash, 0);
    EXPECT_TRUE(f.shifts.keptTotalsCurrent(f.stored().id));
    f.expectKeptAsCounted("sales after the corrections");
    const Figures end = figuresOf(f.stored());
    // 100 + 150 (cash sales) + 80 pulled - 50 refunded; the void counts nothing.
    EXPECT_EQ(end.count, 6);
    EXPECT_EQ(end.cash, 100 * 100 + 15000 + 8000);
    EXPECT_EQ(end.nonCash, 10005 - 3335 + 3335 + 6670);
    EXPECT_EQ(end.expected, 50000 + end.cash + 20000 - 7550);
    (void)first;
}

// A sale refused after its share was added (here the customer's credit limit)
// takes the share back with everything else it wrote.
TEST(SaleShiftTotals, ARefusedSaleLeavesTheKeptTotalsUntouched) {
    KeptTotalsFixture f;
    f.sellCash("p-can", 2);
    const CashierShift before = f.stored();
    ASSERT_TRUE(f.shifts.keptTotalsCurrent(before.id));
    f.pos->addToCartWithQuantity(f.repo->getProductById("p-can").value(), 20);
    f.pos->selectCustomer(f.customer("c1"));
    EXPECT_NE(errorOf([&] { f.checkoutCredit(); }), "");
    test::drainQueuedCalls();
    EXPECT_EQ(f.count("transactions"), 1);
    EXPECT_EQ(f.stored(), before);
    EXPECT_TRUE(f.shifts.keptTotalsCurrent(before.id));
    f.expectKeptAsCounted("after the refusal");
}

// A sale of this cashier received from elsewhere dated ahead of this clock is
// not in the shift's count until its time comes; once it has, the next sale
// does not add its share to the totals that leave it out: the shift is
// counted again, and from then on the sales add their share as before.
TEST(SaleShiftTotals, ASaleDatedAheadOfTheCountJoinsTheTotalsWhenItsTimeComes) {
    KeptTotalsFixture f;
    f.sellCash("p-can", 1);
    const QString ahead = f.clock.now().addMicros(qint64(10) * 60 * 1000 * 1000).toIso();
    f.db().execute(
        "INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, discount_total, "
        "tax_total, grand_total, payment_method, cash_received, change_amount, status, created_at, sync_status) "
        "VALUES ('ahead-1', 'SI-A1', ?, 'Carla', 80, 0, 0, 80, 'Cash', 80, 0, 'completed', ?, 'synced')",
        {CheckoutFixture::kCashier, ahead});
    f.expectKeptAsCounted("the sale still ahead");
    EXPECT_EQ(f.stored().transactionCount, 1);

    f.clock.advance(std::chrono::minutes(15));
    EXPECT_FALSE(f.shifts.keptTotalsCurrent(f.stored().id));
    f.sellCash("p-can", 2);
    f.expectKeptAsCounted("a sale after its time");
    EXPECT_EQ(f.stored().transactionCount, 3);
    EXPECT_EQ(toCentavos(f.stored().cashSalesTotal), 5000 + 8000 + 10000);
    f.sellCash("p-cup", 1);
    EXPECT_TRUE(f.shifts.keptTotalsCurrent(f.stored().id));
    f.expectKeptAsCounted("the next sale");
}
