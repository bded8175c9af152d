/*
 * Runs the home shell as a function of its state: rebuild() takes fresh snapshots of the
 * environment, window size, shift and sync state, turns them into a HomeShellLayout, and touches
 * widgets only when that layout differs from the last one. Changes in the view models reach it
 * through scheduleRebuild(), while resizing and showing call it directly. buildBody() swaps the
 * main content and applyChrome() updates the top bar, drawer, sidebar and bottom navigation, both
 * reading layout_. Each rebuild ends by checking whether the open shift prompt is due, which a
 * shared flag keeps from being queued twice.
 */
#include "presentation/screens/home/home_shell_screen.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "presentation/screens/home/cashier_operational_shell.h"
#include "presentation/screens/home/home_shell_menus.h"
#include "presentation/screens/home/home_shell_panels.h"
#include "presentation/shell/app_drawer.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sign_out_guard.h"
#include "services/printer_status.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/modal_panel.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

const QString kHome = routes::home;

// Takes the pointer by reference so that the caller's variable is null afterwards; a null pointer
// is accepted and ignored.
void discard(QWidget*& w) {
    if (!w) return;
    // Detached at once, deleted later: the change may come from a click inside it.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
    w = nullptr;
}

// A vertical line in the theme's divider colour (re-read on every paint).
class DividerLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), currentTokens().divider);
    }
};

// Both an empty factory and a factory that returns null end in the notice, so the caller always
// gets a widget to place.
QWidget* orNotice(const HomeShellBodies::Factory& factory, const QString& label) {
    QWidget* w = factory ? factory() : nullptr;
    return w ? w : makeNotAvailableYetPanel(label);
}

}  // namespace

// Tells whether typing belongs to the focused widget, in which case the shell neither takes the
// focus nor reacts to Alt+letter. A combo box counts only while it is editable, and null (nothing
// focused) counts as no text input.
bool isTextInput(const QWidget* w) {
    if (!w) return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    return false;
}

HomeShellScreen::HomeShellScreen(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies)) {
    setObjectName(QStringLiteral("homeShellScreen"));
    // A shiftOpen supplied by the caller is kept. The fallback holds the view model through a
    // QPointer, so a copy of the environment that outlives the model answers false instead of
    // reading a deleted object.
    if (deps_.shifts && !deps_.environment.shiftOpen) {
        QPointer<CashierShiftViewModel> shifts(deps_.shifts);
        deps_.environment.shiftOpen = [shifts] { return shifts && shifts->hasActiveShift(); };
    }
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    frame_ = new AppShell(nullptr, this);
    frame_->setObjectName(QStringLiteral("homeAppShell"));
    root->addWidget(frame_);

    bodyRow_ = new QWidget;
    bodyRow_->setObjectName(QStringLiteral("homeBodyRow"));
    row_ = new QHBoxLayout(bodyRow_);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    frame_->setBody(bodyRow_);

    topbar_ = new AppTopbar;
    topbar_->setObjectName(QStringLiteral("homeTopbar"));
    topbar_->setOnSearch([this] { showGlobalSearch(*this); });
    frame_->setTopBar(topbar_);

    // The view models are optional, and each one present feeds the same deferred rebuild, so it
    // does not matter which of them changed or in what order.
    if (deps_.environment.auth)
        connect(deps_.environment.auth, &AuthViewModel::changed, this, &HomeShellScreen::scheduleRebuild);
    if (deps_.environment.settings)
        connect(deps_.environment.settings, &SettingsViewModel::changed, this, &HomeShellScreen::scheduleRebuild);
    if (deps_.sync) connect(deps_.sync, &BackendSyncViewModel::changed, this, &HomeShellScreen::scheduleRebuild);
    if (deps_.shifts) connect(deps_.shifts, &CashierShiftViewModel::changed, this, &HomeShellScreen::scheduleRebuild);
    if (deps_.environment.printer)
        connect(deps_.environment.printer, &PrinterStatus::changed, this, &HomeShellScreen::scheduleRebuild);
    // Built directly rather than scheduled, so that body_ and layout_ are filled in before the
    // constructor returns.
    rebuild();
}

