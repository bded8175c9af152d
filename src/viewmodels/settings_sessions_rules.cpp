/*
 * Turns the local host's session list, read as JSON, into plain rows and works out the words and
 * choices the settings screen shows for them. Data runs one way: rowsOf makes the rows,
 * displayStatus reduces a row and the current time to a status word, and that word, rather than
 * the stored one, is what statusChip and mayForceLogout work on. Nothing is kept between calls;
 * the caller supplies the current time and the settings that decide where the list shows.
 */
#include "viewmodels/settings_sessions_rules.h"

#include <QLocale>

#include "utils/iso_time.h"

namespace qpos::settings_sessions {

namespace {

// A missing key and a JSON null both give the empty text. A string is taken without its quotes;
// another type is written out as JSON, so a numeric id 7 becomes "7" instead of raising a type
// error in get.
QString text(const LocalHostProtocol::Ordered& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

}  // namespace

QList<SessionRow> rowsOf(const LocalHostProtocol::Ordered& sessions) {
    QList<SessionRow> out;
    // Looping over a JSON object would visit its values, so without this test an object holding
    // objects would be read as sessions.
    if (!sessions.is_array()) return out;
    for (const auto& o : sessions) {
        if (!o.is_object()) continue;
        SessionRow r;
        r.username = text(o, "username");
        r.userId = text(o, "user_id");
        r.role = text(o, "role");
        r.deviceId = text(o, "device_id");
        r.deviceName = text(o, "device_name");
        r.loginAt = text(o, "login_at");
        r.lastSeenAt = text(o, "last_seen_at");
        r.logoutAt = text(o, "logout_at");
        r.expiredAt = text(o, "expired_at");
        r.status = text(o, "status");
        r.source = text(o, "source");
        out << r;
    }
    return out;
}

QString displayStatus(const SessionRow& row, const QDateTime& now) {
    // Case and outer spaces are ignored for the test only: a stored " Expired " is returned as
    // "Expired", and statusChip folds the case again.
    const QString stored = row.status.trimmed().toLower();
    if (!stored.isEmpty() && stored != QLatin1String("active")) return row.status.trimmed();
    const QDateTime seen = parseTimestamp(row.lastSeenAt);
    if (!seen.isValid()) return QStringLiteral("expired");
    // 299,999 ms is 4 whole minutes and still "active"; 300,000 ms is 5 and "idle".
    const qint64 minutes = seen.msecsTo(now) / 60000;  // toward zero
    if (minutes >= 60) return QStringLiteral("offline");
    if (minutes < 5) return QStringLiteral("active");
    return QStringLiteral("idle");
}

Chip statusChip(const QString& displayStatus) {
    const QString s = displayStatus.trimmed().toLower();
    if (s == QLatin1String("active")) return {QStringLiteral("Online"), StatusTone::success};
    if (s == QLatin1String("idle")) return {QStringLiteral("Idle"), StatusTone::pending};
    if (s == QLatin1String("offline")) return {QStringLiteral("Offline"), StatusTone::neutral};
    if (s == QLatin1String("logged_out")) return {QStringLiteral("Logged Out"), StatusTone::neutral};
    if (s == QLatin1String("force_logged_out")) return {QStringLiteral("Force Logged Out"), StatusTone::warning};
    if (s == QLatin1String("expired")) return {QStringLiteral("Expired"), StatusTone::error};
    if (s.isEmpty()) return {QStringLiteral("Unknown"), StatusTone::primary};
    // A status not listed above becomes the label itself, trimmed but in its own letter case.
    return {displayStatus.trimmed(), StatusTone::primary};
}

QString formatSessionDate(const QString& value) {
    const QDateTime at = parseTimestamp(value);
    if (!at.isValid()) return QStringLiteral("N/A");
    // The C locale keeps the month names and AM/PM in English whatever language the system uses.
    return QLocale::c().toString(at.toLocalTime(), QStringLiteral("MMM d, h:mm AP"));
}

// Pass the result of displayStatus: a blank stored status is refused here, although displayStatus
// may read that row as "active".
bool mayForceLogout(const QString& displayStatus) {
    const QString s = displayStatus.trimmed().toLower();
    return s == QLatin1String("active") || s == QLatin1String("idle");
}

QString tileUserName(const QString& username) { return username.isEmpty() ? QStringLiteral("Unknown user") : username; }

QString roleLine(const SessionRow& row) { return row.role + QStringLiteral(" \u2022 ") + row.deviceName; }

QString confirmText(const QString& username, const QString& deviceName) {
    return QStringLiteral("This will clear the session lock for ") + username + QStringLiteral(" on ") + deviceName +
           QStringLiteral(". If this cashier has an active shift, the shift will not be closed or deleted.");
}

QString clearedMessage(const QString& username) { return username + QStringLiteral(" session lock cleared."); }

bool shownInDisplayCategory(bool isAdmin, bool kitchenDisplay, const QString& connectionMode, bool localHost) {
    // Builds on the Devices rule, so a change to that rule changes this category as well.
    return isAdmin && kitchenDisplay && shownInDevicesCategory(connectionMode, localHost);
}

bool shownInDevicesCategory(const QString& connectionMode, bool localHost) {
    return connectionMode == QLatin1String("local_network") && localHost;
}

}  // namespace qpos::settings_sessions
