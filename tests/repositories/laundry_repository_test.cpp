/*
 * Checks the laundry repository end to end against a real database: stage moves, order
 * normalisation, supply deduction, branch stock, sales on completion, reports, the board and
 * history paging. A typical test seeds rows, calls the repository, then compares both the returned
 * value and the stored rows, since a refusal must leave the tables unchanged. Expected refusals of
 * a stage move come back as text, while stock adjustments throw. Each test builds its own fixture,
 * so no rows carry over from one test to another. Amounts and dates are chosen to fit the
 * fixture's fixed clock and its price of 50.
 */
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include <QUuid>

#include "repositories/laundry_fixture.h"
#include "repositories/laundry_stage_deduction.h"
#include "services/laundry_branch_stock_service.h"
#include "services/module_branch_inventory_service.h"

using namespace qpos;
using qpos::test::LaundryFixture;

// Runs each stored status against a requested one. An empty result means the move was accepted;
// otherwise the exact refusal text is compared, so changing a message breaks this test.
TEST(LaundryRepository, MovesFollowTheStages) {
    struct Case {
        const char* stored;
        const char* target;
        std::optional<QString> result;
    };
    const std::optional<QString> ok;
    // Stages advance one at a time, and "received" acts as "new". A stored "claimed" counts as
    // completed, and the target's letter case is ignored, so "Completed" gets the
    // already-completed answer. Cancelling is accepted from drying but not from completed, and an
    // unknown stored status is refused.
    const Case cases[] = {
        {"new", "drying", "This status move is not allowed."},
        {"new", "washing", ok},
        {"received", "washing", ok},
        {"ready", "ready", "This status move is not allowed."},
        {"folding", "new", "This status move is not allowed."},
        {"claimed", "completed", "Laundry order is already completed."},
        {"completed", "Completed", "Laundry order is already completed."},
        {"completed", "cancelled", "This status move is not allowed."},
        {"cancelled", "new", "Cancelled order cannot be changed."},
        {"drying", "cancelled", ok},
        {"weird", "washing", "This status move is not allowed."},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case keeps the order number and the stock of one case out of the
        // next.
        LaundryFixture f;
        const LaundryService service = f.addService("s1");
        const LaundryOrder o = f.order(service, 2);
        // Writes the raw status past the repository, because createOrder would turn "received"
        // into "new" and the old spelling would never be tested.
        f.sql().exec("UPDATE laundry_orders SET status = ? WHERE id = ?", {c.stored, o.id});
        EXPECT_EQ(f.laundry->updateOrderStatus(o.id, c.target, f.ana), c.result) << c.stored << " → " << c.target;
        const LaundryOrder after = *f.laundry->getOrder(o.id);
        // After a refusal the stored text stays exactly as it was, even "claimed" or "weird".
        // After an accepted move the normalised target is stored.
        EXPECT_EQ(after.status, c.result ? QString(c.stored) : LaundryRepository::normalizeStatus(c.target))
            << c.stored;
        if (!c.result && QString(c.target) == "cancelled") EXPECT_TRUE(after.cancelledAt.has_value());
    }
    LaundryFixture f;
    // An unknown id is answered with a message like the other refusals, not with an exception.
    EXPECT_EQ(f.laundry->updateOrderStatus("nope", "washing", f.ana), "Laundry order was not found.");
}

// Calls the static normaliser directly, so no database is needed. Each row gives the raw order
// fields, then the values expected after normalising.
TEST(LaundryRepository, NormalizesOrders) {
    struct Case {
        const char* type;
        double quantity, rate, addOn, subtotal, discount, total, paid, kilos;
        double wantSubtotal, wantTotal, wantPaid, wantBalance;
        const char* wantStatus;
        double wantKilos;
    };
    // A zero subtotal is worked out: 3 × 50 + 20 = 170, and a discount of 30 makes the total 140.
    // A given total stays, even when the subtotal comes to 2.2 × 50 = 110. Payment is held between
    // 0 and the total, so 200 becomes 140 and -5 becomes 0. A remainder of 0.005 still counts as
    // paid. A fixed order costs its rate of 250 whatever the quantity, and its kilos stay 0, while
    // a kilo order takes them from the quantity.
    const Case cases[] = {
        {"kilo", 3, 50, 20, 0, 0, 0, 0, 0, 170, 170, 0, 170, "unpaid", 3},
        {"kilo", 3, 50, 20, 0, 30, 0, 0, 0, 170, 140, 0, 140, "unpaid", 3},
        {"kilo", 2.2, 50, 0, 0, 0, 140, 200, 0, 110, 140, 140, 0, "paid", 2.2},
        {"kilo", 1, 50, 0, 140, 0, 140, 139.995, 0, 140, 140, 139.995, 0.005, "paid", 1},
        {"kilo", 1, 50, 0, 140, 0, 140, 100, 0, 140, 140, 100, 40, "partial", 1},
        {"kilo", 1, 50, 0, 140, 0, 140, -5, 0, 140, 140, 0, 140, "unpaid", 1},
        {"piece", 3, 30, 0, 0, 0, 0, 0, 4.5, 90, 90, 0, 90, "unpaid", 4.5},
        {"fixed", 9, 250, 0, 0, 0, 0, 0, 0, 250, 250, 0, 250, "unpaid", 0},
    };
    for (const Case& c : cases) {
        LaundryOrder o;
        o.quantityType = c.type;
        o.quantity = c.quantity;
        o.rate = c.rate;
        if (c.addOn > 0) o.addOns = {{.name = "Tag", .price = c.addOn}};
        o.subtotal = c.subtotal;
        o.discount = c.discount;
        o.total = c.total;
        o.paidAmount = c.paid;
        o.kilos = c.kilos;
        const LaundryOrder n = LaundryRepository::normalizeOrder(o, "2026-03-02T08:00:00.000");
        EXPECT_DOUBLE_EQ(n.subtotal, c.wantSubtotal) << c.type << c.paid;
        EXPECT_DOUBLE_EQ(n.total, c.wantTotal) << c.type << c.paid;
        EXPECT_DOUBLE_EQ(n.paidAmount, c.wantPaid) << c.type << c.paid;
        // The balance is a difference of doubles; 140 - 139.995 is not exactly 0.005 in binary,
        // hence the tolerance.
        EXPECT_NEAR(n.balance, c.wantBalance, 1e-9) << c.type << c.paid;
        EXPECT_EQ(n.paymentStatus, c.wantStatus) << c.type << c.paid;
        EXPECT_DOUBLE_EQ(n.kilos, c.wantKilos) << c.type << c.paid;
        // The timestamp is the one passed in; the normaliser does not read a clock for it.
        EXPECT_EQ(n.updatedAt, "2026-03-02T08:00:00.000");
    }
}