HomeShellScreen::~HomeShellScreen() = default;

ShellInputs HomeShellScreen::inputs() const { return snapshotShellInputs(deps_.environment); }

// Without a shift view model the state keeps the defaults of ShellShiftState.
ShellShiftState HomeShellScreen::shiftState() const {
    ShellShiftState s;
    if (deps_.shifts) {
        s.loaded = deps_.shifts->isLoaded();
        s.loading = deps_.shifts->isLoading();
        s.hasActiveShift = deps_.shifts->hasActiveShift();
    }
    return s;
}

ShellSyncState HomeShellScreen::syncState() const {
    ShellSyncState s;
    if (deps_.sync) {
        s.online = deps_.sync->isOnline();
        s.syncing = deps_.sync->isSyncing();
    }
    return s;
}

// Layout decisions use the size of the top-level window, not of this widget, which may occupy just
// a part of it.
QSize HomeShellScreen::windowSize() const {
    const QWidget* w = window();
    return w ? w->size() : size();
}

// These three look at what is currently in place and return null when it is absent or of another
// type, for example cashierShell() while the dashboard is the body.
CashierOperationalShell* HomeShellScreen::cashierShell() const { return qobject_cast<CashierOperationalShell*>(body_); }
DrawerMenu* HomeShellScreen::drawerMenu() const { return qobject_cast<DrawerMenu*>(frame_->drawer()); }
SidebarMenu* HomeShellScreen::sidebarMenu() const { return qobject_cast<SidebarMenu*>(sidebar_.data()); }

// Merges a burst of change signals into one rebuild on the next event loop pass: if settings and
// sync both change in one handler, the second call returns early. The flag is cleared before
// rebuild() runs, so a change raised during the rebuild schedules another. With this as the
// timer's context, a destroyed shell is not called.
void HomeShellScreen::scheduleRebuild() {
    if (rebuildScheduled_) return;
    rebuildScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildScheduled_ = false;
        rebuild();
    });
}

void HomeShellScreen::rebuild() {
    // The whole layout is recomputed each time and compared by value, so a resize that alters no
    // layout field leaves every widget alone.
    const HomeShellLayout next = decideHomeShellLayout(inputs(), windowSize(), shiftState(), syncState());
    if (!built_ || !(next == layout_)) {
        const bool first = !built_;
        const bool bodyChanged = first || next.body != layout_.body;
        // The old layout is kept for applyChrome() to compare with, and layout_ is replaced before
        // buildBody() runs because both methods read the new values from it.
        const HomeShellLayout previous = layout_;
        layout_ = next;
        built_ = true;
        // The body is recreated only when its kind changes. If a cashier stays a cashier and just
        // laundryOn flips, the existing shell receives the new flags and is not replaced.
        if (bodyChanged)
            buildBody();
        else if (auto* cashier = cashierShell())
            cashier->setFlags({layout_.posOn, layout_.laundryOn, layout_.wholesaleOn});
        applyChrome(previous, first);
        setFocusPolicy(layout_.shortcutsOn ? Qt::StrongFocus : Qt::NoFocus);
        // Shortcuts switched on while shown: the shell takes the focus now.
        if (layout_.shortcutsOn && !previous.shortcutsOn && !first && isVisible() && !hasFocus() &&
            !isTextInput(QApplication::focusWidget()))
            setFocus(Qt::OtherFocusReason);
    }
    // Runs even when the layout is unchanged, since a shift can become due for opening without any
    // visible difference.
    maybeScheduleOpenShiftPrompt();
}

