/*
 * Runs the purchase order, receiving and supplier ledger view models against the repositories of a
 * shared fixture. A write through a view model goes to its repository, reloads its lists and
 * raises the shared refresh revision; a write made straight on a repository stays unseen until the
 * next load. The tests use that difference to tell reading from filtering in memory. They also
 * call a view model again from inside its own change signal, which is how the busy flags and the
 * refusal of overlapping writes are observed.
 */
#include <gtest/gtest.h>

#include "repositories/purchasing_fixture.h"
#include "support/catalog_fixture.h"
#include "services/app_refresh_controller.h"
#include "support/event_loop.h"
#include "utils/app_error.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/receiving_viewmodel.h"
#include "viewmodels/supplier_ledger_viewmodel.h"

using namespace qpos;

namespace {

// The fixture base is constructed before the members, so the repositories exist when the view
// models bind to them. `refresh` is declared ahead of the view models and so outlives them while
// they follow it.
class PurchasingViewModels : public ::testing::Test, public test::PurchasingFixture {
protected:
    PurchasingViewModels() {
        // Both products start with no stock, so the later stock checks count only what the tests
        // receive and return.
        product("rice", 0, 40);
        product("oil", 0, 100);
        orderVm.revisions().follow(&refresh);
        receivingVm.revisions().follow(&refresh);
        ledgerVm.revisions().follow(&refresh);
    }
    AppRefreshController refresh;
    PurchaseOrderViewModel orderVm{orders};
    ReceivingViewModel receivingVm{receiving};
    SupplierLedgerViewModel ledgerVm{ledger};
};

}  // namespace

TEST_F(PurchasingViewModels, OrdersFilterInMemoryWhileTheSummaryStaysStoreWide) {
    // Both orders are stored behind the view model's back, so the explicit load is what makes them
    // visible.
    orders.save(input({{"rice"}}, "Acme Trading"));
    approvedOrder({{"oil"}}, "Bayanihan Foods");
    orderVm.load();
    ASSERT_TRUE(orderVm.hasLoaded());
    EXPECT_FALSE(orderVm.isLoading());
    ASSERT_EQ(orderVm.orders().size(), 2);
    EXPECT_EQ(orderVm.summary().total, 2);

    // Typing reads nothing: an order stored after the load shows only after the next one.
    orders.save(input({{"rice"}}, "Acme Hardware"));
    orderVm.setSearch(QStringLiteral("ACME"));
    ASSERT_EQ(orderVm.orders().size(), 1);
    EXPECT_EQ(orderVm.orders()[0].supplierName, "Acme Trading");
    orderVm.setSearch({});
    orderVm.setStatus(purchase_order_status::kApproved);
    ASSERT_EQ(orderVm.orders().size(), 1);
    EXPECT_EQ(orderVm.orders()[0].supplierName, "Bayanihan Foods");
    EXPECT_EQ(orderVm.summary().total, 2) << "the filter never changes the cards";
    // The reload brings in Acme Hardware: three orders in all and in the summary, but still one in
    // the list, because the approved status filter remains set.
    orderVm.load();
    EXPECT_EQ(orderVm.allOrders().size(), 3);
    EXPECT_EQ(orderVm.orders().size(), 1) << "the kept filters apply to a reload";
    EXPECT_EQ(orderVm.summary().total, 3);
}

TEST_F(PurchasingViewModels, StatusChangesBumpTheRefreshSignalAndReload) {
    orderVm.load();
    // `draft` is a copy and keeps its first state while the stored order moves on to approved. The
    // refusal further down therefore comes from the stored order, not from the status passed in.
    PurchaseOrder draft = orderVm.save(input({{"rice"}}));
    EXPECT_EQ(refresh.revision(), 1);
    ASSERT_EQ(orderVm.orders().size(), 1);
    orderVm.submitForApproval(orderVm.orders()[0], "Mara Manager");
    orderVm.approve(orderVm.orders()[0], "Mara Manager");
    EXPECT_EQ(orderVm.orders()[0].status, purchase_order_status::kApproved);
    EXPECT_EQ(orderVm.summary().approved, 1);
    // One revision for each write: save, submit and approve make 3. The refused change below must
    // not add another.
    EXPECT_EQ(refresh.revision(), 3);
    EXPECT_FALSE(orderVm.isSaving());

    // A refused change passes the repository's text on and leaves the flag clear.
    const QString refusal = test::errorOf([&] { orderVm.submitForApproval(draft, "Mara Manager"); });
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_FALSE(orderVm.isSaving());
    EXPECT_EQ(refresh.revision(), 3);
}