// Creates two orders from one input whose rate and service name are not set. Those come from the
// service: the price of 50 becomes the rate.
TEST(LaundryRepository, CreatingTakesTheServiceAndAFreeNumber) {
    LaundryFixture f;
    const LaundryService service = f.addService("s1");
    LaundryOrder o;
    o.orderNumber = "L-00000099";
    o.status = "Received";
    const LaundryOrder first = f.laundry->createOrder(o, service);
    EXPECT_EQ(first.rate, 50);
    EXPECT_EQ(first.status, "new");
    EXPECT_EQ(first.serviceName, "Wash s1");
    // The same input carries a number that is now taken, so the second order moves on to
    // L-00000100, with the digits still padded to eight, and gets an id of its own.
    const LaundryOrder second = f.laundry->createOrder(o, service);
    EXPECT_EQ(second.orderNumber, "L-00000100");
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(f.count("SELECT COUNT(DISTINCT order_number) FROM laundry_orders"), 2);
    // The number part grows when it overflows, from 99 to 100. Without trailing digits there is
    // nothing to count up, so "-2" is appended.
    EXPECT_EQ(LaundryRepository::nextOrderNumber("L-99"), "L-100");
    EXPECT_EQ(LaundryRepository::nextOrderNumber("L-A"), "L-A-2");
}

// With no recipe rows, the amounts on the service itself are used and matched to supplies by name,
// with "fabcon" in lower case. Detergent and fabcon go at washing, plastic at ready.
TEST(LaundryRepository, WashingAndReadyTakeTheFallbackSuppliesAndAddOns) {
    LaundryFixture f;
    f.addSupply("det", "Liquid Detergent", "ml", 1000, 0.5);
    f.addSupply("fab", "fabcon", "ml", 1000);
    f.addSupply("bag", "Plastic Bag", "pcs", 50);
    f.addSupply("hanger", "Hanger", "pcs", 20);
    f.addSupply("stain", "Stain Remover", "ml", 500);
    const LaundryService service = f.addService("s1", 30, 20, 2);
    LaundryOrder o;
    o.orderNumber = "L-1";
    // The weight counts as 4 full kilos here: detergent takes 30 × 4 = 120 and fabcon 20 × 4 = 80,
    // not the 96 and 64 that 3.2 would give.
    o.quantity = 3.2;
    // Add-ons linked to a supply take their own quantity, not multiplied by the weight. The ml one
    // goes at washing, the pcs one at ready. Fragrance names no supply, so it leaves no log row.
    o.addOns = {{.name = "Hanger", .price = 20, .supplyId = "hanger", .quantity = 3, .unit = "pcs"},
                {.name = "Stain Remover", .price = 15, .supplyId = "stain", .quantity = 10, .unit = "ml"},
                {.name = "Fragrance", .price = 10, .quantity = 1}};
    const LaundryOrder stored = f.laundry->createOrder(o, service);
    ASSERT_EQ(f.laundry->updateOrderStatus(stored.id, "washing", f.ana), std::nullopt);
    EXPECT_EQ(f.logs(), (QStringList{"det:120:washing:service_recipe", "fab:80:washing:service_recipe",
                                     "stain:10:washing:supply_addon"}));
    EXPECT_TRUE(f.laundry->getOrder(stored.id)->washingSuppliesDeducted);
    EXPECT_EQ(f.number("SELECT stock_qty FROM laundry_supplies WHERE id = 'det'"), 880);
    // The cost is quantity times cost per unit: 120 × 0.5 = 60.
    EXPECT_EQ(f.number("SELECT cost FROM laundry_supply_logs WHERE supply_id = 'det'"), 60);
    ASSERT_EQ(f.moveTo(stored.id, "ready"), std::nullopt);
    // Skips the three washing rows already checked and leaves what ready added. The 2 bags are per
    // order, so the weight does not matter.
    EXPECT_EQ(f.logs().mid(3), (QStringList{"bag:2:ready:service_recipe", "hanger:3:ready:supply_addon"}));

    // The same stage again takes nothing: each deduction is logged once.
    LaundryStageDeduction again(
        {f.db, QString(), "2026-03-02T09:00:00.000", [] { return QUuid::createUuid().toString(); }});
    // Calls the deduction directly, because the repository refuses a move from ready to ready and
    // would never reach it. It runs inside a transaction opened here.
    f.db.transaction(
        [&] { EXPECT_EQ(again.deductStageSupplies(*f.laundry->getOrder(stored.id), service, true), std::nullopt); });
    // Still three washing rows and two ready rows.
    EXPECT_EQ(f.logs().size(), 5);
    EXPECT_EQ(f.number("SELECT stock_qty FROM laundry_supplies WHERE id = 'det'"), 880);
}

