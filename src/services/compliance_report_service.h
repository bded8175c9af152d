#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "models/ordered_map.h"

namespace qpos {

class AppDatabase;
class Clock;
class ReportRowStore;
struct PosTransaction;

// The reports of the compliance report pack, in catalogue order.
enum class ComplianceReportType {
    dailySales,
    monthlySales,
    invoiceRegister,
    vatSales,
    nonVatSales,
    discount,
    seniorPwd,
    voids,
    refunds,
    cashierSales,
    terminalSales,
    paymentMethods,
    customerBalances,
    utangSales,
    collections,
    overdueAccounts,
    paymentHistory,
    productSales,
    inventoryMovements,
    auditTrail,
    xReadingHistory,
    zReadingHistory,
    grandAccumulatedSales,
};

// Every report type, in declaration order (23 of them).
const QList<ComplianceReportType>& allComplianceReportTypes();
// The identifier ("dailySales"): also the base of export file names.
QString complianceReportName(ComplianceReportType type);
// "Daily Sales Report".
QString complianceReportTitle(ComplianceReportType type);
// The grouping text ("Sales Reports", "Customer Ledger Reports" …).
QString complianceReportCategory(ComplianceReportType type);

// What a run is narrowed to. Both bounds are inclusive; an empty or blank
// text filters nothing, any other text is a case-insensitive "contains"
// test of the trimmed text. Which fields a report honours is the report's.
struct ComplianceReportFilter {
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    QString branch;
    QString terminal;
    QString cashier;
    QString paymentMethod;
    QString customer;
    QString invoiceNumber;
    QString search;
};

// A generated report: the column headers and, per record, its values in
// column order (an invalid QVariant is an empty cell). Values copied from a
// table keep the type the database returned.
struct ComplianceReportResult {
    ComplianceReportType type = ComplianceReportType::dailySales;
    QStringList columns;
    QList<QVariantList> rows;
    // The records held compactly instead (a long report as the application
    // keeps it); `rows` is then empty. Read through rowCount() and cell().
    std::shared_ptr<const ReportRowStore> held;

    qsizetype rowCount() const;
    // The value of a record's column by position; invalid outside them.
    QVariant cell(qsizetype row, qsizetype column) const;
    QVariantList row(qsizetype row) const;

    // The columns are the keys of the first record in its order; a later
    // record's missing key is an empty cell and a key only later records
    // have is dropped. No records: no columns.
    static ComplianceReportResult fromRecords(ComplianceReportType type, const QList<OrderedMap<QVariant>>& records);
    // The value of a record's column; invalid when there is no such column.
    QVariant value(qsizetype row, const QString& column) const;
};

// The text of a report value in every export: empty for null, a real number
// in its shortest form with a decimal point (100.0, 12.5), an integer as digits.
QString complianceValueText(const QVariant& value);

// Whether a column of the report holds money. The builders' columns are
// known by name; a table extract's stored columns by theirs (gross_sales,
// refund_amount, cash_in, a *_total, *_cash or *_amount).
bool complianceMoneyColumn(ComplianceReportType type, const QString& column);
// complianceMoneyColumn of each column of the result, in column order.
QList<bool> complianceMoneyColumns(const ComplianceReportResult& result);
// The text of a cell wherever a report is shown or exported: a number in a
// money column as money, with exactly two decimals, rounded to the centavo
// (133.00, 10.10), never as the raw double; anything else as
// complianceValueText gives it.
QString complianceCellText(const QVariant& value, bool money);

// Turns the local database into the reports of the pack. Only reads. The
// sums are made while the rows stream past (never a whole table in memory);
// the ordering, the date window and the joins are SQL. Sums are doubles and
// are not rounded. Database failures reach the caller unchanged. Each family
// of reports is a file of its own (services/compliance_report_family.h).
class ComplianceReportService {
public:
    explicit ComplianceReportService(AppDatabase& db, const Clock* clock = nullptr);

    ComplianceReportResult generate(ComplianceReportType type, const ComplianceReportFilter& filter) const;
    // The same report with its records in `held`: the register streams its
    // rows from the query into the store, never holding them as lists.
    ComplianceReportResult generateHeld(ComplianceReportType type, const ComplianceReportFilter& filter) const;

    // ---- Matching rules shared by the reports ----
    // Holds for a blank query; otherwise whether the lower-cased text holds
    // the lower-cased trimmed query (the text itself is not trimmed).
    static bool contains(const QString& text, const QString& query);
    // Both bounds inclusive; no moment (empty or unreadable text) passes only
    // when neither bound is set.
    static bool dateMatches(const QString& moment, const ComplianceReportFilter& filter);
    // The eight sales filters, tested in their fixed order.
    static bool transactionMatches(const PosTransaction& sale, const ComplianceReportFilter& filter);
    // The credit rule of stored sales: type "Credit" or code "utang_credit"
    // (a card is never credit).
    static bool isCreditTransaction(const PosTransaction& sale);
    // What is still owed on a credit sale.
    static double amountDue(const PosTransaction& sale);
    // "Paid", "Overdue", "Due Today" or "Not Due Yet" on the day of `now`.
    static QString balanceStatus(const PosTransaction& sale, const QDateTime& now);
    // Key + ": " + two-decimal total per payment method in order of first
    // appearance (blank method: "Other"), joined by " | ".
    static QString paymentBreakdown(const QList<std::pair<QString, double>>& methodTotals);

private:
    AppDatabase& db_;
    const Clock* clock_;
};

}  // namespace qpos
