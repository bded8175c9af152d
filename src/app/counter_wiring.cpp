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
#include "app/local_host_wiring.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/sync_wiring.h"
#include "app/window_wiring.h"
#include "models/bir_profile.h"
#include "models/loyalty_settings.h"
#include "models/module_visibility.h"
#include "models/promo_rule.h"
#include "models/role_registry.h"
#include "platform/bluetooth_scanner.h"
#include "platform/in_memory_secret_store.h"
#include "platform/print_service.h"
#include "platform/printer_link.h"
#include "platform/secret_store.h"
#include "platform/settings_preference_store.h"
#include "platform/widgets/dialog_print_service.h"
#include "platform/widgets/tray_system_notifier.h"
#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/auth/initial_admin_password_dialog.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/customers/customer_form_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/einvoice/einvoice_center_screen.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/inspection/inspection_mode_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/screens/laundry/laundry_screen.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/owner/mobile_owner_screen.h"
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/pos/sale_receipt_printer.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/products/product_label_preview_screen.h"
#include "presentation/screens/products/product_list_screen.h"
#include "presentation/screens/purchasing/purchase_orders_screen.h"
#include "presentation/screens/purchasing/supplier_ledger_screen.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/receipt_preview/receipt_preview_screen.h"
#include "presentation/screens/reports/report_pack_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/reprint/reprint_authorization_dialog.h"
#include "presentation/screens/reprint/reprint_history_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/today_sales_print.h"
#include "presentation/screens/sales/transaction_details_screen.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "presentation/screens/shifts/cash_drawer_logs_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/screens/shifts/shift_history_screen.h"
#include "presentation/screens/sync/sync_center_screen.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/tab_focus_rule.h"
#include "presentation/shell/window_placement.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/customer_repository.h"
#include "repositories/dashboard_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/kiosk_repository.h"
#include "repositories/laundry_repository.h"
#include "repositories/open_bill_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/permission_snapshot.h"
#include "repositories/product_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/queueing_repository.h"
#include "repositories/reading_repository.h"
#include "repositories/receiving_repository.h"
#include "repositories/reprint_counter.h"
#include "repositories/reprint_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/settings_repository.h"
#include "repositories/shift_sync_hook.h"
#include "repositories/stock_transfer_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_export_service.h"
#include "services/audit_trail_service.h"
#include "services/backend_login_service.h"
#include "services/backend_push.h"
#include "services/backend_user_sync.h"
#include "services/backup_service.h"
#include "services/bir_profile_service.h"
#include "services/branch_terminal_service.h"
#include "services/cash_drawer_service.h"
#include "services/compliance_command_center_service.h"
#include "services/compliance_configuration_service.h"
#include "services/connection_snapshot_import.h"
#include "services/correction_service.h"
#include "services/customer_ledger_service.h"
#include "services/customer_ux_preferences.h"
#include "services/data_reset_service.h"
#include "services/device_admin_check.h"
#include "services/documents/invoice_renderer.h"
#include "services/documents/invoice_service.h"
#include "services/einvoice_export_queue.h"
#include "services/failed_attempt_throttle.h"
#include "services/financial_report_service.h"
#include "services/inspection_mode_service.h"
#include "services/inventory_alert_service.h"
#include "services/invoice_number_service.h"
#include "services/laundry_sale_recorder.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_sale_submission.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/local_host_control.h"
#include "services/login_service.h"
#include "services/manager_approver.h"
#include "services/module_branch_inventory_service.h"
#include "services/offline_compliance_service.h"
#include "services/printer_status.h"
#include "services/privileged_pin_verifier.h"
#include "services/reprint_control_service.h"
#include "services/reprint_flow.h"
#include "services/role_permission_service.h"
#include "services/sale_document_printer.h"
#include "services/sale_recorder.h"
#include "services/session_auth_store.h"
#include "services/session_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/backend_access.h"
#include "services/sync/change_push.h"
#include "services/sync/device_heartbeat.h"
#include "services/sync/electronics_backend_link.h"
#include "services/sync/master_data_push.h"
#include "services/sync/remote_sales_pull.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/shared_settings_push.h"
#include "services/sync/shift_sync_service.h"
#include "services/sync/stock_movement_sync.h"
#include "services/sync/store_snapshot.h"
#include "services/sync/store_snapshot_import.h"
#include "services/sync/sync_context.h"
#include "services/thermal_printer_service.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/doc_layout/doc_layout.h"
#include "utils/iso_time.h"
#include "utils/log_categories.h"
#include "utils/service_support.h"
#include "utils/worker.h"
#include "viewmodels/access_context.h"
#include "viewmodels/app_access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/pos_catalog_follower.h"
#include "viewmodels/pos_layout_rules.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_form_recipes.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/queueing_viewmodel.h"
#include "viewmodels/reading_reprint_gate.h"
#include "viewmodels/reading_screen_rules.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "viewmodels/revision_follower.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_navigation.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/leave_guard.h"
#include "widgets/question_box.h"
#include "widgets/revision_visibility.h"
#include "widgets/search_field.h"