// The service carries fallback amounts of 30, 20 and 2 that would normally take supplies at both
// stages. A single recipe row is enough to turn them off, including for the stage that the recipe
// does not mention.
TEST(LaundryRepository, ARecipeReplacesTheFallbacks) {
    LaundryFixture f;
    f.addSupply("det", "Liquid Detergent", "ml", 1000);
    f.addSupply("soft", "Softener", "ml", 1000);
    f.addSupply("bag", "Plastic Bag", "pcs", 50);
    const LaundryService service = f.addService("s1", 30, 20, 2);
    // One unit per piece with 6 pieces takes 6 of the softener.
    f.addRecipe("r1", "s1", "soft", 1, "per_piece", "washing");
    LaundryOrder o;
    o.orderNumber = "L-1";
    o.quantityType = "piece";
    o.quantity = 6;
    const LaundryOrder stored = f.laundry->createOrder(o, service);
    ASSERT_EQ(f.moveTo(stored.id, "ready"), std::nullopt);
    // Only washing lines: no detergent, and no plastic bag at ready.
    EXPECT_EQ(f.logs(), QStringList{"soft:6:washing:service_recipe"});
}

// Detergent needs 30 × 4 = 120 but only 100 is there, so the whole move is refused. Status,
// deducted flag, log and stock have to stay together; a partial write would leave supplies taken
// for an order that never started washing.
TEST(LaundryRepository, AShortageStopsTheMoveWithNothingTaken) {
    LaundryFixture f;
    f.addSupply("det", "Liquid Detergent", "ml", 100);
    f.addSupply("fab", "Fabcon", "ml", 1000);
    const LaundryService service = f.addService("s1", 30, 20);
    const LaundryOrder o = f.order(service, 3.2);
    // Fabcon first would have been fine; detergent comes first and is short.
    EXPECT_EQ(f.laundry->updateOrderStatus(o.id, "washing", f.ana),
              "Not enough stock for Liquid Detergent. Available: 100.00 ml. Add stock in Laundry > Supplies first.");
    // Reads the order from the database again, as the earlier copy could not show a change left
    // behind by the failed move.
    const LaundryOrder after = *f.laundry->getOrder(o.id);
    EXPECT_EQ(after.status, "new");
    EXPECT_FALSE(after.washingSuppliesDeducted);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_supply_logs"), 0);
    EXPECT_EQ(f.number("SELECT stock_qty FROM laundry_supplies WHERE id = 'fab'"), 1000);
}

