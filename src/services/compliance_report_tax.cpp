// The tax reports: VAT and discount sums, the non-VAT sales and the senior /
// PWD discounts, all read off the sales' tax breakdowns, each counted sale at
// the share of it that remains (compliance_report_counting.h).
#include <functional>
#include <vector>

#include "models/detail/sale_values.h"
#include "models/pos_transaction.h"
#include "repositories/row_stream.h"
#include "services/compliance_report_counting.h"
#include "services/compliance_report_family.h"
#include "services/compliance_report_sql.h"

namespace qpos::reports {

namespace {

using reportcount::SaleCount;
using reportcount::SaleTake;

// The order of these titles is the order in which NonVatSales::rows fills its cells; change the
// two together. The same holds for the next list and SeniorPwd::rows.
const char* const kNonVatColumns[] = {"Invoice Number", "Date", "Customer", "Non-VAT Total"};
const char* const kSeniorPwdColumns[] = {"Type",           "Customer Name",   "ID Number",
                                         "Invoice Number", "Discount Amount", "Date"};

// The tax breakdowns of the counted sales that match the filter, in stored
// order, each with its sale's take. `where` narrows the breakdown `b`.
void forEachCountedBreakdown(
    AppDatabase& db, const ComplianceReportFilter& filter, const QString& select, const QString& where,
    const std::function<void(const PosTransaction&, const QVariantMap&, const SaleTake&)>& visit) {
    // The window only thins out the rows SQLite returns. It reaches about a day past each bound,
    // so the match test in the row callback is what settles the filter.
    const reportsql::DateWindow window = reportsql::dateWindow(QStringLiteral("t.created_at"), filter);
    // The parts are joined by AND, so a `where` that contains OR must bring its own parentheses.
    // Only the window's arguments are bound, so neither `select` nor `where` may hold a
    // placeholder.
    QStringList conditions{reportcount::countedSql()};
    if (!where.isEmpty()) conditions << where;
    if (!window.where.isEmpty()) conditions << window.where;
    // transaction_id is NOT NULL in every stored schema: it is the link.
    const QString sql =
        QStringLiteral(
            "SELECT %1, %2, %3 AS counted_share FROM tax_breakdowns b "
            "JOIN transactions t ON t.id = b.transaction_id WHERE %4 ORDER BY b.rowid")
            .arg(reportsql::saleColumns(), select, reportcount::shareSql(), conditions.join(QStringLiteral(" AND ")));
    // One row map carries both the sale and the breakdown values. The sale columns sit under their
    // bare names, and callers alias breakdown columns with a b_ prefix to keep the two apart.
    forEachRow(db, sql, window.args, [&](const QVariantMap& row) {
        const PosTransaction sale = PosTransaction::fromMap(row);
        if (!ComplianceReportService::transactionMatches(sale, filter)) return;
        // The SQL has already kept counted sales only, so the take is built as counted, with the
        // share computed by the query for this row.
        visit(sale, row,
              SaleTake(SaleCount::counted, detail::sale::numberOf(row.value(QStringLiteral("counted_share")))));
    });
}

// The VAT or the discount report: one row of five sums.
class BreakdownSums final : public Report {
public:
    // Each pair ties a title to the breakdown column behind it, so the titles and the sums share
    // one index. A type other than vatSales gets the discount set.
    BreakdownSums(ComplianceReportType type, const ReportContext& context)
        : Report(context),
          fields_(type == ComplianceReportType::vatSales
                      ? std::vector<std::pair<QString, QString>>{{k("VATable Sales"), k("vatable_sales")},
                                                                 {k("VAT Amount"), k("vat_amount")},
                                                                 {k("VAT Exempt Sales"), k("vat_exempt_sales")},
                                                                 {k("Zero Rated Sales"), k("zero_rated_sales")},
                                                                 {k("Non-VAT Sales"), k("non_vat_sales")}}
                      : std::vector<std::pair<QString, QString>>{{k("Regular Discount"), k("regular_discount")},
                                                                 {k("Senior Discount"), k("senior_discount")},
                                                                 {k("PWD Discount"), k("pwd_discount")},
                                                                 {k("Promo Discount"), k("promo_discount")},
                                                                 {k("Manual Discount"), k("manual_discount")}}) {}

    QStringList columns() const override {
        QStringList out;
        for (const auto& field : fields_) out << field.first;
        return out;
    }