void HomeShellScreen::buildBody() {
    // The old body goes first; discard() also takes it out of bodyRow_, so the old and new bodies
    // never share the row.
    discard(body_);
    switch (layout_.body) {
    case ShellBody::kiosk: body_ = orNotice(deps_.bodies.kiosk, QStringLiteral("Self Service Kiosk")); break;
    case ShellBody::kitchenDisplay:
        body_ = orNotice(deps_.bodies.kitchenDisplay, QStringLiteral("Kitchen Display"));
        break;
    case ShellBody::laundry: body_ = orNotice(deps_.bodies.laundry, QStringLiteral("Laundry")); break;
    case ShellBody::cashier:
        body_ = new CashierOperationalShell({layout_.posOn, layout_.laundryOn, layout_.wholesaleOn}, deps_.pos,
                                            deps_.shifts, deps_.bodies);
        break;
    case ShellBody::dashboard: body_ = orNotice(deps_.bodies.dashboard, QStringLiteral("Dashboard")); break;
    case ShellBody::moduleUnavailable: body_ = makeModuleUnavailablePanel(); break;
    }
    // The factories take no parent, so the body is adopted here. The explicit show() is needed
    // because a child added to an already visible parent starts hidden.
    body_->setParent(bodyRow_);
    row_->addWidget(body_, 1);
    body_->show();
}

// Creates a fresh set of widgets on each call, in display order, for the top bar. Administrators
// get the optional sync indicator and bell followed by the admin actions; everyone else gets the
// buttons listed in the layout.
QList<QWidget*> HomeShellScreen::buildHeaderActions() {
    QList<QWidget*> actions;
    const bool mobile = layout_.mobile;
    if (layout_.adminActions) {
        if (layout_.syncIndicatorAndBell) {
            ShellConnectionState state = ShellConnectionState::offline;
            if (layout_.connection == ShellConnection::online) state = ShellConnectionState::online;
            if (layout_.connection == ShellConnection::syncing) state = ShellConnectionState::syncing;
            auto* sync =
                new SyncIndicator(state, layout_.connectionText, [this] { openGuardedRoute(routes::syncCenter); });
            sync->setObjectName(QStringLiteral("homeSyncIndicator"));
            actions << sync;
            auto* bell = new NotificationBell([] { AppMessenger::showToast(QStringLiteral("No new notifications.")); });
            bell->setObjectName(QStringLiteral("homeNotificationBell"));
            actions << bell;
        }
        // The labelled or icon form is chosen from the width passed here: 1400 without mobile
        // gives six labelled buttons, 1399 gives "Help" and "Admin tools".
        actions << buildAdminHeaderActions(*this, windowSize().width(), mobile);
    } else {
        for (const ShellHeaderButton& b : layout_.headerButtons) {
            using A = ShellHeaderButton::Action;
            std::function<void()> run;
            switch (b.action) {
            case A::closeShift: run = [this] { showCloseShiftDialog(); }; break;
            case A::laundryShop: run = [this] { openGuardedRoute(routes::laundryShop); }; break;
            case A::posSales: run = [this] { openGuardedRoute(routes::pos); }; break;
            case A::printerSetup: run = [this] { pushRoute(routes::printerSetup); }; break;
            case A::help: run = [this] { showScreenHelp(*this, QStringLiteral("pos")); }; break;
            case A::logout: run = [this] { logoutToLogin(); }; break;
            }
            // A disabled button is passed an empty callback, which headerActionButton shows as
            // disabled; the button keeps its place in the header.
            actions << headerActionButton(b.icon, b.enabled ? run : std::function<void()>{}, b.tooltip, mobile);
        }
    }
    // The space at the end is a widget of its own, because the top bar receives its actions as a
    // plain list of widgets.
    auto* gap = new QWidget;
    gap->setObjectName(QStringLiteral("homeActionsGap"));
    gap->setFixedWidth(layout_.actionsGap);
    actions << gap;
    return actions;
}