// Soap has 50 in b1 and 30 in b2, together the 80 on the supply itself. A deduction has to lower
// both the branch balance and that total, or the two would drift apart.
TEST(LaundryRepository, BranchStockMovesInThisBranch) {
    LaundryFixture f;
    f.row("branches", {{"id", "b1"}, {"name", "A Main"}, {"code", "A"}, {"status", "active"}});
    f.row("branches", {{"id", "b2"}, {"name", "B North"}, {"code", "B"}, {"status", "active"}});
    f.addSupply("soap", "Soap", "ml", 80);
    f.addSupply("orphan", "Orphan", "ml", 80);
    // The balance id is built from resource type, supply id and branch id, as in
    // "laundry_supply:soap:b1". The version starts at 3 so that the step to 4 can be seen.
    for (const auto& [branch, qty] : {std::pair{"b1", 50.0}, std::pair{"b2", 30.0}})
        f.row("module_branch_inventory_balances", {{"id", QString("laundry_supply:soap:") + branch},
                                                   {"branch_id", branch},
                                                   {"resource_type", "laundry_supply"},
                                                   {"resource_id", "soap"},
                                                   {"quantity", qty},
                                                   {"is_active", 1},
                                                   {"version", 3}});
    const LaundryService service = f.addService("s1");
    // Per order means 20 in total, although the order has a quantity of 2.
    f.addRecipe("r1", "s1", "soap", 20, "per_order", "washing");
    const LaundryOrder o = f.order(service, 2);
    ASSERT_EQ(f.laundry->updateOrderStatus(o.id, "washing", f.ana), std::nullopt);
    // 50 - 20 = 30 in the branch, the version goes up by one, and the supply's total falls from 80
    // to 60. The balance of b2 is not part of this move.
    EXPECT_EQ(f.number("SELECT quantity FROM module_branch_inventory_balances WHERE branch_id = 'b1'"), 30);
    EXPECT_EQ(f.number("SELECT version FROM module_branch_inventory_balances WHERE branch_id = 'b1'"), 4);
    EXPECT_EQ(f.number("SELECT stock_qty FROM laundry_supplies WHERE id = 'soap'"), 60);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM module_branch_inventory_movements WHERE reference_type = 'laundry_order' "
                      "AND movement_type = 'stock_out' AND quantity = 20"),
              1);
    EXPECT_EQ(f.sql().scalar("SELECT branch_id FROM laundry_supply_logs").toString(), "b1");
    // The supplies list shows this branch's stock.
    const auto supplies = f.laundry->getSupplies();
    // Orphan comes ahead of Soap in the list. Its own row says 80, yet the list shows 0.
    ASSERT_EQ(supplies.size(), 2);
    EXPECT_EQ(supplies[1].stockQty, 30);
    EXPECT_EQ(supplies[0].stockQty, 0);  // Orphan: no balance in the branch

    // A supply without a balance in the branch stops the move.
    f.addRecipe("r2", "s1", "orphan", 1, "per_order", "ready");
    // The recipe line was added after washing and still applies, so recipes are looked up at the
    // time of the move. Drying and folding succeed first, which is why the order rests at folding.
    EXPECT_EQ(f.moveTo(o.id, "ready"), "Orphan is not assigned to the active branch.");
    EXPECT_EQ(f.laundry->getOrder(o.id)->status, "folding");
}

// The payment is half a cent short of 140 and still counts as paid, so completing the order
// records a sale. The sale carries the full 140, not the 139.995 received.
TEST(LaundryRepository, APaidCompletionIsRecordedOnceAsASaleOfThisShift) {
    LaundryFixture f;
    const CashierShift shift = f.repo.openShift("Ana", "u-ana", std::nullopt, "", 100);
    const LaundryService service = f.addService("s1");
    LaundryOrder o = f.order(service, 2, 140, 139.995);
    EXPECT_EQ(o.paymentStatus, "paid");
    EXPECT_NEAR(o.balance, 0.005, 1e-9);
    ASSERT_EQ(f.moveTo(o.id, "completed"), std::nullopt);
    EXPECT_EQ(f.laundry->updateOrderStatus(o.id, "completed", f.ana), "Laundry order is already completed.");
    // Saving a completed, paid order is the other way a sale can be recorded, so this checks that
    // it does not add a second one.
    f.laundry->saveOrder(*f.laundry->getOrder(o.id), f.ana);

    ASSERT_EQ(f.count("SELECT COUNT(*) FROM transactions"), 1);
    const QVariantMap sale = f.sql().select("SELECT * FROM transactions").first();
    EXPECT_EQ(sale["order_type"], "laundry_order");
    EXPECT_EQ(sale["status"], "completed");
    EXPECT_EQ(sale["shift_id"], shift.id);
    EXPECT_EQ(sale["device_id"], "device-A");
    EXPECT_EQ(sale["cashier_id"], "u-ana");
    EXPECT_DOUBLE_EQ(sale["grand_total"].toDouble(), 140);
    // The laundry order number goes into the notes, while the invoice number is a separate one,
    // logged as used below.
    EXPECT_TRUE(sale["notes"].toString().endsWith("L-00000001")) << sale["notes"].toString().toStdString();
    EXPECT_NE(sale["invoice_number"], "L-00000001");
    EXPECT_EQ(f.sql().scalar("SELECT product_name FROM transaction_items").toString(), "Laundry - Wash s1");
    EXPECT_DOUBLE_EQ(f.number("SELECT total FROM transaction_items"), 140);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM payments"), 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tax_breakdowns"), 1);
    EXPECT_GE(f.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'COMPLETE_SALE'"), 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM invoice_number_logs WHERE status = 'used'"), 1);
    // The order keeps the id of its sale, which links the two records.
    EXPECT_EQ(f.laundry->getOrder(o.id)->salesTransactionId, sale["id"].toString());
}

