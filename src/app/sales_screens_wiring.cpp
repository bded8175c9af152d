/*
 * Registers the sales history page and the page for one sale, and hands each of them the services
 * it works with as pointers and callbacks. Registration only stores two factories; the services
 * are looked up when a factory runs, and the callbacks read the signed-in user, the settings and
 * the database at the moment the page calls them. Both pages work over the same SalesViewModel and
 * are passed to showing together with its revisions. The profit report alone goes to a worker
 * connection, and its outcome comes back through the page's done callback.
 */
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <limits>
#include <memory>
#include <utility>
#include "app/accounts_wiring.h"
#include "app/core_wiring.h"
#include "app/back_office_wiring.h"
#include "app/app_services.h"
#include "app/counter_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "local_db/worker_connection.h"
#include "models/role_registry.h"
#include "platform/print_service.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/today_sales_print.h"
#include "presentation/screens/sales/transaction_details_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/reprint_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/correction_service.h"
#include "services/financial_report_service.h"
#include "services/manager_approver.h"
#include "services/thermal_printer_service.h"
#include "utils/log_categories.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/pos_layout_rules.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/question_box.h"

namespace qpos {

// The sales history corrects sales through the application's correction
// service, reprints through the receipt preview, and acts as the signed-in user.
void QuorvelPosApp::registerSalesScreens() {
    // Copied into both factories below, because this local is gone by the time a page is built.
    auto openRoute = [this](const QString& route, const QVariant& argument) { navigator_->push(route, argument); };
    navigator_->setScreenFactory(routes::salesHistory, [this, openRoute](const QVariant&) -> QWidget* {
        AuthViewModel* auth = &services_->accounts().auth();
        SalesHistoryScreen::Dependencies deps;
        deps.sales = &services_->counter().salesViewModel();
        deps.currentUser = [auth] { return auth->currentUser(); };
        deps.can = [auth](const QString& key) { return auth->can(key); };
        deps.corrections = &services_->counter().corrections();
        // The user list is read anew on each call, so a user deactivated while the page is open
        // drops out of the next list. The role is normalized before it is looked up among the
        // approver roles. With no match the list is empty.
        deps.approvers = [this](const QString& requesterId) {
            QList<CorrectionApprover> out;
            for (const User& u : services_->accounts().users().getUsers())
                if (u.isActive && ManagerApprover::approverRoles().contains(RoleRegistry::normalize(u.role)))
                    out << CorrectionApprover{u.id, u.name};
            Q_UNUSED(requesterId);
            return out;
        };
        // These view models belong to the services and not to this page, so their figures would
        // stay as they were before the correction unless they are loaded again here.
        deps.refreshAfterCorrection = [this] {
            services_->backOffice().productViewModel().loadProductsInBackground(QStringLiteral("correction"));
            services_->backOffice().inventoryViewModel().load();
            services_->backOffice().dashboardViewModel().load();
        };
        deps.print = &services_->counter().printService();
        deps.paperSize = [this] {
            const auto& s = services_->core().settings().settings();
            return s ? s->printerPaperSize : QString();
        };
        // isPrinterReady takes a pointer: the settings when they are loaded, null when they are
        // not.
        deps.printerSet = [this] {
            const auto& s = services_->core().settings().settings();
            return pos_rules::isPrinterReady(s ? &*s : nullptr);
        };
        // A blank id returns before the query. The same value is bound twice because it may be a
        // terminal's id or its device id, and the lowest rowid wins: if row 3 has it as id and row
        // 7 as device_id, the code of row 3 is returned. An unknown terminal gives an empty
        // string.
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
        today.settings = [this] { return services_->core().settings().settings(); };
        today.printer = &services_->counter().thermalPrinter();
        today.ask = [](QWidget* page, const QString& title, const QString& text, const QStringList& buttons) {
            return askQuestion(page, title, text, buttons);
        };
        today.openRoute = [this](const QString& route) { navigator_->push(route); };
        today.notify = [](const QString& message) { AppMessenger::showMessage(message); };
        // Takes its own copy of today, which must be filled in completely above this line: a
        // callback set later would not reach the copy.
        deps.printTodaySales = [this, today](QWidget* page) { today.run(page, services_->counter().salesViewModel()); };
        deps.salesRecords = &services_->counter().transactions();
        // A year of sales takes seconds to sum: the report is built on a
        // worker with its own connection, and the newest build wins.
        deps.buildProfitReport = [this, path = services_->database().databasePath()](
                                     const SalesHistoryQuery& query,
                                     std::function<void(Result<FinancialReport>)> done) {
            // The job captures only a copy of the query and gets the path as a value taken when
            // the page was built, so nothing in it reads the services or the page from the worker.
            runOnWorkerConnection(
                this, QStringLiteral("sales and profit report"), path,
                [query](AppDatabase& db) {
                    // Both objects live only for this job and read through the worker's own db,
                    // not the application's connection. The report is returned by value, so it
                    // outlives them.
                    TransactionRepository sales(TransactionRepository::Dependencies{db});
                    return FinancialReportService(sales).buildReport(query);
                },
                [done](FinancialReport report) { done(Result<FinancialReport>::success(std::move(report))); },
                [done](const AppError& error) {
                    // The failure is logged and also handed to done, so the page gets an answer on
                    // this path as well as on success.
                    qCWarning(lcUi).noquote() << "Sales and profit report failed:" << error.message();
                    done(Result<FinancialReport>::failure(error.message()));
                });
        };
        deps.storeName = [this] {
            const auto& settings = services_->core().settings().settings();
            return settings ? settings->storeName.trimmed() : QString();
        };
        return showing(new SalesHistoryScreen(std::move(deps)), {&services_->counter().salesViewModel().revisions()});
    });
    // The argument pushed with the route is read as text; a missing one becomes an empty string.
    // The braces fill the screen's dependencies by position, so their order matters.
    navigator_->setScreenFactory(routes::transactionDetails, [this, openRoute](const QVariant& argument) -> QWidget* {
        return showing(new TransactionDetailsScreen({&services_->counter().salesViewModel(), argument.toString(), openRoute}),
                       {&services_->counter().salesViewModel().revisions()});
    });
}

}  // namespace qpos
