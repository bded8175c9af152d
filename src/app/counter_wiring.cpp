/*
 * Builds the objects behind the counter and ties them to the core, accounts, compliance, back
 * office and sync parts. Two setup steps make the long-lived ones: the sales records first, then
 * the recorder, drawer, shifts and printers, which take references and raw pointers to earlier
 * objects. The view models, open bills and corrections are made by their getters on the first call
 * and kept for later calls. Many dependencies are lambdas, so users, settings and late-made
 * objects are looked up when needed, not when wired.
 */
#include "app/counter_wiring.h"
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <limits>
#include <memory>
#include <utility>
#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/back_office_wiring.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/sync_transport_part.h"
#include "platform/print_service.h"
#include "platform/printer_link.h"
#include "platform/widgets/dialog_print_service.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/open_bill_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/product_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/settings_repository.h"
#include "repositories/shift_sync_hook.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/cash_drawer_service.h"
#include "services/compliance_configuration_service.h"
#include "services/correction_service.h"
#include "services/customer_ledger_service.h"
#include "services/invoice_number_service.h"
#include "services/local_host/local_host_sale_submission.h"
#include "services/manager_approver.h"
#include "services/offline_compliance_service.h"
#include "services/printer_status.h"
#include "services/reprint_flow.h"
#include "services/role_permission_service.h"
#include "services/sale_recorder.h"
#include "services/session_service.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/shift_sync_service.h"
#include "services/thermal_printer_service.h"
#include "utils/background.h"
#include "utils/service_support.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_navigation.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

// The stored sales, the stock a sale takes and the sales' push to the
// backend, needed by the sync exchange.
void CounterPart::setupSalesRecords() {
    const auto deviceId = core_.deviceIdReader();
    transactions_ = std::make_unique<TransactionRepository>(
        TransactionRepository::Dependencies{.db = database_, .ownDeviceId = deviceId});
    // One deduction object serves both direct sales and open bills: setupCounter() gives it to the
    // recorder and openBills() to its repository, so both take stock by the same rules.
    stockDeduction = std::make_unique<SaleStockDeduction>(SaleStockDeduction::Dependencies{
        .db = database_, .expiry = office_.expiry(), .offline = compliance_.offlineCompliance(), .deviceId = deviceId});
    salesSync_ =
        std::make_unique<SalesSyncService>(SalesSyncService::Dependencies{.db = database_,
                                                                          .sales = *transactions_,
                                                                          .offline = compliance_.offlineCompliance(),
                                                                          .api = core_.api(),
                                                                          .contexts = sync_.syncContexts(),
                                                                          .audit = &core_.audit(),
                                                                          .stock = &sync_.stockSync()});
}

// The counter: the sale recorder, the drawer, shifts and the printers.
void CounterPart::setupCounter() {
    // Needs setupSalesRecords() to have run: *transactions_ and *stockDeduction are dereferenced
    // below, and salesSync_.get() would otherwise hand the recorder a null pointer. The recorder
    // gets the shift repository through a lambda because that object is made further down, after
    // the recorder.
    const auto deviceId = core_.deviceIdReader();
    const auto stockAlertCheck = core_.lowStockCheck();
    // After the commit of a sale with automatic sync on, the sale and the
    // stock movements are pushed in the background.
    saleRecorder_ =
        std::make_unique<SaleRecorder>(SaleRecorder::Dependencies{.db = database_,
                                                                  .sales = *transactions_,
                                                                  .invoiceNumbers = compliance_.invoiceNumbers(),
                                                                  .offline = compliance_.offlineCompliance(),
                                                                  .deduction = *stockDeduction,
                                                                  .ledger = office_.customerLedger(),
                                                                  .audit = core_.audit(),
                                                                  .sync = salesSync_.get(),
                                                                  .stockAlertCheck = stockAlertCheck,
                                                                  .shifts = [this] { return shiftRepository_.get(); }});
    // Comes before the shift repository and the thermal printer, which both use the drawer. The
    // user lambda runs at call time, so it follows sign-ins, and gives an empty id while nobody is
    // signed in.
    cashDrawer_ = std::make_unique<CashDrawerService>(CashDrawerService::Dependencies{
        database_, core_.audit(), deviceId,
        [this] { return accounts_.auth().currentUser() ? accounts_.auth().currentUser()->id : QString(); }, newUuidV4,
        systemNow, &accounts_.signedInUser()});
    CashierShiftRepository::Dependencies shiftDeps{database_, core_.audit(), deviceId,
                                                   [this] { return core_.session().getDeviceName(); }};
    shiftDeps.configuration = [this] { return compliance_.configuration().getConfiguration(); };
    shiftDeps.drawerSummary = [this](const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                     const QString& shiftId) {
        return cashDrawer_->summary(from, to, shiftId);
    };
    shiftDeps.sync = &sync_.shiftSync();
    shiftRepository_ = std::make_unique<CashierShiftRepository>(shiftDeps);
    // Links open no device until a printer is connected.
    bluetoothLink = createBluetoothPrinterLink();
    networkLink = createNetworkPrinterLink();
    printerStatus_ = std::make_unique<PrinterStatus>();
    // Takes the Bluetooth link by reference and the network link, drawer and status as raw
    // pointers, so all four must exist by now. The member order in the class also destroys the
    // printer service before them; keep that order when adding members.
    thermalPrinter_ = std::make_unique<BluetoothPrinterService>(
        BluetoothPrinterService::Dependencies{*bluetoothLink, networkLink.get(),
                                              cashDrawer_.get(), printerStatus_.get()});
    printService_ = std::make_unique<DialogPrintService>();
}

