#include "presentation/screens/home/home_shell_screen.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/navigator.h"
#include "presentation/screens/home/cashier_operational_shell.h"
#include "presentation/screens/home/home_shell_panels.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"

namespace qpos {

namespace {

const QString kHome = QStringLiteral("/home");

void discard(QWidget*& w) {
    if (!w) return;
    // Detached at once, deleted later: the change may come from a click inside it.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
    w = nullptr;
}

QWidget* orNotice(const HomeShellBodies::Factory& factory, const QString& label) {
    QWidget* w = factory ? factory() : nullptr;
    return w ? w : makeNotAvailableYetPanel(label);
}

}  // namespace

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
    setAttribute(Qt::WA_StyledBackground, true);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    middle_ = new QHBoxLayout;
    middle_->setContentsMargins(0, 0, 0, 0);
    middle_->setSpacing(0);
    root_->addLayout(middle_, 1);

    if (deps_.environment.auth) connect(deps_.environment.auth, &AuthViewModel::changed, this, [this] { rebuild(); });
    if (deps_.environment.settings)
        connect(deps_.environment.settings, &SettingsViewModel::changed, this, [this] { rebuild(); });
    if (deps_.sync) connect(deps_.sync, &BackendSyncViewModel::changed, this, [this] { rebuild(); });
    if (deps_.shifts) connect(deps_.shifts, &CashierShiftViewModel::changed, this, [this] { rebuild(); });
    rebuild();
}

HomeShellScreen::~HomeShellScreen() = default;

ShellInputs HomeShellScreen::inputs() const { return snapshotShellInputs(deps_.environment); }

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

QSize HomeShellScreen::windowSize() const {
    const QWidget* w = window();
    return w ? w->size() : size();
}

CashierOperationalShell* HomeShellScreen::cashierShell() const { return qobject_cast<CashierOperationalShell*>(body_); }

void HomeShellScreen::rebuild() {
    const ShellInputs in = inputs();
    const HomeShellLayout next = decideHomeShellLayout(in, windowSize(), shiftState(), syncState());
    if (!built_ || !(next == layout_)) {
        const bool bodyChanged = !built_ || next.body != layout_.body;
        layout_ = next;
        built_ = true;
        if (bodyChanged) buildBody();
        else if (auto* cashier = cashierShell())
            cashier->setFlags({layout_.posOn, layout_.laundryOn, layout_.wholesaleOn});
        buildChrome();
        setFocusPolicy(layout_.shortcutsOn ? Qt::StrongFocus : Qt::NoFocus);
    }
    maybeScheduleOpenShiftPrompt();
}

void HomeShellScreen::buildBody() {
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
    body_->setParent(this);
    middle_->addWidget(body_, 1);
    body_->show();
}

void HomeShellScreen::buildChrome() {
    // Provisional frame: a plain top bar with the decided values and actions.
    discard(topbar_);
    discard(sidebar_);
    discard(divider_);
    discard(bottomNav_);
    discard(drawer_);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("homeTopbar"));
    bar->setProperty("appBar", true);
    bar->setFixedHeight(layout_.mobile ? 56 : 64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    auto* title = new QLabel(layout_.title, bar);
    title->setObjectName(QStringLiteral("homeTopbarTitle"));
    row->addWidget(title, 1);
    for (const ShellHeaderButton& b : layout_.headerButtons) {
        auto* button = new QToolButton(bar);
        button->setProperty("iconFont", true);
        button->setText(iconText(b.icon));
        button->setToolTip(b.tooltip);
        button->setEnabled(b.enabled);
        using A = ShellHeaderButton::Action;
        const A action = b.action;
        connect(button, &QToolButton::clicked, this, [this, action] {
            switch (action) {
            case A::closeShift: showCloseShiftDialog(); break;
            case A::laundryShop: openGuardedRoute(QStringLiteral("/laundry-shop")); break;
            case A::posSales: openGuardedRoute(QStringLiteral("/pos")); break;
            case A::printerSetup: pushRoute(QStringLiteral("/printer-setup")); break;
            case A::help: break;
            case A::logout: logoutToLogin(); break;
            }
        });
        row->addWidget(button);
    }
    row->addSpacing(layout_.actionsGap);
    topbar_ = bar;
    root_->insertWidget(0, topbar_);

    if (layout_.sidebar) {
        sidebar_ = new QWidget(this);
        sidebar_->setObjectName(QStringLiteral("homeSidebar"));
        sidebar_->setFixedWidth(280);
        divider_ = new QFrame(this);
        divider_->setObjectName(QStringLiteral("homeSidebarDivider"));
        divider_->setFixedWidth(1);
        middle_->insertWidget(0, sidebar_);
        middle_->insertWidget(1, divider_);
    }
    if (layout_.bottomNavigation) {
        bottomNav_ = new QWidget(this);
        bottomNav_->setObjectName(QStringLiteral("homeBottomNavigation"));
        bottomNav_->setFixedHeight(76);
        root_->addWidget(bottomNav_);
    }
    if (layout_.drawer) {
        drawer_ = new QWidget(this);
        drawer_->setObjectName(QStringLiteral("homeDrawer"));
        drawer_->hide();
    }
}

