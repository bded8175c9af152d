#include "app/compliance_wiring.h"

#include <QFileDialog>
#include <QTimer>

#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "models/module_visibility.h"
#include "platform/in_memory_secret_store.h"
#include "platform/print_service.h"
#include "platform/secret_store.h"
#include "platform/widgets/dialog_print_service.h"
#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/customers/customer_form_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/einvoice/einvoice_center_screen.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "presentation/screens/inspection/inspection_mode_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/screens/laundry/laundry_screen.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/owner/mobile_owner_screen.h"
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/products/product_label_preview_screen.h"
#include "presentation/screens/products/product_list_screen.h"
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
#include "repositories/stock_transfer_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_export_service.h"
#include "services/audit_trail_service.h"
#include "services/backend_login_service.h"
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
#include "services/manager_approver.h"
#include "services/module_branch_inventory_service.h"
#include "services/offline_compliance_service.h"
#include "services/privileged_pin_verifier.h"
#include "services/reprint_control_service.h"
#include "services/role_permission_service.h"
#include "services/sale_document_printer.h"
#include "services/sale_recorder.h"
#include "services/session_service.h"
#include "services/stock_transfer_sync.h"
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
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/doc_layout/doc_layout.h"
#include "utils/iso_time.h"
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
#include "viewmodels/pos_catalog_follower.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_form_recipes.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/queueing_viewmodel.h"
#include "viewmodels/reading_screen_rules.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "viewmodels/revision_follower.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/leave_guard.h"
#include "widgets/question_box.h"
#include "widgets/revision_visibility.h"

