/*
 * Builds the sale side in layers: products in the catalogue, the application's services over the
 * same database, the view models, a shown host window, and last the flow that ties them together.
 * Messages and routes land in lists and prints in a recording printer, so a test acts through
 * `flow` or `keys()` and then checks those lists or the tables. The flow and view models hold
 * plain pointers into the fixture, so the order of building and tearing down matters.
 */
#include "support/pos_flow_fixture.h"
#include "app/accounts_wiring.h"
#include "app/back_office_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include "app/pos_flow_wiring.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/user_repository.h"
#include "repositories/product_repository.h"
#include "repositories/settings_repository.h"
#include "services/sale_recorder.h"
#include "support/event_loop.h"
#include "support/pos_sample_products.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/modal_panel.h"

namespace qpos::test {

// `onPrint` runs before `outcome` is read, so it can still change the answer. `done` is called
// before this returns, not later from the event loop.
void RecordingReceiptPrinter::printSaleReceipt(const QString& saleId, Done done) {
    printed << saleId;
    if (onPrint) onPrint();
    if (done) done(outcome);
}

PosFlowFixture::PosFlowFixture() {
    AppDatabase& db = catalog.db();
    db.ensureCustomerLedgerSchema();
    db.ensureOpenBillSchema();
    db.ensureInvoiceSeriesSchema();
    coke = catalog.insertProduct(Product{.id = "p-coke",
                                         .name = "Coke",
                                         .barcode = "4800000000017",
                                         .sku = "CK-1",
                                         .categoryName = "Drinks",
                                         .sellingPrice = 20,
                                         .stockQty = 50});
    latte = catalog.insertProduct(milkTeaWithOptions());
    noStock = catalog.insertProduct(Product{
        .id = "p-empty", .name = "Sold Out Chips", .barcode = "4800000000031", .sellingPrice = 35, .stockQty = 0});
    // The twins share barcode 7777 but differ in price (5 and 6), so a lookup by that code has two
    // candidates.
    catalog.insertProduct(
        Product{.id = "p-twin-a", .name = "Twin A", .barcode = "7777", .sellingPrice = 5, .stockQty = 9});
    catalog.insertProduct(
        Product{.id = "p-twin-b", .name = "Twin B", .barcode = "7777", .sellingPrice = 6, .stockQty = 9});

    // Comes before the view models, which take pointers to its repositories and services.
    services = std::make_unique<AppServices>(db);
    rights.userId = "u-cash";
    rights.userName = "Carla";
    rights.role = "cashier";
    rights.rights = {"sales.complete", "sales.open_bill", "shift.open"};
    cashier.id = "u-cash";
    cashier.name = "Carla";
    cashier.role = "cashier";

    PosViewModel::Dependencies deps;
    deps.products = &services->backOffice().products();
    deps.settings = &services->core().settingsRepository();
    deps.shifts = &services->counter().shiftRepository();
    deps.recorder = &services->counter().saleRecorder();
    deps.permissions = &rights;
    deps.approver = &services->accounts().managerApprover();
    deps.clock = &clock;
    pos = std::make_unique<PosViewModel>(deps);
    pos->initialize();
    shifts = std::make_unique<CashierShiftViewModel>(services->counter().shiftRepository());
    shifts->setCurrentUser(cashier.id);
    // Needs `services`, and waits until the save is over, so shortcuts are on before the window
    // and flow exist.
    changeSettings([](StoreSettings& s) { s.enableKeyboardShortcuts = true; });

    host = std::make_unique<QWidget>();
    host->setObjectName("posHost");
    host->resize(1366, 768);
    // Owned by the host, so this pointer is not valid after the host is destroyed.
    search = new QLineEdit(host.get());
    search->setObjectName("posSearchField");
    search->setGeometry(10, 10, 300, 40);
    host->show();
    host->activateWindow();
    // EXPECT, not ASSERT: a fatal assertion returns from its function, which a constructor does
    // not allow.
    EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
    // Focus goes to the host rather than the search field, so a test that wants typing in the
    // field must focus it first.
    host->setFocus();
    AppMessenger::reset();

    SaleCompletionFlow::Dependencies flowDeps;
    flowDeps.pos = pos.get();
    flowDeps.settings = &services->core().settings();
    flowDeps.shifts = shifts.get();
    // Asks `rights` at each check, so refuse() also works after the flow is built. The user below
    // is likewise copied from `cashier` at each call.
    flowDeps.can = [this](const QString& key) { return rights.can(key); };
    flowDeps.currentUser = [this] { return std::optional<User>(cashier); };
    flowDeps.moduleEnabled = [](const QString&) { return true; };
    flowDeps.openRoute = [this](const QString& route, const QVariant& arg) { routes.append({route, arg}); };
    flowDeps.printer = &printer;
    flowDeps.clock = &clock;
    flowDeps.showMessage = [this](const QString& text) { messages << text; };
    flowDeps.registerDevice = checkoutDeviceRegistration(*services);
    flow = makePosScreenFlows(flowDeps);
}

PosFlowFixture::~PosFlowFixture() {
    // The host goes first, while the flow, view models and services its widgets may use still
    // exist; left to member order, the flow would go before it. Queued calls are then run while
    // those objects are still alive.
    host.reset();
    drainQueuedCalls();
}

void PosFlowFixture::refuse(const QStringList& keys) {
    for (const QString& k : keys) rights.rights.remove(k);
}

void PosFlowFixture::openShift() {
    // An empty result means the shift opened. ASSERT leaves only this method, so the test itself
    // continues after a failure.
    ASSERT_FALSE(shifts->openShift({}, cashier, 1000).has_value());
    ASSERT_TRUE(shifts->hasActiveShift());
}

void PosFlowFixture::unregisterThisDevice(const QString& ownerPin) {
    AppDatabase& db = catalog.db();
    // The terminal table must be in place before the insert.
    db.ensureBranchTerminalSchema();
    db.insert(QStringLiteral("terminals"),
              {{QStringLiteral("id"), QStringLiteral("t-front")},
               {QStringLiteral("name"), QStringLiteral("Front Counter")},
               {QStringLiteral("code"), QStringLiteral("002")},
               {QStringLiteral("branch_id"), QStringLiteral("MAIN")},
               {QStringLiteral("device_id"), QStringLiteral("front-counter-device")},
               {QStringLiteral("status"), QStringLiteral("active")},
               {QStringLiteral("created_at"), QStringLiteral("2025-01-01T00:00:00.000")},
               {QStringLiteral("updated_at"), QStringLiteral("2025-01-01T00:00:00.000")}},
              AppDatabase::Conflict::Abort);
    // The owner is saved through the user repository rather than as a raw row, so the PIN and
    // password are stored in the form that code gives them.
    User owner;
    owner.id = QStringLiteral("u-owner");
    owner.name = QStringLiteral("Olga");
    owner.username = QStringLiteral("olga");
    owner.role = QStringLiteral("owner");
    owner.pin = ownerPin;
    services->accounts().users().saveUserLocally(owner, QStringLiteral("owner-password-1"));
}

void PosFlowFixture::changeSettings(const std::function<void(StoreSettings&)>& change) {
    SettingsViewModel& vm = services->core().settings();
    // Loads only when no settings are held yet. The wait also covers a load already running, so
    // the copy below is not taken halfway.
    if (!vm.settings()) vm.loadSettings();
    ASSERT_TRUE(waitFor([&] { return vm.settings().has_value() && !vm.isLoading(); }));
    // The change is made on a copy of the full settings, so fields the test does not touch are
    // saved with their present values.
    StoreSettings s = *vm.settings();
    change(s);
    vm.save(s);
    ASSERT_TRUE(waitFor([&] { return !vm.isLoading(); }));
}

int PosFlowFixture::count(const QString& table, const QString& where, const QVariantList& args) {
    return catalog.count(table, where, args);
}

PosShortcuts& PosFlowFixture::keys() {
    // Installed on first use, so a test that never calls this has no shortcuts on its host. Later
    // calls return the same object, which the fixture does not own.
    if (!shortcuts) {
        PosShortcuts::Dependencies deps;
        deps.pos = pos.get();
        deps.settings = &services->core().settings();
        deps.flows = flow.get();
        deps.preferences = &services->core().preferences();
        deps.clock = &clock;
        deps.openRoute = [this](const QString& route, const QVariant& arg) { routes.append({route, arg}); };
        deps.showMessage = [this](const QString& text) { messages << text; };
        shortcuts = installPosScanner(host.get(), deps);
    }
    return *shortcuts;
}

QWidget* PosFlowFixture::panel(const QString& objectName) const {
    // A closed panel can still be a child of the host, so closed ones are skipped and the first
    // open one is returned.
    for (ModalPanel* p : host->findChildren<ModalPanel*>(objectName))
        if (!p->isClosed()) return p;
    return nullptr;
}

}  // namespace qpos::test
