/*
 * Exercises the application's service container end to end: tests build AppServices over a
 * fixture's database, drive it through the accessors of its parts, and check the rows and view
 * model state that result. Work that follows an action is often queued on the event loop or run on
 * a worker, so tests deliver posted events, drain queued calls or wait for a condition before they
 * check. The fixture is declared before the services because the services hold its database and
 * must be destroyed first. The wiring tests cover behaviour shared between parts; the provider
 * tree tests cover when view models are made and reloaded.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <atomic>
#include "app/accounts_wiring.h"
#include "app/sync_exchange_part.h"
#include "app/compliance_wiring.h"
#include "app/back_office_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "repositories/coffee_shop_repository.h"
#include "services/cash_drawer_service.h"
#include "services/module_branch_inventory_service.h"
#include "viewmodels/coffee_shop_viewmodel.h"

#include "app/app_services.h"
#include "app/coffee_part.h"
#include "app/laundry_part.h"
#include "app/queueing_part.h"
#include "local_db/app_database.h"
#include "models/cart_item.h"
#include "models/cashier_shift.h"
#include "models/product.h"
#include "models/x_reading.h"
#include "models/z_reading.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/branch_terminal_service.h"
#include "services/manager_approver.h"
#include "services/module_branch_inventory_service.h"
#include "services/sale_recorder.h"
#include "services/session_service.h"
#include "services/sync/backend_access.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "support/admin_app.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/credentials.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"

using namespace qpos;

namespace {

// A cash sale of 20 by cashier u-cash, which matches one Coke at its selling price. The time is
// fixed in the past, so a test that closes a shift opened now has to replace createdAt.
PosTransaction walkInSale(const QString& id, const QString& invoice) {
    PosTransaction t;
    t.id = id;
    t.invoiceNumber = invoice;
    t.cashierId = "u-cash";
    t.cashierName = "Carla";
    t.subtotal = 20;
    t.grandTotal = 20;
    t.cashReceived = 20;
    t.paymentMethodId = "cash";
    t.paymentType = "Cash";
    t.createdAt = "2025-03-04T10:00:00.000";
    return t;
}

}  // namespace

// Records two sales through the same recorder. The first has its queued work delivered while the
// services live; the second is saved just before they are destroyed, so its queued work outlives
// them.
TEST(AppServicesWiring, OneRecorderOverTheSharedHelpers) {
    test::CatalogFixture catalog;
    AppDatabase& db = catalog.db();
    const Product coke =
        catalog.insertProduct(Product{.id = "p-1", .name = "Coke", .sellingPrice = 20, .stockQty = 10});
    {
        // The inner scope destroys the services while the database stays open, which lets the end
        // of the test count the rows they left.
        AppServices services(db);
        services.startBackgroundTasks();
        services.backOffice().productViewModel().loadProducts();
        EXPECT_EQ(services.backOffice().productViewModel().products().size(), 1);

        // Numbers come from the shared invoice service; the sale goes through the one recorder.
        const QString invoice = services.counter().saleRecorder().nextInvoiceNumber();
        // The number is built from the branch, the terminal and a seven-digit counter, which
        // starts at 1 on the fixture's new database.
        EXPECT_EQ(invoice, "SI-MAIN-001-0000001");
        Payment payment;
        payment.id = "pay-1";
        payment.method = "Cash";
        payment.amount = 20;
        services.counter().saleRecorder().saveTransaction({CartItem{.product = coke, .quantity = 1, .unitPrice = 20}},
                                                          payment, {}, walkInSale("s-1", invoice));
        // Delivers what the first sale queued before the second is recorded, so that the end of
        // the scope cuts off the second sale's work and not the first's.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(services.counter().transactions().getTransactionBundle("s-1").has_value());
        // The log must show that the sale consumed the number it was handed; a number that was
        // only given out does not pass.
        EXPECT_EQ(db.rawQuery("SELECT status FROM invoice_number_logs WHERE invoice_number = ?", {invoice})
                      .value(0)
                      .value("status")
                      .toString(),
                  "used");
        // A second sale is queued, then the services go away before the loop runs.
        const QString second = services.counter().saleRecorder().nextInvoiceNumber();
        services.counter().saleRecorder().saveTransaction({CartItem{.product = coke, .quantity = 1, .unitPrice = 20}},
                                                          Payment{.id = "pay-2", .method = "Cash", .amount = 20}, {},
                                                          walkInSale("s-2", second));
    }
    // The follow-up work of services that are gone does nothing (and does not crash).
    QCoreApplication::sendPostedEvents();
    // Both sales are stored although the loop never ran for the second while its services lived:
    // saveTransaction writes the sale itself and leaves only follow-up work to the queue.
    EXPECT_EQ(db.rawQuery("SELECT COUNT(*) AS n FROM transactions").value(0).value("n").toInt(), 2);
}

// The low-stock check after a sale reads on a worker's own connection, so it
// waits for the stock change to commit: a sale inside an outer transaction
// still alerts on the stock it left.
TEST(AppServicesWiring, TheLowStockCheckAfterASaleReadsTheCommittedStock) {
    test::CatalogFixture catalog;
    AppDatabase& db = catalog.db();
    // The stock of 6 lies above the low level of 5, and 6 - 2 = 4 lies below it. An alert can
    // therefore come only from a check that saw the stock after the sale.
    const Product sugar = catalog.insertProduct(
        Product{.id = "p-1", .name = "Sugar", .sellingPrice = 20, .stockQty = 6, .lowStockLevel = 5});
    AppServices services(db);
    // True for exactly one active low alert. A duplicate row keeps it false as well, so the wait
    // below also fails when the check alerts twice.
    const auto activeLow = [&] {
        return db.rawQuery("SELECT 1 FROM stock_alert_logs WHERE product_id = 'p-1' AND alert_type = 'low' AND "
                           "is_active = 1")
                   .size() == 1;
    };
    db.transaction([&] {
        const QString invoice = services.counter().saleRecorder().nextInvoiceNumber();
        services.counter().saleRecorder().saveTransaction({CartItem{.product = sugar, .quantity = 2, .unitPrice = 20}},
                                                          Payment{.id = "pay-1", .method = "Cash", .amount = 40}, {},
                                                          walkInSale("s-1", invoice));
        // Holding the outer transaction open until the pool is idle makes a premature check finish
        // on the old stock of 6. The mistake then shows up as a missing alert on each run instead
        // of depending on thread timing.
        workerPool().waitForDone();  // a check started now would read the stock before the sale
    });
    ASSERT_TRUE(test::waitFor(activeLow));
    EXPECT_EQ(db.rawQuery("SELECT stock_qty FROM products WHERE id = 'p-1'").value(0).value("stock_qty").toDouble(), 4);
}

// Takes one shift from opening to closing: 100 in the drawer at the start, one cash sale of 20,
// and a Z-reading with 120. The X-reading before it is made without any shift or sale.
TEST(AppServicesWiring, ReadingsRunOverTheApplicationsServices) {
    test::CatalogFixture catalog;
    AppDatabase& db = catalog.db();
    const Product coke =
        catalog.insertProduct(Product{.id = "p-1", .name = "Coke", .sellingPrice = 20, .stockQty = 10});
    // The user who makes the readings is not the cashier whose shift is closed, so the cashierId
    // check further down can tell the two apart.
    db.execute(
        "INSERT INTO users (id, name, username, password, role) VALUES ('u-own', 'Olive', 'olive', 'x', 'owner')");
    AppServices services(db);

    const XReading x = services.counter().xReadings().generate("u-own", "Olive");
    EXPECT_TRUE(x.xReadingNumber.endsWith("-000001")) << x.xReadingNumber.toStdString();
    EXPECT_EQ(services.counter().xReadings().getHistory().size(), 1);

    // The cashier's shift, closed by the owner: first without sales, then with one.
    const CashierShift shift = services.counter().shiftRepository().openShift("Carla", "u-cash", std::nullopt, {}, 100);
    try {
        // This call has to throw. A normal return reaches ADD_FAILURE, and an exception of another
        // type is not caught here, so neither can pass for the expected refusal.
        services.counter().zReadings().generate("u-own", "Olive", shift.id, 100);
        ADD_FAILURE() << "a shift without sales has nothing to lock";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QString::fromLatin1(ZReadingService::kNoSales));
    }
    PosTransaction sale = walkInSale("s-1", services.counter().saleRecorder().nextInvoiceNumber());
    // The helper's fixed time lies before this shift was opened; the current time puts the sale
    // inside the shift.
    sale.createdAt = isoLocal(QDateTime::currentDateTime());
    services.counter().saleRecorder().saveTransaction({CartItem{.product = coke, .quantity = 1, .unitPrice = 20}},
                                                      Payment{.id = "pay-1", .method = "Cash", .amount = 20}, {}, sale);
    ASSERT_EQ(services.counter().zReadings().openShifts().size(), 1);
    // Taken after the sale has been saved, so a higher revision below is owed to the Z-reading and
    // not to the sale.
    const int revision = services.core().refresh().revision();
    const ZReading z = services.counter().zReadings().generate("u-own", "Olive", shift.id, 120);
    EXPECT_EQ(z.invoiceCount, 1);
    EXPECT_EQ(z.cashierId, "u-cash");
    // The opening 100 plus the cash sale of 20 make the expected 120.
    EXPECT_EQ(z.expectedCash, 120);
    // Closing stamps the sale with the reading's id, which ties the row to the reading that
    // counted it.
    EXPECT_EQ(db.rawQuery("SELECT z_reading_id FROM transactions WHERE id = 's-1'").value(0).value("z_reading_id"),
              z.id);
    EXPECT_TRUE(services.counter().zReadings().openShifts().isEmpty());
    EXPECT_GT(services.core().refresh().revision(), revision);  // the shift and sales screens reload
}

// The Z-Reading job (on its own connection) and the window's service are one
// composition: both count the drawer's opens of the shift they close.
TEST(AppServicesWiring, TheZReadingJobCountsTheDrawerLikeTheWindowsService) {
    test::CatalogFixture catalog;
    AppDatabase& db = catalog.db();
    const Product coke =
        catalog.insertProduct(Product{.id = "p-1", .name = "Coke", .sellingPrice = 20, .stockQty = 10});
    db.execute(
        "INSERT INTO users (id, name, username, password, role) VALUES ('u-own', 'Olive', 'olive', 'x', 'owner')");
    AppServices services(db);
    const CashierShift shift = services.counter().shiftRepository().openShift("Carla", "u-cash", std::nullopt, {}, 100);
    PosTransaction sale = walkInSale("s-1", services.counter().saleRecorder().nextInvoiceNumber());
    sale.createdAt = isoLocal(QDateTime::currentDateTime());
    services.counter().saleRecorder().saveTransaction({CartItem{.product = coke, .quantity = 1, .unitPrice = 20}},
                                                      Payment{.id = "pay-1", .method = "Cash", .amount = 20}, {}, sale);
    // Two opens rather than one, recorded for the shift's cashier without naming the shift; the
    // summary below must still find them by shift id.
    services.counter().cashDrawer().recordEvent("manual_open", "success", "Change", "", "u-cash");
    services.counter().cashDrawer().recordEvent("manual_open", "success", "Change", "", "u-cash");
    const int opens = services.counter().cashDrawer().summary(std::nullopt, std::nullopt, shift.id).totalOpens;
    // An assertion and not an expectation: if the drawer counted nothing, two zeros would compare
    // equal below and prove nothing about the job.
    ASSERT_EQ(opens, 2);

    // zReadingJob only returns a callable. The second pair of parentheses runs it here and gives
    // the reading, so no worker or wait is needed.
    const ZReading z = services.counter().zReadingJob("u-own", "Olive", shift.id, 120)();
    EXPECT_EQ(z.invoiceCount, 1);
    EXPECT_EQ(z.drawerOpenCount, opens);
}

// Voids, refunds and discount overrides are approved by the chosen manager's
// PIN; their failures count on a throttle of their own, never on sign-in's.
TEST(AppServicesWiring, ManagerApprovalChecksTheChosenManagerOnItsOwnThrottle) {
    test::CatalogFixture catalog;
    AppDatabase& db = catalog.db();
    // Two managers with different PINs, so that a PIN valid for one can be tried against the
    // other. The PIN is stored as a hash with its scheme in front, not as plain digits.
    for (const auto& [id, pin] : {std::pair{"m-1", "1111"}, std::pair{"m-2", "2222"}})
        db.execute(
            "INSERT INTO users (id, name, username, password, role, pin_hash, is_active) "
            "VALUES (?, ?, ?, 'x', 'manager', ?, 1)",
            {id, QString("Manager ") + id, id, QStringLiteral("sha256:") + CredentialHasher::sha256Hex(pin)});
    AppServices services(db);
    ManagerApprover& approver = services.accounts().managerApprover();
    EXPECT_EQ(approver.approve("void", {"m-1", "1111"}, "u-cash", "Carla").id, "m-1");
    // 2222 is a valid PIN, but it belongs to m-2. Approval must compare it with the chosen
    // manager's hash; searching for any manager whose PIN fits would wrongly accept it.
    EXPECT_EQ(test::errorOf([&] {
                  approver.approve("void", {"m-1", "2222"}, "u-cash", "Carla");
              }),
              ManagerApprover::kFailed);
    // The one failed attempt must leave one row under the approval key. If it also counted against
    // sign-in, a second row would appear and the size check would stop the test.
    const auto keys = db.rawQuery("SELECT id FROM failed_attempt_throttles ORDER BY id");
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.first().value("id").toString(), "manager_approval");
}

TEST(AppServicesWiring, CustomerViewModelLoadsOnceAndFollowsTheRefreshRevision) {
    test::CatalogFixture catalog;
    AppDatabase& db = catalog.db();
    db.ensureCustomerLedgerSchema();
    db.execute("INSERT INTO customers (id, name, created_at) VALUES ('c-1', 'Ana', '2026-01-01T08:00:00.000')");
    AppServices services(db);
    CustomerViewModel& customers = services.backOffice().customerViewModel();
    // Each call has to return the same object, otherwise a screen and the refresh would work on
    // different lists.
    EXPECT_EQ(&customers, &services.backOffice().customerViewModel());
    ASSERT_EQ(customers.allCustomers().size(), 1);
    db.execute("INSERT INTO customers (id, name, created_at) VALUES ('c-2', 'Ben', '2026-01-01T08:00:00.000')");
    services.core().refresh().bump();  // no screen listens: only marked stale
    // Ben is already in the table, yet the list still holds one customer: without a listening
    // screen a bump costs no query. The read is put off until refreshIfStale is called.
    EXPECT_EQ(customers.allCustomers().size(), 1);
    EXPECT_TRUE(customers.isStale());
    customers.refreshIfStale();
    EXPECT_EQ(customers.allCustomers().size(), 2);
    // Nobody is signed in: nothing may change.
    EXPECT_FALSE(customers.access().mayCollect);
    EXPECT_FALSE(customers.access().mayManage);
}

namespace {
// Each view model that is built asks for itself through its accessor.
const std::vector<std::pair<std::string_view, std::function<void(AppServices&)>>>& builtViewModels() {
    // The names must match the entries of createdViewModels exactly, since the test looks them up
    // there. Calling the accessor is the whole point of each function, so the returned reference
    // is dropped. A view model added to the services needs a row here to be covered. The string
    // views point at literals, which live as long as the program.
    static const std::vector<std::pair<std::string_view, std::function<void(AppServices&)>>> table{
        {"AuthViewModel", [](AppServices& s) { s.accounts().auth(); }},
        {"CashierShiftViewModel", [](AppServices& s) { s.counter().cashierShifts(); }},
        {"SettingsViewModel", [](AppServices& s) { s.core().settings(); }},
        {"ComplianceConfigurationViewModel", [](AppServices& s) { s.compliance().complianceViewModel(); }},
        {"ExpiryViewModel", [](AppServices& s) { s.backOffice().expiryViewModel(); }},
        {"BackendSyncViewModel", [](AppServices& s) { s.sync().backendSync(); }},
        {"ProductViewModel", [](AppServices& s) { s.backOffice().productViewModel(); }},
        {"CustomerViewModel", [](AppServices& s) { s.backOffice().customerViewModel(); }},
        {"InventoryViewModel", [](AppServices& s) { s.backOffice().inventoryViewModel(); }},
        {"PurchaseOrderViewModel", [](AppServices& s) { s.backOffice().purchaseOrderViewModel(); }},
        {"ReceivingViewModel", [](AppServices& s) { s.backOffice().receivingViewModel(); }},
        {"SupplierLedgerViewModel", [](AppServices& s) { s.backOffice().supplierLedgerViewModel(); }},
        {"PosViewModel", [](AppServices& s) { s.counter().posViewModel(); }},
        {"DashboardViewModel", [](AppServices& s) { s.backOffice().dashboardViewModel(); }},
        {"SalesViewModel", [](AppServices& s) { s.counter().salesViewModel(); }},
        {"CoffeeShopViewModel", [](AppServices& s) { s.coffee().viewModel(); }},
    };
    return table;
}

// Counts the table directly, so a test can tell rows that exist from rows a view model has loaded.
int productCount(AppDatabase& db) {
    return db.rawQuery("SELECT COUNT(*) AS n FROM products").value(0).value("n").toInt();
}
}  // namespace

// A view model is made by its accessor and only then: not by the services'
// construction, not by a refresh bump. Asking again gives the same object and
// makes nothing new; the view models it needs are made before it.
TEST(AppServicesProviderTree, ViewModelsAreMadeWhenFirstAskedAndOnlyOnce) {
    test::CatalogFixture catalog;
    AppServices services(catalog.db());
    EXPECT_TRUE(services.createdViewModels().isEmpty());
    services.core().refresh().bump();
    // Both kinds of pending work are delivered before the second check, so a view model made late
    // by a queued reaction to the bump would be noticed too.
    test::drainQueuedCalls();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(services.createdViewModels().isEmpty());

    // All entries share one services object, so a view model may already exist when its turn comes
    // because an earlier one needed it. AuthViewModel, for example, is made before
    // CashierShiftViewModel. The count has to be 1 in either case.
    for (const auto& [type, ask] : builtViewModels()) {
        // A string view does not promise a terminating zero, so the length is passed along with
        // the pointer.
        const QString name = QString::fromUtf8(type.data(), qsizetype(type.size()));
        ask(services);
        const QStringList made = services.createdViewModels();
        EXPECT_EQ(made.count(name), 1) << type;
        ask(services);
        // Comparing the whole list, not just this name, shows that asking again neither makes a
        // further view model nor changes the order.
        EXPECT_EQ(services.createdViewModels(), made) << type;
    }
    // The shift view model follows the signed-in user's view model, which is made first.
    AppServices fresh(catalog.db());
    // A new services object is needed because the loop above has already made the AuthViewModel
    // there. Only on an untouched one does the list show that the shift accessor brought it in,
    // and in which order.
    fresh.counter().cashierShifts();
    EXPECT_EQ(fresh.createdViewModels(), (QStringList{"AuthViewModel", "CashierShiftViewModel"}));
    EXPECT_EQ(&fresh.counter().cashierShifts(), &fresh.counter().cashierShifts());
}

// A burst of bumps reloads a made view model once, after the bumping work
// has returned; a revision it has already seen reloads nothing.
TEST(AppServicesProviderTree, ABurstOfBumpsReloadsEachMadeViewModelOnce) {
    test::CatalogFixture catalog;
    AppDatabase& db = catalog.db();
    catalog.insertProduct(Product{.id = "p-1", .name = "Coke", .sellingPrice = 20, .stockQty = 10});
    AppServices services(db);
    ProductViewModel& products = services.backOffice().productViewModel();
    // The first access has already loaded the catalogue, so the sizes that follow measure reloads
    // and not the first load.
    ASSERT_EQ(products.products().size(), 1);

    // The fixture writes straight to the database and knows nothing of the services, so the view
    // model learns of the row only through the bump.
    catalog.insertProduct(Product{.id = "p-2", .name = "Sprite", .sellingPrice = 20, .stockQty = 10});
    services.core().refresh().bump();
    services.core().refresh().bump();
    // Both bumps have returned and the list is unchanged: the reload waits for the event loop.
    // That delay is what lets several bumps in a row merge into one reload.
    EXPECT_EQ(products.products().size(), 1) << "reloaded inside the bump";
    // The new size alone is not enough. The refresh must also have ended, so that the version read
    // next is a settled one to compare with.
    ASSERT_TRUE(test::waitFor([&] { return products.products().size() == 2 && !products.isRefreshing(); }));
    const int version = products.catalogueVersion();

    catalog.insertProduct(Product{.id = "p-3", .name = "Royal", .sellingPrice = 20, .stockQty = 10});
    // Hands the view model the revision it has just loaded, with a new row waiting in the table. A
    // reload that ignored the revision would find the third product and change the version.
    products.revisions().revisionArrived(services.core().refresh().revision());
    test::drainQueuedCalls();
    EXPECT_EQ(products.catalogueVersion(), version) << "the same revision reloaded again";
    // Proves that the third product was there to be found, so the unchanged version means no
    // reload and not an empty one.
    EXPECT_EQ(productCount(db), 3);

    services.core().refresh().bump();
    ASSERT_TRUE(test::waitFor([&] { return products.products().size() == 3 && !products.isRefreshing(); }));
    // A new revision reloads again, and one bump moves the version by exactly 1. A second reload
    // for the same bump would move it further.
    EXPECT_EQ(products.catalogueVersion(), version + 1);
}

// The shift view model made after sign-in still loads for the signed-in
// user, and follows sign-out and the next sign-in.
TEST(AppServicesProviderTree, ALateShiftViewModelFollowsTheSignedInUser) {
    // Two users are needed: signing out and back in as the same one could not tell a followed
    // sign-in from an id that was never cleared.
    test::CatalogFixture catalog;
    AppServices services(catalog.db());
    services.accounts().users().saveUserLocally(test::makeUser("Joy", "joy", "cashier"), QStringLiteral("joy-pass-1"));
    services.accounts().users().saveUserLocally(test::makeUser("Mara", "mara", "manager"), QStringLiteral("mara-pass"));
    ASSERT_TRUE(services.accounts().auth().login("joy", "joy-pass-1"));
    const QString joy = services.accounts().auth().currentUser()->id;

    // The view model is first made here, after the sign-in has happened, so it cannot rely on
    // hearing of the change. It has to take up the user who is already signed in.
    CashierShiftViewModel& shifts = services.counter().cashierShifts();
    QCoreApplication::sendPostedEvents();
    // The id and the loaded flag are checked together: knowing the user is not enough if the shift
    // was never read for them.
    EXPECT_EQ(shifts.userId(), joy);
    EXPECT_TRUE(shifts.isLoaded());

    services.accounts().auth().logout();
    QCoreApplication::sendPostedEvents();
    // After sign-out the id must be empty, otherwise the next user could be shown the shift of the
    // previous one.
    EXPECT_TRUE(shifts.userId().isEmpty());

    ASSERT_TRUE(services.accounts().auth().login("mara", "mara-pass"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shifts.userId(), services.accounts().auth().currentUser()->id);
    EXPECT_NE(shifts.userId(), joy);
}

// A checkout bumps the refresh for the sale and its follow-ups (stock, the
// shift): the dashboard reads its figures once for all of it, and the
// figures it hands out are the signed-in user's.
TEST(AppServicesWiring, ACheckoutReloadsTheDashboardOnce) {
    test::CatalogFixture catalog;
    const Product coke =
        catalog.insertProduct(Product{.id = "p-1", .name = "Coke", .sellingPrice = 20, .stockQty = 10});
    AppServices services(catalog.db());
    // A manager is used because the role can check out here while profit is withheld from it,
    // which the last check of this test depends on.
    services.accounts().users().saveUserLocally(test::makeUser("Mara", "mara", "manager"), QStringLiteral("mara-pass"));
    ASSERT_TRUE(services.accounts().auth().login("mara", "mara-pass"));
    const User mara = *services.accounts().auth().currentUser();
    // An empty answer means the shift was opened; a value would be the reason it was not.
    ASSERT_FALSE(services.counter().cashierShifts().openShift({}, mara, 500).has_value());

    DashboardViewModel& dashboard = services.backOffice().dashboardViewModel();
    // Lets the dashboard finish its first load with its own reader, so that the reads counted
    // below do not include it.
    ASSERT_TRUE(test::waitFor([&] { return !dashboard.isBusy() && dashboard.metrics(); }));
    EXPECT_TRUE(dashboard.metrics()->profitWithheld);  // a manager's default grants
    // Atomic because the background reader may run on a worker thread while the test reads the
    // counter on its own.
    std::atomic_int reads = 0;
    // Replaces the database read with fixed figures and a count of the calls. It deliberately
    // reports a profit of 8, which this user may not see.
    dashboard.setBackgroundReader([&reads](const QString&) {
        ++reads;
        return DashboardMetrics{.totalSales = 20, .transactionCount = 1, .grossProfit = 8};
    });
    // Clears what is still queued from the set-up, so that the checkout starts from a quiet loop.
    test::drainQueuedCalls();

    PosViewModel& pos = services.counter().posViewModel();
    pos.initialize();
    pos.addToCartWithQuantity(coke, 1);
    // Pays exactly the 20 that one Coke costs. The returned id is empty when the checkout fails,
    // which the next line rules out.
    const QString sale = pos.checkout(mara.id, mara.name, {}, QStringLiteral("Cash"),
                                      PaymentMethodConfig{.name = "Cash", .code = "cash", .type = "Cash"}, 20, {});
    ASSERT_FALSE(sale.isEmpty());
    test::drainQueuedCalls(6);
    ASSERT_TRUE(test::waitFor([&] { return !dashboard.isBusy(); }));
    // Drains once more after the dashboard has gone idle, so that a second reload still in the
    // queue gets the chance to start and be counted.
    test::drainQueuedCalls(6);
    EXPECT_EQ(reads.load(), 1);
    EXPECT_DOUBLE_EQ(dashboard.metrics()->totalSales, 20);
    // The reader reported 8, but the figure handed out is 0: the profit is removed for this
    // manager after the read, while the sales total of 20 passes through.
    EXPECT_DOUBLE_EQ(dashboard.metrics()->grossProfit, 0);
}

TEST(AppServicesWiring, StartUpBindsThisDeviceToTerminal001AndSignInStillWorks) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    AppServices services(db);
    // Asked for before start-up so that the row start-up binds to this device can be looked up by
    // the same id.
    const QString device = services.core().session().getOrCreateDeviceId();
    services.startBackgroundTasks();
    // Start-up work goes through the event loop, so it has to be delivered before the terminal row
    // is looked for.
    QCoreApplication::sendPostedEvents();

    const auto rows = db.rawQuery("SELECT * FROM terminals WHERE device_id = ?", {device});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("code").toString(), "001");
    EXPECT_EQ(rows[0].value("name").toString(), "POS Device (001)");
    EXPECT_EQ(rows[0].value("branch_id").toString(), "MAIN");
    EXPECT_EQ(rows[0].value("assigned_invoice_series_id").toString(), "default-series");
    EXPECT_EQ(rows[0].value("status").toString(), "online");
    // The bound device still numbers its sales from the default series.
    EXPECT_EQ(services.counter().saleRecorder().nextInvoiceNumber(), "SI-MAIN-001-0000001");

    // The built-in administrator and a new cashier sign in on the bound device.
    ASSERT_TRUE(services.accounts().users().setInitialAdminPassword("first-start-secret").isSuccess());
    EXPECT_TRUE(services.accounts().auth().login("quorveladmin", "first-start-secret"));
    services.accounts().auth().logout();
    services.accounts().users().saveUserLocally(test::makeUser("Ana", "ana", "cashier", "4321"),
                                                QStringLiteral("pass1"));
    EXPECT_TRUE(services.accounts().auth().login("ana", "pass1"));
    services.accounts().auth().logout();

    // A disabled terminal keeps that status at the next start and refuses sign-in.
    db.execute("UPDATE terminals SET status = 'disabled' WHERE device_id = ?", {device});
    // A second services object over the same database plays the next start of the application. The
    // device id is kept in the stored state, so it finds the row of the first start.
    AppServices restarted(db);
    restarted.startBackgroundTasks();
    QCoreApplication::sendPostedEvents();
    // Start-up normally leaves the terminal online, as checked above. It must not overwrite a
    // status that was set to disabled on purpose.
    EXPECT_EQ(db.rawQuery("SELECT status FROM terminals WHERE device_id = ?", {device}).value(0).value("status"),
              "disabled");
    // Still one row: the known device is recognised by its id and not registered a second time.
    EXPECT_EQ(db.rawQuery("SELECT COUNT(*) AS n FROM terminals").value(0).value("n").toInt(), 1);
    // The same name and password were accepted before the terminal was disabled, so the refusal
    // comes from the terminal's status and not from the credentials.
    EXPECT_FALSE(restarted.accounts().auth().login("ana", "pass1"));
    EXPECT_EQ(restarted.accounts().auth().errorMessage().value_or(QString()),
              "This user is not assigned to this branch or terminal.");
}

// Makes the database itself refuse the new terminal. Start-up has to survive that, report it in
// the crash log and leave no partly written binding.
TEST(AppServicesWiring, AFailingTerminalRegistrationGoesToTheCrashLogAndWritesNothing) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    // The terminals table must exist before a trigger can be attached to it, so the schema is made
    // ahead of the services.
    db.ensureBranchTerminalSchema();
    db.execute(
        "CREATE TRIGGER refuse_terminals BEFORE INSERT ON terminals "
        "BEGIN SELECT RAISE(ABORT, 'terminal table refused'); END");
    {
        AppServices services(db);
        services.startBackgroundTasks();
        QCoreApplication::sendPostedEvents();
        // The services stay usable after the failed registration: the device name is still
        // answered with its default.
        EXPECT_TRUE(services.core().session().getDeviceName() == QStringLiteral("POS Device"));
    }
    QCoreApplication::sendPostedEvents();
    // The message raised by the trigger is looked for in the log, which shows that this very error
    // was recorded and not just some failure.
    QFile log(fresh.appData().crashLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("terminal table refused"));
    EXPECT_EQ(db.rawQuery("SELECT COUNT(*) AS n FROM terminals").value(0).value("n").toInt(), 0);
    // RAISE(ABORT) undoes only the statement that fails, not earlier ones in the same transaction.
    // The empty binding table therefore shows that the registration leaves nothing half done.
    EXPECT_EQ(db.rawQuery("SELECT COUNT(*) AS n FROM device_bindings").value(0).value("n").toInt(), 0);
}

// The backend access follows the store's own sync switch.
TEST(AppServicesWiring, BackendAccessFollowsTheStoresSyncSwitch) {
    test::CatalogFixture catalog;
    AppDatabase& db = catalog.db();
    AppServices services(db);
    // The switch is changed directly in the table, after the services were built and without
    // telling them. The answer has to come from the stored setting and not from a copy taken at
    // construction, and trying both values keeps a constant answer from passing.
    db.execute("UPDATE settings SET enable_backend_sync = 0");
    EXPECT_FALSE(services.core().backendAccess().isBackendSyncEnabled());
    db.execute("UPDATE settings SET enable_backend_sync = 1");
    EXPECT_TRUE(services.core().backendAccess().isBackendSyncEnabled());
}

// The coffee module's view model reads the application's one coffee
// repository, whose branch stock is the module branch inventory the sale
// path deducts from; a change elsewhere reloads it once. Its first use reads
// nothing: the screen's load runs on a worker's own connection.
TEST(AppServicesWiring, TheCoffeeViewModelFollowsTheCoffeeRepository) {
    test::CatalogFixture catalog;
    AppServices services(catalog.db());
    CoffeeShopViewModel& coffee = services.coffee().viewModel();
    EXPECT_EQ(&coffee, &services.coffee().viewModel());
    EXPECT_FALSE(coffee.report().has_value());
    ASSERT_TRUE(coffee.loadsInBackground());
    // Passed as the screen that asks for the load. It lives to the end of the test and so outlasts
    // the worker's answer.
    QObject screen;
    coffee.loadInBackground(std::nullopt, &screen);
    ASSERT_TRUE(test::waitFor([&] { return coffee.report().has_value(); }));
    // The report has arrived but the list is empty, so the one ingredient seen later must come
    // from the reload after the bump.
    EXPECT_TRUE(coffee.ingredients().isEmpty());
    services.coffee().repository().saveIngredient(
        CoffeeIngredient{.id = "beans", .name = "Beans", .unit = "g", .stockQty = 7});
    // The ingredient was saved through the repository, yet its stock of 7 is read back from the
    // shared inventory by kind and id. Both must therefore work on the same stock.
    EXPECT_DOUBLE_EQ(services.backOffice().moduleBranchInventory().currentQuantity("coffee_ingredient", "beans"), 7);
    services.core().refresh().bump();
    ASSERT_TRUE(test::waitFor([&] { return coffee.ingredients().size() == 1; }));
    EXPECT_DOUBLE_EQ(coffee.ingredients().first().stockQty, 7);
    // Nobody is signed in: nothing may change.
    EXPECT_THROW(coffee.deleteIngredient(coffee.ingredients().first()), AppError);
}

// A module the shop does not use makes nothing: neither the services' start,
// the window nor the administrator's home shell make its part; the first use
// of its accessor makes that module's part only.
TEST(AppServicesWiring, AModuleMakesNothingUntilItsFirstUse) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    AppServices& services = *admin.started.services;
    // Delivers the calls queued by the start and the sign-in first, so that a module made late by
    // one of them would show in the list.
    test::drainQueuedCalls();
    EXPECT_TRUE(services.createdModules().isEmpty()) << services.createdModules().join(", ").toStdString();

    services.laundry();
    EXPECT_EQ(services.createdModules(), QStringList{"laundry"});
    services.coffee();
    services.queueing().kiosk();
    // The list keeps the order of first use. Each accessor adds its own module and no other, and
    // asking for the kiosk makes the queueing part on the way.
    EXPECT_EQ(services.createdModules(), (QStringList{"laundry", "coffee", "queueing"}));
    // Asking twice must give the same repository, so that the whole application works on one
    // object for the module.
    EXPECT_EQ(&services.laundry().repository(), &services.laundry().repository());
}