namespace qpos {

AppServices::CompliancePart::CompliancePart() = default;
AppServices::CompliancePart::~CompliancePart() = default;

// The compliance configuration, the invoice numbers and the offline queue,
// the taxpayer profile and the report pack's runner.
void AppServices::setupCompliance() {
    const auto deviceId = deviceIdReader();
    compliance_->complianceService = std::make_unique<ComplianceConfigurationService>(database_, *core_->audit);
    compliance_->complianceService->setAuthority(core_->permissionChecker.get(), accounts_->pinVerifier.get(),
                                                 core_->throttle.get());
    compliance_->offlineCompliance =
        std::make_unique<OfflineComplianceService>(OfflineComplianceService::Dependencies{database_});
    compliance_->invoiceNumbers = std::make_unique<InvoiceNumberService>(
        InvoiceNumberService::Dependencies{.db = database_,
                                           .audit = core_->audit.get(),
                                           .deviceId = deviceId,
                                           .signedIn = core_->permissionChecker.get()});
    BirProfileService::Dependencies birDeps{database_, *core_->audit};
    birDeps.pins = accounts_->pinVerifier.get();
    birDeps.signedIn = core_->permissionChecker.get();
    birDeps.throttle = core_->throttle.get();
    compliance_->birProfiles = std::make_unique<BirProfileService>(birDeps);
    compliance_->complianceReports = std::make_unique<ThreadedComplianceReportRunner>(database_.databasePath());
}

ComplianceConfigurationViewModel& AppServices::compliance() {
    if (!compliance_->complianceViewModel) {
        compliance_->complianceViewModel =
            std::make_unique<ComplianceConfigurationViewModel>(*compliance_->complianceService);
        compliance_->complianceViewModel->revisions().follow(core_->refresh.get());
        proxies_.made("ComplianceConfigurationViewModel");
        compliance_->complianceViewModel->load();
    }
    return *compliance_->complianceViewModel;
}

std::function<settings_invoice::SeriesPanelRead()> AppServices::seriesPanelReader() const {
    return settings_invoice::workerSeriesPanelReader(database_.databasePath());
}

EInvoiceExportQueue& AppServices::eInvoiceExports() {
    if (!compliance_->eInvoiceExports) {
        compliance_->eInvoiceDocuments =
            std::make_unique<EInvoiceDocumentService>(database_, *counter_->transactions, *compliance_->birProfiles);
        compliance_->eInvoiceExports = std::make_unique<EInvoiceExportQueue>(
            EInvoiceExportQueue::Dependencies{.db = database_,
                                              .documents = *compliance_->eInvoiceDocuments,
                                              .audit = *core_->audit,
                                              .signedIn = core_->permissionChecker.get()});
    }
    return *compliance_->eInvoiceExports;
}

InspectionModeService& AppServices::inspectionMode() {
    if (!compliance_->inspectionMode)
        compliance_->inspectionMode = std::make_unique<InspectionModeService>(
            InspectionModeService::Dependencies{.db = database_,
                                                .audit = *core_->audit,
                                                .signedIn = core_->permissionChecker.get(),
                                                .deviceId = [this] { return core_->session->getOrCreateDeviceId(); }});
    return *compliance_->inspectionMode;
}

InvoiceNumberService& AppServices::invoiceNumbers() { return *compliance_->invoiceNumbers; }
OfflineComplianceService& AppServices::offlineCompliance() { return *compliance_->offlineCompliance; }
BirProfileService& AppServices::birProfiles() { return *compliance_->birProfiles; }
ComplianceReportRunner& AppServices::complianceReports() { return *compliance_->complianceReports; }

// The report pack, the e-invoice center, inspection mode, the audit trail and
// the compliance command center.
void QuorvelPosApp::registerComplianceScreens() {
    navigator_->setScreenFactory(routes::complianceReports, [this](const QVariant&) -> QWidget* {
        auto* reports = new ReportPackViewModel(services_->complianceReports());
        ReportPackScreen::Dependencies deps{.viewModel = reports, .dashboard = &services_->dashboardViewModel()};
        deps.chooseSavePath = [this](const QString& title, const QString& suggested) {
            return QFileDialog::getSaveFileName(this, title, suggested);
        };
        deps.printPreview = [this](const QString& job, const std::function<doc::Document()>& build) {
            services_->printService().printDocument(job, build);
        };
        deps.notify = [](const QString& text) { AppMessenger::showMessage(text); };
        auto* screen = new ReportPackScreen(std::move(deps));
        reports->setParent(screen);
        // Opens on the current month: the whole history grows with the shop's age.
        QTimer::singleShot(0, reports, [reports] {
            const QDate today = Clock::system().nowDateTime().date();
            const QDate first(today.year(), today.month(), 1);
            reports->setDateRange({first, first.addMonths(1).addDays(-1)});
        });
        return screen;
    });
    // The system save-file dialog: the chosen path, nothing when cancelled.
    const SaveFileChooser saveFileChooser = [this](const QString& title, const QString& suggested,
                                                   const QString& filter) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(this, title, suggested, filter);
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
    navigator_->setScreenFactory(routes::eInvoiceCenter, [this, saveFileChooser](const QVariant&) -> QWidget* {
        return EInvoiceCenterScreen::create(services_->eInvoiceExports(), saveFileChooser);
    });
    navigator_->setScreenFactory(routes::inspectionMode, [this, saveFileChooser](const QVariant&) -> QWidget* {
        return InspectionModeScreen::create(
            services_->inspectionMode(), [this] { return services_->birProfiles().getProfile(); }, saveFileChooser);
    });
    navigator_->setScreenFactory(routes::auditTrail, [this](const QVariant&) -> QWidget* {
        AuditTrailScreen::Dependencies deps;
        deps.service = &services_->auditExports();
        // A year of entries takes long to read: on a worker, as the user who opened the screen.
        deps.databasePath = services_->database().databasePath();
        deps.searchOn = [user = std::make_shared<PermissionSnapshot>(
                             &services_->signedInUser(), QStringList{AuditExportService::kPermission})](
                            AppDatabase& db, const AuditLogFilter& filter) {
            AuditTrailService audit(db);
            return AuditExportService(audit, user.get()).search(filter);
        };
        deps.role = [this] { return services_->signedInUser().currentUserRole(); };
        deps.chooseSavePath = [this](const QString& suggested, const QString& format) {
            return QFileDialog::getSaveFileName(this, QStringLiteral("Export Audit Trail"), suggested,
                                                QStringLiteral("*.%1").arg(format));
        };
        deps.writeFile = writeBytesToFile;
        return new AuditTrailScreen(std::move(deps));
    });
    navigator_->setScreenFactory(routes::complianceCommandCenter, [this](const QVariant&) -> QWidget* {
        // Each snapshot is read on a worker with its own connection (a year of
        // logs takes long to count), as the user who opened the screen.
        auto user = std::make_shared<PermissionSnapshot>(&services_->signedInUser(),
                                                         QStringList{ComplianceCommandCenterService::kPermission});
        ComplianceCommandCenterScreen::Dependencies deps;
        deps.snapshot = [path = services_->database().databasePath(), user] {
            AppDatabase db(path);
            db.openForWorker();
            return ComplianceCommandCenterService(db, Clock::system(), user.get()).snapshot();
        };
        deps.role = [this] { return services_->signedInUser().currentUserRole(); };
        deps.open = [this](const QString& route, const QVariant& argument) { navigator_->push(route, argument); };
        deps.chooseSavePath = [this](const QString& suggested) {
            const QString ext = suggested.section(QLatin1Char('.'), -1);
            return QFileDialog::getSaveFileName(this, QStringLiteral("Export Compliance Command Center"), suggested,
                                                QStringLiteral("*.%1").arg(ext));
        };
        deps.writeFile = writeBytesToFile;
        deps.print = [this](const CommandCenterSnapshot& snapshot) {
            services_->printService().printDocument(QStringLiteral("compliance_command_center.pdf"), [snapshot] {
                return ComplianceCommandCenterService::document(snapshot);
            });
        };
        return new ComplianceCommandCenterScreen(std::move(deps));
    });
}

}  // namespace qpos
