#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "models/financial_report.h"
#include "models/sales_history_query.h"

namespace qpos {

class TransactionRepository;

// The "Sales & Profit Report" of the sales history's filtered sales and its
// two files. The report is summed by the database (see
// TransactionRepository::getFinancialReport); the files are built from a
// report on screen, without reading anything.
class FinancialReportService {
public:
    explicit FinancialReportService(TransactionRepository& sales) : sales_(sales) {}

    // The completed sales of the query; a database failure propagates.
    FinancialReport buildReport(const SalesHistoryQuery& query) const;

    // The cashier rows under a 13-cell header, "," between cells and "\n"
    // between rows (none after the last), UTF-8 without a byte-order mark.
    // Money has two decimals without grouping. A cell holding a comma, a
    // double quote or a line feed is quoted; a name that a spreadsheet would
    // run as a formula gets a leading apostrophe.
    static QByteArray buildCsv(const FinancialReport& report);
    // A4 portrait, 24 pt margins: title (the store name, else "Quorvel POS"),
    // range, generation time and user, the summary table, the cashier table
    // and the two notes.
    static QByteArray buildPdf(const QString& rangeLabel, const QString& generatedBy, const FinancialReport& report,
                               const QString& storeName, const QDateTime& generatedAt);

private:
    TransactionRepository& sales_;
};

}  // namespace qpos
