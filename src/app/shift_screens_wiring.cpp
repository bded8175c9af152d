/*
 * Registers the printer setup, the X and Z readings, the shift history and the drawer log, and
 * fills in the shift dialogs that the home shell opens. One dialog context and one report output
 * are put together first and then copied into the home shell's dialogs and the shift history, so
 * both close a shift in the same way. Both readings come from one builder that differs only in its
 * source. The home shell copies the dialogs when it is built, so this registration has to run
 * before the first home page opens.
 */
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <limits>
#include <memory>
#include <utility>
#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/quorvel_pos_app.h"
#include "platform/bluetooth_scanner.h"
#include "platform/print_service.h"
#include "presentation/screens/einvoice/einvoice_center_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/screens/shifts/cash_drawer_logs_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/screens/shifts/shift_history_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/transaction_repository.h"
#include "services/cash_drawer_service.h"
#include "services/printer_status.h"
#include "services/role_permission_service.h"
#include "services/thermal_printer_service.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "utils/log_categories.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/reading_reprint_gate.h"
#include "viewmodels/reading_screen_rules.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

// Uses the same builder as the settings route, which shows this page to users with the limited
// view.
void QuorvelPosApp::registerPrinterSetupScreen() {
    navigator_->setScreenFactory(routes::printerSetup,
                                 [this](const QVariant&) -> QWidget* { return makePrinterSetupScreen(); });
}

// Each call makes a new page without a parent, for the navigator to place. The callbacks hold
// pointers to the auth view model and the drawer service, so both must outlive the page.
QWidget* QuorvelPosApp::makePrinterSetupScreen() {
    AuthViewModel* auth = &services_->accounts().auth();
    CashDrawerService* drawer = &services_->counter().cashDrawer();
    PrinterSetupScreen::Dependencies deps;
    deps.settings = &services_->core().settings();
    deps.print = &services_->counter().printService();
    deps.can = [auth](const QString& key) { return auth->can(key); };
    deps.isAdmin = [auth] { return auth->isAdmin(); };
    // The drawer policy is read and saved through the service and not through the settings view
    // model given above. Nothing is caught here, so an exception from either call reaches the
    // page.
    deps.loadDrawerPolicy = [drawer] { return drawer->getSettings(); };
    deps.saveDrawerPolicy = [drawer](const CashDrawerSettings& policy) { drawer->saveSettings(policy); };
    deps.recordDrawerEvent = [drawer](const QString& action, const QString& status, const QString& reason,
                                      const QString& error) { drawer->recordEvent(action, status, reason, error); };
    deps.close = [this] { navigator_->pop(); };
    deps.thermalPrinter = &services_->counter().thermalPrinter();
    deps.printerStatus = &services_->counter().printerStatus();
    // A function and not a scanner, so one is created only when the page asks for it.
    deps.bluetoothScanner = [] { return createPlatformBluetoothScanner(); };
    return new PrinterSetupScreen(std::move(deps));
}