// Brings everything around the body in line with layout_. Title and status are simply set again,
// while the costlier parts are created, removed or replaced only when a value they depend on
// differs from `previous` or on the first build.
void HomeShellScreen::applyChrome(const HomeShellLayout& previous, bool first) {
    topbar_->setTitle(layout_.title);
    TopbarStatus status;
    status.storeName = layout_.storeName;
    status.terminalLabel = layout_.terminalText;
    status.connectionLabel = layout_.connectionText;
    status.connection = layout_.connection == ShellConnection::online    ? ShellConnectionState::online
                        : layout_.connection == ShellConnection::syncing ? ShellConnectionState::syncing
                                                                         : ShellConnectionState::offline;
    status.printerReady = layout_.printerReady;
    topbar_->setStatus(status);

    // Lists the values that buildHeaderActions() bakes into its widgets. The connection and its
    // text belong here because the sync indicator receives them at construction, so going from
    // online to syncing needs new actions.
    const bool actionsChanged = first || previous.adminActions != layout_.adminActions ||
                                previous.syncIndicatorAndBell != layout_.syncIndicatorAndBell ||
                                previous.wideAdminActions != layout_.wideAdminActions ||
                                previous.mobile != layout_.mobile || previous.connection != layout_.connection ||
                                previous.connectionText != layout_.connectionText ||
                                previous.actionsGap != layout_.actionsGap;
    // Sizes are compared first and the loop stops at the first difference, so `previous` is never
    // indexed beyond its end: with 3 old and 4 new buttons the loop does not run at all.
    bool buttonsChanged = previous.headerButtons.size() != layout_.headerButtons.size();
    for (qsizetype i = 0; !buttonsChanged && i < layout_.headerButtons.size(); ++i)
        buttonsChanged = previous.headerButtons[i].action != layout_.headerButtons[i].action ||
                         previous.headerButtons[i].enabled != layout_.headerButtons[i].enabled;
    if (actionsChanged || buttonsChanged) topbar_->setActions(buildHeaderActions());

    // The drawer (never collapsed) and the sidebar follow the environment by themselves.
    if (layout_.drawer && !frame_->drawer()) {
        auto* drawer = new DrawerMenu(deps_.environment, kHome,
                                      [this](const QString& route) { handleAdminDrawerSelection(route); });
        drawer->setObjectName(QStringLiteral("homeDrawerMenu"));
        drawer->setOnLoggedOut([this] { leaveForLogin(); });
        frame_->setDrawer(drawer);
    } else if (!layout_.drawer && frame_->drawer()) {
        // Clearing the drawer makes the test above create a new one when a later layout asks for
        // it.
        frame_->setDrawer(nullptr);
    }

    if (layout_.sidebar && !sidebar_) {
        auto* sidebar = new SidebarMenu(
            deps_.environment, kHome, [this](const QString& route) { handleAdminPinnedSelection(route); },
            layout_.sidebarCollapsible, bodyRow_);
        sidebar->setObjectName(QStringLiteral("homeSidebarMenu"));
        sidebar->setOnLoggedOut([this] { leaveForLogin(); });
        auto* divider = new DividerLine(bodyRow_);
        divider->setObjectName(QStringLiteral("homeSidebarDivider"));
        divider->setFixedWidth(1);
        // Positions 0 and 1 put the sidebar and its line to the left of the body, whether or not
        // the body is already in the row.
        row_->insertWidget(0, sidebar);
        row_->insertWidget(1, divider);
        sidebar_ = sidebar;
        divider_ = divider;
    } else if (!layout_.sidebar && sidebar_) {
        // discard() needs a plain pointer it can set to null, so it works on local copies and the
        // members are cleared separately.
        QWidget* s = sidebar_.data();
        QWidget* d = divider_.data();
        discard(s);
        discard(d);
        sidebar_ = nullptr;
        divider_ = nullptr;
    } else if (auto* sidebar = sidebarMenu()) {
        // A sidebar that stays is updated in place and not rebuilt; only its collapsible setting
        // depends on the layout.
        sidebar->setCollapsible(layout_.sidebarCollapsible);
    }

    // The bar is replaced only when its presence or its set of tabs changes, since
    // buildBottomNavigation decides what a tap does at the moment of the tap.
    if (first || previous.bottomNavigation != layout_.bottomNavigation || previous.cashierTabs != layout_.cashierTabs)
        frame_->setBottomNavigation(layout_.bottomNavigation ? buildBottomNavigation(*this, layout_.cashierTabs)
                                                             : nullptr);
}

