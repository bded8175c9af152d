#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace qpos {
struct HostLinkSummary;
}

namespace qpos::sync_center {

// The sync center's view rules: the status banner, the queue, conflict and
// log tiles, and the paging of the log list.

// A count as the service gives it: a number as an integer, 0 for anything else.
int asInt(const QVariant& value);

// The queue filter chips ("" for "All") and the log filter segments.
const QStringList& queueFilters();       // "", "pending", "failed", "synced"
const QStringList& queueFilterLabels();  // "All", "pending", "failed", "synced"
const QStringList& logFilters();         // "", "success", "failed", "running"
const QStringList& logFilterLabels();    // "All", "Success", "Failed", "Running"
const QList<int>& pageSizes();           // 10, 25, 50

// The banner's six labelled values, in order: "Mode", "Status", "Offline
// Queue", "Failed", "Conflicts", "Last Sync". The mode is the summary's, or
// the view model's online flag while no summary has been loaded.
QList<QPair<QString, QString>> bannerValues(const QVariantMap& summary, bool online, const QString& statusText);
// "online", "syncing" or anything else (the banner's colour).
QString bannerMode(const QVariantMap& summary, bool online);

struct Tile {
    QString title;
    QString subtitle;
    QString trailing;
    const char* icon = "";
};
// A stored name ("inventory_movement", "failed", "duplicate_invoice") as
// people read it ("Stock Movement", "Failed", "Duplicate Invoice").
QString readableName(const QString& stored);
// A queue row's tries: "Not sent yet", "1 attempt", "3 attempts".
QString attemptsText(int attempts);
// What "Sync Now" says when it has nothing to do: a standalone terminal, or
// one without an endpoint, sends nothing. Empty when it syncs.
QString syncNowNotice(bool standalone, bool noEndpoint);
Tile queueTile(const QVariantMap& row);
Tile conflictTile(const QVariantMap& row);
Tile logTile(const QVariantMap& row);

// The log rows whose status equals the filter; all for "".
QList<QVariantMap> filteredLogs(const QList<QVariantMap>& logs, const QString& filter);

// Log paging: 1 page without rows; pages are `size` rows.
int pageCount(int rows, int size);
// A page index brought back into range (the last page when beyond it).
int clampedPage(int page, int rows, int size);
// The first index and count of the rows shown on the page.
QPair<int, int> visibleRange(int page, int rows, int size);
// "(page + 1) / (pages)".
QString pagerText(int page, int rows, int size);
bool previousEnabled(int page);
bool nextEnabled(int page, int rows, int size);

// The clear-logs question for the log filter.
QString clearLogsQuestion(const QString& logFilter);

// The "Sync Now" button while a cycle runs or not.
struct SyncButton {
    QString text;
    bool enabled = true;
    bool busy = false;
};
SyncButton syncButton(bool syncing);
// "Retry Failed" needs failed records.
bool retryEnabled(const QVariantMap& summary);

// ---- A terminal joined to a local host

// What the owner can do about a sale the host refused, kept here.
extern const QString kHostConflictAdvice;
// The banner's seven labelled values on a joined terminal, in order: "Mode"
// ("Local Host"), "Status" (the last "Sync Host" as it began: "Sync
// complete", "Sync finished with 1 conflict", "Sync failed"; "Syncing with
// the host..." while one runs), "Sales to Send" and "Shifts to Send" (each a
// count, so the tiles stay narrow), "Refused" (records the last run refused, kept or left out), "Conflicts"
// (sales the host refused, kept here) and "Last Sync Host".
QList<QPair<QString, QString>> hostBannerValues(const HostLinkSummary& link, bool syncing);
// "online" after a run without failure, "syncing" while one runs, else
// "offline" (the banner's colour).
QString hostBannerMode(const HostLinkSummary& link, bool syncing);
// The host card's text: the last run's time, its message and counts, or
// what "Sync Host" does when none has run.
QString hostLinkText(const HostLinkSummary& link);
// A sale or shift still to go up to the host (OfflineComplianceService::
// waitingForHost): what it is, when, how much, and for a sale the host
// refused its words and what can be done.
Tile waitingTile(const QVariantMap& row);
// The logs a joined terminal shows: its host runs only, unless backend sync
// is on as well.
QList<QVariantMap> joinedTerminalLogs(const QList<QVariantMap>& logs, bool backendSync);
// The "Sync Host" button while a run goes on or not.
SyncButton syncHostButton(bool syncing);

}  // namespace qpos::sync_center
