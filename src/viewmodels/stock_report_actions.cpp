/*
 * Carries the finished report rows out of the program, either into a CSV file at a chosen path or
 * to a printer, and returns the message to show. Printing prefers a connected receipt printer and
 * falls back to the office printer. Missing settings or printers come back as ordinary messages,
 * so the caller handles one kind of result.
 */
#include "viewmodels/stock_report_actions.h"

#include <QSaveFile>

#include "platform/print_service.h"
#include "services/thermal_printer_service.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "utils/shown_text.h"

namespace qpos::stock_report {

std::optional<QString> exportCsv(SaveFileChooser& chooser, const QList<Row>& rows, Range range, const QDate& today) {
    // Built before the dialog opens, so the file holds the rows as they stood at the call.
    const QByteArray bytes = csv(rows, range);
    try {
        const auto path =
            chooser.chooseSavePath(QStringLiteral("Save Inventory Report"), csvFileName(today), QStringLiteral("csv"));
        if (!path || path->trimmed().isEmpty()) return std::nullopt;
        if (!path->startsWith(QLatin1String("content://"))) {
            // QSaveFile writes to a temporary file and replaces the target only at commit(), so a
            // failed or short write leaves an existing file as it was.
            QSaveFile file(*path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw AppError::plain(file.errorString());
        }
        return QStringLiteral("Inventory report exported.");
    } catch (const std::exception& e) {
        return QStringLiteral("Export failed: ") + shownErrorText(e);
    }
}

StockReportPrintout printout(const QString& storeName, Range range, const QDateTime& now, const QList<Row>& rows) {
    StockReportPrintout p;
    p.storeName = storeName;
    p.periodLabel = periodLabel(range);
    p.printedAt = now;
    p.rows = rows;
    const Counts c = countRows(rows);
    p.lowCount = c.low;
    p.outCount = c.out;
    return p;
}

QFuture<QString> printReport(const std::optional<StoreSettings>& settings, const QList<Row>& rows, Range range,
                             const QDateTime& now, const PrintTargets& targets) {
    const auto ready = [](const QString& text) { return QtFuture::makeReadyFuture(text); };
    if (!settings) return ready(QStringLiteral("Settings not loaded yet."));
    const QString printed = QStringLiteral("Inventory report printed.");
    const QString failed = QStringLiteral("Print failed.");
    if (targets.receiptPrinter && targets.receiptPrinter->isConnectedForSettings(*settings)) {
        return targets.receiptPrinter
            ->printLines(printLines(settings->storeName, range, now, rows), settings->printerConnectionType,
                         settings->printerPaperSize)
            .then([printed, failed](bool ok) { return ok ? printed : failed; });
    }
    if (!targets.officePrinter) return ready(QStringLiteral("Connect printer first in Settings."));
    try {
        const StockReportPrintout p = printout(settings->storeName, range, now, rows);
        const bool ok = targets.officePrinter->printDocument(StockReportDocument::jobName(),
                                                             [&] { return StockReportDocument::build(p); });
        return ready(ok ? printed : failed);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << "Inventory report print failed:" << errorText(e);
        return ready(failed);
    }
}

}  // namespace qpos::stock_report
