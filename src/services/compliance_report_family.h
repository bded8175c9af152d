#pragma once

// What the reports of the pack are made of. ComplianceReportService picks the
// report of a type and collects its rows; each family of reports lives in a
// file of its own (compliance_report_<family>.cpp) and is reached through
// its factory below. The service's header declares the types they share.
#include <QHash>
#include <QVariantMap>
#include <utility>
#include <vector>

#include "services/compliance_report_counting.h"
#include "services/compliance_report_service.h"

namespace qpos::reports {

// Where a report's rows go, in report order.
struct RowSink {
    std::function<void(qsizetype)> expect;  // how many rows are likely to come (may be left unset)
    std::function<void(QVariantList&&)> row;
    std::function<void()> restart;  // drops every row handed so far
    // When set, a report may write its rows straight into it instead of through `row`.
    ReportRowStore* store = nullptr;
};

// What a report reads with.
struct ReportContext {
    AppDatabase& db;
    const Clock* clock = nullptr;  // none: the system clock
    QDateTime now() const;
};

// One report of the pack: its columns and, for a filter, its rows. A run
// that hands no rows shows no columns.
class Report {
public:
    explicit Report(const ReportContext& context) : context_(context) {}
    virtual ~Report() = default;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // The column headers in order; every row holds a value for each.
    virtual QStringList columns() const = 0;
    virtual void rows(const ComplianceReportFilter& filter, const RowSink& sink) const = 0;

protected:
    AppDatabase& db() const { return context_.db; }
    const ReportContext& context() const { return context_; }

private:
    ReportContext context_;
};

// ---- The families, one factory each ----
// Daily and monthly sales (compliance_report_sales.cpp).
std::unique_ptr<Report> salesByPeriodReport(ComplianceReportType type, const ReportContext& context);
// The sales invoice register (compliance_report_register.cpp).
std::unique_ptr<Report> invoiceRegisterReport(const ReportContext& context);
// VAT, discount, non-VAT and senior / PWD (compliance_report_tax.cpp).
std::unique_ptr<Report> taxReport(ComplianceReportType type, const ReportContext& context);
// Sales by cashier, terminal and payment method (compliance_report_grouped.cpp).
std::unique_ptr<Report> groupedSalesReport(ComplianceReportType type, const ReportContext& context);
// Product sales (compliance_report_products.cpp).
std::unique_ptr<Report> productSalesReport(const ReportContext& context);
// Stored tables as they are (voids, refunds, stock movements, the audit
// trail, the X and Z readings) and the grand accumulated sales
// (compliance_report_tables.cpp).
std::unique_ptr<Report> tableReport(ComplianceReportType type, const ReportContext& context);
// The customer credit reports (compliance_report_ledger.cpp).
std::unique_ptr<Report> creditReport(ComplianceReportType type, const ReportContext& context);

// ---- Readers several families share ----

// The sales that match the filter, newest first. `extraSelect` adds
// select-list expressions over the sale `t` (read from `row`); `narrow`,
// when given, is a condition on `t` that only skips sales the visitor would
// pass over anyway.
using SaleVisitor = std::function<void(const PosTransaction&, const QVariantMap& row)>;
void forEachSale(AppDatabase& db, const ComplianceReportFilter& filter, const QString& extraSelect,
                 const SaleVisitor& visit, const QString& narrow = {});
// The select-list expression that gives a streamed sale's share (its
// remaining part, compliance_report_counting.h), and the sale's take read
// back from the row it came with.
QString shareSelect();
reportcount::SaleTake takeOf(const PosTransaction& sale, const QVariantMap& row);

// ---- Values as the reports write them ----

inline QString k(const char* key) { return QString::fromLatin1(key); }
// Column headers from a fixed list of names.
template <size_t N>
QStringList columnsOf(const char* const (&names)[N]) {
    QStringList out;
    out.reserve(qsizetype(N));
    for (const char* name : names) out << k(name);
    return out;
}
inline QVariant count(qint64 n) { return QVariant::fromValue<qint64>(n); }
// A sum of money, rounded to the centavo once. The sum is first freed of the
// noise of binary addition (held to a millionth), so that the same amounts
// added in another order (the streamed and the database-summed reports)
// round to the same centavo.
QVariant moneyValue(double sum);
// A sum of quantities, freed of that noise alike (0.1 + 0.2 is 0.3).
QVariant quantityValue(double sum);

// Keys in order of first appearance with one accumulator each.
template <typename Acc>
struct Groups {
    QHash<QString, qsizetype> index;
    std::vector<std::pair<QString, Acc>> items;
    Acc& at(const QString& key) {
        auto it = index.constFind(key);
        if (it != index.constEnd()) return items[*it].second;
        index.insert(key, qsizetype(items.size()));
        items.emplace_back(key, Acc{});
        return items.back().second;
    }
};

// Whether stored text bytes are plain ASCII (they read as Latin-1 then).
bool ascii(QByteArrayView bytes);

}  // namespace qpos::reports
