/*
 * Decides what the sync settings show: the backend mode and its endpoint text, the status card,
 * the result of an access refresh and the state of the sales sync box. A stored row first goes
 * through normalizedBackendMode, and the mode it gives is what endpointForMode expects, since that
 * one compares without trimming or folding case. Several answers are read from the wording of the
 * status line, so changing those texts elsewhere can change the state shown here. The functions
 * hold no state of their own.
 */
#include "viewmodels/settings_sync_rules.h"

#include <QLocale>
#include <QUrl>

#include "utils/app_constants.h"
#include "utils/typed_number.h"

namespace qpos::settings_sync {

namespace {

// Brings endpoints to one form for comparison: "host/api//" and "host" both give "host". The
// slashes go first, because "/api/" would not match the "/api" ending.
QString withoutApi(QString endpoint) {
    while (endpoint.endsWith(QLatin1Char('/'))) endpoint.chop(1);
    if (endpoint.endsWith(QLatin1String("/api"))) endpoint.chop(4);
    return endpoint;
}

}  // namespace

QString cloudEndpoint() { return AppConstants::kDefaultApiEndpoint + QStringLiteral("/api"); }

QString localDevelopmentEndpoint() { return AppConstants::kLocalDevelopmentApiEndpoint + QStringLiteral("/api"); }

QString normalizedBackendMode(const QString& storedMode, const QString& endpoint) {
    const QString mode = storedMode.trimmed().toLower();
    // A known stored mode wins even when the endpoint points elsewhere; the endpoint is looked at
    // only for a blank or unknown mode.
    if (mode == kLocal || mode == kLive || mode == kCustom) return mode;
    const QString bare = withoutApi(endpoint.trimmed());
    // The comparison is exact, so an endpoint that differs from the constant only in letter case
    // falls through to "custom".
    if (bare.isEmpty() || bare == AppConstants::kDefaultApiEndpoint) return kLive;
    if (bare == AppConstants::kLocalDevelopmentApiEndpoint) return kLocal;
    return kCustom;
}

QString endpointForMode(const QString& mode, const QString& endpoint) {
    if (mode == kLocal) return localDevelopmentEndpoint();
    if (mode == kLive) return cloudEndpoint();
    // Trimming serves the blank test only: a custom endpoint comes back exactly as stored, outer
    // spaces included. A mode that is neither "local" nor "live" also ends up here.
    return endpoint.trimmed().isEmpty() ? cloudEndpoint() : endpoint;
}

QString replacedEndpointNote(const QString& endpoint) {
    const QString entered = endpoint.trimmed();
    // Strict parsing leaves malformed text invalid, which gives no note, where the tolerant mode
    // would try to repair it. The "/api" ending is removed for the test, while the note quotes the
    // address as entered.
    const QUrl url(withoutApi(entered), QUrl::StrictMode);
    if (entered.isEmpty() || !url.isValid() || !AppConstants::isLocalOrPrivateHost(url.host().toLower())) return {};
    return QStringLiteral(
               "The backend address %1 is on this computer or the shop's network, so it was replaced: sync goes "
               "to the cloud backend. A backend on this computer is used at 127.0.0.2 or [::1].")
        .arg(entered);
}

// The status line is searched for lower-case fragments, so the order of the tests matters: with
// online true and the text "Token expired" the card says "Login Required", not "Connected".
// Likewise "Syncing products" shows as syncing even when the flag is false.
SyncStatusView syncStatus(bool syncing, bool online, const QString& statusText) {
    const QString text = statusText.toLower();
    if (syncing || text.contains(QLatin1String("syncing")))
        return {SyncState::syncing, QStringLiteral("Syncing"), QStringLiteral("POS data is being updated."), "sync",
                StatusTone::primary};
    if (text.contains(QLatin1String("login required")) || text.contains(QLatin1String("unauth")) ||
        text.contains(QLatin1String("token")))
        return {SyncState::loginRequired, QStringLiteral("Login Required"),
                QStringLiteral("Login from the POS network screen to use backend sync."), "lock",
                StatusTone::warning};
    if (online)
        return {SyncState::connected, QStringLiteral("Connected"),
                QStringLiteral("Synced users and data are available on this device."), "cloud-check",
                StatusTone::success};
    if (text.contains(QLatin1String("standalone")))
        return {SyncState::standalone, QStringLiteral("Standalone"),
                QStringLiteral("Using local users and local device data."), "cloud-outline-off",
                StatusTone::neutral};
    return {SyncState::offline, QStringLiteral("Offline"),
            QStringLiteral("Connection is unavailable. Check internet and try again."), "cloud-outline-off",
            StatusTone::warning};
}

QString lastSyncLine(const QDateTime& lastSyncAt) {
    // A default-constructed QDateTime is invalid and stands for no sync yet.
    if (!lastSyncAt.isValid()) return {};
    return QStringLiteral("Last sync: ") +
           QLocale::c().toString(lastSyncAt.toLocalTime(), QStringLiteral("MMM d, h:mm AP"));
}

Outcome refreshAccessOutcome(const QString& statusText, bool online) {
    const QString text = statusText.toLower();
    // Being online is not enough: "Login required" with online true still reports the stale access
    // message as an error.
    if (!online || text.contains(QLatin1String("unable")) || text.contains(QLatin1String("failed")) ||
        text.contains(QLatin1String("login")))
        return {kAccessStale, true};
    return {kAccessUpdated, false};
}

// With backend sync off, a stored auto sync of true still leaves the interval and triggers
// disabled; only the controls are decided here, the setting itself is not changed.
SalesSyncControls salesSyncControls(bool backendSync, bool autoSync) {
    SalesSyncControls c;
    c.autoSyncEnabled = backendSync;
    c.intervalEnabled = backendSync && autoSync;
    c.triggersEnabled = backendSync && autoSync;
    c.autoSyncSubtitle = backendSync ? QStringLiteral(
                                           "Completed sales remain local first, then sync in the background when "
                                           "enabled.")
                                     : QStringLiteral(
                                           "Offline Only is active. Sales, products, and inventory stay on this "
                                           "device until you enable backend sync.");
    return c;
}

// An empty result means the text is accepted. "1" and "1440" pass; "0", "1441" and text that does
// not read as a whole number return the message.
std::optional<QString> intervalError(const QString& text) {
    const std::optional<qint64> minutes = readTypedWholeNumber(text);
    if (!minutes || *minutes < 1 || *minutes > 1440) return kIntervalError;
    return std::nullopt;
}

}  // namespace qpos::settings_sync