TEST_F(PurchasingViewModels, OneWriteAtATime) {
    orderVm.load();
    QString nested;
    // The signal is raised during the save, which gives the test a moment when the busy flag is
    // set. Checking that `nested` is empty limits it to one attempt, as further signals follow.
    QObject::connect(&orderVm, &PurchaseOrderViewModel::changed, [&] {
        if (orderVm.isSaving() && nested.isEmpty()) nested = test::errorOf([&] { orderVm.save(input({{"oil"}})); });
    });
    orderVm.save(input({{"rice"}}));
    EXPECT_EQ(nested, "Save already in progress.");
    EXPECT_EQ(count("purchase_orders"), 1);

    const PurchaseOrder order = approvedOrder({{"rice", 10, 40}});
    receivingVm.load();
    QString secondReceive, returnMeanwhile;
    QObject::connect(&receivingVm, &ReceivingViewModel::changed, [&] {
        // The attempt is made once, while the outer receipt is being saved. Receiving and
        // returning share one busy flag, so both are refused, each with its own message.
        if (!receivingVm.isSaving() || !secondReceive.isEmpty()) return;
        ReceivingInput again;
        again.order = order;
        again.items = {counted(order.items[0], 1, 40)};
        secondReceive = test::errorOf([&] { receivingVm.receivePurchaseOrder(again); });
        returnMeanwhile = test::errorOf([&] { receivingVm.returnToSupplier({}, {}, 1, "x", "Mara"); });
    });
    ReceivingInput in;
    in.order = order;
    in.items = {counted(order.items[0], 4, 40)};
    in.userName = "Mara Manager";
    receivingVm.receivePurchaseOrder(in);
    EXPECT_EQ(secondReceive, "Receiving is already in progress.");
    EXPECT_EQ(returnMeanwhile, "Receiving action is already in progress.");
    EXPECT_EQ(count("stock_receipts"), 1);
    // The nested receipt would have added 1, so a stock of exactly 4 shows that only the outer one
    // was stored.
    EXPECT_DOUBLE_EQ(stockOf("rice"), 4);
}

TEST_F(PurchasingViewModels, ReceivingShowsTheNewStateAfterEachWrite) {
    const PurchaseOrder order = approvedOrder({{"rice", 10, 40}});
    receivingVm.load();
    ASSERT_EQ(receivingVm.receivablePurchaseOrders().size(), 1);
    ReceivingInput in;
    in.order = order;
    in.userName = "Mara Manager";
    in.items = {counted(order.items[0], 4, 40)};
    const StockReceipt partial = receivingVm.receivePurchaseOrder(in);
    EXPECT_EQ(partial.status, stock_receipt_status::kPartial);
    EXPECT_EQ(receivingVm.receipts().size(), 1);
    EXPECT_EQ(receivingVm.receivablePurchaseOrders().size(), 1);
    EXPECT_EQ(receivingVm.summary().partiallyReceivedOrders, 1);
    // The order is taken again from the reloaded list instead of reusing the first copy, so it
    // reflects the 4 units already received. The 6 counted now complete the 10 ordered.
    in.order = receivingVm.receivablePurchaseOrders()[0];
    in.items = {counted(in.order.items[0], 6, 40)};
    receivingVm.receivePurchaseOrder(in);
    EXPECT_TRUE(receivingVm.receivablePurchaseOrders().isEmpty()) << "a complete order leaves the list";
    EXPECT_EQ(receivingVm.receipts().size(), 2);
    // The lowered receipt number shows that the search ignores case. It also narrows the list to
    // the first receipt, so index 0 below is certain to be that one.
    receivingVm.setSearch(partial.receiptNumber.toLower());
    ASSERT_EQ(receivingVm.receipts().size(), 1);
    receivingVm.returnToSupplier(receivingVm.receipts()[0], receivingVm.receipts()[0].items[0], 2, "Torn sacks",
                                 "Mara Manager");
    // 4 + 6 received less 2 returned leaves 8. Two receipts and one return also account for the
    // revision of 3 below.
    EXPECT_DOUBLE_EQ(stockOf("rice"), 8);
    EXPECT_DOUBLE_EQ(receivingVm.summary().returnedQty, 2);
    EXPECT_EQ(refresh.revision(), 3);
}

