/*
 * Decides whether a stored sign-in is revived at start-up and, for some roles, which screen it
 * opens on. The refusals that hold for everyone, host expiry and kiosk, run before the role is
 * looked at, and an empty decision means no restore. Both device settings go through
 * screenForRole, so one set of spelling rules covers them.
 */
#include "viewmodels/session_restore_rules.h"

#include "utils/iso_time.h"

namespace qpos {

namespace {

// "Order-Display" becomes "order_display" and gives "/order-display". Kiosk is tested first, so it
// wins in a mixed text; "kds" must be the whole text.
QString screenForRole(const QString& text) {
    QString t = text.trimmed().toLower();
    t.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    if (t.isEmpty()) return {};
    if (t.contains(QLatin1String("kiosk"))) return QStringLiteral("/self-service-kiosk");
    if (t == QLatin1String("kds") || t.contains(QLatin1String("kitchen"))) return QStringLiteral("/kitchen-display");
    if (t.contains(QLatin1String("order_display"))) return QStringLiteral("/order-display");
    return {};
}

bool hostSessionExpired(const SessionRestoreInput& in) {
    if (in.source.trimmed().toLower() != QLatin1String("local_host")) return false;
    const QString text = in.hostSessionExpiresAt.trimmed();
    if (text.isEmpty()) return false;
    const auto expiry = LocalTimestamp::parse(text);
    // An expiry that cannot be read is not taken as still valid.
    if (!expiry) return true;
    // An expiry equal to the current time already counts as expired.
    return expiry->toDateTime() <= in.now;
}

}  // namespace

QString unattendedScreenFor(const QString& terminalDeviceType, const QString& syncDeviceRole) {
    const QString byTerminal = screenForRole(terminalDeviceType);
    if (!byTerminal.isEmpty()) return byTerminal;
    return screenForRole(syncDeviceRole);
}

bool isKioskTerminal(const QString& terminalDeviceType, const QString& syncDeviceRole) {
    return unattendedScreenFor(terminalDeviceType, syncDeviceRole) == QLatin1String("/self-service-kiosk");
}

SessionRestoreDecision decideSessionRestore(const SessionRestoreInput& in) {
    if (hostSessionExpired(in)) return {};
    // A kiosk is in customers' hands: nobody's session is revived on it.
    if (isKioskTerminal(in.terminalDeviceType, in.syncDeviceRole)) return {};
    const QString role = in.role;
    if (role == QLatin1String("kitchen") || role == QLatin1String("order_display") ||
        role == QLatin1String("queue_counter"))
        return {true, {}};
    if (role == QLatin1String("owner") || role == QLatin1String("admin")) {
        // Kiosks were refused above, so this can only be a kitchen or order display.
        const QString screen = unattendedScreenFor(in.terminalDeviceType, in.syncDeviceRole);
        if (screen.isEmpty()) return {};
        return {true, screen};
    }
    const auto signedIn = LocalTimestamp::parse(in.context.signedInAt.trimmed());
    if (!signedIn || !in.now.isValid()) return {};
    // Calendar dates are compared, not hours: signed in at 23:50, reopened at 00:10, is refused.
    if (signedIn->toDateTime().date() != in.now.date()) return {};
    if (in.context.terminalId.trimmed() != in.currentTerminalId.trimmed()) return {};
    return {true, {}};
}

}  // namespace qpos