// Setting the flag before the timer starts keeps the rebuilds that follow from queuing a second
// prompt. From here on, each path has to end by clearing the flag or by handing it to
// showOpenShiftDialog().
void HomeShellScreen::maybeScheduleOpenShiftPrompt() {
    if (!openShiftPromptDue(inputs(), shiftState(), OpenShiftPromptFlag::isSet())) return;
    OpenShiftPromptFlag::set(true);
    QPointer<HomeShellScreen> self(this);
    // Acts after the frame is drawn; the application object outlives the
    // shell, so the flag is cleared even when the shell is gone by then.
    QTimer::singleShot(0, QCoreApplication::instance(), [self] {
        if (self)
            self->openShiftPromptWhenFree();
        else
            OpenShiftPromptFlag::set(false);
    });
}

// The prompt waits for the panel already open (the closed shift's summary):
// it never opens underneath or on top of another panel.
void HomeShellScreen::openShiftPromptWhenFree() {
    // Conditions are checked again because time has passed since scheduling: the shell may be
    // hidden or a shift opened. The flag is already held by this very prompt, so false is passed
    // in place of its value.
    if (!isVisible() || !openShiftPromptDue(inputs(), shiftState(), false)) {
        OpenShiftPromptFlag::set(false);
        return;
    }
    // Closed panels can still be children of the window, so they are skipped. The first open one
    // is enough: when it finishes, the whole method runs again and finds any other panel still
    // open.
    for (ModalPanel* open : window()->findChildren<ModalPanel*>()) {
        if (open->isClosed()) continue;
        QPointer<HomeShellScreen> self(this);
        // The application object is the context, so the flag is released even if the shell goes
        // before the panel. The zero timer lets the panel's own closing code complete before the
        // check is repeated.
        connect(open, &ModalPanel::finished, QCoreApplication::instance(), [self] {
            QTimer::singleShot(0, QCoreApplication::instance(), [self] {
                if (self)
                    self->openShiftPromptWhenFree();
                else
                    OpenShiftPromptFlag::set(false);
            });
        }, Qt::SingleShotConnection);
        return;
    }
    showOpenShiftDialog();
}

void HomeShellScreen::showNotice(const QString& text) { AppMessenger::showToast(text); }

void HomeShellScreen::openGuardedRoute(const QString& route) {
    // "/home" and "/dashboard" show this same shell: opening either from it
    // does nothing. Anything else goes directly above the shell's own route.
    if (route == kHome || route == deps_.route || !deps_.navigator) return;
    deps_.navigator->pushAndRemoveUntil(route, deps_.route);
}

// Puts the route on top of whatever is open, without the same-route check and the removal of other
// routes that openGuardedRoute() does.
void HomeShellScreen::pushRoute(const QString& route) {
    if (deps_.navigator) deps_.navigator->push(route);
}

void HomeShellScreen::openAdminRouteByName(const QString& route) {
    if (route == kHome) return;
    openGuardedRoute(route);
}

// The drawer closes before the route is examined, so choosing the home entry still closes it
// although nothing is opened.
void HomeShellScreen::handleAdminDrawerSelection(const QString& route) {
    frame_->closeDrawer();
    openAdminRouteByName(route);
}

void HomeShellScreen::handleAdminPinnedSelection(const QString& route) {
    if (route == kHome) return;
    openAdminRouteByName(route);
}

// Asks the view model directly, whereas layout_ holds what was true at the last rebuild.
bool HomeShellScreen::hasActiveShift() const { return deps_.shifts && deps_.shifts->hasActiveShift(); }

// Serves both the automatic prompt and a direct request, so it sets the flag itself. While the
// dialog is open the flag stays set, which holds back further prompts.
void HomeShellScreen::showOpenShiftDialog() {
    if (!inputs().allowed(QStringLiteral("shift.open"))) {
        AppMessenger::showMessage(QStringLiteral("You do not have permission to open a shift."), true);
        OpenShiftPromptFlag::set(false);
        return;
    }
    OpenShiftPromptFlag::set(true);
    if (!deps_.dialogs.openShift) {
        showNotice(QStringLiteral("Open Shift is not available yet."));
        OpenShiftPromptFlag::clearAfter(kOpenShiftFlagClearMsecs);
        return;
    }
    // The counter is shared because the callback can be copied: whichever copy runs first starts
    // the clearing of the flag, and later calls do nothing.
    auto closedOnce = std::make_shared<bool>(false);
    auto closed = [closedOnce] {
        if (*closedOnce) return;
        *closedOnce = true;
        OpenShiftPromptFlag::clearAfter(kOpenShiftFlagClearMsecs);
    };
    try {
        deps_.dialogs.openShift(this, closed);
    } catch (const std::exception& e) {
        // A dialog that fails to open may not report its closing, so this is done here; if it
        // already did, the call has no effect.
        closed();
        AppMessenger::showMessage(QString::fromUtf8(e.what()), true);
    }
}