// The shift dialogs of the home shell and the shift, drawer log and reading screens.
void QuorvelPosApp::registerShiftScreens() {
    // Turns the empty path of a cancelled dialog into nullopt, so callers can tell "cancelled"
    // from a chosen file. The extension comes without a dot or star: "pdf" becomes the filter
    // "*.pdf". It captures only the window, so it can be copied into longer-lived callbacks.
    shift_ui::SaveFileChooser chooseSavePath = [this](const QString& title, const QString& suggested,
                                                      const QString& extension) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(this, title, suggested, QStringLiteral("*.") + extension);
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
    const shift_ui::ShiftReportOutput report{&services_->counter().printService(), chooseSavePath};

    // Copied by value into the home shell's dialogs and again into the shift history's factory.
    // Every field must be set before those copies are made, or the copy keeps it empty.
    ShiftDialogContext dialogs;
    dialogs.auth = &services_->accounts().auth();
    dialogs.shifts = &services_->counter().cashierShifts();
    dialogs.drawerSummary = [this](const QString& id, const QString& name, const QDateTime& from, const QDateTime& to) {
        return services_->counter().transactions().getDrawerClosingSummary(id, name, from, to);
    };
    // Asks the repository directly, so the dialogs do not depend on the settings view model having
    // loaded.
    dialogs.storeSettings = [this] { return services_->core().settingsRepository().getSettings(); };
    dialogs.printer = &services_->counter().thermalPrinter();
    dialogs.report = report;
    // Only the home shell can sign out this way. With another host, or none, the cast gives null
    // and the user stays signed in.
    dialogs.logout = [](QWidget* host) {
        if (auto* shell = qobject_cast<HomeShellScreen*>(host)) shell->logoutToLogin();
    };
    dialogs.zReadingRoles = [this] {
        try {
            return services_->accounts().rolePermissions().roleNamesHolding(QStringLiteral("compliance.z_reading"));
        } catch (const std::exception& e) {
            // The role names could not be read: the dialog gets an empty list and carries on, and
            // the cause is left in the log.
            qCWarning(lcUi) << "roles holding the Z-Reading right unread:" << e.what();
            return QStringList{};
        }
    };
    // Asked at each call with the navigator's own rule for the route, so the offer and the page it
    // leads to follow the same check.
    dialogs.mayRunZReading = [this] { return navigator_->opensFor(routes::zReading); };
    dialogs.openZReading = [this](QWidget*) { navigator_->push(routes::zReading); };
    homeDialogs_ = shiftDialogs(dialogs);

    // Copied into both reading factories below; false builds the X-Reading and true the Z-Reading.
    // The services are looked up on each call, so nothing is prepared until a reading page is
    // opened.
    auto readingScreen = [this, chooseSavePath](bool z) {
        ReadingScreen::Dependencies deps;
        // A Z-Reading sums and locks a shift's sales: generated on a worker with its own connection.
        deps.source = z ? readingSource(
                              services_->counter().zReadings(),
                              [this](const ReadingUser& user, double cash, const QString& shiftId) {
                                  // The order changes here: the source passes the cash before the
                                  // shift id, while the job takes the shift id before the cash.
                                  return services_->counter().zReadingJob(user.id, user.name, shiftId, cash);
                              },
                              [this] { services_->core().refresh().bump(); })
                        : readingSource(services_->counter().xReadings());
        deps.auth = &services_->accounts().auth();
        // Falls back to 58mm only while no settings are loaded; a loaded but empty paper size is
        // passed on as it is.
        deps.paperSetting = [this] {
            const auto& settings = services_->core().settings().settings();
            return settings ? settings->printerPaperSize : QStringLiteral("58mm");
        };
        deps.print = &services_->counter().printService();
        deps.reprintGate = &services_->counter().readingReprintGate();
        deps.chooseSavePath = chooseSavePath;
        return new ReadingScreen(std::move(deps));
    };
    navigator_->setScreenFactory(routes::xReading,
                                 [readingScreen](const QVariant&) -> QWidget* { return readingScreen(false); });
    navigator_->setScreenFactory(routes::zReading,
                                 [readingScreen](const QVariant&) -> QWidget* { return readingScreen(true); });
    // The captured report and dialogs are copies, because the locals end with this method while
    // the factory stays with the navigator.
    navigator_->setScreenFactory(routes::shiftHistory, [this, report, dialogs](const QVariant&) -> QWidget* {
        ShiftHistoryScreen::Dependencies deps;
        // Reads the repository on every call, so a reload after closing a shift shows its new
        // state. The optional status is passed on unchanged.
        deps.loadShifts = [this](const std::optional<QString>& status) {
            return services_->counter().shiftRepository().getShifts(status);
        };
        deps.report = report;
        deps.mayClose = [dialogs](const CashierShift& shift) { return mayCloseShift(dialogs, shift); };
        // Takes the same context as mayClose, so the check and the dialog work from the same user
        // and services. The closed callback is handed over to the dialog, which is what tells the
        // page about the close.
        deps.closeShift = [dialogs](const CashierShift& shift, QWidget* host, std::function<void()> closed) {
            openCloseShiftDialogFor(dialogs, host, shift, std::move(closed));
        };
        return new ShiftHistoryScreen(std::move(deps));
    });
    navigator_->setScreenFactory(routes::cashDrawerLogs, [this](const QVariant&) -> QWidget* {
        CashDrawerLogsScreen::Dependencies deps;
        // Both filters go straight to the drawer service, which is asked again on each call, so
        // the page keeps no copy that this code would have to refresh.
        deps.history = [this](const QString& action, const QString& search) {
            return services_->counter().cashDrawer().history(action, search);
        };
        deps.summary = [this] { return services_->counter().cashDrawer().summary().toMap(); };
        return new CashDrawerLogsScreen(std::move(deps));
    });
}

}  // namespace qpos
