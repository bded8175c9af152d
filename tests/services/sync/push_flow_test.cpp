// The pushes as the counter starts them: after a sale, after an open bill is
// paid, after a void or refund, and after a manual stock change.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include "repositories/inventory_repository.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/stock_movement_sync.h"
#include "services/sync/sync_context.h"
#include "support/event_loop.h"
#include "support/loopback_backend.h"
#include "viewmodels/checkout_fixture.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

// Runs sales, bill payments, corrections and a stock change against a loopback HTTP backend, then
// checks what was sent and how the rows are marked. One SalesSyncService is shared by the sale
// recorder, the open bill callback and the correction service, so their pushes go through the same
// object. The request handler notes the status of each sale that arrives, and the tests wait on
// that list first and on the sync_status columns after it. Requests and replies need a running
// event loop, so nothing arrives between two plain statements, only inside a wait or a drain.
struct PushFlow : test::CheckoutFixture {
    PushFlow() {
        db().ensureOfflineComplianceSchema();
        db().execute(QStringLiteral("UPDATE settings SET api_endpoint = ?, enable_backend_sync = 1"),
                     {backend.endpoint()});
        session.saveBackendAuthToken(QStringLiteral("tok-1"));
        // Every path gets a success reply, but only the sales path is noted, so stock movement
        // requests never count towards waitForSales.
        backend.setHandler([this](const LoopbackBackend::Request& r) {
            if (r.path == "/api/sales/sync")
                sentStatuses << r.json().value("transaction").toObject().value("status").toString();
            return LoopbackBackend::Reply::json(200, {{"success", true}});
        });
        // The members declared below are already built when this body runs, so the address of
        // sales is valid here. Passing it as sync is what lets a checkout start a push.
        recorder = std::make_unique<SaleRecorder>(SaleRecorder::Dependencies{.db = db(),
                                                                             .sales = salesTables,
                                                                             .invoiceNumbers = invoiceNumbers,
                                                                             .offline = offline,
                                                                             .deduction = deduction,
                                                                             .ledger = ledger,
                                                                             .audit = trail,
                                                                             .sync = &sales,
                                                                             .clock = &clock});
        PosViewModel::Dependencies deps;
        deps.products = repo.get();
        deps.settings = &settings;
        deps.shifts = &shifts;
        deps.recorder = recorder.get();
        deps.permissions = &cashier;
        deps.clock = &clock;
        pos = std::make_unique<PosViewModel>(deps);
        OpenBillRepository::Dependencies billDeps{db(), trail, deduction};
        billDeps.user = &cashier;
        billDeps.clock = &clock;
        // The bill repository is given no sync service, only this callback, which receives the id
        // of the paid bill.
        billDeps.paid = [this](const QString& id) { sales.syncTransactionInBackground(id); };
        bills = std::make_unique<OpenBillRepository>(billDeps);
        CorrectionService::Dependencies correctionDeps{db(), trail, compliance};
        correctionDeps.clock = &clock;
        correctionDeps.sync = &sales;
        corrections = std::make_unique<CorrectionService>(correctionDeps);
        openShift();
        // The 60 acts as the unit price in the sums below: two units make 120, so 200 received
        // gives 80 change, and three units make 180.
        stocked("p-tea", 60, 10);
    }
    QString syncStatus(const QString& id) {
        return row("transactions", "id = ?", {id}).value("sync_status").toString();
    }
    // Counts all sales since the fixture was built, so a test that has seen three waits for six to
    // get three more. The handler notes a sale before its reply goes out, so the local row may
    // still be unsynced when this returns; wait for syncStatus separately.
    bool waitForSales(int n) {
        return test::waitUntil([&] { return sentStatuses.size() >= n; }, 10000);
    }

    // Members are built in this order and each one takes references to those above it. Moving one
    // up would hand it an object that does not exist yet.
    LoopbackBackend backend;
    QNetworkAccessManager network;
    ApiService api{network};
    BackendAccess access{{api, session, [] { return true; }}};
    SyncContextReader contexts{{db(), session, access}};
    StockMovementSync stock{{.db = db(), .api = api, .access = access, .contexts = contexts, .offline = &offline}};
    SalesSyncService sales{
        {.db = db(), .sales = salesTables, .offline = offline, .api = api, .contexts = contexts, .stock = &stock}};
    // Statuses in the order the backend received them, one entry for each push, so a sale sent
    // twice appears twice.
    QStringList sentStatuses;
};

}  // namespace