TEST_F(PurchasingViewModels, RefreshRevisionsReloadOnlyWhatIsListedAndOncePerRevision) {
    refresh.bump();
    // The queue is drained before each check so that a reload waiting in the event loop has run;
    // otherwise the counts could be read too early.
    test::drainQueuedCalls();
    EXPECT_FALSE(orderVm.hasLoaded()) << "nothing listed yet: the revision alone does not load";
    orders.save(input({{"rice"}}));
    orderVm.load();
    orders.save(input({{"oil"}}));
    // The revision is handed over directly, so the same number can be sent twice, which bump()
    // would not do.
    orderVm.revisions().revisionArrived(7);
    test::drainQueuedCalls();
    EXPECT_EQ(orderVm.orders().size(), 2);
    orders.save(input({{"oil"}}));
    orderVm.revisions().revisionArrived(7);
    test::drainQueuedCalls();
    EXPECT_EQ(orderVm.orders().size(), 2) << "the same revision reloads once";
    // This second bump brings revision 2, lower than the 7 seen before, and must still reload: a
    // revision counts as new when it differs, not only when it is higher.
    refresh.bump();
    test::drainQueuedCalls();
    EXPECT_EQ(orderVm.orders().size(), 3);
}

TEST_F(PurchasingViewModels, AFailedLoadClearsTheBusyFlagKeepsTheListsAndRetries) {
    const PurchaseOrder order = approvedOrder({{"rice", 10, 40}});
    receive(order, {counted(order.items[0], 2, 40)});
    ledgerVm.load();
    ASSERT_EQ(ledgerVm.suppliers().size(), 1);
    // Taking away the right to view makes the next load fail, while the suppliers already listed
    // remain to be compared.
    user.rights.remove(QStringLiteral("supplier_ledger.view"));
    bool sawLoading = false;
    // The load has ended by the time it returns, so the loading flag can be seen only from inside
    // the signal. Using |= keeps one sighting even though later signals report false.
    QObject::connect(&ledgerVm, &SupplierLedgerViewModel::changed, [&] { sawLoading |= ledgerVm.isLoading(); });
    ledgerVm.load();
    EXPECT_TRUE(sawLoading);
    EXPECT_FALSE(ledgerVm.isLoading());
    EXPECT_FALSE(ledgerVm.loadError().isEmpty());
    EXPECT_EQ(ledgerVm.suppliers().size(), 1) << "the previous lists stay";
    user.rights.insert(QStringLiteral("supplier_ledger.view"));
    ledgerVm.load();
    EXPECT_TRUE(ledgerVm.loadError().isEmpty());
}

TEST_F(PurchasingViewModels, PaymentsReloadAndRefuseOverlap) {
    const PurchaseOrder order = approvedOrder({{"rice", 10, 100}});
    receive(order, {counted(order.items[0], 10, 100)});
    ledgerVm.load();
    ASSERT_EQ(ledgerVm.suppliers().size(), 1);
    SupplierPaymentInput in;
    // The supplier is copied out of the list, so it can still be used at the end, when the search
    // has emptied that list.
    in.supplier = ledgerVm.suppliers()[0];
    in.amount = 250;
    in.paymentMethod = "Cash";
    in.paymentDate = "2026-03-01";
    in.userName = "Mara Manager";
    QString nested;
    QObject::connect(&ledgerVm, &SupplierLedgerViewModel::changed, [&] {
        if (ledgerVm.isSaving() && nested.isEmpty()) nested = test::errorOf([&] { ledgerVm.addPayment(in); });
    });
    ledgerVm.addPayment(in);
    EXPECT_EQ(nested, "Payment is already in progress.");
    // 10 × 100 received makes a debt of 1000, and one payment of 250 leaves 750. A second payment
    // slipping through would leave 500.
    EXPECT_DOUBLE_EQ(ledgerVm.suppliers()[0].currentPayableBalance, 750);
    EXPECT_DOUBLE_EQ(ledgerVm.payables()[0].paidAmount, 250);
    EXPECT_EQ(refresh.revision(), 1);
    ledgerVm.setSearch("no such supplier");
    EXPECT_TRUE(ledgerVm.suppliers().isEmpty());
    EXPECT_EQ(ledgerVm.payables().size(), 1) << "payables are never filtered";
    // The statement is looked up by supplier id and must work even while the search hides that
    // supplier.
    EXPECT_TRUE(ledgerVm.statementText(in.supplier.id).contains(in.supplier.name));
}