// With 40 of 140 paid, the order may be completed but no sale exists yet. The later save that
// brings the payment to 140 records it.
TEST(LaundryRepository, AnUnpaidCompletionWaitsForItsPayment) {
    LaundryFixture f;
    // The device is changed only while the shift is opened, so the shift belongs to device-B and
    // the rest of the test runs as device-A.
    f.device = "device-B";
    f.repo.openShift("Ana", "u-ana", std::nullopt, "", 100);  // on another device
    f.device = "device-A";
    const LaundryService service = f.addService("s1");
    const LaundryOrder o = f.order(service, 2, 140, 40);
    ASSERT_EQ(f.moveTo(o.id, "completed"), std::nullopt);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions"), 0);
    LaundryOrder settled = *f.laundry->getOrder(o.id);
    // Raises the payment on the copy only; saveOrder works out the new payment state and then
    // records the sale.
    settled.paidAmount = 140;
    settled.status = "new";  // an older copy never takes the stage back
    settled = f.laundry->saveOrder(settled, f.ana);
    EXPECT_EQ(settled.status, "completed");
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions"), 1);
    // Ana's shift is on another device: the sale has none.
    EXPECT_TRUE(f.sql().scalar("SELECT shift_id FROM transactions").isNull());
    // The sale belongs to the terminal where the payment was saved, even though it has no shift.
    EXPECT_EQ(f.sql().scalar("SELECT device_id FROM transactions").toString(), "device-A");
}

// The cash of a laundry sale goes into this terminal's drawer: the sale joins
// the signed-in cashier's own shift here, else the shift open here, and
// never a shift of another terminal.
TEST(LaundryRepository, APaidCompletionJoinsTheShiftOpenOnThisTerminal) {
    LaundryFixture f;
    // Dan's shift is opened first and stays open, so choosing simply the oldest or any open shift
    // would give the wrong drawer.
    f.device = "device-B";
    f.repo.openShift("Dan", "u-dan", std::nullopt, "", 100);  // another terminal's
    f.device = "device-A";
    const CashierShift here = f.repo.openShift("Carla", "u-carla", std::nullopt, "", 500);
    const LaundryService service = f.addService("s1");
    const LaundryOrder first = f.order(service, 2, 690, 690, "L-1");
    ASSERT_EQ(f.moveTo(first.id, "completed"), std::nullopt);
    // Only one sale exists at this point, so the first row is the right one.
    QVariantMap sale = f.sql().select("SELECT * FROM transactions").first();
    EXPECT_EQ(sale["shift_id"], here.id);  // Ana has no shift: Carla's drawer takes it
    EXPECT_EQ(sale["cashier_id"], "u-ana");
    // The full 690 shows up as cash sales of Carla's shift, while the sale still names Ana as its
    // cashier.
    EXPECT_EQ(f.repo.getActiveShiftForCashier("u-carla")->cashSalesTotal, 690);

    // Once Ana opens her own shift here, her sales are hers.
    const CashierShift own = f.repo.openShift("Ana", "u-ana", std::nullopt, "", 0);
    const LaundryOrder second = f.order(service, 1, 100, 100, "L-2");
    ASSERT_EQ(f.moveTo(second.id, "completed"), std::nullopt);
    // Two sales exist now, so this one is found through the id kept on the order and not by row
    // order.
    sale = f.sql().select("SELECT * FROM transactions WHERE id = ?", {*f.laundry->getOrder(second.id)->salesTransactionId})
               .first();
    EXPECT_EQ(sale["shift_id"], own.id);
}

// The move is given only an id and must load the current row. Writing back an older copy would
// wipe the note and payment stored in between.
TEST(LaundryRepository, AMoveWritesTheOrderAsStoredNow) {
    LaundryFixture f;
    const LaundryService service = f.addService("s1");
    const LaundryOrder o = f.order(service, 2);
    // Stands for a change made elsewhere after the order was created; the local copy knows nothing
    // of it.
    f.sql().exec("UPDATE laundry_orders SET notes = 'bring hangers', paid_amount = 40 WHERE id = ?", {o.id});
    ASSERT_EQ(f.laundry->updateOrderStatus(o.id, "washing", f.ana), std::nullopt);
    const LaundryOrder after = *f.laundry->getOrder(o.id);
    EXPECT_EQ(after.notes, "bring hangers");
    EXPECT_EQ(after.paidAmount, 40);
}

// Two supplies are the same when name and unit match without regard to case and outer spaces. So
// "fabcon " in ML joins "Fabcon" in ml, and b is the one left. The pcs row differs by unit and
// stays. Blank names are not merged with each other, so d and e both remain.
TEST(LaundryRepository, DuplicateSuppliesAreMergedOnce) {
    LaundryFixture f;
    f.addSupply("a", "fabcon ", "ML", 5);
    f.addSupply("b", "Fabcon", "ml", 5);
    f.addSupply("c", "Fabcon", "pcs", 5);
    f.addSupply("d", "", "", 5);
    f.addSupply("e", " ", " ", 5);
    f.laundry->ensureSeeded();
    QStringList active;
    for (const LaundrySupply& s : f.laundry->getSupplies()) active << s.id;
    // Sorting keeps the check independent of the order in which the list is returned.
    active.sort();
    EXPECT_EQ(active, (QStringList{"b", "c", "d", "e"}));
}

