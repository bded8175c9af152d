/*
 * Turns the sync center's rows, summaries and host link state into the text, icons, paging numbers
 * and button states the screen draws. Backend sync and the link to a local host have separate
 * banner and button functions, while both kinds of conflict and log share one tile function each.
 * Rows arrive as loosely typed maps, so text is read through textOf and counts through asInt,
 * which turns an unusable count into 0. The paging functions work on a zero-based page index and
 * are meant to be used together: clampedPage first, then visibleRange for the rows to show.
 */
#include "viewmodels/sync_center_rules.h"

#include <algorithm>
#include <QRegularExpression>
#include <cmath>

#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "services/offline_compliance_service.h"
#include "utils/lenient.h"

namespace qpos::sync_center {

namespace {

const QString kBullet = QStringLiteral(" \u2022 ");

QString textOf(const QVariantMap& row, const char* key) { return plainText(row.value(QLatin1String(key))); }

// A stored time as people read it; a text that is no time stays as it is.
QString timeText(const QString& stored) {
    // Falling back to the stored text keeps an unreadable time visible instead of showing a blank.
    const QDateTime time = parseTimestamp(stored);
    return time.isValid() ? AppFormatters::dateTime(time) : stored;
}

}  // namespace

QString readableName(const QString& stored) {
    // Handled by name because the general rule below would give "Inventory Movement".
    if (stored == QLatin1String("inventory_movement")) return QStringLiteral("Stock Movement");
    QStringList words;
    // Splits on runs of underscores or white space and skips empty parts, so "duplicate__invoice"
    // still gives "Duplicate Invoice". The rest of each word is lowered, which also turns "API"
    // into "Api".
    for (const QString& w : stored.trimmed().split(QRegularExpression(QStringLiteral("[_\\s]+")), Qt::SkipEmptyParts))
        words << w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(u' ');
}

QString attemptsText(int attempts) {
    if (attempts <= 0) return QStringLiteral("Not sent yet");
    return QString::number(attempts) + (attempts == 1 ? QStringLiteral(" attempt") : QStringLiteral(" attempts"));
}

int asInt(const QVariant& value) {
    // Tests the type first, so a value that isn't a number counts as 0. A number that wholeIntOf
    // can't give as an int also ends as 0.
    if (!isNumberValue(value)) return 0;
    const double d = value.toDouble();
    return wholeIntOf(d).value_or(0);
}

const QStringList& queueFilters() {
    // Entry i here belongs to entry i of queueFilterLabels, so both lists must change together and
    // keep their order. The empty first entry stands for no filter.
    static const QStringList list = {QString(), QStringLiteral("pending"), QStringLiteral("failed"),
                                     QStringLiteral("synced")};
    return list;
}

const QStringList& queueFilterLabels() {
    static const QStringList list = {QStringLiteral("All"), QStringLiteral("pending"), QStringLiteral("failed"),
                                     QStringLiteral("synced")};
    return list;
}

const QStringList& logFilters() {
    // These are the stored status values that filteredLogs compares with; logFilterLabels holds
    // the capitalised wording in the same order.
    static const QStringList list = {QString(), QStringLiteral("success"), QStringLiteral("failed"),
                                     QStringLiteral("running")};
    return list;
}

const QStringList& logFilterLabels() {
    static const QStringList list = {QStringLiteral("All"), QStringLiteral("Success"), QStringLiteral("Failed"),
                                     QStringLiteral("Running")};
    return list;
}

const QList<int>& pageSizes() {
    static const QList<int> list = {10, 25, 50};
    return list;
}

QString bannerMode(const QVariantMap& summary, bool online) {
    // An empty summary means there is no mode to read yet, so the online flag decides. Once there
    // is a summary its own mode is returned as it stands and the flag is ignored.
    if (summary.isEmpty()) return online ? QStringLiteral("online") : QStringLiteral("offline");
    return textOf(summary, "mode");
}

QList<QPair<QString, QString>> bannerValues(const QVariantMap& summary, bool online, const QString& statusText) {
    const QString mode = bannerMode(summary, online);
    // A mode other than "online" or "syncing", including an empty one, is labelled "Offline".
    const QString modeLabel = mode == QLatin1String("online")    ? QStringLiteral("Online")
                              : mode == QLatin1String("syncing") ? QStringLiteral("Syncing")
                                                                 : QStringLiteral("Offline");
    const QString lastSync = textOf(summary, "last_sync");
    return {
        {QStringLiteral("Mode"), modeLabel},
        {QStringLiteral("Status"), statusText},
        {QStringLiteral("Offline Queue"),
         QString::number(asInt(summary.value(QStringLiteral("pending")))) + QStringLiteral(" pending")},
        {QStringLiteral("Failed"), QString::number(asInt(summary.value(QStringLiteral("failed"))))},
        {QStringLiteral("Conflicts"), QString::number(asInt(summary.value(QStringLiteral("conflicts"))))},
        {QStringLiteral("Last Sync"), lastSync.isEmpty() ? QStringLiteral("-") : timeText(lastSync)},
    };
}

Tile queueTile(const QVariantMap& row) {
    Tile t;
    const QString type = textOf(row, "record_type");
    // A row without a type is still named, as "Record"; readableName would return an empty text
    // for it.
    t.title = (type.isEmpty() ? QStringLiteral("Record") : readableName(type)) + kBullet +
              textOf(row, "reference_number");
    t.subtitle = readableName(textOf(row, "status")) + kBullet + timeText(textOf(row, "created_at"));
    const QString error = textOf(row, "last_error");
    if (!error.isEmpty()) t.subtitle += QLatin1Char('\n') + error;
    t.trailing = attemptsText(asInt(row.value(QStringLiteral("attempt_count"))));
    // Compares the stored type, not the readable title, so rewording readableName leaves the icons
    // alone. Types not listed get the upload cloud.
    t.icon = type == QLatin1String("sale")                 ? "receipt"
             : type == QLatin1String("payment")            ? "cash-multiple"
             : type == QLatin1String("invoice")            ? "pound"
             : type == QLatin1String("inventory_movement") ? "package-variant"
                                                           : "cloud-upload";
    return t;
}

Tile conflictTile(const QVariantMap& row) {
    Tile t;
    // A sale refused by the host gets its own title and the advice on what to do; other conflicts
    // show their type through readableName.
    const bool fromHost = textOf(row, "conflict_type") == QLatin1String(kHostSaleConflictType);
    t.title = (fromHost ? QStringLiteral("Refused by the Host") : readableName(textOf(row, "conflict_type"))) +
              kBullet + textOf(row, "reference_number");
    t.subtitle = textOf(row, "details");
    if (fromHost) t.subtitle += QLatin1Char('\n') + kHostConflictAdvice;
    t.subtitle += QStringLiteral("\nStatus: ") + textOf(row, "status");
    t.icon = "alert";
    return t;
}

Tile logTile(const QVariantMap& row) {
    Tile t;
    const QString action = textOf(row, "action");
    // Only the two host actions are renamed; another action appears exactly as stored.
    const QString named = action == QLatin1String(kHostSyncAction)     ? QStringLiteral("Sync Host")
                          : action == QLatin1String(kHostImportAction) ? QStringLiteral("Host Catalogue")
                                                                       : action;
    t.title = named + kBullet + textOf(row, "status");
    t.subtitle = textOf(row, "message") + QStringLiteral("\nPending: ") +
                 QString::number(asInt(row.value(QStringLiteral("pending_count")))) +
                 QStringLiteral(" \u2022 Success: ") +
                 QString::number(asInt(row.value(QStringLiteral("success_count")))) +
                 QStringLiteral(" \u2022 Failed: ") + QString::number(asInt(row.value(QStringLiteral("failed_count"))));
    // "Done" means that the run has an end time, not that it succeeded; the status in the title
    // tells that.
    t.trailing = textOf(row, "completed_at").isEmpty() ? QStringLiteral("Running") : QStringLiteral("Done");
    t.icon = "clipboard-check";
    return t;
}

QList<QVariantMap> filteredLogs(const QList<QVariantMap>& logs, const QString& filter) {
    if (filter.isEmpty()) return logs;
    QList<QVariantMap> out;
    for (const QVariantMap& row : logs)
        if (textOf(row, "status") == filter) out << row;
    return out;
}

int pageCount(int rows, int size) {
    if (rows <= 0 || size <= 0) return 1;
    // Rounds up without an extra page for an exact fit: with size 10, 25 rows give 24 / 10 + 1 = 3
    // and 20 rows give 19 / 10 + 1 = 2.
    return (rows - 1) / size + 1;
}

int clampedPage(int page, int rows, int size) {
    // The last index is one less than pageCount, and 0 when there are no rows. With 25 rows of
    // size 10 it is 2, so page 5 becomes 2 and page -1 becomes 0.
    const int last = rows <= 0 || size <= 0 ? 0 : (rows - 1) / size;
    return std::clamp(page, 0, last);
}

QPair<int, int> visibleRange(int page, int rows, int size) {
    const int start = page * size;
    if (size <= 0 || start >= rows) return {start, 0};
    // The last page may be short: page 2 of 25 rows with size 10 starts at 20 and holds min(10, 5)
    // = 5 rows. A page past the end gives a count of 0, but a negative page isn't caught here, so
    // clamp it first.
    return {start, std::min(size, rows - start)};
}

QString pagerText(int page, int rows, int size) {
    // The index is zero-based and shown from 1, so page 0 of 3 reads "1 / 3".
    return QString::number(page + 1) + QStringLiteral(" / ") + QString::number(pageCount(rows, size));
}

bool previousEnabled(int page) { return page > 0; }

// The last index is pageCount - 1; with no rows pageCount is 1, so the button is off on page 0.
bool nextEnabled(int page, int rows, int size) { return page < pageCount(rows, size) - 1; }

QString clearLogsQuestion(const QString& logFilter) {
    // The filter's stored value goes straight into the sentence, as in "Remove failed sync log
    // entries?".
    return logFilter.isEmpty() ? QStringLiteral("Remove all local sync log entries?")
                               : QStringLiteral("Remove ") + logFilter + QStringLiteral(" sync log entries?");
}

QString syncNowNotice(bool standalone, bool noEndpoint) {
    // Standalone is tested first, so a terminal that also lacks an endpoint is told about the mode
    // rather than the endpoint.
    if (standalone)
        return QStringLiteral(
            "Nothing to sync: this terminal runs standalone. Sales stay on this device; turn on sync in Settings, "
            "Sync & Backend, to send them.");
    if (noEndpoint) return QStringLiteral("Nothing to sync: set the API endpoint in Settings, Sync & Backend.");
    return {};
}

SyncButton syncButton(bool syncing) {
    // The values fill text, enabled and busy in that order; a running cycle disables the button so
    // it can't be pressed twice.
    if (syncing) return {QStringLiteral("Syncing..."), false, true};
    return {QStringLiteral("Sync Now"), true, false};
}

bool retryEnabled(const QVariantMap& summary) { return asInt(summary.value(QStringLiteral("failed"))) != 0; }

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this source file.
const QString kHostConflictAdvice = QStringLiteral(
    "Nothing is lost: this sale stays on this terminal and is counted in its own readings and reports. The host "
    "keeps the other sale with that number; compare the two in Sales History here and on the host. This sale is "
    "not sent to the host again.");

QString hostBannerMode(const HostLinkSummary& link, bool syncing) {
    if (syncing) return QStringLiteral("syncing");
    // "online" needs both a recorded run and its success, so a terminal that has never synced
    // shows as "offline".
    return !link.lastSyncAt.isEmpty() && link.lastSucceeded ? QStringLiteral("online") : QStringLiteral("offline");
}

namespace {

QString counted(int n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// How the last run's message began: up to its first ':' or '.'.
QString runHead(const QString& message) {
    const QString text = message.trimmed();
    qsizetype end = text.size();
    // Takes whichever stop comes first: "Sync failed: no route." has ':' at 11 and '.' at 21, so
    // "Sync failed" is left. A stop at position 0 is passed over, since cutting there would leave
    // nothing, and a text without stops is kept whole.
    for (const QChar stop : {QLatin1Char(':'), QLatin1Char('.')}) {
        const qsizetype at = text.indexOf(stop);
        if (at > 0 && at < end) end = at;
    }
    return text.left(end);
}

}  // namespace

QList<QPair<QString, QString>> hostBannerValues(const HostLinkSummary& link, bool syncing) {
    QString status;
    // A running sync hides the result of the run before it, and runHead is used only once a run is
    // on record.
    if (syncing)
        status = QStringLiteral("Syncing with the host...");
    else if (link.lastSyncAt.isEmpty())
        status = QStringLiteral("Not synced with the host yet");
    else
        status = runHead(link.lastMessage);
    return {
        {QStringLiteral("Mode"), QStringLiteral("Local Host")},
        {QStringLiteral("Status"), status},
        {QStringLiteral("Sales to Send"), QString::number(link.salesToSend)},
        {QStringLiteral("Shifts to Send"), QString::number(link.shiftsToSend)},
        {QStringLiteral("Refused"), QString::number(link.lastRefused)},
        {QStringLiteral("Conflicts"), QString::number(link.conflicts)},
        {QStringLiteral("Last Sync Host"), link.lastSyncAt.isEmpty() ? QStringLiteral("-") : timeText(link.lastSyncAt)},
    };
}

QString hostLinkText(const HostLinkSummary& link) {
    if (link.lastSyncAt.isEmpty())
        return QStringLiteral(
            "No Sync Host yet. This terminal's sales and shifts go up to the host with Sync Host, and every minute "
            "while the counter is open.");
    // Unlike the banner, which shortens the message through runHead, this shows it in full,
    // followed by the counts.
    return QStringLiteral("Last Sync Host: ") + timeText(link.lastSyncAt) + QLatin1Char('\n') +
           link.lastMessage.trimmed() + QLatin1Char('\n') + QStringLiteral("Uploaded: ") +
           QString::number(link.lastUploaded) + kBullet + QStringLiteral("Refused: ") +
           QString::number(link.lastRefused) + kBullet + QStringLiteral("Still to send: ") +
           counted(link.salesToSend, "sale", "sales") + QStringLiteral(", ") +
           counted(link.shiftsToSend, "shift", "shifts");
}

Tile waitingTile(const QVariantMap& row) {
    Tile t;
    // Any kind other than "shift" is shown as a sale.
    const bool shift = textOf(row, "kind") == QLatin1String("shift");
    const QString reference = textOf(row, "reference_number");
    t.title = (shift ? QStringLiteral("Shift") : QStringLiteral("Sale")) + kBullet +
              (reference.isEmpty() ? QStringLiteral("-") : reference);
    t.subtitle = readableName(textOf(row, "status")) + kBullet + timeText(textOf(row, "created_at")) + kBullet +
                 AppFormatters::currency(readDouble(row.value(QStringLiteral("amount")), 0));
    // The conflict text alone decides whether the tile reads as refused: it adds the host's words
    // and the advice, and changes the trailing text.
    const QString conflict = textOf(row, "conflict");
    if (!conflict.isEmpty()) t.subtitle += QLatin1Char('\n') + conflict + QLatin1Char('\n') + kHostConflictAdvice;
    t.trailing = conflict.isEmpty() ? QStringLiteral("Not sent yet") : QStringLiteral("Refused by the host");
    // The shift test comes first, so only a sale switches to the alert icon when it has a
    // conflict.
    t.icon = shift ? "clock-start" : conflict.isEmpty() ? "receipt" : "alert";
    return t;
}

QList<QVariantMap> joinedTerminalLogs(const QList<QVariantMap>& logs, bool backendSync) {
    // With backend sync on, the backend's own runs matter as well, so the list passes through
    // unfiltered.
    if (backendSync) return logs;
    QList<QVariantMap> out;
    for (const QVariantMap& row : logs)
        if (textOf(row, "action") == QLatin1String(kHostSyncAction) ||
            textOf(row, "action") == QLatin1String(kHostImportAction))
            out << row;
    return out;
}

SyncButton syncHostButton(bool syncing) {
    if (syncing) return {QStringLiteral("Syncing..."), false, true};
    return {QStringLiteral("Sync Host"), true, false};
}

}  // namespace qpos::sync_center
