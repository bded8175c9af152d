// The reports that show stored rows as they are (voids, refunds, stock
// movements, the audit trail, the X and Z readings) and the grand accumulated
// sales of the Z readings.
#include "local_db/app_database.h"
#include "repositories/row_stream.h"
#include "services/compliance_report_family.h"
#include "services/compliance_report_sql.h"

namespace qpos::reports {

namespace {

// A table's rows in stored order, every column, narrowed by the date of
// `dateColumn` and by the search, terminal and cashier filters only.
class TableExtract final : public Report {
public:
    using Ensure = void (AppDatabase::*)();
    // `ensure`: the table's ensure step, run first (none: nothing to run).
    TableExtract(QString table, QString dateColumn, Ensure ensure, const ReportContext& context)
        : Report(context), table_(std::move(table)), dateColumn_(std::move(dateColumn)), ensure_(ensure) {}

    // The table's own columns, as stored.
    QStringList columns() const override { return db().instance().columnNames(table_); }

    void rows(const ComplianceReportFilter& f, const RowSink& out) const override {
        if (ensure_) (db().*ensure_)();
        SqlRunner& runner = db().instance();
        if (!runner.tableExists(table_)) return;
        const QStringList columns = runner.columnNames(table_);
        // A table without a terminal column (or without any cashier column) has
        // no row that a terminal (or cashier) filter can match.
        static const QStringList kCashierColumns = {k("cashier_id"), k("cashier_name"), k("generated_by_name"),
                                                    k("user_name")};
        const bool hasTerminal = columns.contains(k("terminal_id"));
        if (!hasTerminal && !f.terminal.trimmed().isEmpty()) return;
        const reportsql::DateWindow window = reportsql::dateWindow(SqlRunner::quoteIdentifier(dateColumn_), f);
        const QString sql = QStringLiteral("SELECT * FROM %1%2 ORDER BY rowid")
                                .arg(SqlRunner::quoteIdentifier(table_),
                                     window.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + window.where);
        forEachRow(db(), sql, window.args, [&](const QVariantMap& row) {
            if (!ComplianceReportService::dateMatches(row.value(dateColumn_).toString(), f)) return;
            if (!f.search.trimmed().isEmpty()) {
                QStringList texts;
                for (const QString& c : columns) texts << complianceValueText(row.value(c));
                if (!ComplianceReportService::contains(texts.join(QLatin1Char(' ')), f.search)) return;
            }
            if (!ComplianceReportService::contains(hasTerminal ? row.value(k("terminal_id")).toString() : QString(),
                                                   f.terminal))
                return;
            if (!f.cashier.trimmed().isEmpty()) {
                QStringList who;
                for (const QString& c : kCashierColumns) who << row.value(c).toString();
                if (!ComplianceReportService::contains(who.join(QLatin1Char(' ')), f.cashier)) return;
            }
            QVariantList values;
            values.reserve(columns.size());
            for (const QString& c : columns) values << row.value(c);
            out.row(std::move(values));
        });
    }

private:
    QString table_, dateColumn_;
    Ensure ensure_;
};

// The Z readings' accumulated totals, newest closed first; only the dates
// narrow it.
class GrandAccumulated final : public Report {
public:
    using Report::Report;

    QStringList columns() const override {
        return {k("Z Reading"), k("Business Date"), k("Previous Total"), k("Current Period Total"),
                k("Accumulated Total")};
    }

    void rows(const ComplianceReportFilter& f, const RowSink& out) const override {
        db().ensureZReadingSchema();
        ComplianceReportFilter dateOnly;
        dateOnly.from = f.from;
        dateOnly.to = f.to;
        const reportsql::DateWindow window = reportsql::dateWindow(QStringLiteral("closed_at"), dateOnly);
        const QString sql =
            QStringLiteral(
                "SELECT z_reading_number, business_date, previous_accumulated_total, current_sales_total, "
                "current_accumulated_total, closed_at FROM z_readings%1 ORDER BY closed_at DESC")
                .arg(window.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + window.where);
        forEachRow(db(), sql, window.args, [&](const QVariantMap& row) {
            if (!ComplianceReportService::dateMatches(row.value(k("closed_at")).toString(), dateOnly)) return;
            out.row({row.value(k("z_reading_number")), row.value(k("business_date")),
                     row.value(k("previous_accumulated_total")), row.value(k("current_sales_total")),
                     row.value(k("current_accumulated_total"))});
        });
    }
};

}  // namespace

std::unique_ptr<Report> tableReport(ComplianceReportType type, const ReportContext& context) {
    using T = ComplianceReportType;
    const auto extract = [&](const char* table, const char* dateColumn, TableExtract::Ensure ensure = nullptr) {
        return std::make_unique<TableExtract>(k(table), k(dateColumn), ensure, context);
    };
    switch (type) {
    case T::voids: return extract("void_transactions", "voided_at");
    case T::refunds: return extract("refund_transactions", "refunded_at");
    case T::inventoryMovements: return extract("stock_movements", "created_at");
    case T::auditTrail: return extract("audit_logs", "created_at");
    case T::xReadingHistory: return extract("x_readings", "generated_at", &AppDatabase::ensureXReadingSchema);
    case T::zReadingHistory: return extract("z_readings", "closed_at", &AppDatabase::ensureZReadingSchema);
    default: return std::make_unique<GrandAccumulated>(context);
    }
}

}  // namespace qpos::reports