// The clock makes 2 March the reported day. The cancelled order and the one from 23:59 the day
// before carry large amounts, so counting either by mistake would show at once.
TEST(LaundryRepository, TodaysReport) {
    LaundryFixture f;
    const LaundryService service = f.addService("s1");
    // Inserts rows directly, since createOrder would normalise them: the zero kilos of o1 would be
    // replaced by its quantity.
    const auto put = [&](const QString& id, const QString& created, const QString& status, const QString& type,
                         double quantity, double kilos, double total, double paid) {
        f.row("laundry_orders", {{"id", id},
                                 {"order_number", id},
                                 {"service_id", "s1"},
                                 {"created_at", created},
                                 {"status", status},
                                 {"quantity_type", type},
                                 {"quantity", quantity},
                                 {"kilos", kilos},
                                 {"total", total},
                                 {"paid_amount", paid},
                                 {"balance", total - paid}});
    };
    put("o1", "2026-03-02T07:00:00.000", "ready", "kilo", 3, 0, 150, 100);
    put("o2", "2026-03-02T07:30:00.000", "completed", "piece", 4, 2, 100.5, 100.5);
    put("o3", "2026-03-02T07:40:00.000", "cancelled", "kilo", 5, 5, 999, 999);
    put("o4", "2026-03-01T23:59:00.000", "new", "kilo", 9, 9, 500, 0);
    f.addSupply("det", "Liquid Detergent", "ml", 10, 0.5);
    // Stock of 2 against a level of 5 makes this the one low supply. The detergent has no level
    // set and is not counted.
    f.row("laundry_supplies",
          {{"id", "low"}, {"name", "Bags"}, {"unit", "pcs"}, {"stock_qty", 2}, {"low_stock_level", 5}});
    for (const auto& [id, qty, cost] : {std::tuple{"l1", 120.0, 60.0}, std::tuple{"l2", 80.0, 40.0}})
        f.row("laundry_supply_logs", {{"id", id},
                                      {"supply_id", "det"},
                                      {"supply_name", "Liquid Detergent"},
                                      {"type", "order_usage"},
                                      {"quantity", qty},
                                      {"unit", "ml"},
                                      {"cost", cost},
                                      {"created_at", "2026-03-02T07:50:00.000"}});
    const LaundryReport r = f.laundry->getTodayReport();
    // 150 + 100.5 = 250.5 sold, of which 100 + 100.5 = 200.5 is paid, leaving 50 open from o1.
    EXPECT_DOUBLE_EQ(r.salesTotal, 250.5);
    EXPECT_EQ(r.orderCount, 2);
    EXPECT_DOUBLE_EQ(r.kilos, 5);  // 3 kg of the kilo order, 2 of the piece order
    EXPECT_EQ(r.readyCount, 1);
    EXPECT_EQ(r.completedCount, 1);
    EXPECT_DOUBLE_EQ(r.paidTotal, 200.5);
    EXPECT_DOUBLE_EQ(r.balanceTotal, 50);
    EXPECT_EQ(r.lowStockCount, 1);
    EXPECT_DOUBLE_EQ(r.supplyCost, 100);
    // The two log rows of one supply are added up into a single usage line: 120 + 80 = 200 ml at
    // 60 + 40 = 100.
    EXPECT_EQ(r.supplyUsage, (QList<LaundrySupplyUsage>{{"Liquid Detergent", 200, "ml", 100}}));
    (void)service;
}

// Reading the message settings gives usable defaults in a new shop, and exactly one settings row
// exists afterwards.
TEST(LaundryRepository, SetUpReads) {
    LaundryFixture f;
    const LaundrySmsSettings sms = f.laundry->getSmsSettings();
    EXPECT_EQ(sms.shopName, "Quorvel Laundry");
    EXPECT_EQ(sms.completedAutoRemoveMinutes, 15);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_sms_settings"), 1);

    f.addSupply("det", "Detergent", "ml", 10);
    f.addService("s1");
    // Neither basis nor variant name is set. Read back for s1, the line has the variant name
    // "per_kilo|ready", so the basis falls back to per kilo.
    LaundryRecipeItem line;
    line.supplyId = "det";
    line.quantityPerUnit = 30;
    line.stage = "ready";
    f.laundry->saveRecipe({line}, "s1");
    line.variantName = "Large";
    // Saving under a second product must leave the recipe of s1 alone, and a variant name such as
    // "Large" is kept as given.
    f.laundry->saveRecipe({line}, "p-wash");
    const auto service = f.laundry->getRecipe("s1");
    ASSERT_EQ(service.size(), 1);
    EXPECT_EQ(service[0].stage, "ready");
    // The line was saved with only the supply id; its name is filled in when the recipe is read.
    EXPECT_EQ(service[0].supplyName, "Detergent");
    EXPECT_EQ(service[0].variantName, "per_kilo|ready");
    EXPECT_EQ(f.laundry->getRecipe("p-wash").value(0).variantName, "Large");
}

