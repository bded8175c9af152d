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

private:
    void registerPurchasingScreens();
    // The sales history and a sale's details, over the application's SalesViewModel.
    void registerSalesScreens();
    void registerReportsCenterScreen();
    // The shift dialogs of the home shell and the shift, drawer log and reading screens.
    void registerShiftScreens();
    // The printer and cash drawer settings, acting as the signed-in user.
    void registerPrinterSetupScreen();
    QWidget* makePrinterSetupScreen();
    // The laundry shop over the application's laundry and shift view models.
    void registerLaundryScreen();
    // The kitchen display (its route and the kitchen user's home body) and
    // the customer order display, over the one kitchen view model.
    void registerKitchenScreens();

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