    void rows(const ComplianceReportFilter& f, const RowSink& out) const override {
        std::vector<double> sums(fields_.size(), 0.0);
        // With no text filter the database adds everything up and no sale record is built. That
        // path has no later check per row, so it needs the exact window and not the wide one.
        // Otherwise the sales are read one by one. Both paths must weigh amounts by the same
        // share, or a text filter that matches every sale would change the sums.
        if (reportsql::onlyDates(f)) {
            QVariantList args;
            QStringList where = reportsql::exactConditions(f, args);
            where.prepend(reportcount::countedSql());
            // TOTAL gives 0.0 over no rows where SUM would give NULL, so an empty period yields
            // zeros. For vat_amount the piece reads TOTAL(b.vat_amount * share) AS b_vat_amount,
            // with the share expression in place of the word.
            QStringList totals;
            for (const auto& field : fields_)
                totals << QStringLiteral("TOTAL(b.%1 * %2) AS b_%1").arg(field.second, reportcount::shareSql());
            forEachRow(db(),
                       QStringLiteral("SELECT %1 FROM tax_breakdowns b JOIN transactions t ON t.id = b.transaction_id "
                                      "WHERE %2")
                           .arg(totals.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND "))),
                       args, [&](const QVariantMap& row) {
                           // An aggregate query without GROUP BY returns exactly one row, so the
                           // values are assigned here, while the other path adds them up.
                           for (size_t i = 0; i < fields_.size(); ++i)
                               sums[i] = row.value(QStringLiteral("b_") + fields_[i].second).toDouble();
                       });
        } else {
            QStringList select;
            for (const auto& field : fields_) select << QStringLiteral("b.%1 AS b_%1").arg(field.second);
            forEachCountedBreakdown(db(), f, select.join(QStringLiteral(", ")), {},
                                    [&](const PosTransaction&, const QVariantMap& row, const SaleTake& take) {
                                        // This runs once per matching breakdown, so each field
                                        // adds its counted part to the running sum.
                                        for (size_t i = 0; i < fields_.size(); ++i)
                                            sums[i] += take.countedPart(detail::sale::numberOf(
                                                row.value(QStringLiteral("b_") + fields_[i].second)));
                                    });
        }
        // Conversion to money happens once, on the finished sums. The row goes out even when no
        // sale matched, with five zero sums.
        QVariantList cells;
        for (const double sum : sums) cells << moneyValue(sum);
        out.row(std::move(cells));
    }

private:
    std::vector<std::pair<QString, QString>> fields_;  // column, breakdown column
};

// Each counted sale with non-VAT sales, then their total.
class NonVatSales final : public Report {
public:
    using Report::Report;

    QStringList columns() const override { return columnsOf(kNonVatColumns); }

    void rows(const ComplianceReportFilter& f, const RowSink& out) const override {
        qint64 rows = 0;
        double total = 0;
        forEachCountedBreakdown(
            db(), f, QStringLiteral("b.non_vat_sales AS b_non_vat_sales"), QStringLiteral("b.non_vat_sales > 0"),
            [&](const PosTransaction& t, const QVariantMap& row, const SaleTake& take) {
                const double amount =
                    take.countedPart(detail::sale::numberOf(row.value(QStringLiteral("b_non_vat_sales"))));
                // The query tested the stored amount, this tests what is left of it: a sale with
                // 500 stored and nothing remaining is dropped. The negated form also drops a NaN.
                if (!(amount > 0)) return;
                // The total adds the amounts as computed, before moneyValue is applied to the
                // printed cell.
                total += amount;
                ++rows;
                out.row({t.invoiceNumber, t.createdAt, t.customerName.value_or(QString()), moneyValue(amount)});
            });
        // An empty report stays empty and gets no TOTAL line. The count is of the rows written
        // above, not of those the query returned.
        if (rows > 0)
            out.row({k("TOTAL"), QString(), QStringLiteral("%1 transaction(s)").arg(rows), moneyValue(total)});
    }
};

// A row per senior and per PWD discount of each counted sale, senior first.
class SeniorPwd final : public Report {
public:
    using Report::Report;

    QStringList columns() const override { return columnsOf(kSeniorPwdColumns); }

    void rows(const ComplianceReportFilter& f, const RowSink& out) const override {
        // The parentheses keep the OR together once it is joined to the other conditions by AND.
        // The aliases must match the names in the loop below.
        forEachCountedBreakdown(
            db(), f, QStringLiteral("b.senior_discount AS b_senior, b.pwd_discount AS b_pwd"),
            QStringLiteral("(b.senior_discount > 0 OR b.pwd_discount > 0)"),
            [&](const PosTransaction& t, const QVariantMap& row, const SaleTake& take) {
                // One breakdown can give two rows. With a senior discount of 40 and a PWD discount
                // of 0 the query lets it through, and the loop writes the senior row and skips the
                // other.
                for (const auto& [column, label] : {std::pair{"b_senior", "Senior"}, std::pair{"b_pwd", "PWD"}}) {
                    const double amount = take.countedPart(detail::sale::numberOf(row.value(k(column))));
                    if (!(amount > 0)) continue;
                    out.row({k(label), t.customerName.value_or(QString()), QString(), t.invoiceNumber,
                             moneyValue(amount), t.createdAt});
                }
            });
    }
};

}  // namespace

// The default case serves both the VAT and the discount report, and BreakdownSums picks its
// columns from the type.
std::unique_ptr<Report> taxReport(ComplianceReportType type, const ReportContext& context) {
    switch (type) {
    case ComplianceReportType::nonVatSales: return std::make_unique<NonVatSales>(context);
    case ComplianceReportType::seniorPwd: return std::make_unique<SeniorPwd>(context);
    default: return std::make_unique<BreakdownSums>(type, context);
    }
}

}  // namespace qpos::reports