// A completed order leaves the board once it is old enough, unless it is marked to be kept or
// still has money owing. Cancelled orders are not shown, even with a balance.
TEST(LaundryRepository, TheBoardReadsOpenAndRecentOrders) {
    LaundryFixture f;
    // An empty completion time is stored as NULL, as for an order that has not been completed.
    const auto put = [&](const QString& id, const QString& status, const QString& completed, double balance,
                         int keep = 0) {
        f.row("laundry_orders", {{"id", id},
                                 {"order_number", id},
                                 {"created_at", "2026-02-01T08:00:00.000" + QString()},
                                 {"status", status},
                                 {"completed_at", completed.isEmpty() ? QVariant() : QVariant(completed)},
                                 {"balance", balance},
                                 {"payment_status", balance > 0 ? "partial" : "paid"},
                                 {"keep_on_board", keep}});
    };
    // The completed orders differ in one respect at a time: "recent" is from an hour before the
    // clock, the others from ten days before, with "kept" flagged and "owing" 20 short.
    put("open", "washing", "", 0);
    put("recent", "completed", "2026-03-02T07:00:00.000", 0);
    put("old", "completed", "2026-02-20T07:00:00.000", 0);
    put("kept", "completed", "2026-02-20T07:00:00.000", 0, 1);
    put("owing", "completed", "2026-02-20T07:00:00.000", 20);
    put("gone", "cancelled", "", 20);
    QStringList ids;
    for (const LaundryOrder& o : f.laundry->getBoardOrders(15)) ids << o.id;
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"kept", "open", "owing", "recent"}));
    // History includes the cancelled and old orders too. Skipping 4 of the 6 leaves 2.
    EXPECT_EQ(f.laundry->getOrderHistory(0, 10).size(), 6);
    EXPECT_EQ(f.laundry->getOrderHistory(4, 10).size(), 2);
}

// The history's pages: each group newest first, every order once across the
// pages however many share a created time, and none of another group.
TEST(LaundryRepository, HistoryPagesWalkEachGroupOnce) {
    LaundryFixture f;
    QStringList completedIds, cancelledIds;
    // Of the 23 orders, 5 are cancelled, 5 are at washing and belong to neither group, and 13 are
    // completed or claimed, which share one group.
    for (int i = 0; i < 23; ++i) {
        // Three orders to a minute: pages must split runs of equal times.
        const QString at = QStringLiteral("2026-02-01T08:%1:00.000").arg(i / 3, 2, 10, QLatin1Char('0'));
        const QString status = i % 5 == 0 ? "cancelled" : (i % 5 == 1 ? "washing" : (i % 2 ? "claimed" : "completed"));
        const QString id = QStringLiteral("o%1").arg(i, 2, 10, QLatin1Char('0'));
        f.row("laundry_orders", {{"id", id}, {"order_number", id}, {"created_at", at}, {"status", status}});
        // Rows are made in rising time and id, so putting each id in front gives newest first, and
        // the higher id first within the same minute. That tie order is part of what is checked.
        if (status == "cancelled")
            cancelledIds.prepend(id);
        else if (status != "washing")
            completedIds.prepend(id);
    }
    // Follows the cursor from page to page until none is returned. The limit of 100 pages ends the
    // loop if a cursor ever fails to advance.
    const auto walk = [&](LaundryHistoryGroup group, int size, int* pages) {
        QStringList ids;
        std::optional<LaundryHistoryCursor> after;
        *pages = 0;
        do {
            const LaundryHistoryPage page = f.laundry->getOrderHistoryPage(group, after, size);
            EXPECT_LE(page.orders.size(), std::max(1, size));
            for (const LaundryOrder& o : page.orders) ids << o.id;
            after = page.next;
            ++*pages;
        } while (after && *pages < 100);
        return ids;
    };
    struct Case {
        LaundryHistoryGroup group;
        int size;
        int pages;
    };
    // 13 completed orders in pages of 4 make 4 + 4 + 4 + 1. Sizes 14 and 13 need one page, so a
    // page that is exactly full at the end gives no cursor to an empty one. A size of 0 is treated
    // as 1, hence 5 pages for 5 cancelled orders.
    for (const Case& c : {Case{LaundryHistoryGroup::completed, 4, 4}, Case{LaundryHistoryGroup::completed, 14, 1},
                          Case{LaundryHistoryGroup::completed, 13, 1}, Case{LaundryHistoryGroup::completed, 12, 2},
                          Case{LaundryHistoryGroup::cancelled, 2, 3}, Case{LaundryHistoryGroup::cancelled, 0, 5}}) {
        SCOPED_TRACE(c.size);
        int pages = 0;
        const QStringList expected = c.group == LaundryHistoryGroup::completed ? completedIds : cancelledIds;
        EXPECT_EQ(walk(c.group, c.size, &pages), expected);
        EXPECT_EQ(pages, c.pages);
    }
    // An order stored after the first page neither repeats nor shifts the next.
    const LaundryHistoryPage first = f.laundry->getOrderHistoryPage(LaundryHistoryGroup::completed, std::nullopt, 5);
    f.row("laundry_orders",
          {{"id", "new"}, {"order_number", "new"}, {"created_at", "2026-03-01T08:00:00.000"}, {"status", "completed"}});
    // The cursor marks a place in the list, not a count of rows. Skipping 5 rows instead would
    // repeat completedIds[4], because the new order pushed it one place down.
    const LaundryHistoryPage second = f.laundry->getOrderHistoryPage(LaundryHistoryGroup::completed, first.next, 5);
    EXPECT_EQ(second.orders.value(0).id, completedIds.value(5));
}

