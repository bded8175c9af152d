/*
 * Builds the e-invoice screen's cards and tab panels from plain query rows, and runs the user's
 * actions against the export queue. The free functions only format data already read, while the
 * view model reads it in load() and keeps it in data_. Export, retry and cancel each change the
 * queue first, then report through the message effect and call load() again, so the lists show the
 * new state. Messages, the save dialog and the cancel confirmation are callbacks supplied by the
 * owner.
 */
#include "viewmodels/einvoice_center_viewmodel.h"

#include <QFile>
#include <QSaveFile>

#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/log_categories.h"
#include "utils/shown_text.h"

namespace qpos {

namespace einvoice_center {

namespace {

// Only the test for blank is trimmed; other text comes back with its spaces intact.
QString orDash(const QVariant& value) {
    const QString text = value.toString();
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

QString s(const QVariantMap& row, const char* key) { return row.value(QString::fromLatin1(key)).toString(); }

}  // namespace

// Works on the text alone, with no parsing or time zone conversion: "2024-05-01T09:30:15.123"
// becomes "2024-05-01 09:30:15". Everything from the first dot is dropped, including a zone suffix
// after the fraction.
QString compactDate(const QVariant& value) {
    QString text = value.toString();
    if (text.isEmpty()) return QStringLiteral("-");
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    if (t >= 0) text[t] = QLatin1Char(' ');
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) text.truncate(dot);
    return text;
}

// A count that is missing or not a number shows as 0, and an empty health shows as "Ready", so an
// empty summary still fills all four cards.
QList<QPair<QString, QString>> statusCards(const QVariantMap& summary) {
    const auto number = [&](const char* key) {
        return QString::number(summary.value(QString::fromLatin1(key), 0).toLongLong());
    };
    const QString health = summary.value(QStringLiteral("health")).toString();
    return {{QStringLiteral("Queued Exports"), number("queued")},
            {QStringLiteral("Failed Exports"), number("failed")},
            {QStringLiteral("Last Export"), compactDate(summary.value(QStringLiteral("last_export")))},
            {QStringLiteral("Export Health"), health.isEmpty() ? QStringLiteral("Ready") : health}};
}

// Compares with the same labels that eInvoiceFormatLabel() gives elsewhere, case included; text
// that matches none yields no format.
std::optional<EInvoiceExportFormat> formatOfButton(const QString& text) {
    for (const EInvoiceExportFormat f :
         {EInvoiceExportFormat::json, EInvoiceExportFormat::csv, EInvoiceExportFormat::xml})
        if (eInvoiceFormatLabel(f) == text) return f;
    return std::nullopt;
}

// Picks the panel by tab number; any number outside 0 to 3 falls to the system status panel. Each
// case first sets the fixed texts, then adds one row per record, so an empty list leaves just the
// text for that state.
EInvoicePanelView panel(int tab, const EInvoiceCenterData& d) {
    EInvoicePanelView p;
    switch (tab) {
    case 0:
        p = {QStringLiteral("Invoice Export"),
             QStringLiteral("Export completed sales invoice data as JSON, CSV, or XML. Exports are queued locally "
                            "for future API connectors."),
             {},
             QStringLiteral("No completed sales available for export."),
             {}};
        for (const QVariantMap& r : d.sales) {
            const QString id = s(r, "id");
            // The three buttons carry the sale's id, since a sale listed here is exported by sale,
            // whereas the queue tabs pass ids of queue entries.
            p.rows << EInvoiceRowView{orDash(r.value("invoice_number")),
                                      compactDate(r.value("created_at")) + QStringLiteral(" - ") +
                                          AppFormatters::currency(r.value("grand_total", 0).toDouble()),
                                      {{"JSON", id}, {"CSV", id}, {"XML", id}}};
        }
        break;
    case 1:
        p = {QStringLiteral("Transmission Queue"),
             QStringLiteral("Offline-ready local queue. Live government transmission is not enabled."),
             {},
             QStringLiteral("No queued exports."),
             {}};
        for (const QVariantMap& r : d.queue)
            p.rows << EInvoiceRowView{orDash(r.value("invoice_number")),
                                      s(r, "export_type") + QStringLiteral(" - ") + s(r, "status") +
                                          QStringLiteral(" - retries: ") + s(r, "retry_count"),
                                      {{"Retry", s(r, "id")}, {"Cancel", s(r, "id")}}};
        break;
    case 2:
        p = {QStringLiteral("Export History"),
             QStringLiteral("Generated exports and local file paths."),
             {},
             QStringLiteral("No export history yet."),
             {}};
        for (const QVariantMap& r : d.history)
            p.rows << EInvoiceRowView{orDash(r.value("invoice_number")),
                                      s(r, "export_type") + QStringLiteral(" - ") + s(r, "status") +
                                          QStringLiteral(" - ") + compactDate(r.value("created_at")),
                                      {}};
        break;
    case 3:
        // The bulk action's label stays empty while nothing has failed.
        p = {QStringLiteral("Failed Exports"),
             QStringLiteral("Review errors and retry failed queue items."),
             d.failed.isEmpty() ? QString() : QStringLiteral("Retry All"),
             QStringLiteral("No failed exports."),
             {}};
        // Retry needs the queue entry's id, which these rows hold under "queue_id"; the queue
        // tab's own rows hold it under "id".
        for (const QVariantMap& r : d.failed)
            p.rows << EInvoiceRowView{orDash(r.value("invoice_number")),
                                      s(r, "error_message") + QStringLiteral(" - retries: ") + s(r, "retry_count"),
                                      {{"Retry", s(r, "queue_id")}}};
        break;
    default:
        p = {QStringLiteral("System Status"),
             QStringLiteral("Future API connectors are intentionally disabled until a real provider or compliance "
                            "endpoint is configured."),
             {},
             {},
             {}};
        p.rows << EInvoiceRowView{"Government transmission", "Disabled - preparation mode only", {}}
               << EInvoiceRowView{"ERP / accounting connector", "Ready for future connector configuration", {}}
               << EInvoiceRowView{"Recent transmission logs",
                                  QString::number(d.logs.size()) + QStringLiteral(" local log entries"),
                                  {}};
        // Shows at most the first eight entries, in the order the query gave them, while the row
        // above counts them all: 20 logs read "20 local log entries" followed by 8 rows.
        for (const QVariantMap& r : d.logs.mid(0, 8))
            p.rows << EInvoiceRowView{s(r, "invoice_number") + QStringLiteral(" - ") + s(r, "action"),
                                      s(r, "status") + QStringLiteral(" - ") + s(r, "message"),
                                      {}};
        break;
    }
    return p;
}

}  // namespace einvoice_center

EInvoiceCenterViewModel::EInvoiceCenterViewModel(EInvoiceExportQueue& queue, Effects effects, QObject* parent)
    : QObject(parent), queue_(queue), effects_(std::move(effects)) {}

void EInvoiceCenterViewModel::say(const QString& text, bool error) {
    if (effects_.message) effects_.message(text, error);
}

void EInvoiceCenterViewModel::selectTab(int tab) {
    // The range check keeps tab_ a valid position in kTabs, and choosing the current tab again
    // emits nothing.
    if (tab < 0 || tab >= einvoice_center::kTabs.size() || tab == tab_) return;
    tab_ = tab;
    emit changed();
}

// Does not test busy_, so the actions can call it directly after changing the queue. changed() is
// emitted once with busy_ set and once after it is cleared, also when a query throws.
void EInvoiceCenterViewModel::load() {
    busy_ = true;
    emit changed();
    try {
        EInvoiceCenterData next;
        next.sales = queue_.transactionsForExport();
        next.queue = queue_.queue();
        next.history = queue_.exportHistory(EInvoiceExportQueue::kListLimit);
        next.failed = queue_.failedExports();
        next.logs = queue_.transmissionLogs();
        next.summary = queue_.dashboardSummary();
        // Replaced only after all six queries succeeded, so a failure halfway keeps the previous
        // lists together instead of mixing old and new ones.
        data_ = std::move(next);
    } catch (const std::exception& e) {
        say(QStringLiteral("Unable to load E-Invoice Center: ") + shownErrorText(e), true);
    }
    busy_ = false;
    emit changed();
}

// A second export is ignored while one runs or a load is in progress. The export is generated
// through the queue before a path is asked for, so dismissing the save dialog skips just the file
// and still ends in the "queued locally" message.
void EInvoiceCenterViewModel::exportSale(const QString& saleId, EInvoiceExportFormat format) {
    if (busy_) return;
    busy_ = true;
    emit changed();
    try {
        const EInvoiceExportPackage package = queue_.exportInvoice(format, saleId);
        const QString label = eInvoiceFormatLabel(format);
        const QString ext = eInvoiceFormatExtension(format);
        // Without a chooser there is no path, which is handled like a dismissed dialog.
        const std::optional<QString> path =
            effects_.chooseSavePath
                ? effects_.chooseSavePath(QStringLiteral("Save E-Invoice ") + label, package.fileName,
                                          label + QStringLiteral(" (*.") + ext + QLatin1Char(')'))
                : std::nullopt;
        if (path && !path->isEmpty()) {
            QSaveFile file(*path);
            // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
            // short write or full disk leaves an existing file as it was.
            if (!file.open(QIODevice::WriteOnly) || file.write(package.bytes) != package.bytes.size() || !file.commit())
                throw AppError::state(file.errorString());
            say(label + QStringLiteral(" E-Invoice generated and queued."));
        } else {
            say(QStringLiteral("Export generated and queued locally."));
        }
        busy_ = false;
        load();
    } catch (const std::exception& e) {
        say(QStringLiteral("Export failed: ") + shownErrorText(e), true);
    }
    // Needed for the failure path, which skips load(); after a success load() has already cleared
    // the flag.
    busy_ = false;
    emit changed();
}

void EInvoiceCenterViewModel::retry(const QString& queueId) {
    queue_.retryQueue(queueId);
    say(QStringLiteral("Export returned to queue."));
    load();
}

// Reloads once after the whole batch, not per entry.
void EInvoiceCenterViewModel::retryAll() {
    queue_.retryAllFailed();
    say(QStringLiteral("Failed exports returned to queue."));
    load();
}

// Without a confirmation callback nothing is cancelled. The id is captured by copy because the
// callback may run the action after this method has returned, when the caller's string may be
// gone.
void EInvoiceCenterViewModel::cancel(const QString& queueId) {
    if (!effects_.confirmCancel) return;
    effects_.confirmCancel([this, queueId] {
        queue_.cancelQueue(queueId);
        say(QStringLiteral("Pending export cancelled."));
        load();
    });
}

}  // namespace qpos