// The first call needs setupCounter() done, because *shiftRepository_ is bound here. The view
// model is returned before its shift is loaded, since even the first load waits for the event
// loop; a caller cannot count on reading the shift at once.
CashierShiftViewModel& CounterPart::cashierShifts() {
    if (!cashierShifts_) {
        cashierShifts_ = std::make_unique<CashierShiftViewModel>(*shiftRepository_);
        // No first load: the update operation, run right after this, loads the
        // signed-in user's shift once the current piece of work has finished,
        // and again whenever the signed-in user changes.
        const auto update = [this] {
            // The user is read when the timer fires, not when it is set, so if A is replaced by B
            // before the event loop turns, both queued loads ask for B. With the view model as
            // context, a queued load is dropped if it is destroyed first.
            QTimer::singleShot(0, cashierShifts_.get(),
                               [this] { cashierShifts_->loadForUser(accounts_.auth().currentUser()); });
        };
        QObject::connect(&accounts_.auth(), &AuthViewModel::changed, cashierShifts_.get(), update);
        cashierShifts_->revisions().follow(&core_.refresh());
        cashierShifts_->readRevisionsOnWorker(database_.databasePath());
        proxies_.made("CashierShiftViewModel");
        update();
    }
    return *cashierShifts_;
}

// The raw pointers to the shift repository and the recorder are taken once, on the first call;
// before setupCounter() they would be null and stay null in the kept view model.
PosViewModel& CounterPart::posViewModel() {
    if (!posViewModel_) {
        PosViewModel::Dependencies deps;
        deps.products = &office_.products();
        deps.catalog = &office_.productViewModel();
        deps.settings = &core_.settingsRepository();
        deps.shifts = shiftRepository_.get();
        deps.recorder = saleRecorder_.get();
        deps.permissions = &accounts_.signedInUser();
        deps.refresh = &core_.refresh();
        deps.activePromos = [this] { return core_.session().getActivePromos(); };
        deps.loyaltySettings = [this] { return core_.session().getLoyaltySettings(); };
        deps.approver = &accounts_.managerApprover();
        deps.discountPinRequired = [this] {
            return compliance_.configuration().getConfiguration().managerPinRequired(QStringLiteral("discount"));
        };
        deps.audit = &core_.audit();
        // localHostSales_ is looked up when a sale is submitted, since the local host part is made
        // after this one; setLocalHostSales() must have been called by then.
        deps.submitToLocalHost = [this](const QString& saleId) { localHostSales_->submitInBackground(saleId); };
        // Settings and tax changes made elsewhere reach the counter once per
        // burst of revisions; its catalogue is the product view model's.
        posViewModel_ = std::make_unique<PosViewModel>(deps);
        PosViewModel* pos = posViewModel_.get();
        AuthViewModel* signedIn = &accounts_.auth();
        const auto follow = [pos, signedIn] {
            const auto user = signedIn->currentUser();
            pos->followSessionUser(user ? user->id : QString());
        };
        // Run once by hand because a user who signed in before this point would otherwise go
        // unnoticed until the next changed signal. Signing out passes an empty id. The connection
        // ends with the view model, its context object, so the captured pos pointer is not used
        // after that.
        follow();
        QObject::connect(signedIn, &AuthViewModel::changed, pos, follow);
        proxies_.made("PosViewModel");
    }
    return *posViewModel_;
}

