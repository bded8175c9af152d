#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "utils/app_theme.h"

namespace qpos::settings_sync {

// The backend modes of the settings row: the cloud, the development backend
// on the shop's network, or an endpoint of the store's own.
inline const QString kLive = QStringLiteral("live");
inline const QString kLocal = QStringLiteral("local");
inline const QString kCustom = QStringLiteral("custom");

// The endpoints the form shows for the cloud and the development backend.
QString cloudEndpoint();             // the default cloud endpoint with "/api"
QString localDevelopmentEndpoint();  // the local development endpoint with "/api"

// The mode the form works with for a stored row: a stored "local", "live" or
// "custom" (trimmed, any case) as such; otherwise the one the endpoint
// implies: the cloud or development endpoint (with or without "/api") and
// the empty text their mode, anything else "custom".
QString normalizedBackendMode(const QString& storedMode, const QString& endpoint);
// The endpoint text the form shows for the mode: the development endpoint
// for "local", the cloud endpoint for "live", else the endpoint as stored
// (the cloud endpoint when it is blank). Every save cleans it again, so a
// development endpoint is never what a save stores.
QString endpointForMode(const QString& mode, const QString& endpoint);
// The note under the backend status when the form's endpoint is not where
// sync goes: an address on this computer (127.0.0.1, localhost) or on the
// shop's network is replaced by the cloud backend. Empty when the endpoint
// is used as it is.
QString replacedEndpointNote(const QString& endpoint);

// The status card of the backend connection, decided on the view model's
// syncing flag, online flag and status line (first match wins: syncing,
// a sign-in problem, online, standalone, else offline).
enum class SyncState { syncing, loginRequired, connected, standalone, offline };
struct SyncStatusView {
    SyncState state = SyncState::offline;
    QString label;
    QString detail;
    const char* icon = "";
    // Syncing: primary, sign-in needed or offline: warning, connected: success,
    // standalone: neutral.
    StatusTone tone = StatusTone::warning;
};
SyncStatusView syncStatus(bool syncing, bool online, const QString& statusText);
// "Last sync: Dec 13, 9:05 PM"; empty without a last sync.
QString lastSyncLine(const QDateTime& lastSyncAt);

// What "Refresh Access" reports once its cycle has ended.
struct Outcome {
    QString message;
    bool isError = false;
};
inline const QString kAccessStale = QStringLiteral("Unable to sync account. Using last saved access.");
inline const QString kAccessUpdated = QStringLiteral("Account access updated successfully.");
Outcome refreshAccessOutcome(const QString& statusText, bool online);

// The sales sync box: the auto sync switch follows backend sync, the
// interval and the three triggers follow backend sync and auto sync.
struct SalesSyncControls {
    bool autoSyncEnabled = false;
    bool intervalEnabled = false;
    bool triggersEnabled = false;
    QString autoSyncSubtitle;
};
SalesSyncControls salesSyncControls(bool backendSync, bool autoSync);

// The interval field's check: a whole number of minutes from 1 to 1440.
inline const QString kIntervalError = QStringLiteral("Use 1 to 1440 minutes.");
std::optional<QString> intervalError(const QString& text);

}  // namespace qpos::settings_sync