namespace qpos {

AppServices::CounterPart::CounterPart() = default;
AppServices::CounterPart::~CounterPart() = default;

namespace {
// The counter's receipt through the one print path of a sale: its first print
// is stamped and every later one goes through reprint control.
class ControlledSaleReceiptPrinter : public SaleReceiptPrinter {
public:
    explicit ControlledSaleReceiptPrinter(SaleDocumentPrinter& documents) : documents_(documents) {}
    void printSaleReceipt(const QString& saleId, Done done) override {
        auto once = std::make_shared<Done>(std::move(done));
        const auto finish = [once](Outcome outcome) {
            if (*once) std::exchange(*once, Done())(outcome);
        };
        try {
            documents_.printSaleReceipt(saleId, [finish](const PrintOutcome& printed) {
                Outcome outcome = Outcome::failed;
                switch (printed.status) {
                case PrintOutcome::Status::printed:
                case PrintOutcome::Status::cancelled: outcome = Outcome::printed; break;  // the user chose not to print
                case PrintOutcome::Status::refused:
                    outcome = printed.message == QLatin1String(SaleDocumentPrinter::kNotConfigured) ||
                                      printed.message == QLatin1String(SaleDocumentPrinter::kSaleNotFound)
                                  ? Outcome::notReady
                                  : Outcome::failed;
                    break;
                case PrintOutcome::Status::failed: outcome = Outcome::failed; break;
                }
                if (outcome != Outcome::printed)
                    qCWarning(lcSales).noquote() << "Receipt not printed:" << printed.message;
                finish(outcome);
            });
        } catch (const std::exception& e) {
            qCWarning(lcSales).noquote() << "Receipt not printed:" << errorText(e);
            finish(Outcome::failed);
        }
    }

private:
    SaleDocumentPrinter& documents_;
};

// Reading reprints under reprint control: approved (reason, maximum,
// approver's PIN) before the copy prints, recorded only once it printed.
class ControlledReadingReprintGate : public ReadingReprintGate {
public:
    ControlledReadingReprintGate(ReprintControlService& reprints, std::function<ReprintAuthorizer*()> authorizer,
                                 std::function<std::optional<User>()> requester)
        : reprints_(reprints), authorizer_(std::move(authorizer)), requester_(std::move(requester)) {}

    void authorise(const ReadingReprintRequest& r, Decided decided) override {
        const auto decide = [decided](const Decision& decision) {
            if (decided) decided(decision);
        };
        const std::optional<User> requester = requester_();
        ReprintAuthorizer* ask = nullptr;
        std::optional<ReprintPrompt> prompt;
        try {
            reprints_.precheck(r.documentType, r.number, requester);
            ask = authorizer_();
            prompt = ReprintPrompt{r.documentType, r.number, reprints_.dialogSettings(),
                                   reprints_.approverChoices(requester ? requester->id : QString())};
        } catch (const std::exception& e) {
            return decide(refusal(e));
        }
        if (!ask) return decide({false, QString()});
        ask->askForReprint(*prompt, [this, r, requester, decide](std::optional<ReprintAuthorizationInput> input) {
            if (!input) return decide({false, QString()});  // cancelled: nothing to say
            ReprintRequest request;
            request.documentType = r.documentType;
            request.referenceNumber = r.number;
            request.branchId = r.branch;
            request.terminalId = r.terminalId;
            request.reason = input->reason;
            request.approverId = input->approverId;
            request.managerPin = input->managerPin;
            request.requester = requester;
            try {
                approvals_.insert(key(r), reprints_.authorize(request));
            } catch (const std::exception& e) {
                return decide(refusal(e));
            }
            decide({});
        });
    }

    void recordPrinted(const ReadingReprintRequest& r) override {
        const auto approval = approvals_.take(key(r));
        if (approval) reprints_.record(*approval);
    }

private:
    static QString key(const ReadingReprintRequest& r) { return r.documentType + QLatin1Char('|') + r.readingId; }
    // A policy refusal reads as the policy says it.
    static Decision refusal(const std::exception& e) {
        const auto* app = dynamic_cast<const AppError*>(&e);
        return {false, app && app->kind() == AppError::Kind::State ? app->message() : errorText(e)};
    }