TEST(PushFlow, ASaleTravelsAfterItsCommitAndItsStockOutsAreSettled) {
    PushFlow f;
    f.pos->addToCartWithQuantity(f.repo->getProductById("p-tea").value(), 2);
    const QString id = f.checkoutCash(200);
    // Nothing has left while the sale was being stored.
    EXPECT_TRUE(f.backend.requests().isEmpty());
    ASSERT_TRUE(f.waitForSales(1));
    ASSERT_TRUE(test::waitUntil([&] { return f.syncStatus(id) == "synced"; }));
    // Compares the synced movements with all movements, so the check does not depend on how many
    // rows one sale writes.
    ASSERT_TRUE(test::waitUntil(
        [&] { return f.count("stock_movements", "sync_status = 'synced'") == f.count("stock_movements"); }));
    // Gives a queued second push the chance to run, so that the exact comparison below would catch
    // a sale sent twice.
    test::drainQueuedCalls();
    EXPECT_EQ(f.sentStatuses, QStringList{"completed"});
}

TEST(PushFlow, AnOpenBillPaidLaterTravelsWithAutomaticSyncOff) {
    PushFlow f;
    f.db().execute("UPDATE settings SET auto_sync_sales_to_backend = 0");
    f.pos->addToCartWithQuantity(f.repo->getProductById("p-tea").value(), 2);
    const QString id = f.pos->payLater(test::CheckoutFixture::kCashier, QStringLiteral("Carla"));
    // Without this drain the empty list would prove nothing, since a queued push would not have
    // run yet.
    test::drainQueuedCalls();
    EXPECT_TRUE(f.sentStatuses.isEmpty());
    f.bills->markTransactionPaid({.saleId = id,
                                  .paymentMethod = "Cash",
                                  .paymentMethodId = "cash",
                                  .paymentType = "Cash",
                                  .receivedAmount = 200,
                                  .changeAmount = 80});
    ASSERT_TRUE(f.waitForSales(1));
    // The exact list also shows that the unpaid bill was never sent: its only push carries the
    // paid status.
    EXPECT_EQ(f.sentStatuses, QStringList{"completed"});
    ASSERT_TRUE(test::waitUntil([&] { return f.syncStatus(id) == "synced"; }));
}

TEST(PushFlow, AVoidOrRefundAfterThePushSendsTheSaleAgainWithItsNewStatus) {
    PushFlow f;
    QStringList ids;
    // Makes three sales of 60, 120 and 180, stored one minute apart on the test clock.
    for (int qty : {1, 2, 3}) {
        f.pos->addToCartWithQuantity(f.repo->getProductById("p-tea").value(), qty);
        f.clock.advance(std::chrono::minutes(1));
        ids << f.checkoutCash(500);
    }
    ASSERT_TRUE(f.waitForSales(3));
    // Arrival alone is not enough before the corrections start, so the mark of the last sale is
    // awaited too.
    ASSERT_TRUE(test::waitUntil([&] { return f.syncStatus(ids[2]) == "synced"; }));

    f.corrections->voidSale(f.bundle(ids[0]), {}, "Wrong Item", test::CheckoutFixture::kCashier, "Carla");
    // Read before the event loop runs again, so no reply can have changed the row since the void
    // put it back to pending.
    EXPECT_EQ(f.syncStatus(ids[0]), "pending");
    // 30 out of 120 leaves a partial refund, while 180 out of 180 on the next sale is a full one.
    // The amount decides the status expected below.
    f.corrections->refundSale(f.bundle(ids[1]), {}, "Damaged", "Cash", 30, test::CheckoutFixture::kCashier, "Carla");
    f.corrections->refundSale(f.bundle(ids[2]), {}, "Damaged", "Cash", 180, test::CheckoutFixture::kCashier, "Carla");
    ASSERT_TRUE(f.waitForSales(6));
    // Skips the three completed pushes; the rest must arrive in the order of the corrections.
    EXPECT_EQ(f.sentStatuses.mid(3), (QStringList{"voided", "partially_refunded", "refunded"}));
    for (const QString& id : ids) EXPECT_TRUE(test::waitUntil([&] { return f.syncStatus(id) == "synced"; }));
}

TEST(PushFlow, AManualAdjustmentReachesTheBackendAtOnceAndIsMarkedSynced) {
    PushFlow f;
    // The stock change is made in the name of this cashier, so the right is added before the
    // repository is used.
    f.cashier.rights.insert(permission_keys::kAdjustInventory);
    InventoryRepository inventory(
        InventoryRepository::Dependencies{.db = f.db(), .user = &f.cashier, .sync = &f.stock, .clock = &f.clock});
    ASSERT_TRUE(inventory.applyStockChange(f.repo->getProductById("p-tea").value(), "adjustment", 12, "Count"));
    ASSERT_TRUE(test::waitUntil([&] { return !f.backend.requests().isEmpty(); }));
    // The first request of the whole test must be the movement, so stocking the product in the
    // fixture has sent nothing.
    const auto& request = f.backend.requests().first();
    EXPECT_EQ(request.path, "/api/sync/stock-movements");
    EXPECT_EQ(request.json().value("type").toString(), "adjustment");
    ASSERT_TRUE(test::waitUntil([&] { return f.count("stock_movements", "sync_status = 'synced'") == 1; }));
    EXPECT_FALSE(f.row("stock_movements", "type = 'adjustment'", {}).value("last_synced_at").toString().isEmpty());
}
