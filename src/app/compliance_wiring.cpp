/*
 * Holds the compliance services and registers the screens over them. setupCompliance() makes the
 * services that others depend on, while the configuration view model, the access context and
 * inspection mode are made on first request and then kept. The screens for long logs read on
 * worker threads through separate database connections, carrying a snapshot of the permissions of
 * the user who opened them. Dialogs, printing and navigation go back through the window as
 * callbacks.
 */
#include "app/compliance_wiring.h"
#include "app/back_office_wiring.h"

#include <QFileDialog>
#include <QTimer>

#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "platform/print_service.h"
#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/einvoice/einvoice_center_screen.h"
#include "presentation/screens/inspection/inspection_mode_screen.h"
#include "presentation/screens/reports/report_pack_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/permission_checker.h"
#include "repositories/permission_snapshot.h"
#include "repositories/queueing_repository.h"
#include "repositories/transaction_repository.h"
#include "services/audit_export_service.h"
#include "services/audit_trail_service.h"
#include "services/bir_profile_service.h"
#include "services/branch_terminal_service.h"
#include "services/compliance_command_center_service.h"
#include "services/compliance_configuration_service.h"
#include "services/failed_attempt_throttle.h"
#include "services/inspection_mode_service.h"
#include "services/invoice_number_service.h"
#include "services/offline_compliance_service.h"
#include "services/privileged_pin_verifier.h"
#include "services/session_service.h"
#include "utils/clock.h"
#include "utils/doc_layout/doc_layout.h"
#include "viewmodels/app_access_context.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_invoice_rules.h"
#include "widgets/app_messenger.h"

