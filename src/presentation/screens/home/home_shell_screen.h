#pragma once

#include <QPointer>
#include <QWidget>

#include "presentation/screens/home/home_shell_context.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/home/home_shell_layout.h"
#include "viewmodels/route_catalog.h"

class QHBoxLayout;
class QVBoxLayout;

namespace qpos {

class AppShell;
class AppTopbar;
class BackendSyncViewModel;
class CashierOperationalShell;
class DrawerMenu;
class SidebarMenu;
class CashierShiftViewModel;
class Navigator;
class PosViewModel;

// The screen of "/home": the frame in which every signed-in user works. On
// every change of the user, the settings, the connection, the shift or the
// window size it decides the body, the navigation chrome, the top bar and
// its actions, the Alt shortcuts and the automatic open-shift prompt
// (decideHomeShellLayout), and keeps the body while its kind stays the same.
class HomeShellScreen : public QWidget, public HomeShellContext {
    Q_OBJECT
public:
    struct Dependencies {
        Navigator* navigator = nullptr;
        // The route that shows this shell: "/home", or "/dashboard", which
        // opens the same shell.
        QString route = routes::home;
        ShellEnvironment environment{};
        CashierShiftViewModel* shifts = nullptr;
        BackendSyncViewModel* sync = nullptr;
        PosViewModel* pos = nullptr;
        HomeShellBodies bodies{};
        HomeShellDialogs dialogs{};
    };

    static constexpr int kOpenShiftFlagClearMsecs = 300;

    explicit HomeShellScreen(Dependencies dependencies, QWidget* parent = nullptr);
    ~HomeShellScreen() override;

    // HomeShellContext
    const ShellEnvironment& environment() const override { return deps_.environment; }
    QWidget* hostWidget() override { return this; }
    void openGuardedRoute(const QString& route) override;
    void pushRoute(const QString& route) override;
    bool hasActiveShift() const override;
    void showOpenShiftDialog() override;
    void showCloseShiftDialog() override;
    void showAdminShiftReport() override;
    void showDrawerClosingDialog() override;
    void logoutToLogin() override;

    // The drawer's selection: closes the drawer, then opens the route.
    void handleAdminDrawerSelection(const QString& route);
    // The sidebar's selection.
    void handleAdminPinnedSelection(const QString& route);
    // Nothing for "/home", else openGuardedRoute.
    void openAdminRouteByName(const QString& route);

    ShellInputs inputs() const;
    ShellShiftState shiftState() const;
    ShellSyncState syncState() const;
    // The last decision and the widgets it built.
    const HomeShellLayout& currentLayout() const { return layout_; }
    QWidget* body() const { return body_; }
    CashierOperationalShell* cashierShell() const;
    AppShell* appShell() const { return frame_; }
    AppTopbar* topbar() const { return topbar_; }
    DrawerMenu* drawerMenu() const;
    SidebarMenu* sidebarMenu() const;
    // Decides again and rebuilds what changed. Notifications of the view
    // models schedule one rebuild for the next turn of the event loop, so a
    // part is never replaced inside its own click.
    void rebuild();
    void scheduleRebuild();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QSize windowSize() const;
    void buildBody();
    void applyChrome(const HomeShellLayout& previous, bool first);
    QList<QWidget*> buildHeaderActions();
    void maybeScheduleOpenShiftPrompt();
    void openShiftPromptWhenFree();
    void showNotice(const QString& text);
    void leaveForLogin();

    Dependencies deps_;
    HomeShellLayout layout_;
    bool built_ = false;
    bool rebuildScheduled_ = false;
    int actionsWidth_ = -1;
    AppShell* frame_;
    AppTopbar* topbar_;
    QWidget* bodyRow_;
    QHBoxLayout* row_;
    QPointer<QWidget> sidebar_;
    QPointer<QWidget> divider_;
    QWidget* body_ = nullptr;
};

// True when the widget is a text input (line edit, text editor, spin box, editable combo box).
bool isTextInput(const QWidget* widget);

}  // namespace qpos