SalesViewModel& CounterPart::salesViewModel() {
    if (!salesViewModel_) {
        salesViewModel_ = std::make_unique<SalesViewModel>(*transactions_);
        // A year of sales takes long to count and sum: read on a worker's own connection.
        salesViewModel_->setBackgroundReader(
            [path = database_.databasePath()](const SalesViewModel::ReadRequest& r) {
                // Runs on a worker thread, so the lambda captures only a copy of the path and
                // touches no member of this part; the connection and repository live just for this
                // one read.
                AppDatabase db(path);
                db.openForWorker();
                TransactionRepository sales(TransactionRepository::Dependencies{db});
                SalesViewModel::ReadAnswer answer;
                if (r.categories) answer.categories = sales.getCategorySalesSummariesIn(*r.categories);
                // The figures query also fills the totals through its second argument, so the
                // separate totals query runs only when no figures are wanted; the answer has
                // totals either way.
                if (r.figures)
                    answer.figures = sales.getSalesHistoryFigures(r.list, &answer.totals);
                else
                    answer.totals = sales.getSalesHistoryTotals(r.list);
                if (r.page) answer.page = sales.getSalesHistoryPageAfter(r.list, std::nullopt, SalesViewModel::kPageSize);
                // The largest int as the limit lifts paging, so this list is read whole, while the
                // page above starts from no cursor and is limited by kPageSize.
                if (r.today) answer.today = sales.getSalesHistoryPage(*r.today, 0, std::numeric_limits<int>::max());
                return answer;
            });
        salesViewModel_->setPageDatabase(database_.databasePath());
        salesViewModel_->setBackgroundFiguresReader([path = database_.databasePath()](
                                                                 const SalesHistoryQuery& q) {
            AppDatabase db(path);
            db.openForWorker();
            return TransactionRepository(TransactionRepository::Dependencies{db}).getSalesHistoryFigures(q, nullptr);
        });
        salesViewModel_->revisions().follow(&core_.refresh());
        proxies_.made("SalesViewModel");
        // The first load comes after the readers, the page database and the revisions are set, so
        // it can already use them.
        runGuarded(
            QStringLiteral("sales history load"), [this] { salesViewModel_->loadTransactions(); },
            FailureMode::CrashLog);
    }
    return *salesViewModel_;
}

OpenBillRepository& CounterPart::openBills() {
    if (!openBills_) {
        OpenBillRepository::Dependencies deps{database_, core_.audit(), *stockDeduction};
        deps.user = &accounts_.signedInUser();
        deps.postCreditSale = [this](const PosTransaction& sale, const Payment& payment) {
            office_.customerLedger().createCreditSaleEntry(SaleRecorder::creditSaleOf(sale, payment));
        };
        // The void is marked under the sale's own cashier, not the user signed in at that moment;
        // corrections() below passes the same four values.
        deps.markInvoiceVoided = [this](const PosTransaction& sale) {
            compliance_.invoiceNumbers().markInvoiceNumberVoided(sale.invoiceNumber, sale.id, sale.cashierId,
                                                                 sale.cashierName);
        };
        deps.paid = [this](const QString& saleId) { salesSync_->syncTransactionInBackground(saleId); };
        openBills_ = std::make_unique<OpenBillRepository>(deps);
    }
    return *openBills_;
}

CorrectionService& CounterPart::corrections() {
    if (!corrections_) {
        CorrectionService::Dependencies deps{database_, core_.audit(), compliance_.configuration()};
        // Checks the user id it is given, which need not be the signed-in user's.
        deps.userCan = [this](const QString& userId, const QString& key) {
            return accounts_.rolePermissions().userCan(userId, key);
        };
        deps.approver = &accounts_.managerApprover();
        deps.findUser = [this](const QString& id) { return accounts_.users().findById(id); };
        // The call may create the id, so it is left to the lambda: wiring the service does not
        // create one.
        deps.deviceId = [this] { return core_.session().getOrCreateDeviceId(); };
        deps.markInvoiceVoided = [this](const PosTransaction& sale) {
            compliance_.invoiceNumbers().markInvoiceNumberVoided(sale.invoiceNumber, sale.id, sale.cashierId,
                                                                 sale.cashierName);
        };
        deps.sync = salesSync_.get();
        corrections_ = std::make_unique<CorrectionService>(deps);
    }
    return *corrections_;
}

// Nothing is built here, unlike in the getters above: the authorizer is handed in from outside
// because its dialog needs a window, and this part keeps ownership of it.
ReprintAuthorizer* CounterPart::reprintAuthorizer() { return reprintAuthorizer_.get(); }

}  // namespace qpos
