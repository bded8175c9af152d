#pragma once

#include <QMainWindow>

#include "presentation/screens/home/home_shell_hooks.h"

class QStackedWidget;

namespace qpos {

class AccessContext;
class AppServices;
class Navigator;

// The root window: title, theme, the stacked page area and the navigator over
// the table of named routes. It starts on "/" (the splash screen).
class QuorvelPosApp : public QMainWindow {
    Q_OBJECT
public:
    QuorvelPosApp(AppServices* services, AccessContext* access, QWidget* parent = nullptr);

    AppServices* services() const { return services_; }
    Navigator* navigator() const { return navigator_; }
    AccessContext* access() const { return access_; }

    // The screens and shift dialogs the home shell opens; a part left empty
    // shows a "not available yet" notice. Read each time "/home" is built.
    HomeShellBodies& homeShellBodies() { return homeBodies_; }
    HomeShellDialogs& homeShellDialogs() { return homeDialogs_; }

    // Asks for the built-in administrator's initial password (one dialog at
    // a time); the sign-in screen offers it again until it is set.
    void openInitialAdminPasswordDialog();

    // Switches every open screen to the light or dark theme at once.
    void setDarkMode(bool dark);
    bool isDarkMode() const { return dark_; }

    // The unattended self-service kiosk, with nobody signed in, as the only
    // page; its staff exit asks for the administrator password or an owner
    // or admin PIN and can set this terminal's type back.
    void openKioskMode();

private:
    // Each area's screens, registered by its own part (app/<area>_wiring.cpp).
    void registerSignInScreens();
    // The cashier screen (its route and the cashier shell's body), payment,
    // open bills, receipts, reprints, the sales history, shifts and readings.
    void registerCounterScreens();
    // The dashboard (the shell's body), settings, users, the catalogue,
    // customers, stock, purchasing and the reports center.
    void registerBackOfficeScreens();
    // The back office's areas, registered by registerBackOfficeScreens.
    void registerDashboardScreens();
    void registerSettingsScreens();
    void registerCustomerScreens();
    void registerCatalogueScreens();
    void registerStockScreens();
    void registerComplianceScreens();
    void registerSyncScreens();
    // The self-service kiosk (its route and a kiosk terminal's body) and the queueing screen.
    void registerQueueingScreens();
    void registerCoffeeScreens();
    // The laundry board (its route and the laundry and cashier shells' body).
    void registerLaundryScreen();
    void registerElectronicsScreens();
    // The kitchen display (its route and the kitchen user's home body) and
    // the customer order display, over the one kitchen view model.
    void registerKitchenScreens();
    // "/home" and "/dashboard": the home shell over the bodies above.
    void registerHomeShell();

    void registerPurchasingScreens();
    // The sales history and a sale's details, over the application's SalesViewModel.
    void registerSalesScreens();
    void registerReportsCenterScreen();
    // The shift dialogs of the home shell and the shift, drawer log and reading screens.
    void registerShiftScreens();
    // The printer and cash drawer settings, acting as the signed-in user.
    void registerPrinterSetupScreen();
    QWidget* makePrinterSetupScreen();

    AppServices* services_;
    AccessContext* access_;
    QStackedWidget* pages_;
    Navigator* navigator_;
    bool dark_ = false;
    HomeShellBodies homeBodies_;
    HomeShellDialogs homeDialogs_;
    bool wasSignedIn_ = false;
};

// Applies a theme to the whole application (palette and style sheet).
void applyTheme(bool dark);

}  // namespace qpos
