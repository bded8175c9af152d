/*
 * Turns the signed-in role, the store settings, the window size and the shift and sync states into
 * one value that describes the home shell: body, navigation, top bar, header buttons and Alt
 * letters. The role group and the module switches are worked out first, because the later steps
 * build on them. Two such values can be compared to see whether anything differs. The Alt letters
 * gathered here are also what altShortcutRoute accepts, and a separate check tells when a cashier
 * should be asked to open a shift.
 */
#include "presentation/screens/home/home_shell_layout.h"

#include "presentation/screens/home/home_shell_menus.h"
#include "utils/responsive.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/thermal_printer_link_rules.h"

namespace qpos {

// Compares field by field, so a new field of HomeShellLayout has to be added here too, or a change
// in it alone goes unnoticed.
bool HomeShellLayout::operator==(const HomeShellLayout& o) const {
    auto sameButtons = [&] {
        // The size check comes first because the loop indexes both lists with the same i.
        if (headerButtons.size() != o.headerButtons.size()) return false;
        for (qsizetype i = 0; i < headerButtons.size(); ++i) {
            const ShellHeaderButton& a = headerButtons[i];
            const ShellHeaderButton& b = o.headerButtons[i];
            // The icon is not compared: buttons that differ only in it count as equal.
            if (a.action != b.action || a.tooltip != b.tooltip || a.enabled != b.enabled) return false;
        }
        return true;
    };
    return group == o.group && posOn == o.posOn && wholesaleOn == o.wholesaleOn && laundryOn == o.laundryOn &&
           kitchenDisplayAllowed == o.kitchenDisplayAllowed && kioskDevice == o.kioskDevice &&
           sidebarLayout == o.sidebarLayout && mobile == o.mobile && shortcutsOn == o.shortcutsOn && body == o.body &&
           sidebar == o.sidebar && sidebarCollapsible == o.sidebarCollapsible && drawer == o.drawer &&
           bottomNavigation == o.bottomNavigation && cashierTabs == o.cashierTabs && title == o.title &&
           storeName == o.storeName && terminalText == o.terminalText && connectionText == o.connectionText &&
           connection == o.connection && printerReady == o.printerReady && actionsGap == o.actionsGap &&
           adminActions == o.adminActions && syncIndicatorAndBell == o.syncIndicatorAndBell &&
           wideAdminActions == o.wideAdminActions && sameButtons() && altLetters == o.altLetters;
}

// Works in a fixed order: role group, switches, body, then navigation, top bar and buttons. Later
// steps read fields of l set by earlier ones, so moving a block can make it read a default.
HomeShellLayout decideHomeShellLayout(const ShellInputs& in, QSize window, const ShellShiftState& shift,
                                      const ShellSyncState& sync) {
    HomeShellLayout l;
    const StoreSettings none;
    // Lets the code below read s without testing for a record; haveSettings still guards the
    // switches, so a default value in StoreSettings cannot turn a feature on.
    const StoreSettings& s = in.settings ? *in.settings : none;
    const bool haveSettings = in.settings.has_value();
    const int width = window.width();

    l.group = shellRoleGroup(in.signedIn ? in.roleText : QString());
    const bool operational = isOperationalGroup(l.group);
    const bool kitchen = l.group == ShellRoleGroup::kitchen;

    // An absent settings record counts as every flag off and every text empty.
    l.posOn = in.module(QStringLiteral("pos_sales"));
    l.wholesaleOn = in.module(QStringLiteral("wholesale")) && haveSettings && s.enableWholesale;
    l.laundryOn = in.module(QStringLiteral("laundry_shop")) && haveSettings && s.enableLaundryShop;
    // An empty mode counts as "kitchen_device", so only an explicit "print_kot" rules out the
    // kitchen display here.
    const QString outputMode =
        haveSettings && !s.kitchenOutputMode.isEmpty() ? s.kitchenOutputMode : QStringLiteral("kitchen_device");
    l.kitchenDisplayAllowed = in.module(QStringLiteral("kitchen_display")) && haveSettings && s.enableKitchenDisplay &&
                              outputMode != QLatin1String("print_kot");
    // Matches part of the role text in any letter case, so "Front KIOSK 2" counts as a kiosk.
    l.kioskDevice = in.module(QStringLiteral("self_service_kiosk")) && haveSettings &&
                    s.syncDeviceRole.toLower().contains(QLatin1String("kiosk"));
    // Says whether window and role suit a sidebar; l.sidebar is set only with the dashboard body.
    // An administrator on a kiosk device can have this true and still get no sidebar.
    l.sidebarLayout =
        AppNavigation::layoutFor(window) == AppNavigationLayout::persistentSidebar && !operational && !kitchen;
    l.mobile = Responsive::isMobile(width);
    l.shortcutsOn = haveSettings && s.enableKeyboardShortcuts;

    // Body: the first rule that matches.
    if (l.kioskDevice) {
        // The device role outranks the user's role, so a kiosk shows the kiosk body whoever is
        // signed in.
        l.body = ShellBody::kiosk;
    } else if (kitchen) {
        l.body = l.kitchenDisplayAllowed ? ShellBody::kitchenDisplay : ShellBody::moduleUnavailable;
    } else if (l.group == ShellRoleGroup::laundry) {
        l.body = l.laundryOn ? ShellBody::laundry : ShellBody::moduleUnavailable;
    } else if (l.group == ShellRoleGroup::cashierLike) {
        // Chosen even with POS off, since the cashier body picks its own content from the
        // switches.
        l.body = ShellBody::cashier;
    } else {
        l.body = ShellBody::dashboard;
        l.sidebar = l.sidebarLayout;
        l.sidebarCollapsible = l.sidebar && Responsive::isDesktop(width);
    }

    // Chrome.
    l.bottomNavigation = !Responsive::isTabletOrDesktop(width) &&
                         (l.group == ShellRoleGroup::cashierLike || l.group == ShellRoleGroup::administrative);
    // A counter user without the bottom navigation reaches the other pages
    // open to them (the sales history among them) through the drawer.
    l.drawer = (!operational && !l.sidebarLayout) || (l.group == ShellRoleGroup::cashierLike && !l.bottomNavigation);
    // Cashier-like users have either these tabs or the drawer: on a phone the bottom navigation is
    // on and the drawer off, on a tablet the reverse.
    l.cashierTabs = l.bottomNavigation && l.group == ShellRoleGroup::cashierLike;

    // Top bar.
    l.title = operational ? QString() : QStringLiteral("Quorvel POS");
    l.storeName = s.storeName;
    l.terminalText = s.syncDeviceRole;
    // A running sync is tested first, so it shows as "Syncing" whatever the online flag says.
    if (sync.syncing) {
        l.connectionText = QStringLiteral("Syncing");
        l.connection = ShellConnection::syncing;
    } else if (sync.online) {
        l.connectionText = QStringLiteral("Online");
        l.connection = ShellConnection::online;
    } else {
        l.connectionText = QStringLiteral("Offline");
        l.connection = ShellConnection::offline;
    }
    l.printerReady = thermal_link::printerReady(in.printerLastOutcome, in.settings);
    l.actionsGap = l.mobile ? 6 : 8;

    // Header actions.
    if (operational || kitchen) {
        using A = ShellHeaderButton::Action;
        // The close-shift button is present for every cashier-like user, but enabled only with an
        // active shift and the "shift.close" permission.
        if (l.group == ShellRoleGroup::cashierLike) {
            l.headerButtons.append({A::closeShift, QStringLiteral("Close Shift / Cash Out"), "cash-multiple",
                                    shift.hasActiveShift && in.allowed(QStringLiteral("shift.close"))});
            if (l.laundryOn) {
                const RouteDefinition& laundry = catalogRoute(routes::laundryShop);
                l.headerButtons.append({A::laundryShop, laundry.label, laundry.icon});
            }
        }
        // The counterpart of the laundry button above: laundry staff get a way to the POS page
        // while that module is on.
        if (l.group == ShellRoleGroup::laundry && l.posOn)
            l.headerButtons.append({A::posSales, QStringLiteral("POS Sales"), catalogRoute(routes::pos).icon});
        const RouteDefinition& printer = catalogRoute(routes::printerSetup);
        l.headerButtons.append({A::printerSetup, printer.label, printer.icon});
        l.headerButtons.append({A::help, QStringLiteral("Help"), "help-circle-outline"});
        l.headerButtons.append({A::logout, QStringLiteral("Logout"), "logout"});
    } else {
        // No header buttons are listed in this branch; these three flags describe the actions
        // instead.
        l.adminActions = true;
        l.syncIndicatorAndBell = !l.mobile;
        l.wideAdminActions = showsLabelledAdminActions(width, l.mobile);
    }

    // Alt shortcuts.
    if (l.shortcutsOn) {
        // Administrative and laundry users end up with "DPIRS", cashier-like users with "PS", and
        // kitchen users with nothing. The order matters to operator==, which compares the letters
        // as a string.
        const bool adminOrLaundry = l.group == ShellRoleGroup::administrative || l.group == ShellRoleGroup::laundry;
        if (adminOrLaundry) l.altLetters += QLatin1Char('D');
        if (!kitchen) l.altLetters += QLatin1Char('P');
        if (adminOrLaundry) l.altLetters += QStringLiteral("IR");
        if (!kitchen) l.altLetters += QLatin1Char('S');
    }
    return l;
}

// Returns nullopt when the letter does nothing in this layout. An empty string is a real answer,
// given for D, so callers must test the optional before looking at the text.
std::optional<QString> altShortcutRoute(const HomeShellLayout& layout, QChar letter) {
    // Upper-cased first, so "i" and "I" both find the inventory route.
    const QChar key = letter.toUpper();
    if (!layout.shortcutsOn || !layout.altLetters.contains(key)) return std::nullopt;
    switch (key.unicode()) {
    case 'D': return QString();
    case 'P': return routes::pos;
    case 'I': return routes::inventory;
    case 'R': return routes::reportsCenter;
    case 'S': return routes::settings;
    default: return std::nullopt;
    }
}

// True only when every condition holds at once. The shift state must be loaded and not loading
// again, since a missing shift means nothing before then. promptFlag holds back a second prompt
// while one is scheduled or open.
bool openShiftPromptDue(const ShellInputs& in, const ShellShiftState& shift, bool promptFlag) {
    return in.signedIn && shellRoleGroup(in.roleText) == ShellRoleGroup::cashierLike &&
           in.allowed(QStringLiteral("shift.open")) && shift.loaded && !shift.loading && !shift.hasActiveShift &&
           !promptFlag;
}

}  // namespace qpos
