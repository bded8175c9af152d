/*
 * Checks receiving goods against approved purchase orders, and sending them back, across the
 * tables involved: receipts, stock, cost, movements, expiry batches, payables, order status and
 * audit. Each test stores products, has an order approved through the fixture, turns order lines
 * into counts and receives them; the return tests go on from that receipt. Refusals are compared
 * by their exact message and followed by checks that nothing was stored. Orders and receipts
 * handed in again are often out of date on purpose, so the limits have to come from the stored
 * rows. Quantities on orders and receipts are in ordered units, while stock and movements are in
 * stock units.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "purchasing_fixture.h"

using namespace qpos;
using qpos::test::errorOf;
using qpos::test::PurchasingFixture;

namespace {

// The product must be on the order, as the result is used without a check. The reference points
// into the order, so the order has to outlive it.
const PurchaseOrderItem& lineOf(const PurchaseOrder& o, const QString& productId) {
    return *std::find_if(o.items.begin(), o.items.end(), [&](const auto& i) { return i.productId == productId; });
}

}  // namespace

TEST(Receiving, APartialReceiptOfBoxesWritesEverythingInOneGo) {
    PurchasingFixture f;
    f.product("soap");
    const PurchaseOrder po = f.approvedOrder({{"soap", 10, 120, "Box", 12}});
    // Drops the entries made while the order was saved, submitted and approved.
    f.audit.calls.clear();
    // Six boxes arrived. One damaged and one rejected leave 4 accepted, worth 4 * 120 = 480 and 4
    // * 12 = 48 pieces of stock. The two missing boxes never arrived, so they are not taken off
    // again.
    ReceivingItemDraft d = PurchasingFixture::counted(po.items[0], 6, 120);
    d.damagedQty = 1;
    d.rejectedQty = 1;
    d.missingQty = 2;
    d.reason = " torn boxes ";
    const StockReceipt r = f.receive(po, {d});

    EXPECT_EQ(r.receiptNumber, "SR-2026-000001");
    EXPECT_EQ(r.status, "partial");
    ASSERT_EQ(r.items.size(), 1);
    EXPECT_DOUBLE_EQ(r.items[0].acceptedQty(), 4);
    EXPECT_DOUBLE_EQ(r.items[0].subtotal, 480);
    EXPECT_EQ(r.items[0].reason, "torn boxes");
    EXPECT_DOUBLE_EQ(r.totalReceivedCost, 480);
    EXPECT_EQ(f.statusOf(po.id), "partially_received");
    EXPECT_DOUBLE_EQ(f.stockOf("soap"), 48);
    EXPECT_DOUBLE_EQ(f.costOf("soap"), 10);  // 120 a box of 12
    const auto moves = f.db().query("stock_movements", {}, "product_id = 'soap'");
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].value("type").toString(), "stock_in");
    EXPECT_DOUBLE_EQ(moves[0].value("quantity").toDouble(), 48);
    EXPECT_EQ(moves[0].value("note").toString(), "Stock receipt SR-2026-000001 from PO-2026-000001");
    EXPECT_EQ(moves[0].value("sync_status").toString(), "pending");
    EXPECT_EQ(f.count("purchase_order_history", "action = 'partially_received' AND user_name = 'Mara Manager'"), 1);
    const auto payable = f.db().query("supplier_payables").value(0);
    EXPECT_DOUBLE_EQ(payable.value("balance").toDouble(), 480);
    EXPECT_EQ(payable.value("reference_number").toString(), "SR-2026-000001");
    // The payable's entry comes before the receipt's own.
    EXPECT_EQ(f.auditActions(), QStringList({"SUPPLIER_PAYABLE_CREATED", "STOCK_RECEIPT_CREATED"}));
    for (const auto& c : f.audit.calls) {
        // Audit entries are made outside the database transaction, and the payable's entry carries
        // the receipt number too.
        EXPECT_FALSE(c.inTransaction);
        EXPECT_EQ(c.options.userId, "u-1");
        EXPECT_EQ(c.options.referenceNumber, "SR-2026-000001");
    }
    EXPECT_EQ(f.alertChecks, QStringList({"stock_receipt:soap"}));
    // Counts the 4 accepted boxes, not the 6 received or the 48 pieces, under the id of the order
    // line.
    EXPECT_DOUBLE_EQ(f.receiving.receivedQuantitiesByPo(po.id).value(po.items[0].id), 4);
    EXPECT_EQ(f.receiving.nextReceiptNumber(), "SR-2026-000002");
}

TEST(Receiving, AveragesTheCostPerStockUnitOverTheStockOnHand) {
    struct Case {
        const char* name;
        // Stock and its cost are per stock unit, while the received count and actualCost below are
        // per ordered unit.
        double stock, cost;
        double received, actualCost, conversion;
        // Stock below 0 has no weight in the average but still counts in the quantity: -10 plus 4
        // gives -6 at the new cost of 25. Free goods leave the cost alone; averaging 5 at 7 with 3
        // at 0 would give 4.375, but 7 is expected.
        double expectedStock, expectedCost;
    };
    // The first case is (10 * 20 + 10 * 30) / 20 = 25. For the box into stock on hand, 12 pieces
    // at 5 and one box at 120 give (60 + 120) / 24 = 7.5.
    const QList<Case> cases{
        {"10 @ 20 plus 10 @ 30", 10, 20, 10, 30, 1, 20, 25},
        {"stock below 0 counts as none", -2, 10, 4, 25, 1, 2, 25},
        {"stock below 0 is made up", -4, 10, 4, 25, 1, 0, 25},
        {"stock sold ahead stays below 0", -10, 10, 4, 25, 1, -6, 25},
        {"free goods into stock below 0", -10, 7, 4, 0, 1, -6, 7},
        {"cost per piece of a box", 0, 0, 2, 100, 12, 24, 100.0 / 12},
        {"box into stock on hand", 12, 5, 1, 120, 12, 24, 7.5},
        {"free goods keep the cost", 5, 7, 3, 0, 1, 8, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PurchasingFixture f;
        f.product("soap", c.stock, c.cost);
        // The unit says Box even where the conversion is 1; the conversion alone decides how many
        // stock units come in.
        const PurchaseOrder po = f.approvedOrder({{"soap", c.received, c.actualCost, "Box", c.conversion}});
        f.receive(po, {PurchasingFixture::counted(po.items[0], c.received, c.actualCost)});
        EXPECT_DOUBLE_EQ(f.stockOf("soap"), c.expectedStock);
        EXPECT_NEAR(f.costOf("soap"), c.expectedCost, 1e-9);
    }
}

TEST(Receiving, RefusesBadCountsAndWritesNothing) {
    struct Case {
        const char* name;
        // Spoils one thing in a draft that would otherwise be accepted.
        std::function<void(ReceivingItemDraft&)> change;
        QString message;
    };
    // NaN compares false with everything, so a plain test for below 0 would let it through; it
    // must be refused like a negative count. In the damage case 2 damaged and 2 rejected each fit
    // into 3 received, but their sum of 4 does not.
    const QList<Case> cases{
        {"all zero", [](auto& d) { d.receivedQty = 0; }, "Enter at least one received quantity."},
        {"negative damage", [](auto& d) { d.damagedQty = -1; }, "Receiving quantities cannot be negative."},
        {"negative cost", [](auto& d) { d.actualCost = -5; }, "Receiving quantities cannot be negative."},
        {"not a number", [](auto& d) { d.missingQty = std::nan(""); }, "Receiving quantities cannot be negative."},
        {"damage above received", [](auto& d) { d.damagedQty = 2, d.rejectedQty = 2, d.reason = "x"; },
         "Damaged/rejected quantity cannot exceed received quantity."},
        {"missing without a reason", [](auto& d) { d.missingQty = 1, d.reason = "  "; },
         "Reason is required for damaged, missing, or rejected items."},
        {"above the remainder", [](auto& d) { d.receivedQty = 5.001; }, "Soap exceeds remaining PO quantity."},
        {"line of another order", [](auto& d) { d.item.id = "elsewhere"; }, "Purchase order line was not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PurchasingFixture f;
        f.product("soap", 3, 9);
        const PurchaseOrder po = f.approvedOrder({{"soap", 5, 10}});
        // Three of the five ordered, at the ordered price, is a valid count, so a refusal comes
        // from the change made next.
        ReceivingItemDraft d = PurchasingFixture::counted(po.items[0], 3, 10);
        c.change(d);
        EXPECT_EQ(errorOf([&] { f.receive(po, {d}); }), c.message);
        EXPECT_EQ(f.count("stock_receipts"), 0);
        EXPECT_EQ(f.count("stock_movements"), 0);
        EXPECT_EQ(f.count("supplier_payables"), 0);
        // Stock is still the 3 it was stored with, so the refusal came before any stock change or
        // was undone with it.
        EXPECT_DOUBLE_EQ(f.stockOf("soap"), 3);
        EXPECT_EQ(f.statusOf(po.id), "approved");
    }
}

TEST(Receiving, TheRemainderHasItsToleranceAndAStaleOrderCannotReceiveTwice) {
    PurchasingFixture f;
    f.product("soap");
    f.product("rice");
    const PurchaseOrder po = f.approvedOrder({{"soap", 5, 10}, {"rice", 2, 50}});
    // Slightly more than the 5 ordered passes as rounding, while 5.001 is refused in the test
    // above. The receipt is still partial because the rice is outstanding.
    const StockReceipt first = f.receive(po, {PurchasingFixture::counted(lineOf(po, "soap"), 5.00005, 10)});
    EXPECT_EQ(first.status, "partial");
    ASSERT_EQ(f.receiving.getReceivablePurchaseOrders().size(), 1);

    // The same (stale) copy of the order again: the stored receipts count.
    EXPECT_EQ(errorOf([&] { f.receive(po, {PurchasingFixture::counted(lineOf(po, "soap"), 1, 10)}); }),
              "Soap exceeds remaining PO quantity.");
    // Two counts of one line share its remainder.
    EXPECT_EQ(errorOf([&] {
                  // Each count fits into the 2 ordered, but 1.5 + 1 = 2.5 does not. Checking the
                  // lines one by one against the stored remainder would miss this.
                  f.receive(po, {PurchasingFixture::counted(lineOf(po, "rice"), 1.5, 50),
                                 PurchasingFixture::counted(lineOf(po, "rice"), 1, 50)});
              }),
              "Rice exceeds remaining PO quantity.");

    // The refused attempt used up nothing, so the full 2 are still open, and they complete the
    // order.
    const StockReceipt last = f.receive(po, {PurchasingFixture::counted(lineOf(po, "rice"), 2, 50)});
    EXPECT_EQ(last.status, "received");
    EXPECT_EQ(f.statusOf(po.id), "received");
    EXPECT_TRUE(f.receiving.getReceivablePurchaseOrders().isEmpty());
    // This copy was returned at approval and has not been refreshed, so the refusal must come from
    // the stored status.
    EXPECT_EQ(errorOf([&] { f.receive(po, {PurchasingFixture::counted(lineOf(po, "rice"), 0.0001, 50)}); }),
              "Only approved purchase orders can be received.");
    PurchaseOrder draft = po;
    draft.status = "draft";
    EXPECT_EQ(errorOf([&] { f.receive(draft, {PurchasingFixture::counted(lineOf(po, "rice"), 1, 50)}); }),
              "Only approved purchase orders can be received.");
}

TEST(Receiving, AnExpiryBatchComesInInsideTheReceiptOrTakesItAllBack) {
    PurchasingFixture f;
    f.product("milk", 2, 40);
    f.product("soap");
    const PurchaseOrder po = f.approvedOrder({{"milk", 2, 480, "Case", 12}, {"soap", 1, 10}});

    ReceivingItemDraft bad = PurchasingFixture::counted(lineOf(po, "milk"), 2, 480);
    // Day, month and year with slashes is not an accepted form; dates go in as 2026-12-31. An
    // unreadable date gets the same message as a missing one.
    bad.expiryDate = "31/12/2026";
    EXPECT_EQ(errorOf([&] {
                  // The valid soap line comes first and the milk line fails, so whatever was done
                  // for the soap has to be undone too.
                  f.receive(po, {PurchasingFixture::counted(lineOf(po, "soap"), 1, 10), bad});
              }),
              "Expiry date is required.");
    // Suppliers are in the list because a supplier row comes with the payable and must vanish with
    // it.
    for (const char* table : {"stock_receipts", "stock_receipt_items", "stock_movements", "product_expiry_batches",
                              "supplier_payables", "supplier_ledger_entries", "suppliers"})
        EXPECT_EQ(f.count(table), 0) << table;
    EXPECT_DOUBLE_EQ(f.stockOf("milk"), 2);
    EXPECT_DOUBLE_EQ(f.costOf("milk"), 40);
    EXPECT_EQ(f.statusOf(po.id), "approved");
    EXPECT_EQ(f.count("purchase_order_history", "action = 'partially_received'"), 0);
    // Save, submit and approve. A receipt that was rolled back must leave no audit entry claiming
    // that it happened.
    EXPECT_TRUE(f.audit.calls.size() == 3);  // only the order's own entries

    // The same count with a readable date goes through on the same order, as the failed attempt
    // took nothing off the remainder.
    ReceivingItemDraft good = bad;
    good.expiryDate = "2026-12-31";
    good.manufacturingDate = "2026-01-10";
    ReceivingItemDraft allDamaged = PurchasingFixture::counted(lineOf(po, "soap"), 1, 10);
    allDamaged.damagedQty = 1;
    allDamaged.reason = "crushed";
    allDamaged.expiryDate = "not a date";  // no stock comes in, so no batch
    const StockReceipt r = f.receive(po, {good, allDamaged});
    const auto batches = f.db().query("product_expiry_batches");
    ASSERT_EQ(batches.size(), 1);
    // Two cases of 12: batches are counted in stock units, like the stock itself.
    EXPECT_DOUBLE_EQ(batches[0].value("quantity").toDouble(), 24);
    EXPECT_EQ(batches[0].value("stock_receipt_number").toString(), r.receiptNumber);
    EXPECT_EQ(batches[0].value("supplier_name").toString(), "Acme Trading");
    EXPECT_EQ(f.count("stock_movements", "product_id = 'soap'"), 0);
    // The fully damaged soap keeps its receipt line as a record, although it moves no stock.
    EXPECT_EQ(f.count("stock_receipt_items"), 2);
}

TEST(Receiving, AReceiptWorthNothingOpensNoPayableAndAuditsNone) {
    PurchasingFixture f;
    f.product("soap");
    const PurchaseOrder po = f.approvedOrder({{"soap", 10, 100}});
    f.audit.calls.clear();
    // 10 * 100 plus 50 freight less 2000 discount would be -950. The total stops at 0, and with
    // nothing owed neither a supplier nor a ledger entry is made.
    const StockReceipt r = f.receive(po, {PurchasingFixture::counted(po.items[0], 10, 100)}, 50, 2000);
    EXPECT_DOUBLE_EQ(r.totalReceivedCost, 0);
    EXPECT_EQ(f.count("supplier_payables"), 0);
    EXPECT_EQ(f.count("suppliers"), 0);
    EXPECT_EQ(f.count("supplier_ledger_entries"), 0);
    EXPECT_EQ(f.auditActions(), QStringList({"STOCK_RECEIPT_CREATED"}));
    // The goods still come in: the value of the receipt decides about the payable, not about the
    // stock.
    EXPECT_DOUBLE_EQ(f.stockOf("soap"), 10);
}

TEST(Receiving, ListsSearchesSummarisesAndPrintsReceipts) {
    PurchasingFixture f;
    f.product("soap");
    f.product("rice");
    const PurchaseOrder po = f.approvedOrder({{"soap", 10, 12.5}, {"rice", 4, 100}});
    ReceivingItemDraft soap = PurchasingFixture::counted(lineOf(po, "soap"), 6, 12.5);
    soap.damagedQty = 1;
    soap.missingQty = 4;
    soap.reason = "wet";
    // Built by hand because the fixture's receive takes no additional charges or notes.
    ReceivingInput in;
    in.order = po;
    in.items = {soap, PurchasingFixture::counted(lineOf(po, "rice"), 4, 100)};
    in.userName = "Mara Manager";
    in.freight = 20;
    in.additionalCharges = 5;
    in.discount = 2.5;
    in.notes = " dock 2 ";
    f.receiving.receivePurchaseOrder(in);

    // The search ignores case: receipt numbers are stored with a capital SR.
    const auto receipts = f.receiving.getReceipts("sr-2026");
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_TRUE(f.receiving.getReceipts("nothing like it").isEmpty());
    const StockReceipt& r = receipts[0];
    ASSERT_EQ(r.items.size(), 2);
    // Soap was sent in first, so stored lines do not come back in the order of the draft.
    EXPECT_EQ(r.items[0].productName, "Rice");
    // Rice 4 * 100 and soap 5 accepted * 12.5 make 462.5; plus 20 freight and 5 charges, less 2.5
    // discount, gives 485.
    EXPECT_DOUBLE_EQ(r.totalReceivedCost, 485);

    // The text is compared to the letter, line breaks included. The issue line appears for the
    // soap and not for the rice, which had no damaged, missing or rejected units. The stored
    // status "partial" is printed in words, and the notes are trimmed.
    EXPECT_EQ(f.receiving.buildPrintableStockReceipt(r),
              "STOCK RECEIPT\nSR-2026-000001\nPO: PO-2026-000001\nSupplier: Acme Trading\nBranch: MAIN\n"
              "Status: Partially Received\nReceived by: Mara Manager\nReceived at: 2026-03-01T10:00:00.000\n\nITEMS\n"
              "Rice (Piece)\n  Received 4 | Accepted 4 | Cost PHP 100.00\n"
              "Soap (Piece)\n  Received 6 | Accepted 5 | Cost PHP 12.50\n  Issue D:1 M:4 R:0 - wet\n\n"
              "Freight: PHP 20.00\nCharges: PHP 5.00\nDiscount: PHP 2.50\nTotal Cost: PHP 485.00\nNotes: dock 2\n");

    const ReceivingSummary s = f.receiving.summary();
    EXPECT_EQ(s.receipts, 1);
    EXPECT_EQ(s.partiallyReceivedOrders, 1);
    EXPECT_DOUBLE_EQ(s.receivedValue, 485);
    // The one damaged soap. The 4 missing ones are not part of this figure.
    EXPECT_DOUBLE_EQ(s.damagedRejectedQty, 1);
    EXPECT_DOUBLE_EQ(s.returnedQty, 0);
}

TEST(SupplierReturns, LowerStockByStockUnitsAndLeaveTheReceiptAndPayableAlone) {
    PurchasingFixture f;
    f.product("soap");
    const PurchaseOrder po = f.approvedOrder({{"soap", 3, 120, "Box", 12}});
    const StockReceipt r = f.receive(po, {PurchasingFixture::counted(po.items[0], 3, 120)});
    // The receipt brought in 36 pieces; 30 stands for some having been sold, so that the second
    // return finds less stock than it takes out.
    f.db().execute("UPDATE products SET stock_qty = 30 WHERE id = 'soap'");
    f.audit.calls.clear();

    // Two boxes are 24 pieces, which takes the stock from 30 to 6.
    const SupplierReturn ret = f.receiving.returnToSupplier(r, r.items[0], 2, "  leaking ", "Mara Manager");
    // Return numbers end in six hex digits and are not a running count like receipt numbers, so
    // the test checks the form and not a value.
    EXPECT_TRUE(QRegularExpression("^RTS-2026-[0-9a-f]{6}$").match(ret.returnNumber).hasMatch())
        << ret.returnNumber.toStdString();
    EXPECT_DOUBLE_EQ(f.stockOf("soap"), 6);
    const auto out = f.db().query("stock_movements", {}, "type = 'stock_out'");
    ASSERT_EQ(out.size(), 1);
    EXPECT_DOUBLE_EQ(out[0].value("quantity").toDouble(), 24);
    EXPECT_EQ(out[0].value("note").toString(), "Return to supplier from SR-2026-000001");
    const auto row = f.db().query("supplier_returns").value(0);
    EXPECT_EQ(row.value("unit").toString(), "Box");
    EXPECT_DOUBLE_EQ(row.value("conversion_qty").toDouble(), 12);
    EXPECT_EQ(row.value("reason").toString(), "leaking");
    EXPECT_DOUBLE_EQ(f.receiving.summary().returnedQty, 2);
    EXPECT_EQ(f.statusOf(po.id), "received");
    EXPECT_EQ(f.db().query("stock_receipts").value(0).value("status").toString(), "received");
    // Still 3 * 120 = 360: a return does not lower what is owed to the supplier.
    EXPECT_DOUBLE_EQ(f.db().query("supplier_payables").value(0).value("balance").toDouble(), 360);
    ASSERT_EQ(f.auditActions(), QStringList({"SUPPLIER_RETURN_CREATED"}));
    EXPECT_EQ(f.audit.calls[0].options.reason, "leaking");
    EXPECT_EQ(f.audit.calls[0].options.referenceNumber, "SR-2026-000001");

    // A second return has its own number; together they may not pass the accepted 3 boxes.
    const SupplierReturn second = f.receiving.returnToSupplier(r, r.items[0], 1, "dented", "Mara Manager");
    EXPECT_NE(second.returnNumber, ret.returnNumber);
    EXPECT_DOUBLE_EQ(f.stockOf("soap"), 0);  // 6 - 12, kept at 0
    // The movement records the full box of 12 although just 6 pieces were left to take off.
    // Ascending order puts it ahead of the first return's 24.
    EXPECT_DOUBLE_EQ(f.db()
                         .query("stock_movements", {}, "type = 'stock_out'", {}, "quantity ASC")
                         .value(0)
                         .value("quantity")
                         .toDouble(),
                     12);
    // 2 and 1 have used up the 3 accepted boxes. The receipt passed in is the same old copy, so
    // the earlier returns must be read from the database.
    EXPECT_EQ(errorOf([&] { f.receiving.returnToSupplier(r, r.items[0], 0.01, "more", "Mara Manager"); }),
              "Return quantity exceeds the accepted quantity not yet returned.");
}

TEST(SupplierReturns, RefuseWhatCannotBeReturned) {
    PurchasingFixture f;
    f.product("soap");
    const PurchaseOrder po = f.approvedOrder({{"soap", 4, 10}});
    ReceivingItemDraft d = PurchasingFixture::counted(po.items[0], 4, 10);
    // Rejecting 3 of 4 leaves 1 accepted, which is the most that can go back and the reason why
    // 1.5 is refused below.
    d.rejectedQty = 3;
    d.reason = "mouldy";
    const StockReceipt r = f.receive(po, {d});
    StockReceiptItem foreign = r.items[0];
    // The rest of the line stays valid, so the refusal rests on the id alone.
    foreign.id = "someone-else";
    struct Case {
        const char* name;
        StockReceiptItem item;
        double quantity;
        QString reason;
        QString message;
    };
    // The first case breaks two rules at once and fixes their order: the quantity is checked
    // before the reason.
    const QList<Case> cases{
        {"no quantity and no reason", r.items[0], 0, " ", "Return quantity is required."},
        {"negative", r.items[0], -1, "x", "Return quantity is required."},
        {"no reason", r.items[0], 1, "  ", "Return reason is required."},
        {"more than accepted", r.items[0], 1.5, "x", "Return quantity exceeds the accepted quantity not yet returned."},
        {"line of no receipt", foreign, 1, "x", "Stock receipt line was not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf([&] { f.receiving.returnToSupplier(r, c.item, c.quantity, c.reason, "Mara Manager"); }),
                  c.message);
    }
    EXPECT_EQ(f.count("supplier_returns"), 0);
    // Signing out is done by clearing the user id; name, role and rights stay. The return of 1
    // would otherwise be within the limit, so the sign-in check is what stops it.
    f.user.userId.clear();
    EXPECT_EQ(errorOf([&] { f.receiving.returnToSupplier(r, r.items[0], 1, "x", "Mara Manager"); }),
              "You must be signed in to return stock.");
}