void HomeShellScreen::showCloseShiftDialog() {
    if (!inputs().allowed(QStringLiteral("shift.close"))) {
        AppMessenger::showMessage(QStringLiteral("You do not have permission to close a shift."), true);
        return;
    }
    // The refresh comes before the check, so that the decision rests on the updated shift state
    // and not on what the last rebuild saw.
    if (deps_.shifts) deps_.shifts->refresh();
    if (!hasActiveShift()) {
        AppMessenger::showMessage(QStringLiteral("No active shift found."));
        return;
    }
    if (!deps_.dialogs.closeShift) {
        showNotice(QStringLiteral("Close Shift is not available yet."));
        return;
    }
    deps_.dialogs.closeShift(this);
}

// Unlike closing a shift, the report needs no active shift; the refresh just precedes it so that
// the view model is up to date.
void HomeShellScreen::showAdminShiftReport() {
    if (deps_.shifts) deps_.shifts->refresh();
    if (!deps_.dialogs.adminShiftReport) {
        showNotice(QStringLiteral("Cashier Shifts is not available yet."));
        return;
    }
    deps_.dialogs.adminShiftReport(this);
}

void HomeShellScreen::showDrawerClosingDialog() {
    if (!deps_.dialogs.drawerClosing) {
        showNotice(QStringLiteral("Daily Drawer Closing is not available yet."));
        return;
    }
    deps_.dialogs.drawerClosing(this);
}

// The confirmation may be answered after the shell has gone, hence the guarded pointer. It is
// tested again after logout(), because what that call sets off may destroy the shell.
void HomeShellScreen::logoutToLogin() {
    QPointer<HomeShellScreen> self(this);
    confirmSignOut(this, deps_.environment, [self] {
        if (!self) return;
        if (self->deps_.environment.auth) self->deps_.environment.auth->logout();
        if (self) self->leaveForLogin();
    });
}

void HomeShellScreen::leaveForLogin() {
    // The application may already have left for "/login" on the sign-out.
    Navigator* nav = deps_.navigator;
    // A hidden shell, or one whose navigator already shows the login route, does nothing, which
    // avoids opening the login screen twice.
    if (isVisible() && nav && nav->currentRoute() != routes::login) nav->pushAndRemoveAll(routes::login);
}

// Handles Alt+letter while shortcuts are on. Held-down keys that repeat and keys typed into a text
// field are passed on, so one press opens a route at most once and typing is not interrupted.
void HomeShellScreen::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    if (!layout_.shortcutsOn || !alt || event->isAutoRepeat() || isTextInput(QApplication::focusWidget())) {
        event->ignore();
        QWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (key < Qt::Key_A || key > Qt::Key_Z) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Qt's letter key codes run in alphabetical order, so the offset gives the letter: Key_H minus
    // Key_A is 7, and 'A' plus 7 is 'H'.
    const std::optional<QString> route = altShortcutRoute(layout_, QChar(u'A' + (key - Qt::Key_A)));
    if (!route) {
        QWidget::keyPressEvent(event);
        return;
    }
    // No route at all leaves the key to others, whereas an empty route means the shortcut is
    // known: the key is consumed but nothing opens.
    event->accept();
    if (!route->isEmpty()) openGuardedRoute(*route);
}

void HomeShellScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

void HomeShellScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The rebuild comes first because it refreshes shortcutsOn and the focus policy, on which the
    // next line depends.
    rebuild();
    if (layout_.shortcutsOn && !isTextInput(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

}  // namespace qpos
