/*
 * Prepares the Sales & Profit report for display and export: who may see it, the figures and
 * cashier rows as text, the notes and file names, and the saving of the finished bytes. Amounts
 * and quantities become text through AppFormatters, while saveReport is the one function here that
 * touches the disk. It receives the bytes ready-made and reports the outcome as a line of text.
 */
#include "viewmodels/sales_profit_rules.h"

#include <QSaveFile>

#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/shown_text.h"

namespace qpos::sales_profit_rules {

// Both rights are needed, because the report shows costs as well as profit. An empty callable
// refuses.
bool maySeeReport(const std::function<bool(const QString&)>& can) { return can && can(kViewProfit) && can(kViewCost); }

QList<MetricChip> metricChips(const FinancialReportSummary& s) {
    const auto money = [](double v) { return AppFormatters::currency(v); };
    return {{QStringLiteral("Gross Sales"), money(s.grossSales)},
            {QStringLiteral("Discounts"), money(s.discounts)},
            {QStringLiteral("Net Sales"), money(s.netSales)},
            {QStringLiteral("COGS / Puhunan"), money(s.costOfGoods)},
            {QStringLiteral("Gross Profit / Ginansya"), money(s.grossProfit), true},
            // No expenses ledger exists yet: net profit is gross profit.
            {QStringLiteral("Net Profit"), money(s.grossProfit - s.expenses)},
            {QStringLiteral("Items Sold"), AppFormatters::quantity(s.itemsSold)}};
}

QString reportNote(const FinancialReportSummary& s) {
    // Only one note is shown, and the cost fallback takes precedence over the one about expenses.
    if (s.fallbackCostLines > 0)
        return QStringLiteral(
            "Some old items have no cost snapshot. Current product cost was used as fallback where available.");
    return QStringLiteral("Expenses module is not yet enabled, so Net Profit currently equals Gross Profit.");
}

bool exportsEnabled(const FinancialReport& report, bool building) { return !building && !report.cashiers.isEmpty(); }

QString buildFailureLine(const QString& error) {
    // A blank error ends the sentence with a full stop; "disk full" gives "… could not be built:
    // disk full".
    const QString line = QStringLiteral("The Sales & Profit report could not be built");
    return error.trimmed().isEmpty() ? line + u'.' : line + QStringLiteral(": ") + error.trimmed();
}

const QStringList& cashierColumns() {
    static const QStringList c = {QStringLiteral("Cashier"), QStringLiteral("Role"),      QStringLiteral("Txns"),
                                  QStringLiteral("Items"),   QStringLiteral("Net Sales"), QStringLiteral("COGS"),
                                  QStringLiteral("Profit"),  QStringLiteral("Cash"),      QStringLiteral("Non-cash"),
                                  QStringLiteral("Shifts")};
    return c;
}

// The cells follow the order of cashierColumns(), ten in each; a column added, removed or moved in
// one must change in the other.
QStringList cashierCells(const CashierProfitRow& r) {
    return {r.cashierName,
            r.roleLabel(),
            QString::number(r.transactionCount),
            AppFormatters::quantity(r.itemsSold),
            AppFormatters::currency(r.netSales),
            AppFormatters::currency(r.costOfGoods),
            AppFormatters::currency(r.grossProfit),
            AppFormatters::currency(r.cashSales),
            AppFormatters::currency(r.nonCashSales),
            QStringLiteral("%1 open / %2 closed").arg(r.openShifts).arg(r.closedShifts)};
}

QString exportFileName(const QDateTime& now, const QString& extension) {
    // The extension comes without its dot, and the day is the local one: "csv" on 5 March 2024
    // gives sales_profit_report_2024-03-05.csv.
    return QStringLiteral("sales_profit_report_") + now.toLocalTime().date().toString(Qt::ISODate) + u'.' + extension;
}

QString dateRangeLabel(const QString& period, const std::optional<sales_history_rules::DayRange>& range) {
    // Custom without a chosen range falls through and shows the word itself.
    if (period == sales_history_rules::kCustom && range)
        return AppFormatters::date(range->start) + QStringLiteral(" - ") + AppFormatters::date(range->end);
    return period;
}

bool needsWrite(const QString& path) { return !path.startsWith(QLatin1String("content://")); }

// Gives nothing when no path was chosen, so a cancelled dialog shows no message. Otherwise the
// text is either the success line or one starting "Export failed: ".
std::optional<QString> saveReport(const SavePathChooser& choose, const QByteArray& bytes, const QString& suggestedName,
                                  const QString& extension, const QString& success) {
    try {
        const auto path = choose ? choose(kSaveTitle, suggestedName, extension) : std::nullopt;
        if (!path || path->trimmed().isEmpty()) return std::nullopt;
        if (needsWrite(*path)) {
            // QSaveFile writes to a temporary file and replaces the target only on commit(), so a
            // failed or short write leaves an existing report as it was. Without the commit
            // nothing would be saved.
            QSaveFile file(*path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw AppError::plain(file.errorString());
        }
        return success;
    } catch (const std::exception& e) {
        return QStringLiteral("Export failed: ") + shownErrorText(e);
    }
}

}  // namespace qpos::sales_profit_rules
