#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

#include "models/store_settings.h"
#include "services/documents/stock_report_document.h"
#include "viewmodels/stock_report.h"

namespace qpos {

class BluetoothPrinterService;
class PrintService;

namespace stock_report {

// The platform's save-file dialog: the chosen path, or none when cancelled.
// It writes nothing itself.
class SaveFileChooser {
public:
    virtual ~SaveFileChooser() = default;
    virtual std::optional<QString> chooseSavePath(const QString& title, const QString& suggestedName,
                                                  const QString& extension) = 0;
};

// Exports the rows on screen: builds the CSV, asks for a path and writes the
// file (replacing one there). The message to show, or none when the dialog
// was cancelled: "Inventory report exported." or "Export failed: <error>".
// A "content://" location belongs to the platform's picker: nothing is
// written to it here.
std::optional<QString> exportCsv(SaveFileChooser& chooser, const QList<Row>& rows, Range range, const QDate& today);

// Where a printout can go. The receipt printer takes the text lines when
// the store's printer is connected; otherwise the office printer takes the
// A4 document through its print dialog.
struct PrintTargets {
    BluetoothPrinterService* receiptPrinter = nullptr;
    PrintService* officePrinter = nullptr;
};
// The message to show: "Settings not loaded yet.", "Connect printer first in
// Settings." (no printer of either kind), "Inventory report printed." or
// "Print failed.". It arrives once the printer answered (at once where none
// is asked).
QFuture<QString> printReport(const std::optional<StoreSettings>& settings, const QList<Row>& rows, Range range,
                    const QDateTime& now, const PrintTargets& targets);

// The rows as the A4 printout takes them.
StockReportPrintout printout(const QString& storeName, Range range, const QDateTime& now, const QList<Row>& rows);

}  // namespace stock_report
}  // namespace qpos