namespace qpos {

// Only stores references. setupCompliance() has to run before the view model or the access context
// is requested, as both rest on the configuration service it creates.
CompliancePart::CompliancePart(AppDatabase& database, CorePart& core, AccountsPart& accounts, ProxyEntries& proxies)
    : database_(database),
      core_(core),
      accounts_(accounts),
      proxies_(proxies) {}
CompliancePart::~CompliancePart() = default;

// The compliance configuration, the invoice numbers and the offline queue,
// the taxpayer profile and the report pack's runner.
void CompliancePart::setupCompliance() {
    const auto deviceId = core_.deviceIdReader();
    complianceService_ = std::make_unique<ComplianceConfigurationService>(database_, core_.audit());
    // The service gets the signed-in user, the PIN verifier and the attempt throttle as pointers
    // to objects owned by other parts, which must therefore outlive it. The throttle is the same
    // object the taxpayer profile service receives below.
    complianceService_->setAuthority(&accounts_.signedInUser(), &accounts_.pinVerifier(), &core_.throttle());
    offlineCompliance_ =
        std::make_unique<OfflineComplianceService>(OfflineComplianceService::Dependencies{database_});
    // The accounts part was built earlier, without a queue. It is given one here, once the queue
    // exists, and holds a plain pointer to it.
    accounts_.branchTerminals().setSyncQueue(offlineCompliance_.get());
    invoiceNumbers_ = std::make_unique<InvoiceNumberService>(InvoiceNumberService::Dependencies{
        .db = database_, .audit = &core_.audit(), .deviceId = deviceId, .signedIn = &accounts_.signedInUser()});
    BirProfileService::Dependencies birDeps{database_, core_.audit()};
    birDeps.pins = &accounts_.pinVerifier();
    birDeps.signedIn = &accounts_.signedInUser();
    birDeps.throttle = &core_.throttle();
    birProfiles_ = std::make_unique<BirProfileService>(birDeps);
    // Gets the path and not the open database, so the threaded runner does not depend on this
    // thread's connection.
    complianceReports_ = std::make_unique<ThreadedComplianceReportRunner>(database_.databasePath());
}

ComplianceConfigurationViewModel& CompliancePart::complianceViewModel() {
    if (!complianceViewModel_) {
        // The view model is stored before load() is called. If the load throws, the empty view
        // model stays and later calls return it without trying again, which is how start-up can go
        // on after a failed compliance load.
        complianceViewModel_ = std::make_unique<ComplianceConfigurationViewModel>(*complianceService_);
        complianceViewModel_->revisions().follow(&core_.refresh());
        proxies_.made("ComplianceConfigurationViewModel");
        complianceViewModel_->load();
    }
    return *complianceViewModel_;
}

// The first call may also create and load the configuration view model. Start-up requests that
// view model earlier in a guarded step, so a load error has normally been dealt with before the
// window asks for the access context.
AccessContext& CompliancePart::access() {
    if (!access_)
        access_ = std::make_unique<AppAccessContext>(accounts_.auth(), core_.settings(), complianceViewModel());
    return *access_;
}

// The reader is given only the database path, so it can open its own connection on a worker.
std::function<settings_invoice::SeriesPanelRead()> CompliancePart::seriesPanelReader() const {
    return settings_invoice::workerSeriesPanelReader(database_.databasePath());
}

InspectionModeService& CompliancePart::inspectionMode() {
    if (!inspectionMode_)
        inspectionMode_ = std::make_unique<InspectionModeService>(InspectionModeService::Dependencies{
            .db = database_, .audit = core_.audit(), .signedIn = &accounts_.signedInUser(), .deviceId = [this] {
                return core_.session().getOrCreateDeviceId();
            }});
    return *inspectionMode_;
}

// The report pack, the e-invoice center, inspection mode, the audit trail and
// the compliance command center.
void QuorvelPosApp::registerComplianceScreens() {
    navigator_->setScreenFactory(routes::complianceReports, [this](const QVariant&) -> QWidget* {
        // Made before the screen because the screen's dependencies need it, so for a moment it has
        // no parent.
        auto* reports = new ReportPackViewModel(services_->compliance().complianceReports());
        ReportPackScreen::Dependencies deps{.viewModel = reports, .dashboard = &services_->backOffice().dashboardViewModel()};
        deps.chooseSavePath = [this](const QString& title, const QString& suggested) {
            return QFileDialog::getSaveFileName(this, title, suggested);
        };
        deps.printPreview = [this](const QString& job, const std::function<doc::Document()>& build) {
            services_->counter().printService().printDocument(job, build);
        };
        deps.notify = [](const QString& text) { AppMessenger::showMessage(text); };
        auto* screen = new ReportPackScreen(std::move(deps));
        // From here Qt deletes the view model together with the screen.
        reports->setParent(screen);
        // Opens on the current month: the whole history grows with the shop's age.
        QTimer::singleShot(0, reports, [reports] {
            // The range runs from the first to the last day of the month. In April, first is 1
            // April, one month later is 1 May, and a day less gives 30 April; month lengths and
            // leap years need no table. The timer fires after the factory has returned, and naming
            // the view model as its context cancels the call if the screen is closed before then.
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
        return EInvoiceCenterScreen::create(services_->counter().eInvoiceExports(), saveFileChooser);
    });
    navigator_->setScreenFactory(routes::inspectionMode, [this, saveFileChooser](const QVariant&) -> QWidget* {
        // The profile is passed as a function, so the screen gets the current taxpayer profile at
        // the time it asks, including edits made since it was opened.
        return InspectionModeScreen::create(
            services_->compliance().inspectionMode(), [this] { return services_->compliance().birProfiles().getProfile(); },
            saveFileChooser);
    });
    navigator_->setScreenFactory(routes::auditTrail, [this](const QVariant&) -> QWidget* {
        AuditTrailScreen::Dependencies deps;
        deps.service = &services_->accounts().auditExports();
        // A year of entries takes long to read: on a worker, as the user who opened the screen.
        deps.databasePath = services_->database().databasePath();
        // The snapshot is taken when the screen is made and shared by copies of this callback, so
        // a search on the worker does not touch the live signed-in user. The shared pointer also
        // keeps it alive for a search that outlasts the screen.
        deps.searchOn = [user = std::make_shared<PermissionSnapshot>(
                             &services_->accounts().signedInUser(), QStringList{AuditExportService::kPermission})](
                            AppDatabase& db, const AuditLogFilter& filter) {
            // Both services are built for the one search, over the connection passed in, and end
            // with it.
            AuditTrailService audit(db);
            return AuditExportService(audit, user.get()).search(filter);
        };
        // Unlike the snapshot used for searching, the role is read from the live session on each
        // call.
        deps.role = [this] { return services_->accounts().signedInUser().currentUserRole(); };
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
        auto user = std::make_shared<PermissionSnapshot>(&services_->accounts().signedInUser(),
                                                         QStringList{ComplianceCommandCenterService::kPermission});
        ComplianceCommandCenterScreen::Dependencies deps;
        // Captures the path and the user by value and not the window, since it runs on a worker. A
        // Qt SQL connection may only be used in the thread that created it, so the database is
        // opened inside the callback; it is closed when the callback returns.
        deps.snapshot = [path = services_->database().databasePath(), user] {
            AppDatabase db(path);
            db.openForWorker();
            return ComplianceCommandCenterService(db, Clock::system(), user.get()).snapshot();
        };
        deps.role = [this] { return services_->accounts().signedInUser().currentUserRole(); };
        deps.open = [this](const QString& route, const QVariant& argument) { navigator_->push(route, argument); };
        deps.chooseSavePath = [this](const QString& suggested) {
            // The part after the last dot sets the filter: "summary.v2.csv" gives "csv" and so
            // "*.csv". A name without a dot is returned whole by section() and would become the
            // filter itself.
            const QString ext = suggested.section(QLatin1Char('.'), -1);
            return QFileDialog::getSaveFileName(this, QStringLiteral("Export Compliance Command Center"), suggested,
                                                QStringLiteral("*.%1").arg(ext));
        };
        deps.writeFile = writeBytesToFile;
        // The builder holds its own copy of the snapshot, so the printed document shows the
        // figures handed over here, whenever the print service calls it and whatever the screen
        // has loaded since.
        deps.print = [this](const CommandCenterSnapshot& snapshot) {
            services_->counter().printService().printDocument(
                QStringLiteral("compliance_command_center.pdf"),
                [snapshot] { return ComplianceCommandCenterService::document(snapshot); });
        };
        return new ComplianceCommandCenterScreen(std::move(deps));
    });
}

}  // namespace qpos