// Follows one supply through three situations: no branches at all, a branch without a balance for
// the supply, and a branch with one. Refusals throw here and must leave stock, log and movements
// as they were.
TEST(LaundryRepository, AdjustSupplyMovesTheBranchStock) {
    LaundryFixture f;
    ModuleBranchInventoryService branches({.db = f.db, .deviceId = [&f] { return f.device; }, .clock = &f.sale.clock});
    LaundryBranchStockService branchStock(branches);
    // Replaces the fixture's repository, which has no branch stock behind it, with one that does
    // and otherwise uses the same sales, device and clock.
    f.laundry = std::make_unique<LaundryRepository>(LaundryRepository::Dependencies{.db = f.db,
                                                                                    .sales = f.laundrySales.get(),
                                                                                    .deviceId = [&f] { return f.device; },
                                                                                    .clock = &f.sale.clock,
                                                                                    .stock = &branchStock});
    f.addSupply("soap", "Soap", "ml", 5);
    // Returns the new stock, 5 + 10 = 15.
    EXPECT_EQ(f.laundry->adjustSupply("soap", "stock_in", 10), 15);  // no branch: the supply's own stock
    f.row("branches", {{"id", "b1"}, {"name", "Main"}, {"status", "active"}});
    // Once an active branch exists, soap needs a balance there; the supply's own 15 is no
    // substitute.
    EXPECT_THROW(f.laundry->adjustSupply("soap", "stock_in", 1), AppError);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_supply_logs"), 1);  // a refusal logs nothing
    // The second balance belongs to a branch that has no row of its own, yet its 6 still counts
    // towards the supply's total below.
    for (const auto& [id, branch, quantity] : {std::tuple{"laundry_supply:soap:b1", "b1", 4.0},
                                               std::tuple{"laundry_supply:soap:b2", "b2", 6.0}})
        f.row("module_branch_inventory_balances", {{"id", id},
                                                   {"branch_id", branch},
                                                   {"resource_type", "laundry_supply"},
                                                   {"resource_id", "soap"},
                                                   {"quantity", quantity},
                                                   {"is_active", 1}});
    // The result is the branch's stock, 4 - 3 = 1, not the total.
    EXPECT_EQ(f.laundry->adjustSupply("soap", "stock_out", 3), 1);
    // The supply holds the total over every branch; the branch movement is
    // the module branch inventory's own manual adjustment.
    EXPECT_EQ(f.number("SELECT stock_qty FROM laundry_supplies WHERE id = 'soap'"), 7);
    // One row for the stock added before there was a branch and one for the stock taken out; the
    // refused call has none.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_supply_logs WHERE note = 'Manual laundry supply update'"), 2);
    const QVariantMap movement = f.sql().select("SELECT * FROM module_branch_inventory_movements").value(0);
    EXPECT_EQ(movement.value("branch_id").toString(), "b1");
    EXPECT_EQ(movement.value("movement_type").toString(), "stock_out");
    EXPECT_EQ(movement.value("balance_after").toDouble(), 1);
    EXPECT_EQ(movement.value("reference_type").toString(), "");
    EXPECT_EQ(movement.value("note").toString(), "Manual laundry supply update");
    EXPECT_EQ(movement.value("sync_status").toString(), "pending");
    // The balance was inserted without a version, and one movement brings it to 2.
    EXPECT_EQ(f.number("SELECT version FROM module_branch_inventory_balances WHERE id = 'laundry_supply:soap:b1'"), 2);
    // Only 1 is left in the branch, so taking 3 is refused although the total over the branches is
    // 7.
    EXPECT_THROW(f.laundry->adjustSupply("soap", "stock_out", 3), AppError);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM module_branch_inventory_movements"), 1);
    EXPECT_EQ(f.number("SELECT stock_qty FROM laundry_supplies WHERE id = 'soap'"), 7);
}

TEST(LaundryRepository, AdjustSupplyWithoutBranchStockChangesTheSupplyItself) {
    LaundryFixture f;  // no branch stock behind the repository
    f.addSupply("soap", "Soap", "ml", 5);
    f.row("branches", {{"id", "b1"}, {"name", "Main"}, {"status", "active"}});
    // "set" replaces the stock and does not add to it: 5 becomes 2. The active branch has no
    // balance for soap, which is no obstacle here, unlike in the test above.
    EXPECT_EQ(f.laundry->adjustSupply("soap", "set", 2), 2);
    EXPECT_EQ(f.number("SELECT stock_qty FROM laundry_supplies WHERE id = 'soap'"), 2);
    // No branch movement is written, as the change concerns only the supply's own row.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM module_branch_inventory_movements"), 0);
}
