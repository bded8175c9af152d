/*
 * Fetches the sales and profit report and turns it into two downloads, a CSV text and a PDF. Only
 * the fetch touches the repository; both builders are static and work from the report handed to
 * them, so the files show the same figures the caller already holds. The CSV carries the cashier
 * rows alone, while the PDF adds the summary block above them. Text reaches the CSV in a fixed
 * order: names are guarded against formulas, amounts are rounded to plain decimals, then every
 * data cell is quoted where needed.
 */
#include "services/financial_report_service.h"

#include <QStringList>

#include "repositories/transaction_repository.h"
#include "utils/app_formatters.h"
#include "utils/csv_text.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

namespace {

// Wraps the value in double quotes only when it holds a separator, a quote or a line feed, and
// doubles the quotes inside. For example, Ana "Jo", Cruz becomes "Ana ""Jo"", Cruz", and a plain
// 12.50 passes unchanged.
QString csvCell(const QString& value) {
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n')) return value;
    // The inner quotes must be doubled before the outer pair is added, or the enclosing quotes
    // would be doubled too.
    QString inner = value;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

// Gives an amount two decimals with a point and no grouping, whatever the system locale, because
// QString::number ignores it. A decimal comma would otherwise force quoting. An amount such as
// -0.004 ends as 0.00, not -0.00.
QString fixed2(double value) {
    // Rounded as every amount is (half away from zero on the shortest decimal form).
    QString text = QString::number(roundMoney(value), 'f', 2);
    // A negative amount that rounds to zero is written as zero.
    if (text == QLatin1String("-0.00")) text = QStringLiteral("0.00");
    return text;
}

}  // namespace

// The only member that uses the repository, so only this call can fail on the database.
FinancialReport FinancialReportService::buildReport(const SalesHistoryQuery& query) const {
    return sales_.getFinancialReport(query);
}

// A report without cashiers still gives the header row, so the result is not empty. The summary
// part of the report is not used here.
QByteArray FinancialReportService::buildCsv(const FinancialReport& report) {
    QStringList rows;
    // These 13 headings match the cells of each row below by position alone; adding or moving one
    // means doing the same there.
    const QStringList header = {
        QStringLiteral("Cashier Name"), QStringLiteral("Role"),           QStringLiteral("Transaction Count"),
        QStringLiteral("Items Sold"),   QStringLiteral("Gross Sales"),    QStringLiteral("Discounts"),
        QStringLiteral("Net Sales"),    QStringLiteral("COGS/Puhunan"),   QStringLiteral("Gross Profit/Ginansya"),
        QStringLiteral("Cash Sales"),   QStringLiteral("Non-cash Sales"), QStringLiteral("Open Shifts"),
        QStringLiteral("Closed Shifts")};
    // The headings skip csvCell because none holds a comma, quote or line feed. A new heading that
    // does must go through it.
    rows << header.join(u',');
    for (const CashierProfitRow& c : report.cashiers) {
        // Only the two text cells are guarded. The amounts are left alone so that a negative one
        // stays a number for the spreadsheet instead of becoming text.
        const QStringList cells = {guardCsvText(c.cashierName),
                                   guardCsvText(c.roleLabel()),
                                   QString::number(c.transactionCount),
                                   AppFormatters::quantity(c.itemsSold),
                                   fixed2(c.grossSales),
                                   fixed2(c.discounts),
                                   fixed2(c.netSales),
                                   fixed2(c.costOfGoods),
                                   fixed2(c.grossProfit),
                                   fixed2(c.cashSales),
                                   fixed2(c.nonCashSales),
                                   QString::number(c.openShifts),
                                   QString::number(c.closedShifts)};
        QStringList quoted;
        // Quoting comes after the guard, so an added apostrophe lands inside the quotes as part of
        // the cell.
        for (const QString& cell : cells) quoted << csvCell(cell);
        rows << quoted.join(u',');
    }
    return rows.join(u'\n').toUtf8();
}

QByteArray FinancialReportService::buildPdf(const QString& rangeLabel, const QString& generatedBy,
                                            const FinancialReport& report, const QString& storeName,
                                            const QDateTime& generatedAt) {
    using namespace doc;
    // The PDF shows amounts in the application's currency format, unlike the bare decimals of the
    // CSV.
    const auto money = [](double v) { return AppFormatters::currency(v); };
    const FinancialReportSummary& s = report.summary;

    DocTable summary;
    summary.columns = {{1.4, Align::left}, {1, Align::left}};
    summary.header = {text(QStringLiteral("Metric"), {9, true}), text(QStringLiteral("Amount"), {9, true})};
    // The list order is the printed order. Expenses is a literal zero, so Net Profit equals Gross
    // Profit, which the second note at the foot of the report tells the reader.
    const QList<std::pair<QString, QString>> figures = {
        {QStringLiteral("Gross Sales"), money(s.grossSales)},
        {QStringLiteral("Discounts"), money(s.discounts)},
        {QStringLiteral("Net Sales / Income"), money(s.netSales)},
        {QStringLiteral("COGS / Puhunan"), money(s.costOfGoods)},
        {QStringLiteral("Gross Profit / Ginansya"), money(s.grossProfit)},
        {QStringLiteral("Expenses"), money(0)},
        {QStringLiteral("Net Profit"), money(s.grossProfit - 0)},
        {QStringLiteral("Transactions"), QString::number(s.transactionCount)},
        {QStringLiteral("Items Sold"), AppFormatters::quantity(s.itemsSold)}};
    for (const auto& [metric, amount] : figures) summary.rows.push_back({text(metric, {9}), text(amount, {9})});
    summary.cellPadding = 4;
    summary.borderWidth = 0.5;

    DocTable cashiers;
    // Nine columns against the CSV's 13: gross sales, discounts and the two shift counts are left
    // out of the cashier table. Headings, weights and row values are paired by position and must
    // keep the same length and order.
    const QStringList heads = {QStringLiteral("Cashier"), QStringLiteral("Role"),      QStringLiteral("Txns"),
                               QStringLiteral("Items"),   QStringLiteral("Net Sales"), QStringLiteral("COGS"),
                               QStringLiteral("Profit"),  QStringLiteral("Cash"),      QStringLiteral("Non-cash")};
    const std::vector<double> weights = {1.6, 0.9, 0.6, 0.7, 1.1, 1.1, 1.1, 1.1, 1.1};
    for (double w : weights) cashiers.columns.push_back({w, Align::left});
    for (const QString& h : heads) cashiers.header.push_back(text(h, {8, true}));
    for (const CashierProfitRow& c : report.cashiers) {
        // Names go in as they are, since the formula guard matters only to spreadsheets.
        const QStringList values = {c.cashierName,
                                    c.roleLabel(),
                                    QString::number(c.transactionCount),
                                    AppFormatters::quantity(c.itemsSold),
                                    money(c.netSales),
                                    money(c.costOfGoods),
                                    money(c.grossProfit),
                                    money(c.cashSales),
                                    money(c.nonCashSales)};
        std::vector<BlockPtr> row;
        for (const QString& v : values) row.push_back(text(v, {7}));
        cashiers.rows.push_back(std::move(row));
    }
    cashiers.cellPadding = 3;
    cashiers.borderWidth = 0.5;

    // A store name made only of spaces counts as missing and gives the default title.
    const QString title = storeName.trimmed().isEmpty() ? QStringLiteral("Quorvel POS") : storeName.trimmed();
    const QColor grey = QColor::fromRgbF(0.38, 0.38, 0.38);
    std::vector<BlockPtr> blocks = {text(title, {18, true}), space(4),
                                    text(QStringLiteral("Sales & Profit Report"), {14, true}),
                                    text(QStringLiteral("Date range: ") + rangeLabel),
                                    text(QStringLiteral("Generated: ") + AppFormatters::dateTime(generatedAt))};
    // The line is left out altogether when no user name is given, so no label stands without a
    // value.
    if (!generatedBy.trimmed().isEmpty()) blocks.push_back(text(QStringLiteral("Generated by: ") + generatedBy));
    blocks.push_back(space(14));
    // The table is moved into the block here, so its rows, padding and border must be set before
    // this point; the same goes for the cashier table below.
    blocks.push_back(table(std::move(summary)));
    blocks.push_back(space(14));
    blocks.push_back(text(QStringLiteral("Users / Cashier Sales & Profit"), {12, true}));
    blocks.push_back(space(6));
    blocks.push_back(table(std::move(cashiers)));
    blocks.push_back(space(12));
    blocks.push_back(text(QStringLiteral("Note: Profit accuracy depends on product cost saved at the time of sale. "
                                         "Old sales without cost snapshot may use fallback/current cost."),
                          {9, false, grey}));
    blocks.push_back(text(QStringLiteral("Expenses module is not yet enabled, so Net Profit may not include "
                                         "operating expenses."),
                          {9, false, grey}));
    Section section;
    // The page size is in points: 210 mm / 25.4 x 72 = 595.28 and 297 mm / 25.4 x 72 = 841.89.
    // With 24 points off each side, 547.28 points remain for the tables.
    section.pageWidth = 595.28;
    section.pageHeight = 841.89;
    section.margins = QMarginsF(24, 24, 24, 24);
    section.blocks = std::move(blocks);
    Document d;
    d.addSection(std::move(section));
    return d.toPdf(QStringLiteral("Sales & Profit Report"));
}

}  // namespace qpos
