#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/financial_report.h"
#include "viewmodels/sales_history_rules.h"

namespace qpos::sales_profit_rules {

inline const QString kViewProfit = QStringLiteral("financial.view_profit");
inline const QString kViewCost = QStringLiteral("financial.view_cost");
inline const QString kSaveTitle = QStringLiteral("Export Sales & Profit Report");

// The section shows cost and profit: only for a user holding both permissions.
bool maySeeReport(const std::function<bool(const QString&)>& can);

struct MetricChip {
    QString label;
    QString value;
    bool highlight = false;
    bool operator==(const MetricChip&) const = default;
};
// The seven summary chips, in their order ("Gross Profit / Ginansya" highlighted).
QList<MetricChip> metricChips(const FinancialReportSummary& summary);
// The small note under the chips: the cost-snapshot note when any line fell
// back to the current cost, else the expenses note.
QString reportNote(const FinancialReportSummary& summary);
// Exports need a cashier row and no build running.
bool exportsEnabled(const FinancialReport& report, bool building);
// The error line of a report build that failed, with the failure's text when
// there is one. A failed build is never shown as a report without sales.
QString buildFailureLine(const QString& error);

// The cashier table: the column titles and one row's cells.
const QStringList& cashierColumns();
QStringList cashierCells(const CashierProfitRow& row);

// "sales_profit_report_YYYY-MM-DD.<extension>" of the local date of `now`.
QString exportFileName(const QDateTime& now, const QString& extension);
// The PDF's range text: the custom days "Dec 01, 2026 - Dec 13, 2026" when the
// period is "Custom" with a range, else the period's own text.
QString dateRangeLabel(const QString& period, const std::optional<sales_history_rules::DayRange>& range);
// Whether the chosen path still needs the bytes written: a "content://"
// document address has been written by the platform's dialog already.
bool needsWrite(const QString& path);

// The platform's save dialog: the chosen path, none when cancelled.
using SavePathChooser =
    std::function<std::optional<QString>(const QString& title, const QString& suggestedName, const QString& extension)>;
// Asks for a path (title kSaveTitle, only `extension` allowed) and writes the
// bytes there, replacing any file. The message to show: `success`, or
// "Export failed: <error>"; none when the dialog was cancelled.
std::optional<QString> saveReport(const SavePathChooser& choose, const QByteArray& bytes, const QString& suggestedName,
                                  const QString& extension, const QString& success);

}  // namespace qpos::sales_profit_rules