void HomeShellScreen::maybeScheduleOpenShiftPrompt() {
    if (!openShiftPromptDue(inputs(), shiftState(), OpenShiftPromptFlag::isSet())) return;
    OpenShiftPromptFlag::set(true);
    QPointer<HomeShellScreen> self(this);
    // Acts after the frame is drawn; the application object outlives the
    // shell, so the flag is cleared even when the shell is gone by then.
    QTimer::singleShot(0, QCoreApplication::instance(), [self] {
        if (!self || !self->isVisible() || !openShiftPromptDue(self->inputs(), self->shiftState(), false)) {
            OpenShiftPromptFlag::set(false);
            return;
        }
        self->showOpenShiftDialog();
    });
}

void HomeShellScreen::showNotice(const QString& text) { AppMessenger::showToast(text); }

void HomeShellScreen::openGuardedRoute(const QString& route) {
    if (route == kHome || !deps_.navigator) return;
    deps_.navigator->pushAndRemoveUntil(route, kHome);
}

void HomeShellScreen::pushRoute(const QString& route) {
    if (deps_.navigator) deps_.navigator->push(route);
}

void HomeShellScreen::openAdminRouteByName(const QString& route) {
    if (route == kHome) return;
    openGuardedRoute(route);
}

void HomeShellScreen::handleAdminDrawerSelection(const QString& route) {
    if (drawer_) drawer_->hide();
    openAdminRouteByName(route);
}

void HomeShellScreen::handleAdminPinnedSelection(const QString& route) {
    if (route == kHome) return;
    openAdminRouteByName(route);
}

bool HomeShellScreen::hasActiveShift() const { return deps_.shifts && deps_.shifts->hasActiveShift(); }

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
    auto closedOnce = std::make_shared<bool>(false);
    auto closed = [closedOnce] {
        if (*closedOnce) return;
        *closedOnce = true;
        OpenShiftPromptFlag::clearAfter(kOpenShiftFlagClearMsecs);
    };
    try {
        deps_.dialogs.openShift(this, closed);
    } catch (const std::exception& e) {
        closed();
        AppMessenger::showMessage(QString::fromUtf8(e.what()), true);
    }
}

void HomeShellScreen::showCloseShiftDialog() {
    if (!inputs().allowed(QStringLiteral("shift.close"))) {
        AppMessenger::showMessage(QStringLiteral("You do not have permission to close a shift."), true);
        return;
    }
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

void HomeShellScreen::logoutToLogin() {
    QPointer<HomeShellScreen> self(this);
    Navigator* nav = deps_.navigator;
    if (deps_.environment.auth) deps_.environment.auth->logout();
    // The application may already have left for "/login" on the sign-out.
    if (self && self->isVisible() && nav && nav->currentRoute() != QLatin1String("/login"))
        nav->pushAndRemoveAll(QStringLiteral("/login"));
}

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
    const std::optional<QString> route = altShortcutRoute(layout_, QChar(u'A' + (key - Qt::Key_A)));
    if (!route) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!route->isEmpty()) openGuardedRoute(*route);
}

void HomeShellScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

void HomeShellScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rebuild();
    if (layout_.shortcutsOn && !isTextInput(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

}  // namespace qpos