    ReprintControlService& reprints_;
    std::function<ReprintAuthorizer*()> authorizer_;
    std::function<std::optional<User>()> requester_;
    QHash<QString, std::optional<ReprintApproval>> approvals_;
};
}  // namespace

// The stored sales and the stock a sale takes, needed by the sync exchange.
void AppServices::setupSalesRecords() {
    const auto deviceId = deviceIdReader();
    counter_->transactions = std::make_unique<TransactionRepository>(
        TransactionRepository::Dependencies{.db = database_, .ownDeviceId = deviceId});
    counter_->stockDeduction = std::make_unique<SaleStockDeduction>(SaleStockDeduction::Dependencies{
        .db = database_, .expiry = *office_->expiry, .offline = *compliance_->offlineCompliance, .deviceId = deviceId});
}

// The counter: the sale recorder, the drawer, shifts and the printers.
void AppServices::setupCounter() {
    const auto deviceId = deviceIdReader();
    const auto stockAlertCheck = lowStockCheck();
    // After the commit of a sale with automatic sync on, the sale and the
    // stock movements are pushed in the background.
    counter_->saleRecorder =
        std::make_unique<SaleRecorder>(SaleRecorder::Dependencies{.db = database_,
                                                                  .sales = *counter_->transactions,
                                                                  .invoiceNumbers = *compliance_->invoiceNumbers,
                                                                  .offline = *compliance_->offlineCompliance,
                                                                  .deduction = *counter_->stockDeduction,
                                                                  .ledger = *office_->customerLedger,
                                                                  .audit = *core_->audit,
                                                                  .sync = sync_->salesSync.get(),
                                                                  .stockAlertCheck = stockAlertCheck,
                                                                  .shifts = [this] {
                                                                      return counter_->shiftRepository.get();
                                                                  }});
    counter_->cashDrawer = std::make_unique<CashDrawerService>(
        CashDrawerService::Dependencies{database_, *core_->audit, deviceId,
                                        [this] { return auth().currentUser() ? auth().currentUser()->id : QString(); },
                                        newUuidV4, systemNow, core_->permissionChecker.get()});
    CashierShiftRepository::Dependencies shiftDeps{database_, *core_->audit, deviceId,
                                                   [this] { return core_->session->getDeviceName(); }};
    shiftDeps.configuration = [this] { return compliance_->complianceService->getConfiguration(); };
    shiftDeps.drawerSummary = [this](const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                     const QString& shiftId) {
        return counter_->cashDrawer->summary(from, to, shiftId);
    };
    shiftDeps.sync = sync_->shiftSync.get();
    counter_->shiftRepository = std::make_unique<CashierShiftRepository>(shiftDeps);
    // Links open no device until a printer is connected.
    counter_->bluetoothLink = createBluetoothPrinterLink();
    counter_->networkLink = createNetworkPrinterLink();
    counter_->printerStatus = std::make_unique<PrinterStatus>();
    counter_->thermalPrinter = std::make_unique<BluetoothPrinterService>(
        BluetoothPrinterService::Dependencies{*counter_->bluetoothLink, counter_->networkLink.get(),
                                              counter_->cashDrawer.get(), counter_->printerStatus.get()});
    counter_->printService = std::make_unique<DialogPrintService>();
}

CashierShiftViewModel& AppServices::cashierShifts() {
    if (!counter_->cashierShifts) {
        counter_->cashierShifts = std::make_unique<CashierShiftViewModel>(*counter_->shiftRepository);
        // No first load: the update operation, run right after this, loads the
        // signed-in user's shift once the current piece of work has finished,
        // and again whenever the signed-in user changes.
        const auto update = [this] {
            QTimer::singleShot(0, counter_->cashierShifts.get(),
                               [this] { counter_->cashierShifts->loadForUser(auth().currentUser()); });
        };
        QObject::connect(&auth(), &AuthViewModel::changed, counter_->cashierShifts.get(), update);
        counter_->cashierShifts->revisions().follow(core_->refresh.get());
        counter_->cashierShifts->readRevisionsOnWorker(database_.databasePath());
        proxies_.made("CashierShiftViewModel");
        update();
    }
    return *counter_->cashierShifts;
}

PosViewModel& AppServices::posViewModel() {
    if (!counter_->posViewModel) {
        PosViewModel::Dependencies deps;
        deps.products = office_->products.get();
        deps.catalog = &productViewModel();
        deps.settings = core_->settingsRepository.get();
        deps.shifts = counter_->shiftRepository.get();
        deps.recorder = counter_->saleRecorder.get();
        deps.permissions = core_->permissionChecker.get();
        deps.refresh = core_->refresh.get();
        deps.activePromos = [this] { return core_->session->getActivePromos(); };
        deps.loyaltySettings = [this] { return core_->session->getLoyaltySettings(); };
        deps.approver = accounts_->managerApprover.get();
        deps.discountPinRequired = [this] {
            return compliance_->complianceService->getConfiguration().managerPinRequired(QStringLiteral("discount"));
        };
        deps.audit = core_->audit.get();
        deps.submitToLocalHost = [this](const QString& saleId) { host_->localHostSales->submitInBackground(saleId); };
        // Settings and tax changes made elsewhere reach the counter once per
        // burst of revisions; its catalogue is the product view model's.
        counter_->posViewModel = std::make_unique<PosViewModel>(deps);
        PosViewModel* pos = counter_->posViewModel.get();
        AuthViewModel* signedIn = &auth();
        const auto follow = [pos, signedIn] {
            const auto user = signedIn->currentUser();
            pos->followSessionUser(user ? user->id : QString());
        };
        follow();
        QObject::connect(signedIn, &AuthViewModel::changed, pos, follow);
        proxies_.made("PosViewModel");
    }
    return *counter_->posViewModel;
}

SaleReceiptPrinter& AppServices::saleReceiptPrinter() {
    if (!counter_->saleReceiptPrinter)
        counter_->saleReceiptPrinter = std::make_unique<ControlledSaleReceiptPrinter>(saleDocuments());
    return *counter_->saleReceiptPrinter;
}

SalesViewModel& AppServices::salesViewModel() {
    if (!counter_->salesViewModel) {
        counter_->salesViewModel = std::make_unique<SalesViewModel>(*counter_->transactions);
        // A year of sales takes long to count and sum: read on a worker's own connection.
        counter_->salesViewModel->setBackgroundReader(
            [path = database_.databasePath()](const SalesViewModel::ReadRequest& r) {
                AppDatabase db(path);
                db.openForWorker();
                TransactionRepository sales(TransactionRepository::Dependencies{db});
                SalesViewModel::ReadAnswer answer;
                if (r.categories) answer.categories = sales.getCategorySalesSummariesIn(*r.categories);
                if (r.figures)
                    answer.figures = sales.getSalesHistoryFigures(r.list, &answer.totals);
                else
                    answer.totals = sales.getSalesHistoryTotals(r.list);
                if (r.page) answer.page = sales.getSalesHistoryPageAfter(r.list, std::nullopt, SalesViewModel::kPageSize);
                if (r.today) answer.today = sales.getSalesHistoryPage(*r.today, 0, std::numeric_limits<int>::max());
                return answer;
            });
        counter_->salesViewModel->setPageDatabase(database_.databasePath());
        counter_->salesViewModel->setBackgroundFiguresReader([path = database_.databasePath()](
                                                                 const SalesHistoryQuery& q) {
            AppDatabase db(path);
            db.openForWorker();
            return TransactionRepository(TransactionRepository::Dependencies{db}).getSalesHistoryFigures(q, nullptr);
        });
        counter_->salesViewModel->revisions().follow(core_->refresh.get());
        proxies_.made("SalesViewModel");
        runGuarded(
            QStringLiteral("sales history load"), [this] { counter_->salesViewModel->loadTransactions(); },
            FailureMode::CrashLog);
    }
    return *counter_->salesViewModel;
}

OpenBillRepository& AppServices::openBills() {
    if (!counter_->openBills) {
        OpenBillRepository::Dependencies deps{database_, *core_->audit, *counter_->stockDeduction};
        deps.user = core_->permissionChecker.get();
        deps.postCreditSale = [this](const PosTransaction& sale, const Payment& payment) {
            office_->customerLedger->createCreditSaleEntry(SaleRecorder::creditSaleOf(sale, payment));
        };
        deps.markInvoiceVoided = [this](const PosTransaction& sale) {
            compliance_->invoiceNumbers->markInvoiceNumberVoided(sale.invoiceNumber, sale.id, sale.cashierId,
                                                                 sale.cashierName);
        };
        deps.paid = [this](const QString& saleId) { sync_->salesSync->syncTransactionInBackground(saleId); };
        counter_->openBills = std::make_unique<OpenBillRepository>(deps);
    }
    return *counter_->openBills;
}

CorrectionService& AppServices::corrections() {
    if (!counter_->corrections) {
        CorrectionService::Dependencies deps{database_, *core_->audit, *compliance_->complianceService};
        deps.userCan = [this](const QString& userId, const QString& key) {
            return accounts_->rolePermissions->userCan(userId, key);
        };
        deps.approver = accounts_->managerApprover.get();
        deps.findUser = [this](const QString& id) { return accounts_->users->findById(id); };
        deps.deviceId = [this] { return core_->session->getOrCreateDeviceId(); };
        deps.markInvoiceVoided = [this](const PosTransaction& sale) {
            compliance_->invoiceNumbers->markInvoiceNumberVoided(sale.invoiceNumber, sale.id, sale.cashierId,
                                                                 sale.cashierName);
        };
        deps.sync = sync_->salesSync.get();
        counter_->corrections = std::make_unique<CorrectionService>(deps);
    }
    return *counter_->corrections;
}

namespace {

ReadingServiceDependencies readingDependencies(AppDatabase& db, ReadingRepository& readings,
                                               CashierShiftRepository& shifts, AuditTrailService& audit,
                                               RolePermissionService& permissions, UserRepository& users,
                                               ComplianceConfigurationService& compliance, BirProfileService& bir,
                                               CashDrawerService& drawer, SessionService& session,
                                               BranchTerminalService& terminals, AppRefreshController& refresh) {
    ReadingServiceDependencies deps{db, readings, shifts, audit};
    deps.changed = [&refresh] { refresh.bump(); };
    deps.knownUserCan = [&permissions](const QString& userId, const QString& key) {
        return permissions.knownUserCan(userId, key);
    };
    deps.userRole = [&users](const QString& userId) {
        const auto user = users.findById(userId);
        return user ? user->role : QString();
    };
    deps.configuration = [&compliance] { return compliance.getConfiguration(); };
    deps.birProfile = [&bir] { return bir.getProfile(); };
    deps.drawerSummary = [&drawer](const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                   const QString& shiftId) { return drawer.summary(from, to, shiftId); };
    deps.deviceId = [&session] { return session.getOrCreateDeviceId(); };
    deps.deviceName = [&session] { return session.getDeviceName(); };
    deps.terminalId = [&terminals] {
        return terminals.currentDeviceRegistration().value(QStringLiteral("terminal_id")).toString();
    };
    return deps;
}

}  // namespace

XReadingService& AppServices::xReadings() {
    if (!counter_->xReadings) {
        if (!counter_->readings) {
            counter_->reprintCounter = std::make_unique<StoredReprintCounter>(database_);
            counter_->readings = std::make_unique<ReadingRepository>(database_, counter_->reprintCounter.get());
        }
        counter_->xReadings = std::make_unique<XReadingService>(readingDependencies(
            database_, *counter_->readings, *counter_->shiftRepository, *core_->audit, *accounts_->rolePermissions,
            *accounts_->users, *compliance_->complianceService, *compliance_->birProfiles, *counter_->cashDrawer,
            *core_->session, *host_->branchTerminals, *core_->refresh));
    }
    return *counter_->xReadings;
}

ZReadingService& AppServices::zReadings() {
    if (!counter_->zReadings) {
        xReadings();  // builds the shared repository
        counter_->zReadings = std::make_unique<ZReadingService>(readingDependencies(
            database_, *counter_->readings, *counter_->shiftRepository, *core_->audit, *accounts_->rolePermissions,
            *accounts_->users, *compliance_->complianceService, *compliance_->birProfiles, *counter_->cashDrawer,
            *core_->session, *host_->branchTerminals, *core_->refresh));
    }
    return *counter_->zReadings;
}

std::function<ZReading()> AppServices::zReadingJob(const QString& userId, const QString& userName,
                                                   const QString& shiftId, double countedCash) {
    // What the service reads through the interface's objects, taken here.
    const std::optional<bool> allowed =
        accounts_->rolePermissions->knownUserCan(userId, QString::fromLatin1(ZReadingService::kPermission));
    const auto user = accounts_->users->findById(userId);
    const QString role = user ? user->role : QString();
    const ComplianceConfiguration configuration = compliance_->complianceService->getConfiguration();
    const BirProfile profile = compliance_->birProfiles->getProfile();
    const QString deviceId = core_->session->getOrCreateDeviceId();
    const QString deviceName = core_->session->getDeviceName();
    const QString terminalId =
        host_->branchTerminals->currentDeviceRegistration().value(QStringLiteral("terminal_id")).toString();
    const QString signedIn = auth().currentUser() ? auth().currentUser()->id : QString();
    return [=, path = database_.databasePath()] {
        AppDatabase db(path);
        db.openForWorker();
        AuditTrailService audit(db);
        StoredReprintCounter counter(db);
        ReadingRepository readings(db, &counter);
        CashDrawerService drawer({db, audit, [deviceId] { return deviceId; }, [signedIn] { return signedIn; }});
        CashierShiftRepository::Dependencies shiftDeps{db, audit, [deviceId] { return deviceId; },
                                                       [deviceName] { return deviceName; }};
        shiftDeps.configuration = [configuration] { return configuration; };
        shiftDeps.drawerSummary = [&drawer](const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                            const QString& id) { return drawer.summary(from, to, id); };
        CashierShiftRepository shifts(shiftDeps);
        ReadingServiceDependencies deps{db, readings, shifts, audit};
        deps.knownUserCan = [allowed](const QString&, const QString& key) -> std::optional<bool> {
            if (key == QLatin1String(ZReadingService::kPermission)) return allowed;
            return std::nullopt;
        };
        deps.userRole = [role](const QString&) { return role; };
        deps.configuration = [configuration] { return configuration; };
        deps.birProfile = [profile] { return profile; };
        deps.deviceId = [deviceId] { return deviceId; };
        deps.deviceName = [deviceName] { return deviceName; };
        deps.terminalId = [terminalId] { return terminalId; };
        return ZReadingService(deps).generate(userId, userName, shiftId, countedCash);
    };
}

ReadingReprintGate& AppServices::readingReprintGate() {
    if (!counter_->readingReprintGate)
        counter_->readingReprintGate = std::make_unique<ControlledReadingReprintGate>(
            reprintControl(), [this] { return counter_->reprintAuthorizer.get(); },
            [this] { return auth().currentUser(); });
    return *counter_->readingReprintGate;
}

ReprintControlService& AppServices::reprintControl() {
    if (!counter_->reprintControl) {
        ReprintControlService::Dependencies deps{database_, *core_->audit, *compliance_->complianceService};
        deps.userCan = [this](const QString& userId, const QString& key) {
            return accounts_->rolePermissions->userCan(userId, key);
        };
        deps.users = accounts_->users.get();
        deps.throttle = core_->throttle.get();
        counter_->reprintControl = std::make_unique<ReprintControlService>(deps);
    }
    return *counter_->reprintControl;
}

void AppServices::setReprintAuthorizer(std::unique_ptr<ReprintAuthorizer> authorizer) {
    counter_->reprintAuthorizer = std::move(authorizer);
    if (counter_->saleDocuments) counter_->saleDocuments->setAuthorizer(counter_->reprintAuthorizer.get());
}

SaleDocumentPrinter& AppServices::saleDocuments() {
    if (!counter_->saleDocuments) {
        counter_->reprints = std::make_unique<ReprintRepository>(database_);
        SaleDocumentPrinter::Dependencies deps{reprintControl(), *counter_->reprints, *counter_->printService};
        deps.loadSale = [this](const QString& id) { return counter_->transactions->getTransactionBundle(id); };
        deps.currentUser = [this] { return auth().currentUser(); };
        deps.settings = [this] { return settings().settings(); };
        deps.invoiceDocument = [this](const TransactionBundle& sale, const QString& type, const StoreSettings& s) {
            const InvoiceRenderer renderer;
            const InvoiceService invoices(database_, renderer);
            const InvoiceData data =
                invoices.invoiceData(sale, type, s, taxpayerHeaderOf(compliance_->birProfiles->getProfile()));
            return renderer.invoiceDocument(s.invoiceTitle, data, s.printerPaperSize);
        };
        deps.authorizer = counter_->reprintAuthorizer.get();
        deps.recorded = [this] { core_->refresh->bump(); };
        counter_->saleDocuments = std::make_unique<SaleDocumentPrinter>(deps);
    }
    return *counter_->saleDocuments;
}

TransactionRepository& AppServices::transactions() { return *counter_->transactions; }
SaleRecorder& AppServices::saleRecorder() { return *counter_->saleRecorder; }
CashierShiftRepository& AppServices::shiftRepository() { return *counter_->shiftRepository; }
CashDrawerService& AppServices::cashDrawer() { return *counter_->cashDrawer; }
BluetoothPrinterService& AppServices::thermalPrinter() { return *counter_->thermalPrinter; }
PrinterStatus& AppServices::printerStatus() { return *counter_->printerStatus; }
PrintService& AppServices::printService() { return *counter_->printService; }
ReprintAuthorizer* AppServices::reprintAuthorizer() { return counter_->reprintAuthorizer.get(); }

// The counter: the cashier screen (its route and the cashier shell's body),
// the payment, open bills, receipts and reprints, the sales history, the
// shift screens and the printer setup.
void QuorvelPosApp::registerCounterScreens() {
    // The cashier screen: on "/pos" with its own title bar, and as the
    // cashier shell's body without one.
    auto makePos = [this](bool embedded) -> QWidget* {
        PosScreen::Dependencies deps;
        deps.pos = &services_->posViewModel();
        deps.catalog = &services_->productViewModel();
        deps.settings = &services_->settings();
        deps.access = access_;
        deps.shifts = &services_->cashierShifts();
        deps.sync = &services_->backendSync();
        deps.customers = [this] { return services_->customers().getCustomers(); };
        deps.activePromos = [this] { return services_->session().getActivePromos(); };
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.embedded = embedded;
        deps.hostSync = posHostSyncDependencies(*services_);
        try {
            // The counter's copy is the catalogue's: a screen made again reads nothing twice.
            deps.pos->initialize();
            if (deps.catalog->products().isEmpty() && !deps.catalog->isLoading())
                deps.catalog->loadProductsInBackground(QStringLiteral("pos_screen"));
        } catch (const std::exception& e) {
            qCWarning(lcUi).noquote() << QStringLiteral("Cashier screen load failed: ") + QString::fromUtf8(e.what());
        }
        auto* screen = showing(new PosScreen(std::move(deps)),
                               {&services_->posViewModel().revisions(), &services_->productViewModel().revisions()});
        // The dialogs, the sale completion and the keyboard live as long as the screen.
        SaleCompletionFlow* flows = makePosScreenFlows(posFlowDependencies(*services_, *navigator_)).release();
        flows->setParent(screen);
        screen->setFlows(flows);
        PosShortcuts::Dependencies keys = posKeyDependencies(*services_, *navigator_, flows);
        keys.searchField = [screen]() -> QLineEdit* { return screen->searchField(); };
        keys.selectedCartIndex = [screen] { return screen->selectedCartIndex(); };
        keys.editQuantity = [this, screen](const CartItem& line) {
            const QList<CartItem>& cart = services_->posViewModel().cart();
            for (int i = 0; i < cart.size(); ++i)
                if (cart.at(i).product.id == line.product.id && cart.at(i).variantName == line.variantName)
                    screen->showLineQuantityDialog(i);
        };
        keys.toggleFullScreen = [screen] { screen->toggleFullScreen(); };
        keys.addProduct = [screen](const Product& product) { screen->addScannedProduct(product); };
        PosShortcuts* shortcuts = installPosScanner(screen, std::move(keys));
        QObject::connect(screen, &PosScreen::searchSubmitted, shortcuts, &PosShortcuts::submitSearch);
        auto* bar = new PosMobileCheckoutBar(services_->posViewModel(), screen);
        QObject::connect(bar, &PosMobileCheckoutBar::cartRequested, screen, &PosScreen::openCartSheet);
        QObject::connect(bar, &PosMobileCheckoutBar::checkoutRequested, screen,
                         [screen, flows] { flows->checkout(screen, false); });
        screen->setMobileCheckoutBar(bar);
        return screen;
    };
    navigator_->setScreenFactory(routes::pos, [makePos](const QVariant&) { return makePos(false); });
    // After a sale the catalogue re-reads only the products the sale changed.
    auto* soldProducts = new PosCatalogFollower(services_->posViewModel(), services_->productViewModel(), this);
    soldProducts->setDatabasePath(services_->database().databasePath());
    homeBodies_.pos = [makePos] { return makePos(true); };
    // Reprints ask for their reason and approval over this window.
    QPointer<QuorvelPosApp> window(this);
    services_->setReprintAuthorizer(
        std::make_unique<DialogReprintAuthorizer>([window]() -> QWidget* { return window.data(); }));
    // A sale's receipt: the argument is its id, or a map with "transactionId";
    // whether a print is a reprint is the sale's own record, never the argument's.
    navigator_->setScreenFactory(routes::receiptPreview, [this](const QVariant& args) -> QWidget* {
        ReceiptPreviewViewModel::Dependencies deps;
        deps.loadSale = [this](const QString& id) { return services_->transactions().getTransactionBundle(id); };
        deps.settings = [this] { return services_->settings().settings(); };
        deps.printer = &services_->saleDocuments();
        auto* preview = new ReceiptPreviewViewModel(deps);
        preview->open(receipt_preview_rules::saleIdFromArgument(args).value_or(QString()));
        // Closing goes back to where the receipt was opened from (the
        // sales history, the POS); a receipt that is the only page goes home.
        ReceiptPreviewScreen::Dependencies screen{preview, [this] {
                                                      if (!navigator_->pop())
                                                          navigator_->pushAndRemoveAll(routes::home);
                                                  }};
        screen.chooseSavePath = [this](const QString& suggested) {
            return QFileDialog::getSaveFileName(this, QStringLiteral("Export PDF"), suggested,
                                                QStringLiteral("PDF (*.pdf)"));
        };
        return new ReceiptPreviewScreen(std::move(screen));
    });
    // The full payment screen over the POS cart, and the open bills.
    navigator_->setScreenFactory(routes::payment, [this](const QVariant&) -> QWidget* {
        return new PaymentScreen(paymentScreenDependencies(*services_, *navigator_));
    });
    navigator_->setScreenFactory(routes::openBills, [this](const QVariant&) -> QWidget* {
        return new OpenBillsScreen(openBillsDependencies(*services_, *navigator_));
    });
    navigator_->setScreenFactory(routes::reprintHistory, [this](const QVariant&) -> QWidget* {
        auto* history = new ReprintHistoryViewModel(services_->reprintControl());
        auto* screen = new ReprintHistoryScreen(*history);
        history->setParent(screen);
        return screen;
    });
    registerSalesScreens();
    registerShiftScreens();
    registerPrinterSetupScreen();
}

// The sales history corrects sales through the application's correction
// service, reprints through the receipt preview, and acts as the signed-in user.
void QuorvelPosApp::registerSalesScreens() {
    auto openRoute = [this](const QString& route, const QVariant& argument) { navigator_->push(route, argument); };
    navigator_->setScreenFactory(routes::salesHistory, [this, openRoute](const QVariant&) -> QWidget* {
        AuthViewModel* auth = &services_->auth();
        SalesHistoryScreen::Dependencies deps;
        deps.sales = &services_->salesViewModel();
        deps.currentUser = [auth] { return auth->currentUser(); };
        deps.can = [auth](const QString& key) { return auth->can(key); };
        deps.corrections = &services_->corrections();
        deps.approvers = [this](const QString& requesterId) {
            QList<CorrectionApprover> out;
            for (const User& u : services_->users().getUsers())
                if (u.isActive && ManagerApprover::approverRoles().contains(RoleRegistry::normalize(u.role)))
                    out << CorrectionApprover{u.id, u.name};
            Q_UNUSED(requesterId);
            return out;
        };
        deps.refreshAfterCorrection = [this] {
            services_->productViewModel().loadProductsInBackground(QStringLiteral("correction"));
            services_->inventoryViewModel().load();
            services_->dashboardViewModel().load();
        };
        deps.print = &services_->printService();
        deps.paperSize = [this] {
            const auto& s = services_->settings().settings();
            return s ? s->printerPaperSize : QString();
        };
        deps.printerSet = [this] {
            const auto& s = services_->settings().settings();
            return pos_rules::isPrinterReady(s ? &*s : nullptr);
        };
        deps.terminalCode = [this](const QString& terminalId) {
            if (terminalId.trimmed().isEmpty()) return QString();
            const auto rows = services_->database().rawQuery(
                QStringLiteral("SELECT code FROM terminals WHERE id = ? OR device_id = ? ORDER BY rowid LIMIT 1"),
                {terminalId, terminalId});
            return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("code")).toString();
        };
        deps.openRoute = openRoute;
        deps.routeOpens = [this](const QString& route) { return navigator_->opensFor(route); };
        TodaySalesPrint today;
        today.settings = [this] { return services_->settings().settings(); };
        today.printer = &services_->thermalPrinter();
        today.ask = [](QWidget* page, const QString& title, const QString& text, const QStringList& buttons) {
            return askQuestion(page, title, text, buttons);
        };
        today.openRoute = [this](const QString& route) { navigator_->push(route); };
        today.notify = [](const QString& message) { AppMessenger::showMessage(message); };
        deps.printTodaySales = [this, today](QWidget* page) { today.run(page, services_->salesViewModel()); };
        deps.salesRecords = &services_->transactions();
        // A year of sales takes seconds to sum: the report is built on a
        // worker with its own connection, and the newest build wins.
        deps.buildProfitReport = [this, path = services_->database().databasePath()](
                                     const SalesHistoryQuery& query,
                                     std::function<void(Result<FinancialReport>)> done) {
            runOnWorker(
                this, QStringLiteral("sales and profit report"),
                [path, query] {
                    AppDatabase db(path);
                    db.openForWorker();
                    TransactionRepository sales(TransactionRepository::Dependencies{db});
                    return FinancialReportService(sales).buildReport(query);
                },
                [done](FinancialReport report) { done(Result<FinancialReport>::success(std::move(report))); },
                [done](const QString& error) {
                    qCWarning(lcUi).noquote() << "Sales and profit report failed:" << error;
                    done(Result<FinancialReport>::failure(error));
                });
        };
        deps.storeName = [this] {
            const auto& settings = services_->settings().settings();
            return settings ? settings->storeName.trimmed() : QString();
        };
        return showing(new SalesHistoryScreen(std::move(deps)), {&services_->salesViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::transactionDetails, [this, openRoute](const QVariant& argument) -> QWidget* {
        return showing(new TransactionDetailsScreen({&services_->salesViewModel(), argument.toString(), openRoute}),
                       {&services_->salesViewModel().revisions()});
    });
}

void QuorvelPosApp::registerPrinterSetupScreen() {
    navigator_->setScreenFactory(routes::printerSetup,
                                 [this](const QVariant&) -> QWidget* { return makePrinterSetupScreen(); });
}

QWidget* QuorvelPosApp::makePrinterSetupScreen() {
    AuthViewModel* auth = &services_->auth();
    CashDrawerService* drawer = &services_->cashDrawer();
    PrinterSetupScreen::Dependencies deps;
    deps.settings = &services_->settings();
    deps.print = &services_->printService();
    deps.can = [auth](const QString& key) { return auth->can(key); };
    deps.isAdmin = [auth] { return auth->isAdmin(); };
    deps.loadDrawerPolicy = [drawer] { return drawer->getSettings(); };
    deps.saveDrawerPolicy = [drawer](const CashDrawerSettings& policy) { drawer->saveSettings(policy); };
    deps.recordDrawerEvent = [drawer](const QString& action, const QString& status, const QString& reason,
                                      const QString& error) { drawer->recordEvent(action, status, reason, error); };
    deps.close = [this] { navigator_->pop(); };
    deps.thermalPrinter = &services_->thermalPrinter();
    deps.printerStatus = &services_->printerStatus();
    deps.bluetoothScanner = [] { return createPlatformBluetoothScanner(); };
    return new PrinterSetupScreen(std::move(deps));
}

// The shift dialogs of the home shell and the shift, drawer log and reading screens.
void QuorvelPosApp::registerShiftScreens() {
    shift_ui::SaveFileChooser chooseSavePath = [this](const QString& title, const QString& suggested,
                                                      const QString& extension) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(this, title, suggested, QStringLiteral("*.") + extension);
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
    const shift_ui::ShiftReportOutput report{&services_->printService(), chooseSavePath};

    ShiftDialogContext dialogs;
    dialogs.auth = &services_->auth();
    dialogs.shifts = &services_->cashierShifts();
    dialogs.drawerSummary = [this](const QString& id, const QString& name, const QDateTime& from, const QDateTime& to) {
        return services_->transactions().getDrawerClosingSummary(id, name, from, to);
    };
    dialogs.storeSettings = [this] { return services_->settingsRepository().getSettings(); };
    dialogs.printer = &services_->thermalPrinter();
    dialogs.report = report;
    dialogs.logout = [](QWidget* host) {
        if (auto* shell = qobject_cast<HomeShellScreen*>(host)) shell->logoutToLogin();
    };
    dialogs.zReadingRoles = [this] {
        try {
            return services_->rolePermissions().roleNamesHolding(QStringLiteral("compliance.z_reading"));
        } catch (const std::exception& e) {
            qCWarning(lcUi) << "roles holding the Z-Reading right unread:" << e.what();
            return QStringList{};
        }
    };
    dialogs.mayRunZReading = [this] { return navigator_->opensFor(routes::zReading); };
    dialogs.openZReading = [this](QWidget*) { navigator_->push(routes::zReading); };
    homeDialogs_ = shiftDialogs(dialogs);

    auto readingScreen = [this, chooseSavePath](bool z) {
        ReadingScreen::Dependencies deps;
        // A Z-Reading sums and locks a shift's sales: generated on a worker with its own connection.
        deps.source = z ? readingSource(
                              services_->zReadings(),
                              [this](const ReadingUser& user, double cash, const QString& shiftId) {
                                  return services_->zReadingJob(user.id, user.name, shiftId, cash);
                              },
                              [this] { services_->refresh().bump(); })
                        : readingSource(services_->xReadings());
        deps.auth = &services_->auth();
        deps.paperSetting = [this] {
            const auto& settings = services_->settings().settings();
            return settings ? settings->printerPaperSize : QStringLiteral("58mm");
        };
        deps.print = &services_->printService();
        deps.reprintGate = &services_->readingReprintGate();
        deps.chooseSavePath = chooseSavePath;
        return new ReadingScreen(std::move(deps));
    };
    navigator_->setScreenFactory(routes::xReading,
                                 [readingScreen](const QVariant&) -> QWidget* { return readingScreen(false); });
    navigator_->setScreenFactory(routes::zReading,
                                 [readingScreen](const QVariant&) -> QWidget* { return readingScreen(true); });
    navigator_->setScreenFactory(routes::shiftHistory, [this, report, dialogs](const QVariant&) -> QWidget* {
        ShiftHistoryScreen::Dependencies deps;
        deps.loadShifts = [this](const std::optional<QString>& status) {
            return services_->shiftRepository().getShifts(status);
        };
        deps.report = report;
        deps.mayClose = [dialogs](const CashierShift& shift) { return mayCloseShift(dialogs, shift); };
        deps.closeShift = [dialogs](const CashierShift& shift, QWidget* host, std::function<void()> closed) {
            openCloseShiftDialogFor(dialogs, host, shift, std::move(closed));
        };
        return new ShiftHistoryScreen(std::move(deps));
    });
    navigator_->setScreenFactory(routes::cashDrawerLogs, [this](const QVariant&) -> QWidget* {
        CashDrawerLogsScreen::Dependencies deps;
        deps.history = [this](const QString& action, const QString& search) {
            return services_->cashDrawer().history(action, search);
        };
        deps.summary = [this] { return services_->cashDrawer().summary().toMap(); };
        return new CashDrawerLogsScreen(std::move(deps));
    });
}

}  // namespace qpos
